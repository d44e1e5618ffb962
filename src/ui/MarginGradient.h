#pragma once

#include <QColor>
#include <QList>
#include <QRect>

// Geometry and colours of the tray menu's margin strip: a vertical gradient in
// fixed bands, with the right-most pixels kept free for a two-line bevel.
class MarginGradient
{
public:
    struct Band
    {
        QRect rect;
        QColor colour;
    };

    static constexpr int BandCount = 32;
    // Columns at the margin's right edge left out of the gradient for the bevel lines.
    static constexpr int BevelWidth = 3;

    MarginGradient(const QRect &margin, const QColor &topColour);

    // Each component divided by four, rounded down: the gradient's bottom colour.
    static QColor quarterOf(const QColor &colour);

    QColor topColour() const { return m_top; }
    QColor bottomColour() const { return m_bottom; }

    // BandCount bands from top to bottom, together covering the gradient area without gaps;
    // bands are empty when the margin is lower than BandCount pixels.
    QList<Band> bands() const;

    // The margin without its bevel columns.
    QRect gradientRect() const;
    // x of the shadow line and of the highlight line, counted from the margin's exclusive right edge.
    int shadowLineX() const;
    int highlightLineX() const;

private:
    QRect m_margin;
    QColor m_top;
    QColor m_bottom;
};
