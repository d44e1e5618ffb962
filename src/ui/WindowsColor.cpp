/*
 * Converts between 32-bit Windows colour values and QColor. The top bit of a value picks the path:
 * set, the low byte is looked up in a fixed table and the result read from the caller's palette;
 * clear, the three low bytes are the colour itself. The way back writes plain RGB only, so a
 * system colour converted there and back becomes a fixed colour that no longer follows the
 * palette.
 */
#include "ui/WindowsColor.h"

#include <optional>

namespace {

constexpr quint32 SystemColorFlag = 0x80000000u;
constexpr quint32 SystemColorIndexMask = 0xFFu;

struct SystemColor
{
    // The group carries part of the meaning: active and inactive captions share the Highlight role
    // and differ only here.
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Windows COLOR_* indices and the palette entries that play their part under Qt.
std::optional<SystemColor> systemColor(quint32 index)
{
    constexpr auto A = QPalette::Active;
    constexpr auto I = QPalette::Inactive;
    constexpr auto D = QPalette::Disabled;
    switch (index) {
    case 0: return SystemColor{A, QPalette::Button};            // COLOR_SCROLLBAR
    case 1: return SystemColor{A, QPalette::Dark};              // COLOR_BACKGROUND
    case 2: return SystemColor{A, QPalette::Highlight};         // COLOR_ACTIVECAPTION
    case 3: return SystemColor{I, QPalette::Highlight};         // COLOR_INACTIVECAPTION
    case 4: return SystemColor{A, QPalette::Window};            // COLOR_MENU
    case 5: return SystemColor{A, QPalette::Base};              // COLOR_WINDOW
    case 6: return SystemColor{A, QPalette::Shadow};            // COLOR_WINDOWFRAME
    case 7: return SystemColor{A, QPalette::WindowText};        // COLOR_MENUTEXT
    case 8: return SystemColor{A, QPalette::WindowText};        // COLOR_WINDOWTEXT
    case 9: return SystemColor{A, QPalette::HighlightedText};   // COLOR_CAPTIONTEXT
    case 10: return SystemColor{A, QPalette::Window};           // COLOR_ACTIVEBORDER
    case 11: return SystemColor{I, QPalette::Window};           // COLOR_INACTIVEBORDER
    case 12: return SystemColor{A, QPalette::Dark};             // COLOR_APPWORKSPACE
    case 13: return SystemColor{A, QPalette::Highlight};        // COLOR_HIGHLIGHT
    case 14: return SystemColor{A, QPalette::HighlightedText};  // COLOR_HIGHLIGHTTEXT
    case 15: return SystemColor{A, QPalette::Button};           // COLOR_BTNFACE
    case 16: return SystemColor{A, QPalette::Dark};             // COLOR_BTNSHADOW
    case 17: return SystemColor{D, QPalette::WindowText};       // COLOR_GRAYTEXT
    case 18: return SystemColor{A, QPalette::ButtonText};       // COLOR_BTNTEXT
    case 19: return SystemColor{I, QPalette::HighlightedText};  // COLOR_INACTIVECAPTIONTEXT
    case 20: return SystemColor{A, QPalette::Light};            // COLOR_BTNHIGHLIGHT
    case 21: return SystemColor{A, QPalette::Shadow};           // COLOR_3DDKSHADOW
    case 22: return SystemColor{A, QPalette::Midlight};         // COLOR_3DLIGHT
    case 23: return SystemColor{A, QPalette::ToolTipText};      // COLOR_INFOTEXT
    case 24: return SystemColor{A, QPalette::ToolTipBase};      // COLOR_INFOBK
    case 26: return SystemColor{A, QPalette::Link};             // COLOR_HOTLIGHT
    case 27: return SystemColor{A, QPalette::Highlight};        // COLOR_GRADIENTACTIVECAPTION
    case 28: return SystemColor{I, QPalette::Highlight};        // COLOR_GRADIENTINACTIVECAPTION
    case 29: return SystemColor{A, QPalette::Highlight};        // COLOR_MENUHILIGHT
    case 30: return SystemColor{A, QPalette::Window};           // COLOR_MENUBAR
    // Reached by 25, which has no entry above, and by 31 to 255; the caller then falls back to the
    // window-text colour.
    default: return std::nullopt;
    }
}

} // namespace

QColor WindowsColor::toQColor(qint32 value, const QPalette &palette)
{
    // Unsigned, so that the flag test and the shifts work on plain bits: clWindowText is negative
    // as a qint32, but here it is 0x80000008, which has the flag set and gives index 8.
    const auto bits = quint32(value);
    if (bits & SystemColorFlag) {
        const auto entry = systemColor(bits & SystemColorIndexMask);
        return entry ? palette.color(entry->group, entry->role)
                     : palette.color(QPalette::Active, QPalette::WindowText);
    }
    // Red sits in the lowest byte, the reverse of the usual 0xRRGGBB order: clAqua, 0x00FFFF00,
    // gives red 0, green 255 and blue 255. Bits 24 to 30 are ignored.
    return QColor(int(bits & 0xFFu), int((bits >> 8) & 0xFFu), int((bits >> 16) & 0xFFu));
}

// Red 255, green 128, blue 0 gives 0x000080FF. Alpha is dropped, and the top byte stays zero, so
// the result is never taken for a system colour.
qint32 WindowsColor::fromQColor(const QColor &colour)
{
    return qint32(quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16));
}
