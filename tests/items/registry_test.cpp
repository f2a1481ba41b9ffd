/*
 * Checks the item registry: the ITEMS table's size, order and uniqueness, lookups by id and name,
 * and the neutral defaults returned for ids with no item. Table cases pin the plain items. The
 * tool, armour and spawn-egg families are checked against formulas that derive ids and tiles from
 * type, tier, material, slot or index.
 */
#include "items/registry.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tv {
namespace {

TEST(ItemRegistry, HoldsThe77ItemsInRegistrationOrderWithUniqueNamesAndTiles) {
    ASSERT_EQ(items::ITEMS.size(), 77u);
    std::vector<int> order;
    for (const Item& it : items::ITEMS) order.push_back(it.id);
    // Builds the expected order from contiguous id runs of 13 + 20 + 6 + 16 + 14 + 8 = 77. The
    // last two runs are out of numeric order, so ITEMS must list 330..343 before 322..329, and it
    // skips 269 and 312..321.
    std::vector<int> expected;
    for (int id = 256; id <= 268; ++id) expected.push_back(id);
    for (int id = 270; id <= 289; ++id) expected.push_back(id);
    for (int id = 290; id <= 295; ++id) expected.push_back(id);
    for (int id = 296; id <= 311; ++id) expected.push_back(id);
    for (int id = 330; id <= 343; ++id) expected.push_back(id);
    for (int id = 322; id <= 329; ++id) expected.push_back(id);
    EXPECT_EQ(order, expected);

    std::set<std::string> names;
    std::set<int> tiles;
    for (const Item& it : items::ITEMS) {
        names.insert(it.name);
        tiles.insert(it.tile);
        // get and find_by_name must return the address of the entry inside ITEMS itself.
        EXPECT_EQ(items::get(it.id), &it);
        EXPECT_EQ(items::find_by_name(it.name), &it);
    }
    // Set sizes of 77 show that names and tiles are unique across all entries.
    EXPECT_EQ(names.size(), 77u);
    EXPECT_EQ(tiles.size(), 77u);
    // TILE_NAMES is called as a function returning a map with one entry per item; two keys are
    // spot-checked.
    EXPECT_EQ(items::TILE_NAMES().size(), 77u);
    EXPECT_EQ(items::TILE_NAMES().at("item_stick"), 224);
    EXPECT_EQ(items::TILE_NAMES().at("item_wood_pickaxe"), 240);
}

TEST(ItemRegistry, UnregisteredAndBlockIdsReadAsDefaults) {
    struct Case {
        int id;
        bool is_item;
    };
    // Ids 269, 312, 321, 344 and 100000 have no registered item, yet is_item must still be true
    // for them while get returns nullptr. The ids 3, 0 and -1 are not items.
    for (Case c : {Case{269, true}, Case{312, true}, Case{321, true}, Case{344, true}, Case{100000, true},
                   Case{3, false}, Case{0, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(items::is_item(c.id), c.is_item);
        EXPECT_EQ(items::get(c.id), nullptr);
        EXPECT_EQ(items::tool_info(c.id), nullptr);
        EXPECT_EQ(items::armor_info(c.id), nullptr);
        // Each accessor falls back to a neutral value: tile 0, stack size 64, food 0, no use and
        // no spawn kind.
        EXPECT_EQ(items::tile_of(c.id), 0);
        EXPECT_EQ(items::max_stack(c.id), 64);
        EXPECT_EQ(items::food_value(c.id), 0);
        EXPECT_EQ(items::use_kind(c.id), UseKind::none);
        EXPECT_FALSE(items::spawn_kind_of(c.id).has_value());
    }
    // An empty optional counts as not an item.
    EXPECT_FALSE(items::is_item(std::nullopt));
}

TEST(ItemRegistry, SingleItemsTable) {
    struct Case {
        int id;
        const char* name;
        int tile, max_stack, durability;
        UseKind use;
        int food;
    };
    // A durability of 0 marks items that do not wear. A max_stack of 1 or 16 restricts stacking,
    // and food is nonzero only for pork and bread.
    const Case cases[] = {
        {STICK, "stick", 224, 64, 0, UseKind::none, 0},
        {RAW_PORK, "raw_pork", 230, 64, 0, UseKind::none, 3},
        {COOKED_PORK, "cooked_pork", 231, 64, 0, UseKind::none, 8},
        {GUNPOWDER, "gunpowder", 236, 64, 0, UseKind::none, 0},
        {FLINT_AND_STEEL, "flint_and_steel", 213, 1, 64, UseKind::ignite, 0},
        {BOW, "bow", 214, 1, 384, UseKind::bow, 0},
        {BUCKET, "bucket", 215, 16, 0, UseKind::bucket, 0},
        {WATER_BUCKET, "water_bucket", 216, 1, 0, UseKind::bucket, 0},
        {LAVA_BUCKET, "lava_bucket", 217, 1, 0, UseKind::bucket, 0},
        {NETHER_QUARTZ, "nether_quartz", 218, 64, 0, UseKind::none, 0},
        {WHEAT_SEEDS, "wheat_seeds", 219, 64, 0, UseKind::seeds, 0},
        {BREAD, "bread", 221, 64, 0, UseKind::none, 5},
        {HOE, "hoe", 222, 1, 131, UseKind::hoe, 0},
        {STRING, "string", 223, 64, 0, UseKind::none, 0},
        {SLIMEBALL, "slimeball", 237, 64, 0, UseKind::none, 0},
        {INK_SAC, "ink_sac", 238, 64, 0, UseKind::none, 0},
        {REDSTONE, "redstone", 239, 64, 0, UseKind::redstone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Item* it = items::get(c.id);
        ASSERT_NE(it, nullptr);
        EXPECT_STREQ(it->name, c.name);
        EXPECT_EQ(items::tile_of(c.id), c.tile);
        EXPECT_EQ(items::max_stack(c.id), c.max_stack);
        EXPECT_EQ(it->durability, c.durability);
        EXPECT_EQ(items::use_kind(c.id), c.use);
        EXPECT_EQ(items::food_value(c.id), c.food);
        EXPECT_EQ(items::tool_info(c.id), nullptr);  // the hoe is a use item, not a tool
        EXPECT_EQ(items::armor_info(c.id), nullptr);
    }
}

TEST(ItemRegistry, ToolsFollowTheirTierTables) {
    // Tiles are indexed by type, then tier. Row 3 starts at 255 and continues at 209, so the tiles
    // do not form one running sequence.
    const int tiles[4][5] = {{240, 241, 242, 243, 244}, {245, 246, 247, 248, 249}, {250, 251, 252, 253, 254},
                             {255, 209, 210, 211, 212}};
    // Speed, level, durability and attack are indexed by tier alone, except that type 3 uses speed
    // 1.5 and the sword attack row.
    const double speed[5] = {2.0, 4.0, 6.0, 12.0, 8.0};
    const int level[5] = {0, 1, 2, 0, 3}, dur[5] = {59, 131, 250, 32, 1561};
    const int sword_atk[5] = {5, 6, 7, 5, 8}, tool_atk[5] = {2, 3, 4, 2, 5};
    for (int type = 0; type < 4; ++type) {
        for (int tier = 0; tier < 5; ++tier) {
            const int id = items::tool_id(type, tier);
            SCOPED_TRACE(id);
            // Ids are 270 + type * 5 + tier, so type 2, tier 4 is 270 + 10 + 4 = 284.
            EXPECT_EQ(id, 270 + type * 5 + tier);
            const Item* t = items::tool_info(id);
            ASSERT_NE(t, nullptr);
            // Each name joins the tier name and the tool-type name with an underscore.
            EXPECT_EQ(std::string(t->name),
                      std::string(items::TIER_NAMES[tier]) + "_" + std::string(items::TOOL_TYPES[type]));
            EXPECT_EQ(t->tile, tiles[type][tier]);
            EXPECT_EQ(t->max_stack, 1);
            EXPECT_EQ(static_cast<int>(t->tool_type), type);
            EXPECT_EQ(t->tier, tier);
            EXPECT_EQ(t->level, level[tier]);
            EXPECT_EQ(t->speed, type == 3 ? 1.5 : speed[tier]);
            EXPECT_EQ(t->durability, dur[tier]);
            EXPECT_EQ(t->attack, type == 3 ? sword_atk[tier] : tool_atk[tier]);
        }
    }
    EXPECT_EQ(items::tool_id(3, 0), 285);
    EXPECT_EQ(items::tile_of(285), 255);
    EXPECT_EQ(items::tile_of(items::tool_id(3, 1)), 209);
}

TEST(ItemRegistry, ArmourPiecesAndTheirPoints) {
    // Points are indexed by material, then slot. Each row must sum to full_set, for example 1 + 3
    // + 2 + 1 = 7 for material 0.
    const int points[4][4] = {{1, 3, 2, 1}, {2, 6, 5, 2}, {2, 5, 3, 1}, {3, 8, 6, 3}};
    const int full_set[4] = {7, 15, 11, 20};
    const int dur[4] = {55, 165, 77, 363};
    for (int m = 0; m < 4; ++m) {
        int set = 0;
        for (int s = 0; s < 4; ++s) {
            const int id = items::armor_id(m, s);
            SCOPED_TRACE(id);
            // Ids are 296 + m * 4 + s and tiles are 80 + m * 4 + s, so material 3, slot 3 gives id
            // 311 and tile 95, as checked after the loop.
            EXPECT_EQ(id, 296 + m * 4 + s);
            const Item* a = items::armor_info(id);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(std::string(a->name), std::string(items::ARMOR_MATS[m]) + "_" + std::string(items::ARMOR_SLOTS[s]));
            EXPECT_EQ(a->tile, 80 + m * 4 + s);
            EXPECT_EQ(a->max_stack, 1);
            EXPECT_EQ(a->armor_slot, s);
            EXPECT_EQ(a->armor_points, points[m][s]);
            EXPECT_EQ(a->durability, dur[m]);
            // Armour must not be reported as a tool.
            EXPECT_EQ(items::tool_info(id), nullptr);
            set += a->armor_points;
        }
        EXPECT_EQ(set, full_set[m]);
    }
    EXPECT_EQ(items::armor_id(3, 3), 311);
    EXPECT_STREQ(items::get(311)->name, "diamond_boots");
    EXPECT_EQ(items::tile_of(311), 95);
    EXPECT_EQ(items::armor_id(0, 0), 296);
    EXPECT_EQ(items::tile_of(296), 80);
}

TEST(ItemRegistry, SpawnEggs) {
    // The 14 eggs take consecutive ids from EGG_ID_BASE and tiles from 96, in SPAWN_KINDS order.
    for (int i = 0; i < 14; ++i) {
        const int id = EGG_ID_BASE + i;
        SCOPED_TRACE(id);
        const Item* e = items::get(id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(e->name), std::string(items::SPAWN_KINDS[i]) + "_spawn_egg");
        EXPECT_EQ(e->tile, 96 + i);
        EXPECT_EQ(items::spawn_kind_of(id), items::SPAWN_KINDS[i]);
        EXPECT_EQ(items::use_kind(id), UseKind::egg);
        EXPECT_EQ(e->max_stack, 64);
        EXPECT_EQ(e->durability, 0);
    }
    // Looks up id 343, the last id of the final registered run, by number.
    EXPECT_EQ(items::spawn_kind_of(343), "wolf");
    // Non-egg ids fall back to no use kind, a stack size of 64 and no food.
    EXPECT_EQ(items::use_kind(COAL), UseKind::none);
    EXPECT_EQ(items::max_stack(DIRT), 64);
    EXPECT_EQ(items::food_value(DIRT), 0);
}

}  // namespace
}  // namespace tv
