#pragma once
// Crafting and smelting as data: shaped recipes matched wherever they sit in the grid, one
// shapeless recipe, the smelting table and the fuel table.

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "items/stack.hpp"

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace tv::recipes {

// A grid cell that must be empty. Never a real id, so a stack of id 0 does not pass for empty.
inline constexpr int EMPTY = -1;

// Up to 3 x 3 cells, row-major over w x h.
struct Pattern {
    int w = 0;
    int h = 0;
    std::array<int, 9> cells{EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY};

    constexpr int at(int row, int col) const { return cells[row * w + col]; }
    constexpr bool operator==(const Pattern& o) const {
        if (w != o.w || h != o.h) return false;
        for (int i = 0; i < w * h; ++i)
            if (cells[i] != o.cells[i]) return false;
        return true;
    }
};

struct Shaped {
    Pattern pattern;
    int output;
    int count;
};

struct Shapeless {
    std::array<int, 3> accepted;
    int filled;  // exact number of non-empty cells
    int output;
    int count;
};

struct Key {
    char letter;
    int id;
};

// A pattern from letter rows: each letter is looked up in `keys`; ' ' and '-' are empty cells,
// and a row shorter than the widest is empty beyond its end.
constexpr Pattern shape(std::initializer_list<std::string_view> rows, std::initializer_list<Key> keys) {
    Pattern p;
    p.h = static_cast<int>(rows.size());
    for (std::string_view r : rows) p.w = r.size() > static_cast<std::size_t>(p.w) ? static_cast<int>(r.size()) : p.w;
    int row = 0;
    for (std::string_view r : rows) {
        for (int col = 0; col < static_cast<int>(r.size()); ++col) {
            int id = EMPTY;
            for (const Key& k : keys)
                if (k.letter == r[col]) id = k.id;
            p.cells[row * p.w + col] = id;
        }
        ++row;
    }
    return p;
}

// The smallest sub-grid that holds every non-empty cell; 0 x 0 when there is none.
constexpr Pattern crop(const Pattern& p) {
    int r0 = p.h, r1 = -1, c0 = p.w, c1 = -1;
    for (int r = 0; r < p.h; ++r)
        for (int c = 0; c < p.w; ++c)
            if (p.at(r, c) != EMPTY) {
                r0 = r < r0 ? r : r0;
                r1 = r > r1 ? r : r1;
                c0 = c < c0 ? c : c0;
                c1 = c > c1 ? c : c1;
            }
    Pattern out;
    if (r1 < 0) return out;
    out.w = c1 - c0 + 1;
    out.h = r1 - r0 + 1;
    for (int r = 0; r < out.h; ++r)
        for (int c = 0; c < out.w; ++c) out.cells[r * out.w + c] = p.at(r0 + r, c0 + c);
    return out;
}

// Tool shapes in tool-type order: M is the tier's material, S a stick.
inline constexpr std::array<std::array<std::string_view, 3>, 4> TOOL_SHAPES = {{
    {"MMM", " S ", " S "},
    {"MM", "MS", " S"},
    {"M", "S", "S"},
    {"M", "M", "S"},
}};

inline constexpr std::array<int, 5> TIER_MATERIAL = {PLANKS, COBBLESTONE, IRON_INGOT, GOLD_INGOT, DIAMOND};

namespace detail {

constexpr Pattern tool_pattern(int type, int tier) {
    const auto& s = TOOL_SHAPES[type];
    return shape({s[0], s[1], s[2]}, {{'M', TIER_MATERIAL[tier]}, {'S', STICK}});
}

constexpr std::array<Shaped, 42> make_shaped() {
    constexpr int P = PLANKS, C = COBBLESTONE, S = STICK;
    std::array<Shaped, 42> t{{
        {shape({"PP", "PP"}, {{'P', P}}), CRAFTING_TABLE, 1},
        {shape({"P", "P"}, {{'P', P}}), STICK, 4},
        {shape({"CCC", "C-C", "CCC"}, {{'C', C}}), FURNACE, 1},
        {shape({"K", "S"}, {{'K', COAL}, {'S', S}}), TORCH, 4},
        {shape({"K", "S"}, {{'K', CHARCOAL}, {'S', S}}), TORCH, 4},
        {shape({"PPP", "P-P", "PPP"}, {{'P', P}}), CHEST, 1},
        {shape({"GAG", "AGA", "GAG"}, {{'G', GUNPOWDER}, {'A', SAND}}), TNT, 1},
        {shape({"S-S", "SSS", "S-S"}, {{'S', S}}), LADDER, 3},
        {shape({"II", "-S", "-S"}, {{'I', IRON_INGOT}, {'S', S}}), HOE, 1},
        {shape({"WWW"}, {{'W', WHEAT}}), BREAD, 1},
        {shape({"XXX"}, {{'X', STONE}}), SLAB_STONE, 6},
        {shape({"CCC"}, {{'C', C}}), SLAB_COBBLE, 6},
        {shape({"PPP"}, {{'P', P}}), SLAB_WOOD, 6},
        {shape({"SSS", "SSS"}, {{'S', S}}), FENCE, 2},
        {shape({"SPS", "SPS"}, {{'S', S}, {'P', P}}), FENCE_GATE, 1},
        {shape({"PP", "PP", "PP"}, {{'P', P}}), DOOR_CLOSED, 1},
        {shape({"PPP", "PPP"}, {{'P', P}}), TRAPDOOR_CLOSED, 2},
        {shape({"R", "S"}, {{'R', REDSTONE}, {'S', S}}), RTORCH_ON, 1},
        {shape({"S", "C"}, {{'S', S}, {'C', C}}), LEVER_OFF, 1},
        {shape({"X"}, {{'X', STONE}}), BUTTON_OFF, 1},
        {shape({"PP"}, {{'P', P}}), PLATE_OFF, 1},
        {shape({"-R-", "RGR", "-R-"}, {{'R', REDSTONE}, {'G', GLOWSTONE}}), LAMP_OFF, 1},
    }};
    std::size_t n = 22;
    for (int type = 0; type < 4; ++type)
        for (int tier = 0; tier < 5; ++tier) t[n++] = {tool_pattern(type, tier), items::tool_id(type, tier), 1};
    return t;
}

}  // namespace detail

// Shaped recipes in match order: the first equal pattern wins.
inline constexpr std::array<Shaped, 42> SHAPED = detail::make_shaped();

inline constexpr std::array<Shapeless, 1> SHAPELESS = {{{{LOG_OAK, LOG_SPRUCE, LOG_BIRCH}, 1, PLANKS, 4}}};

struct Smelt {
    int input;
    int output;
};
inline constexpr std::array<Smelt, 8> SMELTING = {{
    {IRON_ORE, IRON_INGOT},
    {GOLD_ORE, GOLD_INGOT},
    {SAND, GLASS},
    {COBBLESTONE, STONE},
    {RAW_PORK, COOKED_PORK},
    {LOG_OAK, CHARCOAL},
    {LOG_SPRUCE, CHARCOAL},
    {LOG_BIRCH, CHARCOAL},
}};

struct Fuel {
    int id;
    int ticks;
};
inline constexpr std::array<Fuel, 8> FUEL = {{
    {COAL, 1600},
    {CHARCOAL, 1600},
    {PLANKS, 300},
    {LOG_OAK, 300},
    {LOG_SPRUCE, 300},
    {LOG_BIRCH, 300},
    {CRAFTING_TABLE, 300},
    {STICK, 100},
}};

// The longest burn time of any fuel, in ticks.
inline constexpr int MAX_FUEL_TICKS = [] {
    int longest = 0;
    for (const Fuel& f : FUEL) longest = f.ticks > longest ? f.ticks : longest;
    return longest;
}();

// The crafted stack [id, count] (never with a durability) of a w x h row-major grid of slots,
// or nothing. Only ids count. Grids of 1..3 by 1..3 cells; anything else matches nothing.
Slot match(std::span<const Slot> cells, int w, int h);

std::optional<int> smelt_output(int id);

// Burn time in ticks, 0 for anything that is not fuel.
int fuel_ticks(int id);

}  // namespace tv::recipes
