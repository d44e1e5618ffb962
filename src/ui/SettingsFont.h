#pragma once

#include "settings/UserSettings.h"

#include <QFont>

// The note font as the settings file keeps it ("Name", "Size" in points, "Style" bits) and
// back. Character set and colour have no place in QFont and stay in the settings.
class SettingsFont
{
public:
    static QFont toFont(const UserSettings &settings, QFont font = QFont());
    static void fromFont(const QFont &font, UserSettings &settings);

    // Sets a size in points; sizes below one point show at one point, the smallest a font
    // can be drawn.
    static void setPointSize(QFont &font, int points);
    // The size in points that font shows at, also for a font given in pixels.
    static int pointSize(const QFont &font);
};
