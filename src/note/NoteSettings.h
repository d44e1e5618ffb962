#pragma once

#include "ui/WindowsColor.h"

#include <QFont>
#include <QString>

// The note window's look as the settings file gives it, each key with its default.
class NoteSettings
{
public:
    // Opaque; the track bar's range is in MemoForm.ui.
    static constexpr int MaxIntensity = 255;

    // Reads the keys in the order the window applies them; a missing file, a missing key or
    // a value that is not a number gives the default.
    static NoteSettings read(const QString &settingsFileName);

    QString fontName = QStringLiteral("Tahoma");
    int charSet = 177;           // low 8 bits of "CharSet"
    qint32 color = WindowsColor::clWindowText;
    int size = 12;               // points
    int style = 1;               // low 8 bits of "Style": 1 bold, 2 italic, 4 underline, 8 strike-out
    int intensity = MaxIntensity; // as read; the track bar clamps it

    // font with the name, size and style of these settings; sizes below one point show at
    // one point, the smallest a font can be drawn.
    QFont applyTo(QFont font) const;

    // Sets a size in points, keeping the rest of font.
    static void setFontSize(QFont &font, int points);
    // The size in points that font shows at.
    static int fontSize(const QFont &font);
};
