/*
 * Draws a caption by painting the same text two or three times at diagonal offsets. Setters store
 * their value and schedule a repaint; those that change the space needed also tell the layout.
 * Measuring and drawing use the same flags and depth, so the size hint has room for the offset
 * copies.
 */
#include "ui/EffectLabel.h"

#include "ui/AccessibleControls.h"

#include <QAccessible>
#include <QPainter>

namespace {

constexpr int TextFlags = Qt::AlignHCenter | Qt::AlignTop;

} // namespace

EffectLabel::EffectLabel(QWidget *parent)
    : EffectLabel(QString(), parent)
{
}

EffectLabel::EffectLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    AccessibleControls::install();
    setAutoFillBackground(false);
}

void EffectLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Sent after m_text has changed, so a listener that reads the caption back gets the new one.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    updateGeometry();
    update();
}

void EffectLabel::setTextColour(const QColor &colour)
{
    m_textColour = colour;
    update();
}

QColor EffectLabel::textColour() const
{
    // An unset colour is looked up anew at each call and so follows the palette.
    return m_textColour.isValid() ? m_textColour : palette().color(QPalette::WindowText);
}

void EffectLabel::setEffect(Effect effect)
{
    m_effect = effect;
    update();
}

void EffectLabel::setDepth(int depth)
{
    m_depth = depth;
    updateGeometry();
    update();
}

QSize EffectLabel::sizeHint() const
{
    const QSize text = fontMetrics().size(TextFlags, m_text);
    return text + QSize(2 * m_depth, 2 * m_depth);
}

void EffectLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    const int d = m_depth;
    // Shrunk by the depth so that copies shifted by d either way stay inside the widget.
    const QRect area = rect().adjusted(d, d, -d, -d);

    auto draw = [&](const QColor &colour, int offset) {
        painter.setPen(colour);
        painter.drawText(area.translated(offset, offset), TextFlags, m_text);
    };
    switch (m_effect) {
    case Raised:
        draw(Qt::white, -d);
        draw(Qt::black, d);
        break;
    case DropShadow:
        draw(Qt::black, d);
        break;
    case Sunken:
        draw(Qt::white, d);
        draw(Qt::black, -d);
        break;
    }
    // Drawn last, to lie over the effect copies.
    draw(textColour(), 0);
}
