#pragma once

#include <QString>

#include <functional>

// Every key of the settings file with its default, read and written by the rules of
// ProfileFile. The options dialog writes all of them; other readers take what they need.
struct UserSettings
{
    static constexpr int MinIntensity = 50;
    static constexpr int MaxIntensity = 255;

    // "Font"/"Style" bits; readers take the low 8 bits of "Style" and "CharSet".
    static constexpr int StyleBold = 1;
    static constexpr int StyleItalic = 2;
    static constexpr int StyleUnderline = 4;
    static constexpr int StyleStrikeOut = 8;
    static constexpr int LowByte = 0xFF;

    bool rightCorner = true;
    int intensity = MaxIntensity; // as read; the dialog's track bar clamps it
    QString fontName = QStringLiteral("Tahoma");
    int charSet = 177; // the Hebrew character set
    qint32 color = qint32(0x80000008u); // the system window-text colour, clWindowText
    int size = 12; // points
    int style = StyleBold;

    // A missing file, a missing key or a value that is not a number gives the default.
    static UserSettings read(const QString &settingsFileName);
    static bool readRightCorner(const QString &settingsFileName);

    // Writes "RightCorner", then runs `afterCorner`, then the font keys and "Intensity"; a new
    // file thus holds "Program" first. Throws AppError("Unable to write to <path>") at the
    // first write that fails.
    void write(const QString &settingsFileName, const std::function<void()> &afterCorner = {}) const;
};
