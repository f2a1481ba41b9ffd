/*
 * Exercises Stats through its fields and calls: damage with and without an armour link, fall
 * damage, feeding, the per-tick hunger, breath, regeneration and starvation rules, and reset.
 * Armoured binds the armor_points and damage_armor callbacks to its own fields so cases can set
 * points and count wear. Tick tests call tick once per step and compare fields at chosen tick
 * counts; a fresh Stats starts at 20 health, 20 hunger, 5.0 saturation and 300 oxygen.
 */
#include "rules/stats.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tv {
namespace {

// Stats linked to a fixed number of armour points; counts how often the armour was worn.
struct Armoured {
    Stats s;
    int points = 0;
    int wear_calls = 0;
    Armoured() {
        // The callbacks capture this, so an Armoured must stay where it was built; a copy's
        // callbacks would still read the original's fields.
        s.armor_points = [this] { return points; };
        s.damage_armor = [this](int n) {
            // Every wear must be by exactly 1.
            EXPECT_EQ(n, 1);
            ++wear_calls;
        };
    }
};

TEST(Stats, ArmourReducesDamage) {
    struct Case {
        int amount, points, lost, wear;
    };
    // Each armour point takes 4 % off, capped at 80 %: 10 points leave 60 %, so 5 becomes 3, while
    // 25 points still leave 20 %, so 10 becomes 2. Armour wears once whenever positive damage
    // meets nonzero points, even if the rounded loss is 0.
    const Case cases[] = {
        {5, 10, 3, 1},   // 5 * 0.6
        {2, 20, 0, 1},   // worn even when nothing gets through
        {1, 13, 0, 1},   // 0.48 rounds down
        {7, 5, 6, 1},    // 5.6 rounds up
        {10, 25, 2, 1},  // at most 80 % off
        {4, 0, 4, 0},    // no armour: no wear
        {0, 10, 0, 0},   // nothing at all for 0 ...
        {-3, 10, 0, 0},  // ... or less
    };
    for (const Case& c : cases) {
        Armoured a;
        a.points = c.points;
        a.s.damage(c.amount);
        EXPECT_EQ(a.s.health, 20 - c.lost) << c.amount << " with " << c.points;
        EXPECT_EQ(a.wear_calls, c.wear) << c.amount << " with " << c.points;
    }
}

TEST(Stats, WithoutAnArmourLinkDamageIsFullAndHealthStopsAtZero) {
    Stats s;
    s.damage(7);
    EXPECT_EQ(s.health, 13);
    s.damage(50);
    EXPECT_EQ(s.health, 0);
    EXPECT_TRUE(s.dead());
    s.damage(1);  // nothing more happens to a dead player
    EXPECT_EQ(s.health, 0);
}

TEST(Stats, RoundHalfEven) {
    struct Case {
        double v, want;
    };
    for (Case c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{3.5, 4}, Case{2.4999, 2}, Case{2.5001, 3},
                   Case{-0.5, 0}, Case{-1.5, -2}, Case{7.0, 7}})
        EXPECT_EQ(round_half_even(c.v), c.want) << c.v;
}

TEST(Stats, FallDamageIsTheWholePartAboveThreeThroughArmour) {
    struct Case {
        double fall;
        int points, lost;
    };
    // The loss is the whole part of fall minus 3 before armour: 5.5 gives 2, 3.9 gives 0, and 13.0
    // gives 10, cut to 6 by 10 points. A huge fall ends at 0 health and a negative one does
    // nothing.
    const Case cases[] = {
        {3.0, 0, 0}, {3.9, 0, 0}, {4.0, 0, 1}, {5.5, 0, 2}, {3.3463, 0, 0}, {4.8445, 0, 1}, {5.6884, 0, 2},
        {13.0, 10, 6}, {1e300, 0, 20}, {-2.0, 0, 0},
    };
    for (const Case& c : cases) {
        Armoured a;
        a.points = c.points;
        a.s.apply_fall_damage(c.fall);
        EXPECT_EQ(a.s.health, 20 - c.lost) << c.fall;
    }
}

TEST(Stats, Feed) {
    struct Case {
        int hunger;
        double sat;
        int food;
        double food_sat;
        int want_hunger;
        double want_sat;
    };
    // Hunger adds up to a cap of 20 (15 + 8 stays 20), and saturation adds and is then held to the
    // new hunger, so 19.5 + 1.8 becomes 20. The third case expects the exact double 0.0 + 3 * 0.6,
    // so the sum must be formed that way.
    const Case cases[] = {
        {15, 0.0, 8, 8 * 0.6, 20, 4.8},
        {20, 19.5, 3, 3 * 0.6, 20, 20.0},            // capped at the new hunger
        {10, 0.0, 3, 3 * 0.6, 13, 1.7999999999999998},
        {2, 1.0, 1, 0.6, 3, 1.6},
    };
    for (const Case& c : cases) {
        Stats s;
        s.hunger = c.hunger;
        s.saturation = c.sat;
        s.feed(c.food, c.food_sat);
        EXPECT_EQ(s.hunger, c.want_hunger);
        EXPECT_EQ(s.saturation, c.want_sat);
    }
}

TEST(Stats, HungerDrainsSaturationFirst) {
    Stats s;
    // tick -> (hunger, saturation) right after that tick
    struct Mark {
        int tick, hunger;
        double sat;
    };
    // Saturation falls by 1 every 160 ticks from 5.0 and is empty at tick 800; only then does
    // hunger drop, by 1 per 160 ticks, at 960, 1120 and 1280.
    const std::vector<Mark> marks = {{159, 20, 5.0}, {160, 20, 4.0}, {320, 20, 3.0},  {799, 20, 1.0},
                                     {800, 20, 0.0}, {959, 20, 0.0}, {960, 19, 0.0},  {1119, 19, 0.0},
                                     {1120, 18, 0.0}, {1280, 17, 0.0}};
    int t = 0;
    for (const Mark& m : marks) {
        while (t < m.tick) {
            s.tick(false);
            ++t;
        }
        EXPECT_EQ(s.hunger, m.hunger) << "tick " << m.tick;
        EXPECT_EQ(s.saturation, m.sat) << "tick " << m.tick;
    }
}

TEST(Stats, BreathAndDrowning) {
    Stats s;
    s.hunger = 17;  // neither regenerating nor starving
    struct Mark {
        int tick, oxygen, health;
    };
    // Oxygen drops 1 a tick from 300 and is empty at tick 300; drowning then costs 2 health every
    // 20 ticks, first at 319.
    const std::vector<Mark> marks = {{1, 299, 20},  {299, 1, 20},  {300, 0, 20},  {318, 0, 20},
                                     {319, 0, 18},  {338, 0, 18},  {339, 0, 16},  {359, 0, 14}};
    int t = 0;
    for (const Mark& m : marks) {
        while (t < m.tick) {
            s.tick(true);
            ++t;
        }
        EXPECT_EQ(s.oxygen, m.oxygen) << "tick " << m.tick;
        EXPECT_EQ(s.health, m.health) << "tick " << m.tick;
    }

    // Out of water breath refills by 4 a tick: 75 ticks from empty to full, and the drowning count
    // starts over.
    for (int i = 0; i < 74; ++i) s.tick(false);
    EXPECT_EQ(s.oxygen, 296);
    s.tick(false);
    EXPECT_EQ(s.oxygen, MAX_OXYGEN);
    s.oxygen = 0;
    s.drown_counter = 19;
    s.tick(false);
    EXPECT_EQ(s.drown_counter, 0);
}

TEST(Stats, RegenerationNeedsEighteenHungerForEightyTicks) {
    Stats s;
    s.health = 10;
    s.hunger = 18;
    // At hunger 18 one health returns on the 80th tick, not before.
    for (int i = 0; i < 79; ++i) s.tick(false);
    EXPECT_EQ(s.health, 10);
    s.tick(false);
    EXPECT_EQ(s.health, 11);

    // A dip below 18 starts the count over.
    for (int i = 0; i < 40; ++i) s.tick(false);
    s.hunger = 17;
    s.tick(false);
    s.hunger = 18;
    for (int i = 0; i < 79; ++i) s.tick(false);
    EXPECT_EQ(s.health, 11);
    s.tick(false);
    EXPECT_EQ(s.health, 12);
}

TEST(Stats, StarvationHurtsEveryEightyTicksThroughArmour) {
    Armoured a;
    a.s.hunger = 0;
    a.s.saturation = 0;
    // With no hunger and no saturation each 80 ticks cost 1 health, passed through damage and so
    // through armour.
    for (int i = 0; i < 80; ++i) a.s.tick(false);
    EXPECT_EQ(a.s.health, 19);
    for (int i = 0; i < 80; ++i) a.s.tick(false);
    EXPECT_EQ(a.s.health, 18);

    a.points = 20;  // 1 * 0.2 rounds to nothing, but the armour still wears
    for (int i = 0; i < 80; ++i) a.s.tick(false);
    EXPECT_EQ(a.s.health, 18);
    EXPECT_EQ(a.wear_calls, 1);
}

TEST(Stats, ATickThatDrownsThePlayerDoesNotHealHimBack) {
    Stats s;
    s.health = 2;
    s.hunger = 20;
    s.oxygen = 0;
    s.drown_counter = Stats::DROWN_TICKS - 1;
    s.regen_counter = Stats::REGEN_TICKS - 1;
    s.drain_counter = 7;
    // Drowning and regeneration are both due on this tick; the drowning hit of 2 kills, and the
    // tick then stops, so no healing happens and drain_counter keeps 7.
    s.tick(true);
    EXPECT_EQ(s.health, 0);
    EXPECT_TRUE(s.dead());
    EXPECT_EQ(s.drain_counter, 7);  // the rest of that tick did not run

    // Nothing moves on a dead player's tick.
    s.tick(false);
    EXPECT_EQ(s.oxygen, 0);
    EXPECT_EQ(s.health, 0);
}

TEST(Stats, ResetRestoresTheStartButKeepsTheArmour) {
    Armoured a;
    a.points = 10;
    a.s.health = 0;
    a.s.hunger = 3;
    a.s.saturation = 0.0;
    a.s.oxygen = 12;
    a.s.regen_counter = a.s.starve_counter = a.s.drain_counter = a.s.drown_counter = 9;
    // The armour callbacks survive reset: 5 damage through 10 points still takes 3 and wears once.
    a.s.reset();
    EXPECT_EQ(a.s.health, 20);
    EXPECT_EQ(a.s.hunger, 20);
    EXPECT_EQ(a.s.saturation, 5.0);
    EXPECT_EQ(a.s.oxygen, 300);
    EXPECT_EQ(a.s.regen_counter + a.s.starve_counter + a.s.drain_counter + a.s.drown_counter, 0);
    a.s.damage(5);
    EXPECT_EQ(a.s.health, 17);
    EXPECT_EQ(a.wear_calls, 1);
}

}  // namespace
}  // namespace tv
