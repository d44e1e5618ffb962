/*
 * Wraps the application's style in a proxy that lets it draw a control first, then adds a dotted
 * rectangle to a focused push button.
 */
#include "ui/FocusMarkStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace {

// How far inside the button's bevel the mark runs.
constexpr int MarkInset = 3;

} // namespace

FocusMarkStyle::FocusMarkStyle()
    : QProxyStyle(QApplication::style()->name())
{
}

void FocusMarkStyle::install()
{
    // Keeps a second call from stacking one proxy on another.
    if (!qobject_cast<FocusMarkStyle *>(QApplication::style()))
        QApplication::setStyle(new FocusMarkStyle);
}

void FocusMarkStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_PushButton || !(option->state & State_HasFocus))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's width, hence the extra 1: a
    // button 80 wide is marked from x 3 to 76, three pixels free on both sides.
    painter->drawRect(option->rect.adjusted(MarkInset, MarkInset, -MarkInset - 1, -MarkInset - 1));
    painter->restore();
}
