/*
 * Reduces each colour to a luminance, ignoring alpha, and judges a pair by the ratio of the two.
 */
#include "ui/ReadableText.h"

#include <algorithm>
#include <cmath>

namespace ReadableText {

namespace {
double luminance(const QColor &colour)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}
} // namespace

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor on(const QColor &ground, const QColor &text)
{
    if (contrast(ground, text) >= Floor)
        return text;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // The two ratios multiply to 21, so the larger is at least about 4.58 and always clears Floor;
    // a tie goes to black.
    return contrast(ground, black) >= contrast(ground, white) ? black : white;
}

} // namespace ReadableText
