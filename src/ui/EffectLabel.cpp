#include "ui/EffectLabel.h"

#include <QPainter>

namespace {

// Offset of the highlight (up-left) and, mirrored, of the shadow (down-right).
constexpr int EffectOffset = 1;
constexpr int TextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;

} // namespace

EffectLabel::EffectLabel(QWidget *parent)
    : EffectLabel(QString(), parent)
{
}

EffectLabel::EffectLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setAutoFillBackground(false);
}

void EffectLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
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
    return m_textColour.isValid() ? m_textColour : palette().color(QPalette::WindowText);
}

QSize EffectLabel::sizeHint() const
{
    const QSize text = fontMetrics().size(TextFlags, m_text);
    return text + QSize(2 * EffectOffset, 2 * EffectOffset);
}

void EffectLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    const QRect area = rect().adjusted(EffectOffset, EffectOffset, -EffectOffset, -EffectOffset);

    painter.setPen(Qt::white);
    painter.drawText(area.translated(-EffectOffset, -EffectOffset), TextFlags, m_text);
    painter.setPen(Qt::black);
    painter.drawText(area.translated(EffectOffset, EffectOffset), TextFlags, m_text);
    painter.setPen(textColour());
    painter.drawText(area, TextFlags, m_text);
}
