#pragma once
// The seven biomes: display names, tints, height amplitudes, surface blocks, tree rules, and
// the rule that picks a biome from a column's height and climate.

#include "blocks/block_registry.hpp"

#include <array>
#include <utility>

namespace tv::biome {

inline constexpr int OCEAN = 0;
inline constexpr int PLAINS = 1;
inline constexpr int FOREST = 2;
inline constexpr int DESERT = 3;
inline constexpr int EXTREME_HILLS = 4;
inline constexpr int TAIGA = 5;
inline constexpr int TUNDRA = 6;
inline constexpr int COUNT = 7;

struct Tint {
    double r, g, b;
};

inline constexpr std::array<const char*, COUNT> NAMES = {"Ocean",         "Plains", "Forest", "Desert",
                                                         "Extreme Hills", "Taiga",  "Tundra"};
inline constexpr std::array<Tint, COUNT> TINT = {{{0.92, 1.0, 0.82},
                                                  {0.98, 1.0, 0.82},
                                                  {0.82, 1.05, 0.68},
                                                  {0.92, 0.86, 0.55},
                                                  {0.8, 0.92, 0.78},
                                                  {0.72, 0.96, 0.82},
                                                  {0.8, 0.94, 0.88}}};
inline constexpr std::array<double, COUNT> HEIGHT_AMP = {1.0, 0.45, 0.8, 0.5, 1.7, 0.9, 0.5};

enum class TreeKind { oak, spruce };

// Colour multipliers for grass tops and leaves; ids outside the table get no tint.
constexpr Tint tint(int b) { return (b >= 0 && b < COUNT) ? TINT[b] : Tint{1.0, 1.0, 1.0}; }

// Display name, or nullptr for an id outside the table.
constexpr const char* name(int b) { return (b >= 0 && b < COUNT) ? NAMES[b] : nullptr; }

constexpr int select(double height, double sea_level, double temp, double humidity) {
    if (height < sea_level - 2) return OCEAN;
    if (height > sea_level + 26) return EXTREME_HILLS;
    if (temp < -0.45) return TUNDRA;
    if (temp < -0.12) return TAIGA;
    if (temp > 0.32 && humidity < -0.08) return DESERT;
    if (humidity > 0.18) return FOREST;
    return PLAINS;
}

constexpr int surface_top(int b) { return b == DESERT ? SAND : GRASS; }
constexpr std::pair<int, int> subsurface(int b) { return b == DESERT ? std::pair{SANDSTONE, 4} : std::pair{DIRT, 4}; }
constexpr bool has_snow_layer(int b) { return b == TUNDRA; }
constexpr int tree_density(int b) {
    switch (b) {
        case FOREST: return 6;
        case TAIGA: return 5;
        case PLAINS: return 1;
        case EXTREME_HILLS: return 1;
        default: return 0;
    }
}
constexpr TreeKind tree_kind(int b) { return b == TAIGA ? TreeKind::spruce : TreeKind::oak; }
// Weather falls as snow over the cold biomes.
constexpr bool is_cold(int b) { return b == TAIGA || b == TUNDRA; }

}  // namespace tv::biome
