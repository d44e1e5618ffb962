#pragma once

#include <QColor>

// A text colour that reads on a ground it was not chosen with. System colours follow the
// desktop, and a dark theme can turn a pair that reads on a light desktop (the note's caption-
// text ground and the window-text colour) into light on light.
namespace ReadableText {

// The ratio from which text stands out from its ground: WCAG's floor for large text.
inline constexpr double Floor = 3.0;

// WCAG's contrast ratio of two colours: 1 (the same) to 21 (black on white).
double contrast(const QColor &a, const QColor &b);

// `text` itself when it stands out from `ground` (Floor), otherwise black or white, whichever
// stands out more.
QColor on(const QColor &ground, const QColor &text);

} // namespace ReadableText
