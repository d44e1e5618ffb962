#include "ui/PalettePool.h"

#include <algorithm>

QPalette PalettePool::shared(const QPalette &palette)
{
    // Nested drawing hands back the palette it was given, so the newest is tried first. Which
    // roles were set by hand is part of a palette a style may read.
    const auto found = std::find_if(m_palettes.rbegin(), m_palettes.rend(), [&palette](const QPalette &held) {
        return held == palette && held.resolveMask() == palette.resolveMask();
    });
    if (found == m_palettes.rend()) {
        if (size() == Capacity)
            m_palettes.erase(m_palettes.begin());
        m_palettes.push_back(palette);
    } else {
        const auto it = std::prev(found.base());
        std::rotate(it, std::next(it), m_palettes.end());
    }
    QPalette result = m_palettes.back();
    result.setCurrentColorGroup(palette.currentColorGroup());
    return result;
}
