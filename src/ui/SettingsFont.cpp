/*
 * Carries the note font between UserSettings and QFont, with one pair of helpers for the size.
 * toFont() writes over the font it is given, so whatever it does not set comes from the caller's
 * font. fromFont() changes only the name, size and style of the settings.
 */
#include "ui/SettingsFont.h"

#include <QFontInfo>

#include <algorithm>

namespace {

constexpr int MinShownPointSize = 1;
constexpr int FontStyles = UserSettings::StyleBold | UserSettings::StyleItalic | UserSettings::StyleUnderline
                           | UserSettings::StyleStrikeOut;

} // namespace

QFont SettingsFont::toFont(const UserSettings &settings, QFont font)
{
    font.setFamily(settings.fontName);
    setPointSize(font, settings.size);
    font.setBold(settings.style & UserSettings::StyleBold);
    font.setItalic(settings.style & UserSettings::StyleItalic);
    font.setUnderline(settings.style & UserSettings::StyleUnderline);
    font.setStrikeOut(settings.style & UserSettings::StyleStrikeOut);
    return font;
}

void SettingsFont::fromFont(const QFont &font, UserSettings &settings)
{
    settings.fontName = font.family();
    settings.size = pointSize(font);
    // Bits no font shows are kept as they were.
    int style = settings.style & ~FontStyles;
    // The mask has cleared the four font bits, so a font that is no longer bold loses its bit.
    if (font.bold())
        style |= UserSettings::StyleBold;
    if (font.italic())
        style |= UserSettings::StyleItalic;
    if (font.underline())
        style |= UserSettings::StyleUnderline;
    if (font.strikeOut())
        style |= UserSettings::StyleStrikeOut;
    settings.style = style;
}

void SettingsFont::setPointSize(QFont &font, int points)
{
    // QFont refuses sizes of zero or less. A stored 0 becomes 1 here, and fromFont() would then
    // store 1.
    font.setPointSize(std::max(points, MinShownPointSize));
}

int SettingsFont::pointSize(const QFont &font)
{
    // A font given in pixels (as the form layouts give them) reports no point size.
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}
