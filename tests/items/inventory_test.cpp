/*
 * Checks Inventory's cursor handling, crafting grids, adding and wearing of stacks, and the checks
 * applied to stacks from outside. One table of cursor cases runs against the inventory's own
 * groups through click(group, index, right), and against chest and furnace slots through
 * pickup_or_place, so every slot list must follow the same rules. Grid clicks must re-run
 * recipes::match, and result and output slots are taken whole or not at all. sanitize_stack is the
 * check that saved or foreign stacks pass through.
 */
#include "items/block_entities.hpp"
#include "items/inventory.hpp"
#include "items/recipes.hpp"

#include "print_stack.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tv {
namespace {

constexpr int PICK = 270;   // wood pickaxe, 59 uses
constexpr int SWORD = 285;  // wood sword

// st makes a stack with no use count; worn makes a single item with the given number of uses left.
Slot st(int id, int count) { return Stack{id, count, std::nullopt}; }
Slot worn(int id, int uses) { return Stack{id, 1, uses}; }
// An empty slot, standing for an empty cursor or cell in the tables.
const Slot none;

// ---- cursor mechanics on every slot list -------------------------------------------------

struct ClickCase {
    const char* what;
    bool right;
    Slot cursor, slot;
    Slot want_cursor, want_slot;
};

// Left takes, places, merges up to max_stack, or swaps. Right takes the larger half, puts one, and
// never swaps. Tools and filled buckets never merge, so the same id swaps on the left and does
// nothing on the right. Outside stacks are checked first: in "L over-full cursor" the cursor is
// cut to 64, fills the slot from 30 to 64, and keeps 30.
const ClickCase CLICKS[] = {
    // left button
    {"L empty on empty", false, none, none, none, none},
    {"L empty takes stack", false, none, st(DIRT, 5), st(DIRT, 5), none},
    {"L empty takes worn tool", false, none, worn(PICK, 10), worn(PICK, 10), none},
    {"L places whole", false, st(DIRT, 5), none, none, st(DIRT, 5)},
    {"L merges to the limit", false, st(STONE, 40), st(STONE, 30), st(STONE, 6), st(STONE, 64)},
    {"L merges all", false, st(STONE, 10), st(STONE, 30), none, st(STONE, 40)},
    {"L on a full slot", false, st(STONE, 5), st(STONE, 64), st(STONE, 5), st(STONE, 64)},
    {"L merges to an item limit", false, st(BUCKET, 10), st(BUCKET, 10), st(BUCKET, 4), st(BUCKET, 16)},
    {"L swaps other ids", false, st(STONE, 5), st(DIRT, 7), st(DIRT, 7), st(STONE, 5)},
    {"L swaps same tool", false, worn(PICK, 10), worn(PICK, 59), worn(PICK, 59), worn(PICK, 10)},
    {"L swaps same filled bucket", false, st(WATER_BUCKET, 1), st(WATER_BUCKET, 1), st(WATER_BUCKET, 1),
     st(WATER_BUCKET, 1)},
    // right button
    {"R empty on empty", true, none, none, none, none},
    {"R empty takes larger half", true, none, st(DIRT, 5), st(DIRT, 3), st(DIRT, 2)},
    {"R empty takes a single", true, none, st(DIRT, 1), st(DIRT, 1), none},
    {"R empty takes whole sword", true, none, worn(SWORD, 7), worn(SWORD, 7), none},
    {"R puts one", true, st(DIRT, 10), none, st(DIRT, 9), st(DIRT, 1)},
    {"R puts the last one", true, st(DIRT, 1), none, none, st(DIRT, 1)},
    {"R puts whole tool", true, worn(PICK, 10), none, none, worn(PICK, 10)},
    {"R adds one", true, st(DIRT, 10), st(DIRT, 5), st(DIRT, 9), st(DIRT, 6)},
    {"R on a full slot", true, st(DIRT, 10), st(DIRT, 64), st(DIRT, 10), st(DIRT, 64)},
    {"R never swaps", true, st(DIRT, 10), st(STONE, 5), st(DIRT, 10), st(STONE, 5)},
    {"R same tool does nothing", true, worn(PICK, 10), worn(PICK, 59), worn(PICK, 10), worn(PICK, 59)},
    // stacks from outside are checked before they move
    {"L onto an over-full slot", false, st(STONE, 5), st(STONE, 100), st(STONE, 5), st(STONE, 64)},
    {"L over-full cursor", false, st(STONE, 100), st(STONE, 30), st(STONE, 30), st(STONE, 64)},
    {"R empty-count cursor", true, st(DIRT, 0), st(DIRT, 5), st(DIRT, 3), st(DIRT, 2)},
    {"L air cursor", false, st(AIR, 5), none, none, none},
    {"L unknown item in slot", false, none, st(269, 3), none, none},
    {"R tool beyond its uses", true, none, worn(PICK, 500), worn(PICK, 59), none},
};

struct Group {
    const char* name;
    // Sets up the target cell and the cursor, clicks, and returns the cell for checking.
    std::function<void(const ClickCase&)> run;
};

// Every case runs on every group. check expects dirty to be set after each click, even one that
// changes nothing. The craft groups also put a plank in another cell, so the result slot is
// compared with recipes::match for the grid as it ends.
TEST(InventoryClicks, EverySlotListFollowsTheCursorRules) {
    Inventory inv;
    Chest chest;
    Furnace furnace;
    auto check = [&](const ClickCase& c, const Slot& cell) {
        EXPECT_EQ(inv.cursor, c.want_cursor);
        EXPECT_EQ(cell, c.want_slot);
        EXPECT_TRUE(inv.dirty);
    };
    // Each case starts from a fresh Inventory so that no earlier case's slots or cursor carry
    // over. dirty is cleared so that check sees only this click's flag.
    auto reset = [&](const ClickCase& c, Slot& cell) {
        inv = Inventory{};
        inv.dirty = false;
        inv.cursor = c.cursor;
        cell = c.slot;
    };
    const Group groups[] = {
        {"inv", [&](const ClickCase& c) { reset(c, inv.slots[35]); inv.click("inv", 35, c.right); check(c, inv.slots[35]); }},
        {"armor", [&](const ClickCase& c) { reset(c, inv.armor[2]); inv.click("armor", 2, c.right); check(c, inv.armor[2]); }},
        {"craft",
         [&](const ClickCase& c) {
             reset(c, inv.craft[3]);
             inv.craft[0] = st(PLANKS, 1);
             inv.click("craft", 3, c.right);
             check(c, inv.craft[3]);
             EXPECT_EQ(inv.craft_result, recipes::match(inv.craft, 2, 2));
         }},
        {"craft3",
         [&](const ClickCase& c) {
             reset(c, inv.craft3[4]);
             inv.craft3[1] = st(PLANKS, 1);
             inv.click("craft3", 4, c.right);
             check(c, inv.craft3[4]);
             EXPECT_EQ(inv.craft3_result, recipes::match(inv.craft3, 3, 3));
         }},
        {"chest",
         [&](const ClickCase& c) {
             chest = Chest{};
             reset(c, chest.slots[26]);
             inv.pickup_or_place(chest.slots, 26, c.right);
             check(c, chest.slots[26]);
         }},
        {"furnace input",
         [&](const ClickCase& c) {
             furnace = Furnace{};
             reset(c, furnace.slots[Furnace::INPUT]);
             inv.pickup_or_place(furnace.slots, Furnace::INPUT, c.right);
             check(c, furnace.slots[Furnace::INPUT]);
         }},
        {"furnace fuel",
         [&](const ClickCase& c) {
             furnace = Furnace{};
             reset(c, furnace.slots[Furnace::FUEL]);
             inv.pickup_or_place(furnace.slots, Furnace::FUEL, c.right);
             check(c, furnace.slots[Furnace::FUEL]);
         }},
    };
    for (const Group& g : groups) {
        for (const ClickCase& c : CLICKS) {
            SCOPED_TRACE(std::string(g.name) + ": " + c.what);
            g.run(c);
        }
    }
}

// A right click puts one plank in each cell. Cells 1 and 3 together give four sticks, and picking
// one plank up clears the result again because each grid click re-matches.
TEST(InventoryClicks, GridClicksRecomputeTheirResult) {
    Inventory inv;
    inv.cursor = st(PLANKS, 2);
    inv.click("craft", 1, true);
    EXPECT_FALSE(inv.craft_result.has_value());
    inv.click("craft", 3, true);
    EXPECT_EQ(inv.craft_result, st(STICK, 4));
    inv.click("craft", 3);  // pick the plank up again
    EXPECT_FALSE(inv.craft_result.has_value());

    inv.cursor = st(PLANKS, 3);
    for (int i : {0, 1, 2}) inv.click("craft3", i, true);
    EXPECT_EQ(inv.craft3_result, st(SLAB_WOOD, 6));
}

// "chest" and "fout" are groups click does not handle. Each index is one past a group's end, below
// zero, or missing. None of these may move the cursor or set dirty.
TEST(InventoryClicks, OutOfRangeAndUnknownGroupsChangeNothing) {
    Inventory inv;
    inv.cursor = st(DIRT, 5);
    inv.dirty = false;
    for (auto [group, index] : {std::pair<const char*, std::optional<int>>{"chest", 0}, {"fout", 2}, {"inv", 36},
                                {"inv", -1}, {"armor", 4}, {"craft", 4}, {"craft3", 9}, {"inv", std::nullopt}}) {
        SCOPED_TRACE(group);
        inv.click(group, index, false);
        inv.click(group, index, true);
        EXPECT_EQ(inv.cursor, st(DIRT, 5));
    }
    EXPECT_FALSE(inv.dirty);
    for (const Slot& s : inv.slots) EXPECT_FALSE(s.has_value());
}

// ---- taking crafting results -------------------------------------------------------------

struct ResultCase {
    const char* what;
    bool big;
    std::vector<std::pair<int, Slot>> cells;
    Slot shown;  // the result the grid shows before the click
    Slot cursor;
    Slot want_cursor;
    std::vector<std::pair<int, Slot>> want_cells;  // every other cell is empty
    Slot want_result;
};

// Taking a result removes one item from each filled cell and re-matches, but only when the whole
// result fits on the cursor: 60 + 4 sticks fit at 64, while 62 + 4 would not, so nothing moves.
// Tools never stack on the cursor, and a tool shown without uses gets its 59 when taken. In the
// slab case the bottom row keeps 1 and 2 planks in cells 6 and 7. Both buttons act alike, and
// dirty is set even when nothing is taken.
TEST(InventoryClicks, TakingAResultIsAllOrNothing) {
    const ResultCase cases[] = {
        {"sticks onto empty cursor", false, {{0, st(PLANKS, 1)}, {2, st(PLANKS, 1)}}, st(STICK, 4), none, st(STICK, 4), {},
         none},
        {"sticks fill cursor to 64", false, {{1, st(PLANKS, 2)}, {3, st(PLANKS, 2)}}, st(STICK, 4), st(STICK, 60), st(STICK, 64),
         {{1, st(PLANKS, 1)}, {3, st(PLANKS, 1)}}, st(STICK, 4)},
        {"sticks would pass 64", false, {{1, st(PLANKS, 2)}, {3, st(PLANKS, 2)}}, st(STICK, 4), st(STICK, 62), st(STICK, 62),
         {{1, st(PLANKS, 2)}, {3, st(PLANKS, 2)}}, st(STICK, 4)},
        {"other id held", false, {{0, st(PLANKS, 1)}, {2, st(PLANKS, 1)}}, st(STICK, 4), st(DIRT, 1), st(DIRT, 1),
         {{0, st(PLANKS, 1)}, {2, st(PLANKS, 1)}}, st(STICK, 4)},
        {"no result", false, {{0, st(DIRT, 1)}}, none, st(DIRT, 3), st(DIRT, 3), {{0, st(DIRT, 1)}}, none},
        {"tool gets its uses when taken",
         true,
         {{0, st(PLANKS, 1)}, {1, st(PLANKS, 1)}, {2, st(PLANKS, 1)}, {4, st(STICK, 1)}, {7, st(STICK, 1)}},
         st(PICK, 1),  // stored without its uses
         none,
         worn(PICK, 59),
         {},
         none},
        {"second tool never stacks",
         true,
         {{0, st(PLANKS, 2)}, {1, st(PLANKS, 2)}, {2, st(PLANKS, 2)}, {4, st(STICK, 2)}, {7, st(STICK, 2)}},
         st(PICK, 1),
         worn(PICK, 59),
         worn(PICK, 59),
         {{0, st(PLANKS, 2)}, {1, st(PLANKS, 2)}, {2, st(PLANKS, 2)}, {4, st(STICK, 2)}, {7, st(STICK, 2)}},
         st(PICK, 1)},
        {"slabs again while planks last",
         true,
         {{6, st(PLANKS, 2)}, {7, st(PLANKS, 3)}, {8, st(PLANKS, 1)}},
         st(SLAB_WOOD, 6),
         st(SLAB_WOOD, 6),
         st(SLAB_WOOD, 12),
         {{6, st(PLANKS, 1)}, {7, st(PLANKS, 2)}},
         st(PLATE_OFF, 1)},  // two planks left side by side
    };
    for (const ResultCase& c : cases) {
        for (bool right : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (right ? " (right)" : " (left)"));
            Inventory inv;
            const std::span<Slot> grid = c.big ? std::span<Slot>(inv.craft3) : std::span<Slot>(inv.craft);
            for (const auto& [i, s] : c.cells) grid[i] = s;
            // The grid is written directly rather than through click, so the result slot has to be
            // filled by hand before it is compared.
            c.big ? inv.recipe3() : inv.recipe();
            const Slot& result = c.big ? inv.craft3_result : inv.craft_result;
            EXPECT_EQ(result, c.shown);
            inv.cursor = c.cursor;
            inv.dirty = false;
            inv.click(c.big ? "result3" : "result", std::nullopt, right);
            EXPECT_EQ(inv.cursor, c.want_cursor);
            std::vector<Slot> want(grid.size());
            for (const auto& [i, s] : c.want_cells) want[i] = s;
            EXPECT_EQ(std::vector<Slot>(grid.begin(), grid.end()), want);
            EXPECT_EQ(result, c.want_result);
            EXPECT_TRUE(inv.dirty);
        }
    }
}

// A palette click replaces whatever the cursor holds. Left gives a full stack up to max_stack (16
// buckets, 64 water) and right gives one. Tools always come with all their uses. A missing,
// unregistered or air id leaves the cursor empty.
TEST(InventoryClicks, PaletteHandsOutNewStacks) {
    struct Case {
        std::optional<int> id;
        bool right;
        Slot want;
    };
    const Case cases[] = {
        {BUCKET, false, st(BUCKET, 16)},  {BUCKET, true, st(BUCKET, 1)},  {PICK, false, worn(PICK, 59)},
        {PICK, true, worn(PICK, 59)},     {STONE, true, st(STONE, 1)},    {WATER, false, st(WATER, 64)},
        {WATER, true, st(WATER, 1)},      {std::nullopt, false, none},    {269, false, none},
        {AIR, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.value_or(-1));
        Inventory inv;
        inv.cursor = st(DIRT, 30);
        inv.dirty = false;
        inv.click("palette", c.id, c.right);
        EXPECT_EQ(inv.cursor, c.want);
        EXPECT_TRUE(inv.dirty);
    }
}

// take_output moves the output only if the ids match and all of it fits on the cursor: 59 + 5 = 64
// does, 60 + 5 does not. dirty follows whether there was an output at all, not whether it was
// taken.
TEST(InventoryClicks, FurnaceOutputIsTakenWhole) {
    struct Case {
        Slot cursor, output, want_cursor, want_output;
        bool taken;
    };
    const Case cases[] = {
        {none, st(IRON_INGOT, 5), st(IRON_INGOT, 5), none, true},
        {st(IRON_INGOT, 59), st(IRON_INGOT, 5), st(IRON_INGOT, 64), none, true},
        {st(IRON_INGOT, 60), st(IRON_INGOT, 5), st(IRON_INGOT, 60), st(IRON_INGOT, 5), false},
        {st(GOLD_INGOT, 1), st(IRON_INGOT, 5), st(GOLD_INGOT, 1), st(IRON_INGOT, 5), false},
        {st(IRON_INGOT, 3), none, st(IRON_INGOT, 3), none, false},
    };
    for (const Case& c : cases) {
        Inventory inv;
        inv.dirty = false;
        inv.cursor = c.cursor;
        Slot out = c.output;
        EXPECT_EQ(inv.take_output(out), c.taken);
        EXPECT_EQ(inv.cursor, c.want_cursor);
        EXPECT_EQ(out, c.want_output);
        EXPECT_EQ(inv.dirty, c.output.has_value());
    }
}

// ---- adding, selecting, wearing ----------------------------------------------------------

TEST(Inventory, AddTopsUpThenFillsEmptySlotsHotbarFirst) {
    // add tops up stacks of the same id first, and only then fills empty slots from slot 0. With
    // 60 stone in slot 3, adding 64 brings slot 3 to 64 and puts the other 60 in slot 0. Tools
    // never stack, so three picks take three slots, and buckets fill to their limit of 16.
    Inventory inv;
    inv.slots[3] = st(STONE, 60);
    EXPECT_EQ(inv.add(STONE, 64), 0);
    EXPECT_EQ(inv.slots[3], st(STONE, 64));
    EXPECT_EQ(inv.slots[0], st(STONE, 60));

    Inventory tools;
    tools.slots[0] = st(DIRT, 1);
    EXPECT_EQ(tools.add(PICK, 3), 0);
    EXPECT_EQ(tools.slots[1], worn(PICK, 59));
    EXPECT_EQ(tools.slots[2], worn(PICK, 59));
    EXPECT_EQ(tools.slots[3], worn(PICK, 59));
    EXPECT_FALSE(tools.slots[4].has_value());

    Inventory buckets;
    buckets.slots[0] = st(BUCKET, 10);
    EXPECT_EQ(buckets.add(BUCKET, 30), 0);
    EXPECT_EQ(buckets.slots[0], st(BUCKET, 16));
    EXPECT_EQ(buckets.slots[1], st(BUCKET, 16));
    EXPECT_EQ(buckets.slots[2], st(BUCKET, 8));

    // Each starter stack goes into the next empty slot in order, so the logs land in slot 2 and
    // the dirt in slot 4.
    Inventory starter;
    for (auto [id, n] : {std::pair{COBBLESTONE, 64}, {PLANKS, 64}, {LOG_OAK, 32}, {SAND, 32}, {DIRT, 32}})
        EXPECT_EQ(starter.add(id, n), 0);
    EXPECT_EQ(starter.slots[2], st(LOG_OAK, 32));
    EXPECT_EQ(starter.slots[4], st(DIRT, 32));
}

// add returns the count left over. A full inventory returns it all and stays clean, and a zero or
// negative count returns 0. Air or an unregistered id is refused whole, and 100 stone in an empty
// inventory splits into 64 + 36.
TEST(Inventory, AddReturnsWhatDidNotFit) {
    Inventory full;
    for (Slot& s : full.slots) s = st(DIRT, 64);
    full.dirty = false;
    struct Case {
        int id, count, left;
    };
    for (Case c : {Case{STONE, 100, 100}, Case{PICK, 3, 3}, Case{DIRT, 5, 5}, Case{STONE, 0, 0}, Case{STONE, -5, 0}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(full.add(c.id, c.count), c.left);
    }
    EXPECT_FALSE(full.dirty);

    Inventory inv;
    inv.dirty = false;
    EXPECT_EQ(inv.add(STONE, 0), 0);
    EXPECT_EQ(inv.add(AIR, 5), 5);
    EXPECT_EQ(inv.add(269, 5), 5);
    EXPECT_FALSE(inv.dirty);
    for (const Slot& s : inv.slots) EXPECT_FALSE(s.has_value());
    EXPECT_EQ(inv.add(STONE, 100), 0);
    EXPECT_EQ(inv.slots[0], st(STONE, 64));
    EXPECT_EQ(inv.slots[1], st(STONE, 36));
    EXPECT_TRUE(inv.dirty);
}

TEST(Inventory, SelectAndScrollWrapWithAFlooredModulo) {
    struct Case {
        int start;
        bool scroll;
        int arg, want;
    };
    for (Case c : {Case{0, false, 10, 1}, Case{0, false, -1, 8}, Case{0, false, -9, 0}, Case{5, false, 8, 8},
                   Case{0, true, -1, 8}, Case{8, true, 1, 0}, Case{3, true, -13, 8}, Case{2, true, 2147483647, 3},
                   Case{2, false, -2147483647 - 1, 7}}) {
        SCOPED_TRACE(c.arg);
        Inventory inv;
        inv.selected = c.start;
        inv.dirty = false;
        c.scroll ? inv.scroll(c.arg) : inv.select(c.arg);
        EXPECT_EQ(inv.selected, c.want);
        EXPECT_TRUE(inv.dirty);
    }
}

// take_one_selected returns the id it removed and empties the slot after the last one. With
// nothing in the slot it returns nullopt and leaves dirty alone. get outside 0..35 gives an empty
// slot.
TEST(Inventory, TakeOneSelected) {
    Inventory inv;
    inv.select(2);
    inv.slots[2] = st(TORCH, 2);
    EXPECT_EQ(inv.take_one_selected(), TORCH);
    EXPECT_EQ(inv.selected_item(), st(TORCH, 1));
    EXPECT_EQ(inv.take_one_selected(), TORCH);
    EXPECT_FALSE(inv.selected_item().has_value());
    inv.dirty = false;
    EXPECT_EQ(inv.take_one_selected(), std::nullopt);
    EXPECT_FALSE(inv.dirty);
    EXPECT_FALSE(inv.get(36).has_value());
    EXPECT_FALSE(inv.get(-1).has_value());
}

// damage_selected_tool wears only tools such as picks and swords, while damage_selected wears any
// stack that has a use count. The last use removes the item, and a stack without uses never wears.
TEST(Inventory, WearingTheSelectedStack) {
    struct Case {
        const char* what;
        Slot held;
        bool tools_only;
        Slot want;
    };
    const Case cases[] = {
        {"tool wears", worn(PICK, 10), true, worn(PICK, 9)},
        {"tool breaks", worn(PICK, 1), true, none},
        {"sword is a tool", worn(SWORD, 5), true, worn(SWORD, 4)},
        {"bow is no tool", worn(BOW, 384), true, worn(BOW, 384)},
        {"bow wears as an item", worn(BOW, 384), false, worn(BOW, 383)},
        {"hoe wears as an item", worn(HOE, 1), false, none},
        {"flint and steel is no tool", worn(FLINT_AND_STEEL, 64), true, worn(FLINT_AND_STEEL, 64)},
        {"helmet in hand wears", worn(items::armor_id(1, 0), 3), false, worn(items::armor_id(1, 0), 3 - 1)},
        {"tool without uses never wears", st(PICK, 1), true, st(PICK, 1)},
        {"dirt never wears", st(DIRT, 3), false, st(DIRT, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Inventory inv;
        inv.select(4);
        inv.slots[4] = c.held;
        c.tools_only ? inv.damage_selected_tool() : inv.damage_selected();
        EXPECT_EQ(inv.slots[4], c.want);
    }
}

// armor_points adds up armour wherever it sits in the armour slots and ignores anything else
// there. damage_armor takes one use from each armour piece and removes a piece at its last use. It
// sets dirty only if something wore.
TEST(Inventory, ArmourCountsWhereverItSitsAndWears) {
    Inventory inv;
    const int iron_helmet = items::armor_id(1, 0), diamond_chest = items::armor_id(3, 1);
    inv.armor[3] = worn(iron_helmet, 2);
    inv.armor[0] = st(DIRT, 10);
    inv.armor[1] = worn(diamond_chest, 100);
    inv.armor[2] = worn(PICK, 5);
    EXPECT_EQ(inv.armor_points(), 2 + 8);

    inv.dirty = false;
    inv.damage_armor();
    EXPECT_EQ(inv.armor[3], worn(iron_helmet, 1));
    EXPECT_EQ(inv.armor[1], worn(diamond_chest, 99));
    EXPECT_EQ(inv.armor[0], st(DIRT, 10));
    EXPECT_EQ(inv.armor[2], worn(PICK, 5));
    EXPECT_TRUE(inv.dirty);
    inv.damage_armor();
    EXPECT_FALSE(inv.armor[3].has_value());
    EXPECT_EQ(inv.armor_points(), 8);

    Inventory bare;
    bare.armor[0] = st(DIRT, 10);
    bare.dirty = false;
    bare.damage_armor();
    EXPECT_FALSE(bare.dirty);
    EXPECT_EQ(bare.armor_points(), 0);
}

TEST(Inventory, ClosingAScreenReturnsCursorAndGrids) {
    // A worn tool goes whole into the first empty slot, keeping its wear.
    Inventory inv;
    inv.slots[0] = st(DIRT, 1);
    inv.cursor = worn(PICK, 10);
    inv.craft[1] = st(PLANKS, 3);
    inv.craft3[8] = st(PLANKS, 62);
    inv.recipe();
    // The pick takes the first empty slot, 1, and the 3 + 62 planks fill slot 2 to 64 with 1 over
    // in slot 3. The result slot is cleared as well.
    inv.drop_cursor_to_inventory();
    EXPECT_FALSE(inv.cursor.has_value());
    EXPECT_EQ(inv.slots[1], worn(PICK, 10));
    EXPECT_EQ(inv.slots[2], st(PLANKS, 64));
    EXPECT_EQ(inv.slots[3], st(PLANKS, 1));
    EXPECT_FALSE(inv.craft_result.has_value());
    for (const Slot& s : inv.craft) EXPECT_FALSE(s.has_value());
    for (const Slot& s : inv.craft3) EXPECT_FALSE(s.has_value());

    // With the slots nearly full, leftovers wait on the cursor and in the grid cells.
    Inventory full;
    for (Slot& s : full.slots) s = st(STONE, 64);
    full.slots[7] = st(DIRT, 60);
    full.cursor = worn(PICK, 10);
    full.craft[0] = st(DIRT, 3);
    full.craft3[0] = st(DIRT, 5);
    full.craft3[4] = st(COBBLESTONE, 5);
    full.craft3_result = st(LEVER_OFF, 1);
    full.dirty = false;
    // Only slot 7 has room, for 4 more dirt. The 3 dirt from the 2x2 cell and 1 from the 3x3 cell
    // fill it. Whatever has nowhere to go stays put, yet the results are still cleared.
    full.drop_cursor_to_inventory();
    EXPECT_EQ(full.cursor, worn(PICK, 10));
    EXPECT_EQ(full.slots[7], st(DIRT, 64));
    EXPECT_FALSE(full.craft[0].has_value());
    EXPECT_EQ(full.craft3[0], st(DIRT, 4));
    EXPECT_EQ(full.craft3[4], st(COBBLESTONE, 5));
    EXPECT_FALSE(full.craft3_result.has_value());
    EXPECT_TRUE(full.dirty);
}

// ---- stacks from outside -----------------------------------------------------------------

TEST(Stacks, SanitizeRejectsOrClampsOutsideStacks) {
    struct Case {
        std::int64_t id, count;
        std::optional<std::int64_t> durability;
        Slot want;
    };
    // The count is cut to max_stack, which is 16 for buckets and 1 for a filled bucket. A count of
    // 0 or less, or an air, unregistered or out-of-int id such as 4294967297, gives an empty slot.
    // Blocks lose any use count. A tool is always one item with its uses held to 1..59 for the
    // pick, set to 59 when missing, and dropped at 0 or below.
    const Case cases[] = {
        {STONE, 10, std::nullopt, st(STONE, 10)},
        {STONE, 64, std::nullopt, st(STONE, 64)},
        {STONE, 65, std::nullopt, st(STONE, 64)},
        {BUCKET, 40, std::nullopt, st(BUCKET, 16)},
        {STONE, 0, std::nullopt, none},
        {STONE, -3, std::nullopt, none},
        {STONE, 5, 12, st(STONE, 5)},  // a block never wears
        {WATER_BUCKET, 3, 1, st(WATER_BUCKET, 1)},
        {AIR, 5, std::nullopt, none},
        {6, 5, std::nullopt, none},      // unregistered block id
        {269, 5, std::nullopt, none},    // unregistered item id
        {-1, 5, std::nullopt, none},
        {4294967297LL, 5, std::nullopt, none},
        {PICK, 1, 30, worn(PICK, 30)},
        {PICK, 7, 30, worn(PICK, 30)},
        {PICK, 1, 59, worn(PICK, 59)},
        {PICK, 1, 60, worn(PICK, 59)},
        {PICK, 1, 4294967296LL, worn(PICK, 59)},
        {PICK, 1, std::nullopt, worn(PICK, 59)},
        {PICK, 1, 0, none},
        {PICK, 1, -4, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " x" << c.count);
        EXPECT_EQ(sanitize_stack(c.id, c.count, c.durability), c.want);
    }
    // new_stack gives a single new item at full uses whatever count is asked for. max_stack falls
    // back to 64 for an unknown id.
    EXPECT_EQ(new_stack(BOW, 5), worn(BOW, 384));
    EXPECT_EQ(new_stack(LAVA_BUCKET, 1), st(LAVA_BUCKET, 1));
    EXPECT_EQ(max_stack(STONE), 64);
    EXPECT_EQ(max_stack(269), 64);
    EXPECT_EQ(max_stack(BUCKET), 16);
}

// load replaces every slot with a checked copy of the saved list, so slot 20, which the list does
// not reach, ends empty. The pick with 0 uses and the air are dropped, and dirty is set.
TEST(Stacks, LoadKeepsCheckedCopies) {
    Inventory inv;
    inv.slots[20] = st(DIRT, 1);
    inv.dirty = false;
    const std::vector<Slot> saved = {st(STONE, 99), none, worn(PICK, 0), st(AIR, 3), worn(BOW, 12)};
    std::vector<Slot> armor(6, worn(items::armor_id(0, 0), 40));
    inv.load(saved, armor);
    EXPECT_EQ(inv.slots[0], st(STONE, 64));
    EXPECT_FALSE(inv.slots[1] || inv.slots[2] || inv.slots[3] || inv.slots[20]);
    EXPECT_EQ(inv.slots[4], worn(BOW, 12));
    for (const Slot& s : inv.armor) EXPECT_EQ(s, worn(items::armor_id(0, 0), 40));
    EXPECT_TRUE(inv.dirty);
}

}  // namespace
}  // namespace tv
