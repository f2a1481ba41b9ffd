/*
 * Checks the furnace and chest block entities by setting their public state directly. A furnace is
 * filled through its three slots, advanced with tick(seconds), and read back through cook, burn,
 * burn_max, flame() and progress(). restore() is fed the kind of values a save might hold and must
 * bring each into range. The chest tests move stacks through Inventory::pickup_or_place and
 * restore the chest from saved slot lists longer than it is.
 */
#include "items/block_entities.hpp"
#include "items/inventory.hpp"

#include "print_stack.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tv {
namespace {

// An empty optional for the use count marks a stack that never wears.
Slot st(int id, int count) { return Stack{id, count, std::nullopt}; }

// An empty slot counts as 0, so the tables can write 0 for empty.
int count_of(const Slot& s) { return s ? s->count : 0; }

// One call of 0.05 s is one tick: an item cooks in 200 ticks and a coal burns 1600. The call that
// lights a coal does not burn it down, so after 199 calls burn is 1600 - 198 = 1402 while cook is
// 199.
TEST(Furnace, SmeltsOreWithCoalOverTime) {
    Furnace f;
    EXPECT_TRUE(f.is_empty());
    EXPECT_EQ(f.flame(), 0.0);
    EXPECT_EQ(f.progress(), 0.0);
    f.slots[Furnace::INPUT] = st(IRON_ORE, 9);
    f.slots[Furnace::FUEL] = st(COAL, 2);

    struct Check {
        int call;
        double cook, burn, flame;
        int input, fuel, output;
    };
    const Check checks[] = {
        {1, 1, 1600, 1.0, 9, 1, 0},        // the first call lights a coal and cooks one tick
        {199, 199, 1402, 1402 / 1600.0, 9, 1, 0},
        {200, 0, 1401, 1401 / 1600.0, 8, 1, 1},  // the first ingot
        {401, 1, 1200, 0.75, 7, 1, 2},
        {1600, 0, 1, 1 / 1600.0, 1, 1, 8},     // one coal smelts eight
        {1601, 1, 1600, 1.0, 1, 0, 8},         // the next coal is lit as the last one runs out
        {1800, 0, 1401, 1401 / 1600.0, 0, 0, 9},
        {1900, 0, 1301, 1301 / 1600.0, 0, 0, 9},  // nothing left to smelt: the coal burns on
    };
    // The call count runs across the whole table, so each check's call number is cumulative and
    // the checks must stay in rising order.
    int call = 0;
    for (const Check& c : checks) {
        while (call < c.call) {
            f.tick(0.05);
            ++call;
        }
        SCOPED_TRACE(c.call);
        EXPECT_EQ(f.cook, c.cook);
        EXPECT_EQ(f.burn, c.burn);
        EXPECT_EQ(f.burn_max, 1600.0);
        EXPECT_EQ(f.flame(), c.flame);
        EXPECT_EQ(f.progress(), c.cook / 200);
        EXPECT_EQ(count_of(f.slots[Furnace::INPUT]), c.input);
        EXPECT_EQ(count_of(f.slots[Furnace::FUEL]), c.fuel);
        EXPECT_EQ(count_of(f.slots[Furnace::OUTPUT]), c.output);
        if (c.output > 0) {
            EXPECT_EQ(f.slots[Furnace::OUTPUT]->id, IRON_INGOT);
        }
    }
    EXPECT_FALSE(f.is_empty());
}

// One second is 20 ticks, so six calls give cook 120. The first call lights the coal without
// burning it, which leaves burn 1600 - 5 * 20 = 1500, flame 1500/1600 and progress 120/200.
TEST(Furnace, WholeSecondTicks) {
    Furnace f;
    f.slots[Furnace::INPUT] = st(IRON_ORE, 5);
    f.slots[Furnace::FUEL] = st(COAL, 2);
    for (int i = 0; i < 6; ++i) f.tick(1.0);
    EXPECT_EQ(count_of(f.slots[Furnace::INPUT]), 5);
    EXPECT_EQ(count_of(f.slots[Furnace::FUEL]), 1);
    EXPECT_FALSE(f.slots[Furnace::OUTPUT].has_value());
    EXPECT_EQ(f.cook, 120.0);
    EXPECT_EQ(f.burn, 1500.0);
    EXPECT_EQ(f.burn_max, 1600.0);
    EXPECT_EQ(f.progress(), 0.6);
    EXPECT_EQ(f.flame(), 0.9375);
}

// Twenty seconds is 400 ticks, yet one call finishes at most one item and keeps the surplus. Cook
// 400 drops to 200 after the first glass, and the second call lifts it to 600 and drops it back to
// 400. A zero-length call then finishes the third glass from the 200 carried over.
TEST(Furnace, ALongFrameMakesOneItemAndKeepsTheRest) {
    Furnace f;
    f.slots[Furnace::INPUT] = st(SAND, 3);
    f.slots[Furnace::FUEL] = st(COAL, 1);
    f.tick(20.0);
    EXPECT_EQ(f.slots[Furnace::OUTPUT], st(GLASS, 1));
    EXPECT_EQ(f.cook, 200.0);
    EXPECT_EQ(f.progress(), 1.0);
    f.tick(20.0);
    EXPECT_EQ(f.slots[Furnace::OUTPUT], st(GLASS, 2));
    EXPECT_EQ(f.cook, 400.0);
    EXPECT_EQ(f.burn, 1200.0);
    f.tick(0.0);
    EXPECT_EQ(f.slots[Furnace::OUTPUT], st(GLASS, 3));
    EXPECT_EQ(f.cook, 200.0);
    EXPECT_FALSE(f.slots[Furnace::INPUT].has_value());
}

// When nothing can be smelted, progress runs back at twice the rate it grows: ten ticks take cook
// from 50 to 30, and a hundred more stop it at 0. No case lights new fuel, while fuel already
// burning goes on from 100 to 90.
TEST(Furnace, StopsAndRunsBackWhenItCannotSmelt) {
    struct Case {
        const char* what;
        Slot input, fuel, output;
        double burn;
        // after 10 calls of 0.05 s from cook 50
        double want_cook, want_burn;
        int want_fuel;
    };
    const Case cases[] = {
        {"output full", st(IRON_ORE, 4), st(COAL, 3), st(IRON_INGOT, 64), 0, 30, 0, 3},
        {"output other item", st(IRON_ORE, 4), st(COAL, 3), st(GOLD_INGOT, 2), 0, 30, 0, 3},
        {"full output burns down", st(IRON_ORE, 4), st(COAL, 3), st(IRON_INGOT, 64), 100, 30, 90, 3},
        {"no input burns down", std::nullopt, st(COAL, 3), std::nullopt, 100, 30, 90, 3},
        {"input does not smelt", st(STONE, 4), st(COAL, 3), std::nullopt, 0, 30, 0, 3},
        {"fuel that does not burn", st(IRON_ORE, 4), st(COBBLESTONE, 5), std::nullopt, 0, 30, 0, 5},
        {"no fuel", st(IRON_ORE, 4), std::nullopt, std::nullopt, 0, 30, 0, 0},
        {"over-full output from outside", st(IRON_ORE, 4), st(COAL, 3), st(IRON_INGOT, 100), 0, 30, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Furnace f;
        f.slots = {c.input, c.fuel, c.output};
        f.cook = 50;
        f.burn = c.burn;
        f.burn_max = c.burn > 0 ? 1600 : 0;
        for (int i = 0; i < 10; ++i) f.tick(0.05);
        EXPECT_EQ(f.cook, c.want_cook);
        EXPECT_EQ(f.burn, c.want_burn);
        EXPECT_EQ(count_of(f.slots[Furnace::FUEL]), c.want_fuel);
        EXPECT_EQ(count_of(f.slots[Furnace::INPUT]), count_of(c.input));
        EXPECT_LE(count_of(f.slots[Furnace::OUTPUT]), 64);
        for (int i = 0; i < 100; ++i) f.tick(0.05);
        EXPECT_EQ(f.cook, 0.0);
    }
}

// Halfway is 100 ticks. With the input out, 25 ticks run cook back by 50 while the coal burns on:
// 1600 - 99 - 25 = 1476. Put back, 175 more ticks bring cook to 225, past the 200 an item needs.
TEST(Furnace, RemovingTheInputHalfWayRunsProgressBack) {
    Furnace f;
    f.slots[Furnace::INPUT] = st(RAW_PORK, 1);
    f.slots[Furnace::FUEL] = st(COAL, 1);
    for (int i = 0; i < 100; ++i) f.tick(0.05);
    EXPECT_EQ(f.progress(), 0.5);
    Inventory inv;
    inv.pickup_or_place(f.slots, Furnace::INPUT);
    EXPECT_EQ(inv.cursor, st(RAW_PORK, 1));
    for (int i = 0; i < 25; ++i) f.tick(0.05);
    EXPECT_EQ(f.cook, 50.0);
    EXPECT_EQ(f.burn, 1476.0);
    inv.pickup_or_place(f.slots, Furnace::INPUT);
    for (int i = 0; i < 175; ++i) f.tick(0.05);
    EXPECT_EQ(f.slots[Furnace::OUTPUT], st(COOKED_PORK, 1));
}

// A stick burns for 100 ticks. After 100 calls burn is 1. The call that empties it lights a second
// stick at once, so cooking reaches 101. With no second stick that call counts as unlit, and
// progress runs back from 100 to 98.
TEST(Furnace, AStickSmeltsHalfAnItem) {
    for (int sticks : {1, 2}) {
        SCOPED_TRACE(sticks);
        Furnace f;
        f.slots[Furnace::INPUT] = st(GOLD_ORE, 2);
        f.slots[Furnace::FUEL] = st(STICK, sticks);
        for (int i = 0; i < 100; ++i) f.tick(0.05);
        EXPECT_EQ(f.cook, 100.0);
        EXPECT_EQ(f.burn, 1.0);
        EXPECT_EQ(f.burn_max, 100.0);
        f.tick(0.05);  // burn reaches 0 in this call, and the next stick is lit in it
        if (sticks == 2) {
            EXPECT_EQ(f.burn, 100.0);
            EXPECT_EQ(f.cook, 101.0);
            EXPECT_FALSE(f.slots[Furnace::FUEL].has_value());
        } else {
            EXPECT_EQ(f.burn, 0.0);
            EXPECT_EQ(f.cook, 98.0);
            EXPECT_EQ(f.flame(), 0.0);
        }
    }
}

// 1/64 s is 20/64 = 0.3125 ticks. The first call burns 0.5 down to 0.1875 and leaves the fuel
// stack alone. The second call would pass zero, so the next stick is lit in it, and cook still
// gains the whole 0.3125.
TEST(Furnace, NewFuelWaitsUntilTheLastHasBurntOut) {
    Furnace f;
    f.slots = {st(GOLD_ORE, 2), st(STICK, 2), std::nullopt};
    f.burn = 0.5;
    f.burn_max = 100;
    f.tick(1.0 / 64);  // 0.3125 ticks
    EXPECT_EQ(f.burn, 0.1875);
    EXPECT_EQ(count_of(f.slots[Furnace::FUEL]), 2);
    EXPECT_EQ(f.cook, 0.3125);
    f.tick(1.0 / 64);
    EXPECT_EQ(f.burn, 100.0);
    EXPECT_EQ(count_of(f.slots[Furnace::FUEL]), 1);
    EXPECT_EQ(f.cook, 0.625);
}

// restore takes the slots and then cook, burn and burn_max. A NaN, negative or infinite counter
// becomes 0, a count over 64 is cut to 64, and a stack with a zero count is dropped.
TEST(Furnace, RestoreChecksSavedValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Furnace f;
    const std::vector<Slot> saved = {st(IRON_ORE, 500), Stack{COAL, 0, std::nullopt}, st(IRON_INGOT, 64), st(DIRT, 1)};
    f.restore(saved, nan, -5, inf);
    EXPECT_EQ(f.slots[Furnace::INPUT], st(IRON_ORE, 64));
    EXPECT_FALSE(f.slots[Furnace::FUEL].has_value());
    EXPECT_EQ(f.slots[Furnace::OUTPUT], st(IRON_INGOT, 64));
    EXPECT_EQ(f.cook, 0.0);
    EXPECT_EQ(f.burn, 0.0);
    EXPECT_EQ(f.burn_max, 0.0);
    f.restore({}, 120, 1500, 1600);
    EXPECT_TRUE(f.is_empty());
    EXPECT_EQ(f.progress(), 0.6);
    EXPECT_EQ(f.flame(), 0.9375);
    f.tick(-1.0);  // a bad frame time counts as no time
    f.tick(nan);
    EXPECT_EQ(f.cook, 120.0);
    EXPECT_EQ(f.burn, 1500.0);
}

// cook is held to 0..200, burn_max to 0..1600 and burn to 0..burn_max. A saved burn of 900 with
// burn_max 300 therefore comes back as 300, and any burn with burn_max 0 comes back as 0.
TEST(Furnace, RestoredCountersStayWithinWhatAFurnaceHolds) {
    struct Case {
        double cook, burn, burn_max;     // saved
        double want_cook, want_burn, want_max;
    };
    const Case cases[] = {
        {199.5, 1599.0, 1600.0, 199.5, 1599.0, 1600.0},  // in reach: kept
        {1e308, 1e308, 1e308, 200.0, 1600.0, 1600.0},    // past every reach: the largest held
        {250.0, 900.0, 300.0, 200.0, 300.0, 300.0},      // burning longer than the fuel lit
        {-4.0, 50.0, 0.0, 0.0, 0.0, 0.0},                // burning with no fuel ever lit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cook);
        Furnace f;
        f.restore({}, c.cook, c.burn, c.burn_max);
        EXPECT_EQ(f.cook, c.want_cook);
        EXPECT_EQ(f.burn, c.want_burn);
        EXPECT_EQ(f.burn_max, c.want_max);
    }

    // Restored from a huge value, progress still runs back with nothing to smelt.
    Furnace f;
    // cook 1e308 is held to 200, and one second of running back takes 2 * 20 = 40, which leaves
    // 160.
    f.restore({}, 1e308, 0.0, 0.0);
    f.tick(1.0);
    EXPECT_EQ(f.cook, 160.0);
}

// restore keeps the first 27 saved slots, cuts each stack to its limit, and drops air and a tool
// with no uses left.
TEST(Chest, HoldsAnyStackIn27Slots) {
    Chest chest;
    EXPECT_EQ(chest.slots.size(), 27u);
    EXPECT_TRUE(chest.is_empty());
    Inventory inv;
    const int sword = items::tool_id(3, 4);
    inv.slots[0] = Stack{sword, 1, 100};
    inv.slots[1] = st(DIRT, 10);

    // A worn sword goes into the last chest slot and comes back with its wear.
    inv.click("inv", 0);
    inv.pickup_or_place(chest.slots, 26);
    EXPECT_EQ(chest.slots[26], (Stack{sword, 1, 100}));
    inv.pickup_or_place(chest.slots, 27);  // past the end: nothing
    EXPECT_FALSE(inv.cursor.has_value());
    inv.click("inv", 1);
    // With a stack held, a right click puts a single item into the empty slot.
    inv.pickup_or_place(chest.slots, 0, true);
    EXPECT_EQ(chest.slots[0], st(DIRT, 1));
    EXPECT_EQ(inv.cursor, st(DIRT, 9));
    inv.pickup_or_place(chest.slots, 26);  // a different stack held: swap
    EXPECT_EQ(inv.cursor, (Stack{sword, 1, 100}));
    EXPECT_EQ(chest.slots[26], st(DIRT, 9));
    EXPECT_FALSE(chest.is_empty());

    std::vector<Slot> saved(30, st(STONE, 70));
    saved[1] = Stack{sword, 1, 0};
    saved[2] = st(AIR, 4);
    chest.restore(saved);
    EXPECT_EQ(chest.slots[0], st(STONE, 64));
    EXPECT_FALSE(chest.slots[1] || chest.slots[2]);
    EXPECT_EQ(chest.slots[26], st(STONE, 64));
    chest.restore({});
    EXPECT_TRUE(chest.is_empty());
}

}  // namespace
}  // namespace tv
