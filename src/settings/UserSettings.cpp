/*
 * Maps the settings struct to the "Program" and "Font" sections and back, one key at a time
 * through ProfileFile.
 */
#include "settings/UserSettings.h"

#include "settings/ProfileFile.h"

namespace {

const QString ProgramSection = QStringLiteral("Program");
const QString FontSection = QStringLiteral("Font");
const QString RightCornerKey = QStringLiteral("RightCorner");
const QString IntensityKey = QStringLiteral("Intensity");
const QString NameKey = QStringLiteral("Name");
const QString CharSetKey = QStringLiteral("CharSet");
const QString ColorKey = QStringLiteral("Color");
const QString SizeKey = QStringLiteral("Size");
const QString StyleKey = QStringLiteral("Style");

} // namespace

UserSettings UserSettings::read(const QString &settingsFileName)
{
    const ProfileFile file(settingsFileName);
    UserSettings s;
    // Each field's current value, set by its initialiser, is passed as the default, so defaults
    // are stated in the struct alone.
    s.fontName = file.readString(FontSection, NameKey, s.fontName);
    // Keeps the low byte: a stored 433 (0x1B1) becomes 177, and -1 becomes 255.
    s.charSet = file.readInteger(FontSection, CharSetKey, s.charSet) & LowByte;
    s.color = file.readInteger(FontSection, ColorKey, s.color);
    s.size = file.readInteger(FontSection, SizeKey, s.size);
    s.style = file.readInteger(FontSection, StyleKey, s.style) & LowByte;
    s.intensity = file.readInteger(ProgramSection, IntensityKey, s.intensity);
    s.rightCorner = file.readBool(ProgramSection, RightCornerKey, s.rightCorner);
    return s;
}

bool UserSettings::readRightCorner(const QString &settingsFileName)
{
    // The default comes from a fresh UserSettings, so it agrees with read().
    return ProfileFile(settingsFileName).readBool(ProgramSection, RightCornerKey, UserSettings().rightCorner);
}

void UserSettings::write(const QString &settingsFileName, const std::function<void()> &afterCorner) const
{
    ProfileFile file(settingsFileName);
    // Each write replaces the file on its own, so an exception part way leaves the earlier keys
    // changed and the later ones as they were.
    file.writeBool(ProgramSection, RightCornerKey, rightCorner);
    // Calling an empty std::function would throw. If the callback itself throws, the font keys and
    // intensity stay unwritten.
    if (afterCorner)
        afterCorner();
    file.writeString(FontSection, NameKey, fontName);
    file.writeInteger(FontSection, CharSetKey, charSet & LowByte);
    file.writeInteger(FontSection, ColorKey, color);
    file.writeInteger(FontSection, SizeKey, size);
    file.writeInteger(FontSection, StyleKey, style & LowByte);
    file.writeInteger(ProgramSection, IntensityKey, intensity);
}
