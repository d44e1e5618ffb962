/*
 * Computes the bands and bevel positions of a margin strip without painting anything. Both the
 * band edges and the colours come from integer arithmetic on the band's index.
 */
#include "ui/MarginGradient.h"

#include <algorithm>

namespace {

// Straight interpolation from a to b over BandCount steps; the last band gets b exactly.
int blend(int a, int b, int band)
{
    // Divides by 31, not 32, so the last band reaches b: from 200 to 50, band 0 gives 200, band 1
    // gives 196 and band 31 gives 50.
    return a + (b - a) * band / (MarginGradient::BandCount - 1);
}

} // namespace

MarginGradient::MarginGradient(const QRect &margin, const QColor &topColour)
    : m_margin(margin)
    , m_top(topColour)
    , m_bottom(quarterOf(topColour))
{
}

QColor MarginGradient::quarterOf(const QColor &colour)
{
    return QColor(colour.red() / 4, colour.green() / 4, colour.blue() / 4);
}

QList<MarginGradient::Band> MarginGradient::bands() const
{
    const QRect area = gradientRect();
    const int height = area.height();
    QList<Band> result;
    result.reserve(BandCount);
    for (int i = 0; i < BandCount; ++i) {
        // One band's bottom is the next one's top by the same formula, so rounding leaves no gap:
        // at height 40, band 3 runs from 3 to 5.
        const int top = area.top() + height * i / BandCount;
        const int bottom = area.top() + height * (i + 1) / BandCount;
        result.append({QRect(area.left(), top, area.width(), bottom - top),
                       QColor(blend(m_top.red(), m_bottom.red(), i),
                              blend(m_top.green(), m_bottom.green(), i),
                              blend(m_top.blue(), m_bottom.blue(), i))});
    }
    return result;
}

QRect MarginGradient::gradientRect() const
{
    return QRect(m_margin.left(), m_margin.top(), std::max(0, m_margin.width() - BevelWidth),
                 std::max(0, m_margin.height()));
}

int MarginGradient::shadowLineX() const
{
    // For a margin 20 wide at x 0 the gradient fills columns 0 to 16, the shadow is at 18 and the
    // highlight at 19.
    return m_margin.left() + m_margin.width() - 2;
}

int MarginGradient::highlightLineX() const
{
    return m_margin.left() + m_margin.width() - 1;
}
