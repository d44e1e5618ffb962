#include "note/NoteSettings.h"

#include "settings/ProfileFile.h"

#include <QFontInfo>

#include <algorithm>

namespace {

const QString FontSection = QStringLiteral("Font");
const QString ProgramSection = QStringLiteral("Program");

constexpr int LowByte = 0xFF;
constexpr int StyleBold = 1;
constexpr int StyleItalic = 2;
constexpr int StyleUnderline = 4;
constexpr int StyleStrikeOut = 8;
constexpr int MinShownPointSize = 1;

} // namespace

NoteSettings NoteSettings::read(const QString &settingsFileName)
{
    const ProfileFile file(settingsFileName);
    NoteSettings settings;
    settings.fontName = file.readString(FontSection, QStringLiteral("Name"), settings.fontName);
    settings.charSet = file.readInteger(FontSection, QStringLiteral("CharSet"), settings.charSet) & LowByte;
    settings.color = file.readInteger(FontSection, QStringLiteral("Color"), settings.color);
    settings.size = file.readInteger(FontSection, QStringLiteral("Size"), settings.size);
    settings.style = file.readInteger(FontSection, QStringLiteral("Style"), settings.style) & LowByte;
    settings.intensity = file.readInteger(ProgramSection, QStringLiteral("Intensity"), settings.intensity);
    return settings;
}

QFont NoteSettings::applyTo(QFont font) const
{
    font.setFamily(fontName);
    setFontSize(font, size);
    font.setBold(style & StyleBold);
    font.setItalic(style & StyleItalic);
    font.setUnderline(style & StyleUnderline);
    font.setStrikeOut(style & StyleStrikeOut);
    return font;
}

void NoteSettings::setFontSize(QFont &font, int points)
{
    font.setPointSize(std::max(points, MinShownPointSize));
}

int NoteSettings::fontSize(const QFont &font)
{
    // A font given in pixels (as the form layout gives them) reports no point size.
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}
