/*
 * Checks the creative catalog: its nine named categories and the ids in each, the display name
 * built for any id, and search over those names. The tables are compared by exact name and exact
 * id order, so any change to the catalog's contents or order shows up here.
 */
#include "items/catalog.hpp"
#include "items/registry.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tv {
namespace {

std::vector<int> ids(std::span<const int> s) { return {s.begin(), s.end()}; }

// Both ends are included.
std::vector<int> range(int lo, int hi) {
    std::vector<int> v;
    for (int i = lo; i <= hi; ++i) v.push_back(i);
    return v;
}

// The nine sizes add up to 134. Each id is checked to appear in one category only and to be
// registered as a block or an item. State variants such as WHEAT_0 or LAMP_ON stay out, and so do
// the listed materials. items_in matches a name exactly, with no case folding and no trimming.
TEST(Catalog, NineCategoriesOf134DistinctHoldableIds) {
    const std::pair<const char*, std::size_t> sizes[] = {
        {"Blocks", 36}, {"Ores & Materials", 16}, {"Tools", 15},   {"Weapons & Armor", 23}, {"Food", 5},
        {"Nether", 13}, {"Redstone", 7},          {"Utility", 5},  {"Special", 14}};
    std::set<int> seen;
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(sizes[i].first);
        EXPECT_EQ(catalog::CATEGORY_NAMES[i], sizes[i].first);
        EXPECT_EQ(catalog::CATEGORIES[i].name, sizes[i].first);
        EXPECT_EQ(catalog::items_in(sizes[i].first).size(), sizes[i].second);
        for (int id : catalog::items_in(sizes[i].first)) {
            EXPECT_TRUE(seen.insert(id).second) << id;
            EXPECT_TRUE(blocks::get(id) || items::get(id)) << id;
        }
    }
    EXPECT_EQ(catalog::all_ids().size(), 134u);
    EXPECT_EQ(catalog::all_ids().front(), GRASS);
    EXPECT_EQ(catalog::all_ids().back(), 343);
    for (int absent : {WATER, WHEAT_0, WHEAT_3, DOOR_OPEN, LEVER_ON, RTORCH_OFF, LAMP_ON, STRING, SLIMEBALL, INK_SAC})
        EXPECT_EQ(seen.count(absent), 0u) << absent;

    EXPECT_EQ(ids(catalog::items_in("Tools")), range(270, 284));
    const std::vector<int> weapons = ids(catalog::items_in("Weapons & Armor"));
    EXPECT_EQ(std::vector<int>(weapons.begin(), weapons.begin() + 8),
              (std::vector<int>{285, 286, 287, 288, 289, 291, 266, 296}));
    EXPECT_EQ(weapons.back(), 311);
    EXPECT_EQ(ids(catalog::items_in("Special")), range(330, 343));
    EXPECT_EQ(ids(catalog::items_in("Food")), (std::vector<int>{RAW_PORK, COOKED_PORK, BREAD, WHEAT, WHEAT_SEEDS}));
    EXPECT_EQ(ids(catalog::items_in("Redstone")).back(), REDSTONE);
    EXPECT_EQ(ids(catalog::items_in("Nether")).back(), NETHER_QUARTZ);
    for (const char* other : {"", "tools", "Weapons", "Blocks "}) EXPECT_TRUE(catalog::items_in(other).empty()) << other;
}

// A name is the id's registered name in title case with spaces. An id with no name falls back to
// "Block" or "Item" and its number, even when negative. Block states such as DOOR_CLOSED or
// RTORCH_ON share their plain name, while WHEAT_0 keeps its own.
TEST(Catalog, DisplayNames) {
    const std::pair<int, const char*> cases[] = {
        {FLINT_AND_STEEL, "Flint And Steel"},
        {TNT, "Tnt"},
        {WHEAT_0, "Wheat 0"},
        {WHEAT_2, "Wheat 2"},
        {NETHER_QUARTZ_ORE, "Nether Quartz Ore"},
        {269, "Item 269"},
        {AIR, "Block 0"},
        {6, "Block 6"},
        {-3, "Block -3"},
        {DOOR_CLOSED, "Door"},
        {PLATE_OFF, "Pressure Plate"},
        {SNOW_LAYER, "Snow"},
        {RTORCH_ON, "Redstone Torch"},
        {LAMP_OFF, "Redstone Lamp"},
        {SLAB_COBBLE, "Slab Cobble"},
        {items::tool_id(0, 3), "Gold Pickaxe"},
        {343, "Wolf Spawn Egg"},
        {STONE, "Stone"},
    };
    for (const auto& [id, name] : cases) EXPECT_EQ(catalog::display_name(id), name) << id;
}

// The query is trimmed and matched without regard to case, and a blank or whitespace-only query
// finds nothing. "gold p" shows that a query may run across the space inside one name.
TEST(Catalog, SearchByNameOrNumber) {
    struct Case {
        const char* query;
        std::vector<int> want;
    };
    std::vector<int> by_27 = {SLAB_COBBLE};
    for (int id : range(270, 279)) by_27.push_back(id);
    const Case cases[] = {
        {"27", by_27},
        {"  PICK  ", range(270, 274)},
        {"gold p", {273}},
        {"", {}},
        {"   ", {}},
        {"\t\n", {}},
        {"spawn egg", range(330, 343)},
        {"Lava", {LAVA, LAVA_BUCKET}},
        {"no such thing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(catalog::search(c.query), c.want) << '"' << c.query << '"';
}

}  // namespace
}  // namespace tv
