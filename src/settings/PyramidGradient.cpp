/*
 * Paints the bands by overpainting: the full rectangle first, then smaller ones on top, so each
 * band shows only as a frame. Setters schedule a repaint through update().
 */
#include "settings/PyramidGradient.h"

#include <QPainter>

#include <algorithm>

PyramidGradient::PyramidGradient(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PyramidGradient::setStartColor(const QColor &colour)
{
    m_start = colour;
    update();
}

void PyramidGradient::setEndColor(const QColor &colour)
{
    m_end = colour;
    update();
}

void PyramidGradient::setSteps(int steps)
{
    // At least one band, since paintEvent divides by this count.
    m_steps = std::max(steps, 1);
    update();
}

QColor PyramidGradient::bandColor(int step) const
{
    // One band has no range to mix over, and the division below would be by zero.
    if (m_steps == 1)
        return m_start;
    const auto mix = [&](int from, int to) { return from + (to - from) * step / (m_steps - 1); };
    return QColor(mix(m_start.red(), m_end.red()), mix(m_start.green(), m_end.green()),
                  mix(m_start.blue(), m_end.blue()));
}

void PyramidGradient::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect();
    for (int step = 0; step < m_steps; ++step) {
        // With width 200 and 10 steps, the last band is inset by 100 * 9 / 10 = 90 on each side,
        // leaving 20 pixels in the middle.
        const int dx = area.width() / 2 * step / m_steps;
        const int dy = area.height() / 2 * step / m_steps;
        painter.fillRect(area.adjusted(dx, dy, -dx, -dy), bandColor(step));
    }
}
