#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Fonts as the form layouts give them: a face and a character height in pixels.
namespace PixelFont {

// The dynamic property a form description sets on a widget whose font height is in pixels;
// Designer's font property holds points only.
inline constexpr char HeightProperty[] = "pixelHeight";

QFont font(const QString &family, int pixelHeight, bool bold = false);

// Gives every widget of `form` (the form itself included) that carries HeightProperty its
// pixel height, parents before children so that inherited fonts follow.
void apply(QWidget *form);

// Narrows the font of a label of fixed width whose one-line text is wider than the label (a
// translation longer than the English the form was drawn for), so that the whole text shows.
void condenseToFit(QLabel *label);

} // namespace PixelFont
