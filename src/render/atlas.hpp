#pragma once
// Layout of the 256 x 256 texture atlases: tile names of the terrain atlas and the texture
// rectangle of a tile index. The pictures are data; only this layout is fixed.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tv::atlas {

struct NamedTile {
    const char* name;
    int index;
};

// The world tiles of the terrain atlas: block faces, sky, weather.
inline constexpr std::array<NamedTile, 76> WORLD_TILES = {{
    {"grass_top", 0},
    {"stone", 1},
    {"dirt", 2},
    {"grass_side", 3},
    {"planks_oak", 4},
    {"netherrack", 6},
    {"soul_sand", 7},
    {"soul_soil", 8},
    {"glowstone", 9},
    {"obsidian", 10},
    {"lava", 11},
    {"magma_block", 12},
    {"basalt", 13},
    {"blackstone", 14},
    {"nether_quartz_ore", 15},
    {"cobblestone", 16},
    {"bedrock", 17},
    {"sand", 18},
    {"gravel", 19},
    {"log_oak_side", 20},
    {"log_oak_top", 21},
    {"nether_brick", 22},
    {"bricks", 23},
    {"bed", 24},
    {"nether_portal", 25},
    {"torch", 26},
    {"ladder", 27},
    {"chest_top", 28},
    {"chest_side", 29},
    {"tnt_side", 31},
    {"gold_ore", 32},
    {"iron_ore", 33},
    {"coal_ore", 34},
    {"tnt_top", 35},
    {"tnt_bottom", 36},
    {"farmland", 37},
    {"crop_0", 39},
    {"crop_1", 40},
    {"crop_2", 41},
    {"crop_3", 42},
    {"crafting_table_top", 43},
    {"furnace_front", 44},
    {"furnace_top", 45},
    {"rain", 46},
    {"snow_flake", 47},
    {"door", 48},
    {"glass", 49},
    {"diamond_ore", 50},
    {"redstone_ore", 51},
    {"leaves_oak", 52},
    {"trapdoor", 53},
    {"redstone_wire", 54},
    {"lever", 55},
    {"button", 56},
    {"redstone_torch", 58},
    {"crafting_table_side", 59},
    {"redstone_torch_off", 60},
    {"redstone_lamp_off", 61},
    {"redstone_lamp_on", 62},
    {"sun", 63},
    {"wool", 64},
    {"moon", 65},
    {"snow", 66},
    {"ice", 67},
    {"star", 68},
    {"cloud", 69},
    {"mycelium_side", 77},
    {"mycelium_top", 78},
    {"log_spruce_side", 116},
    {"log_birch_side", 117},
    {"leaves_spruce", 132},
    {"lapis_ore", 160},
    {"sandstone_top", 176},
    {"sandstone_side", 192},
    {"water", 205},
    {"sandstone_bottom", 208},
}};

// Index of a world tile by name at compile time; -1 when the name is unknown.
constexpr int world_tile(std::string_view name) {
    for (const NamedTile& t : WORLD_TILES)
        if (name == t.name) return t.index;
    return -1;
}

struct UvRect {
    float u0, v0, u1, v1;
};

// Texture rectangle of a tile in any 256 x 256 atlas of 16 x 16 tiles, v measured from the
// bottom edge, inset by half a texel so nearest sampling never reads the neighbour tile.
constexpr UvRect tile_uv_rect(int index) {
    const int column = index % 16;
    const int row = index / 16;
    const double inset = 1.0 / 512.0;
    return UvRect{static_cast<float>(column / 16.0 + inset), static_cast<float>(1.0 - (row + 1) / 16.0 + inset),
                  static_cast<float>((column + 1) / 16.0 - inset), static_cast<float>(1.0 - row / 16.0 - inset)};
}

// The full name -> index table: the world tiles, then one "item_<name>" entry per item.
const std::unordered_map<std::string, int>& TILE();

// Lookup in TILE(); nothing when the name is not a key.
std::optional<int> tile(std::string_view name);

}  // namespace tv::atlas
