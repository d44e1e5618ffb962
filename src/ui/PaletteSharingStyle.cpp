/*
 * Puts a pooled palette into drawing options before the base style sees them. Each draw override
 * hands its option and a lambda to drawShared(), which tries the known option types in turn;
 * drawCopy() swaps the palette in a copy and runs the lambda, which calls QProxyStyle. The
 * overrides share one pool, and the caller's option is left unchanged.
 */
#include "ui/PaletteSharingStyle.h"

#include <QApplication>
#include <QStyleOption>
#include <QWidget>

namespace {

// Draws a copy of option with the pool's palette when option is exactly an Option (a copy
// of any other type would lose its fields); tells whether it did.
template <typename Option, typename Draw>
bool drawCopy(const QStyleOption *option, PalettePool &palettes, const Draw &draw)
{
    if (option->type != Option::Type || option->version != Option::Version)
        return false;
    Option copy(*static_cast<const Option *>(option));
    copy.palette = palettes.shared(option->palette);
    draw(&copy);
    return true;
}

// The option types the widgets of a note window draw with, or pass on to nested drawing.
template <typename Draw>
void drawShared(const QStyleOption *option, PalettePool &palettes, const Draw &draw)
{
    // At most one type matches and || stops there, so the drawing runs once: a QStyleOptionButton
    // fails the first two tests and is drawn by the third. A null option or another type is drawn
    // as it came.
    if (!option
        || !(drawCopy<QStyleOption>(option, palettes, draw) || drawCopy<QStyleOptionFrame>(option, palettes, draw)
             || drawCopy<QStyleOptionButton>(option, palettes, draw)
             || drawCopy<QStyleOptionToolButton>(option, palettes, draw)
             || drawCopy<QStyleOptionSlider>(option, palettes, draw)
             || drawCopy<QStyleOptionSpinBox>(option, palettes, draw)
             || drawCopy<QStyleOptionComboBox>(option, palettes, draw)))
        draw(option);
}

} // namespace

// Given a name, QProxyStyle makes a base style of its own; given the pointer, it would take
// ownership of the application's style.
PaletteSharingStyle::PaletteSharingStyle()
    : QProxyStyle(QApplication::style()->name())
{
}

void PaletteSharingStyle::applyTo(QWidget *widget)
{
    widget->setStyle(this);
    // Walks the tree once, so widgets added later need another call. setStyle() takes no
    // ownership: this style must outlive them.
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->setStyle(this);
}

void PaletteSharingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                        const QWidget *widget) const
{
    drawShared(option, m_palettes, [&](const QStyleOption *shared) {
        QProxyStyle::drawPrimitive(element, shared, painter, widget);
    });
}

void PaletteSharingStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    drawShared(option, m_palettes, [&](const QStyleOption *shared) {
        QProxyStyle::drawControl(element, shared, painter, widget);
    });
}

void PaletteSharingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                             QPainter *painter, const QWidget *widget) const
{
    drawShared(option, m_palettes, [&](const QStyleOption *shared) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex *>(shared), painter, widget);
    });
}
