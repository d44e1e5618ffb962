/*
 * Sizes and paints one line of text from the same bounding rectangle, turned by the same angle.
 */
#include "ui/RotatedLabel.h"

#include <QPainter>
#include <QTransform>

RotatedLabel::RotatedLabel(QWidget *parent)
    : QLabel(parent)
{
}

RotatedLabel::RotatedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

void RotatedLabel::setAngle(int degrees)
{
    m_angle = degrees;
    // The size hint depends on the angle, so layouts must ask for it again.
    updateGeometry();
    update();
}

QSize RotatedLabel::sizeHint() const
{
    const QRect textRect = fontMetrics().boundingRect(text());
    // QTransform turns clockwise for positive angles, hence the minus. At 90 degrees a 60 by 12
    // text asks for 12 by 60.
    return QTransform().rotate(-m_angle).mapRect(QRect(QPoint(), textRect.size())).size();
}

QSize RotatedLabel::minimumSizeHint() const
{
    return sizeHint();
}

void RotatedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QSize textSize = fontMetrics().boundingRect(text()).size();
    // The origin moves to the centre first, so the text turns about the middle of the label.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(-m_angle);
    const QRectF textRect(-textSize.width() / 2.0, -textSize.height() / 2.0,
                          textSize.width(), textSize.height());
    painter.drawText(textRect, Qt::AlignCenter, text());
}
