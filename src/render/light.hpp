#pragma once
// Sky light and block light of one chunk. Light is never stored: it is flooded afresh every
// time a chunk is meshed, over the chunk's padded block array (the chunk plus one facing layer
// of each edge neighbour). Levels run 0..15 and drop by one per step; opaque cells stop sky
// light, and opaque cells that do not glow themselves stop block light.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tv::light {

// The padded block array: 18 x 130 x 18 ids indexed [px][py][pz]; chunk cell (x, y, z) sits
// at (x + 1, y + 1, z + 1).
inline constexpr int PAD_X = 18;
inline constexpr int PAD_Y = 130;
inline constexpr int PAD_Z = 18;
inline constexpr int PAD_VOLUME = PAD_X * PAD_Y * PAD_Z;
constexpr int pad_index(int px, int py, int pz) { return (px * PAD_Y + py) * PAD_Z + pz; }

inline constexpr int MAX_LEVEL = 15;

// The working layout: the padded array wrapped in a one-cell shell of guard cells that stop
// every kind of light, so a flood never needs a bounds check. Coordinates passed to `index`
// are padded coordinates (0..17, 0..129, 0..17).
namespace grid {
inline constexpr int X = PAD_X + 2;
inline constexpr int Y = PAD_Y + 2;
inline constexpr int Z = PAD_Z + 2;
inline constexpr int VOLUME = X * Y * Z;
inline constexpr int STEP_X = Y * Z;
inline constexpr int STEP_Y = Z;
inline constexpr int STEP_Z = 1;
constexpr int index(int px, int py, int pz) { return ((px + 1) * Y + (py + 1)) * Z + (pz + 1); }
}  // namespace grid

// What a cell's block means for light and meshing.
inline constexpr std::uint8_t CELL_OPAQUE = 1;             // closes the sky, hides faces
inline constexpr std::uint8_t CELL_SOLID = 2;              // darkens the corners next to it
inline constexpr std::uint8_t CELL_STOPS_BLOCK_LIGHT = 4;  // opaque and not glowing
inline constexpr std::uint8_t CELL_RENDERED = 8;           // has geometry at all
inline constexpr std::uint8_t CELL_EMITS = 16;             // glows
inline constexpr std::uint8_t CELL_GUARD = CELL_OPAQUE | CELL_STOPS_BLOCK_LIGHT;

// Everything one flood needs, allocated once and reused for chunk after chunk.
struct Grid {
    Grid();

    std::vector<std::uint8_t> ids;    // grid::VOLUME block ids; guards hold air
    std::vector<std::uint8_t> flags;  // grid::VOLUME CELL_* bits; guards hold CELL_GUARD
    std::vector<std::uint8_t> sky;    // grid::VOLUME sky levels 0..15
    std::vector<std::uint8_t> block;  // grid::VOLUME block levels 0..15

    // Highest opaque py of each padded column [px * PAD_Z + pz]; -1 when it has none.
    std::array<std::int16_t, PAD_X * PAD_Z> top_opaque{};
    // Bit pz of row [px * PAD_Y + py] is set when that padded cell is opaque / rendered.
    std::array<std::uint32_t, PAD_X * PAD_Y> opaque_rows{};
    std::array<std::uint32_t, PAD_X * PAD_Y> rendered_rows{};
    // Grid indices of the glowing cells.
    std::vector<std::int32_t> emitters;
    // Cells waiting to spread light, one list per level.
    std::array<std::vector<std::int32_t>, MAX_LEVEL + 1> pending;
};

// Fills flags, column tops, rows and emitters from `grid.ids` (every padded cell), with
// opacity from the block table, or from `opaque` (PAD_VOLUME entries, padded layout) if given.
void classify(Grid& grid, std::span<const std::uint8_t> opaque = {});

// Floods `grid.sky` and `grid.block` from what `classify` found. The result is the classic
// flood: each cell holds the best (source level - steps) over paths of unblocked cells inside
// the padded array, never below 0; blocked cells hold 0.
void flood(Grid& grid);

// Light of a padded array as fractions level / 15, both PAD_VOLUME long in padded layout.
struct Light {
    std::vector<float> sky;
    std::vector<float> block;
};

// Light of `padded` (PAD_VOLUME block ids) with opacity mask `opaque` (PAD_VOLUME entries,
// nonzero = opaque). Throws std::invalid_argument when either has the wrong size.
Light compute(std::span<const std::uint8_t> padded, std::span<const std::uint8_t> opaque);

}  // namespace tv::light
