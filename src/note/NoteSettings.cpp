/*
 * Loads the settings through the base class's reader and leaves all font conversion and point
 * sizes to SettingsFont.
 */
#include "note/NoteSettings.h"

#include "ui/SettingsFont.h"

NoteSettings NoteSettings::read(const QString &settingsFileName)
{
    NoteSettings settings;
    // Assigning the base part fills the whole object, as NoteSettings adds no fields.
    static_cast<UserSettings &>(settings) = UserSettings::read(settingsFileName);
    return settings;
}

QFont NoteSettings::applyTo(QFont font) const
{
    return SettingsFont::toFont(*this, std::move(font));
}

void NoteSettings::setFontSize(QFont &font, int points)
{
    SettingsFont::setPointSize(font, points);
}

int NoteSettings::fontSize(const QFont &font)
{
    return SettingsFont::pointSize(font);
}
