#pragma once

#include <QPalette>

#include <vector>

// Palettes by their colours. Qt gives every widget's palette a cache key of its own, even
// when the colours are those of a widget freed a moment ago, and styles name the pixmaps
// they cache after that key; drawing with the pool's palette lets equal colours share one
// name. Holds at most Capacity palettes, the least recently used going first.
class PalettePool
{
public:
    static constexpr int Capacity = 16;

    // A palette with the brushes, the set roles and the current colour group of palette,
    // whose cacheKey() is the same for every such palette while the pool holds it.
    QPalette shared(const QPalette &palette);

    int size() const { return int(m_palettes.size()); }

private:
    std::vector<QPalette> m_palettes; // most recently used last
};
