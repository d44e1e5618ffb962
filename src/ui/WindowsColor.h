#pragma once

#include <QColor>
#include <QPalette>

// A 32-bit Windows colour value as settings files and form layouts hold it: 0x00BBGGRR for
// an RGB colour, 0x80000000 | COLOR_* index (a negative number) for a system colour.
class WindowsColor
{
public:
    static constexpr qint32 clWindowText = qint32(0x80000008u);
    static constexpr qint32 clCaptionText = qint32(0x80000009u);
    static constexpr qint32 clAqua = 0x00FFFF00;

    // System colours come from palette; an index without a counterpart there gives its
    // window-text colour.
    static QColor toQColor(qint32 value, const QPalette &palette);
    // The value of an RGB colour, 0x00BBGGRR.
    static qint32 fromQColor(const QColor &colour);
};
