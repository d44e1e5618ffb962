#pragma once

#include "settings/UserSettings.h"

#include <QFont>
#include <QString>

// The note window's look as the settings file gives it, each key with its default.
class NoteSettings : public UserSettings
{
public:
    // A missing file, a missing key or a value that is not a number gives the default.
    static NoteSettings read(const QString &settingsFileName);

    // font with the name, size and style of these settings.
    QFont applyTo(QFont font) const;

    // Sets a size in points, keeping the rest of font.
    static void setFontSize(QFont &font, int points);
    // The size in points that font shows at.
    static int fontSize(const QFont &font);
};
