/*
 * Checks `physics::move` and `physics::overlaps` against a `FakeWorld` built fresh for each
 * scenario, comparing positions and velocities with exact equality. A table of single-tick cases
 * covers landing, step-up, ceilings, liquids, unloaded chunks and non-solid blocks. Further tests
 * probe the overlap tolerance, coordinates far outside the built area, and repeated gravity ticks.
 * Those ticks start from every drop height up to 100 blocks and from a jump inside a two-high
 * corridor. Expected values are written as the same arithmetic the code performs, such as `1.2 -
 * 0.5`, so rounding matches bit for bit.
 */
#include "rules/physics.hpp"

#include "blocks/block_registry.hpp"
#include "config.hpp"
#include "world/fake_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace tv {
namespace {

using fakes::FakeWorld;
using physics::move;

// One tick of gravity from rest: what a standing box carries into `move`.
constexpr double REST_VY = (0.0 - GRAVITY) * VERTICAL_DRAG;

// One single-tick scenario: `build` fills an empty world, `pos` and `vel` go into `move`, and the
// `want_*` fields are the exact result expected back.
struct MoveCase {
    std::string name;
    std::function<void(FakeWorld&)> build;
    glm::dvec3 pos, vel;
    glm::dvec3 want_pos, want_vel;
    bool want_ground;
    // Default to the player's box, so only rows that test other box sizes list `half` and `height`
    // after `want_ground`.
    double half = physics::HALF;
    double height = PLAYER_HEIGHT;
};

// A stone floor whose top is at y 1 over x, z in -4..4.
void floor_at_1(FakeWorld& w) { w.fill(-4, 0, -4, 4, 0, 4, STONE); }

// Solid ground from y 0 up to a surface at y 10 over x, z in -4..4.
void ground_to_10(FakeWorld& w) { w.fill(-4, 0, -4, 4, 9, 4, STONE); }

// Each row is one call to `move`, with no gravity applied by the test; the row's `vel` is already
// the velocity for this tick.
TEST(Physics, MoveCases) {
    // Rows are positional: name, build, pos, vel, want_pos, want_vel, want_ground, then optional
    // half and height. In the first slab row, y 0.7 minus 0.5 would end at 0.2, below the slab top
    // at 0.5, so the box is set to 0.5 with vy 0 and on ground. Starting at 1.0 ends exactly at
    // 0.5 yet keeps vy -0.5 and no ground. The slab step-up rows succeed with vy `REST_VY` but
    // block with vy 0, so stepping depends on the downward velocity.
    const MoveCase cases[] = {
        {"feet 0.2 above a slab land on its top", [](FakeWorld& w) { w.set(0, 0, 0, SLAB_STONE); },
         {0.5, 0.7, 0.5}, {0, -0.5, 0}, {0.5, 0.5, 0.5}, {0, 0, 0}, true},
        {"feet 0.7 above a slab touch nothing", [](FakeWorld& w) { w.set(0, 0, 0, SLAB_STONE); },
         {0.5, 1.2, 0.5}, {0, -0.5, 0}, {0.5, 1.2 - 0.5, 0.5}, {0, -0.5, 0}, false},
        {"ending exactly on a slab top is not a landing", [](FakeWorld& w) { w.set(0, 0, 0, SLAB_STONE); },
         {0.5, 1.0, 0.5}, {0, -0.5, 0}, {0.5, 0.5, 0.5}, {0, -0.5, 0}, false},
        {"standing on a full block stays on the ground", floor_at_1,
         {0.5, 1.0, 0.5}, {0, REST_VY, 0}, {0.5, 1.0, 0.5}, {0, 0, 0}, true},
        {"negative coordinates use the floored cell", [](FakeWorld& w) { w.set(-1, 4, -1, STONE); },
         {-0.5, 5.3, -0.5}, {0, -0.5, 0}, {-0.5, 5.0, -0.5}, {0, 0, 0}, true},
        {"a fast fall ending deep in a pillar lands on its top", [](FakeWorld& w) { w.fill(0, 0, 0, 0, 9, 0, STONE); },
         {0.5, 12.0, 0.5}, {0, -TERMINAL_VELOCITY, 0}, {0.5, 10.0, 0.5}, {0, 0, 0}, true},
        {"terminal speed onto flat ground lands on its surface", ground_to_10,
         {0.2, 10.9, -0.3}, {0, -TERMINAL_VELOCITY, 0}, {0.2, 10.0, -0.3}, {0, 0, 0}, true},
        {"terminal speed onto a two-block roof over a cave lands on the roof",
         [](FakeWorld& w) { w.fill(-4, 0, -4, 4, 3, 4, STONE).fill(-4, 8, -4, 4, 9, 4, STONE); },
         {0.5, 11.5, 0.5}, {0, -TERMINAL_VELOCITY, 0}, {0.5, 10.0, 0.5}, {0, 0, 0}, true},
        {"terminal speed onto a slab over a cave lands at its half height",
         [](FakeWorld& w) { w.fill(-4, 0, -4, 4, 3, 4, STONE).fill(-1, 9, -1, 1, 9, 1, SLAB_STONE); },
         {0.5, 9.8, 0.5}, {0, -TERMINAL_VELOCITY, 0}, {0.5, 9.5, 0.5}, {0, 0, 0}, true},
        {"a fall longer than the world is tall still lands on the ground", floor_at_1,
         {0.5, 100.0, 0.5}, {0, -1e9, 0}, {0.5, 1.0, 0.5}, {0, 0, 0}, true},
        {"terminal speed onto a one-block plate over a gap taller than the box lands on the plate",
         [](FakeWorld& w) { floor_at_1(w); w.fill(-4, 9, -4, 4, 9, 4, STONE); },
         {0.5, 11.0, 0.5}, {0, -TERMINAL_VELOCITY, 0}, {0.5, 10.0, 0.5}, {0, 0, 0}, true},
        {"terminal speed into deep water passes the water's top", [](FakeWorld& w) { w.fill(-4, 0, -4, 4, 9, 4, WATER); },
         {0.5, 10.5, 0.5}, {0, -TERMINAL_VELOCITY, 0}, {0.5, 10.5 - TERMINAL_VELOCITY, 0.5}, {0, -TERMINAL_VELOCITY, 0}, false},
        {"terminal speed into a lava lake passes the lava's top", [](FakeWorld& w) { w.fill(-4, 0, -4, 4, 9, 4, LAVA); },
         {0.5, 10.5, 0.5}, {0, -TERMINAL_VELOCITY, 0}, {0.5, 10.5 - TERMINAL_VELOCITY, 0.5}, {0, -TERMINAL_VELOCITY, 0}, false},
        {"a wide mob box at terminal speed lands on a one-block pillar under its edge",
         [](FakeWorld& w) { w.fill(0, 0, 0, 0, 9, 0, STONE); },
         {1.4, 11.0, 0.5}, {0, -TERMINAL_VELOCITY, 0}, {1.4, 10.0, 0.5}, {0, 0, 0}, true, 0.65, 0.6},
        {"a fast rise stops under a one-block ceiling instead of passing it",
         [](FakeWorld& w) { floor_at_1(w); w.fill(-4, 4, -4, 4, 4, 4, STONE); },
         {0.5, 1.0, 0.5}, {0, 4.5, 0}, {0.5, 4.0 - PLAYER_HEIGHT - physics::E, 0.5}, {0, 0, 0}, false},
        {"a box inside a block with vy 0 is pushed onto it", [](FakeWorld& w) { w.set(0, 3, 0, STONE); },
         {0.5, 3.5, 0.5}, {0, 0, 0}, {0.5, 4.0, 0.5}, {0, 0, 0}, true},
        {"overlap only at head height lifts by one row", [](FakeWorld& w) { w.set(0, 3, 0, STONE); },
         {0.5, 2.0, 0.5}, {0, 0, 0}, {0.5, 3.0, 0.5}, {0, 0, 0}, true},
        {"a slab top below the feet is no landing top",
         [](FakeWorld& w) { w.set(0, 3, 0, SLAB_STONE).set(0, 5, 0, STONE); },
         {0.5, 3.7, 0.5}, {0, 0, 0}, {0.5, 4.0, 0.5}, {0, 0, 0}, true},
        {"an unloaded chunk holds nothing up",
         [](FakeWorld& w) { w.fill(0, 0, 0, 3, 3, 3, STONE).unload_chunk(0, 0); },
         {0.5, 4.2, 0.5}, {0, -0.5, 0}, {0.5, 4.2 - 0.5, 0.5}, {0, -0.5, 0}, false},
        {"below the world nothing collides", floor_at_1,
         {0.5, -5.0, 0.5}, {0, -0.5, 0}, {0.5, -5.5, 0.5}, {0, -0.5, 0}, false},
        {"walking into a slab steps onto it",
         [](FakeWorld& w) { floor_at_1(w); w.set(1, 1, 0, SLAB_STONE); },
         {0.5, 1.0, 0.5}, {0.3, REST_VY, 0}, {0.5 + 0.3, 1.5, 0.5}, {0.3, 0, 0}, true},
        {"walking into a slab along z steps onto it",
         [](FakeWorld& w) { floor_at_1(w); w.set(0, 1, 1, SLAB_WOOD); },
         {0.5, 1.0, 0.5}, {0, REST_VY, 0.3}, {0.5, 1.5, 0.5 + 0.3}, {0, 0, 0.3}, true},
        {"a full block stops its axis, the other keeps moving",
         [](FakeWorld& w) { floor_at_1(w); w.set(1, 1, 0, STONE); },
         {0.5, 1.0, 0.5}, {0.3, REST_VY, 0.1}, {0.5, 1.0, 0.5 + 0.1}, {0, 0, 0.1}, true},
        {"a step-up under a low ceiling is refused",
         [](FakeWorld& w) { floor_at_1(w); w.set(1, 1, 0, SLAB_STONE).set(1, 3, 0, STONE); },
         {0.5, 1.0, 0.5}, {0.3, REST_VY, 0}, {0.5, 1.0, 0.5}, {0, 0, 0}, true},
        {"with vy 0 a slab blocks instead of lifting",
         [](FakeWorld& w) { floor_at_1(w); w.set(1, 1, 0, SLAB_STONE); },
         {0.5, 1.0, 0.5}, {0.3, 0, 0}, {0.5, 1.0, 0.5}, {0, 0, 0}, false},
        {"z steps from the height x raised it to",
         [](FakeWorld& w) { floor_at_1(w); w.set(1, 1, 0, SLAB_STONE).set(1, 1, 1, STONE); },
         {0.5, 1.0, 0.5}, {0.3, REST_VY, 0.3}, {0.5 + 0.3, 2.0, 0.5 + 0.3}, {0.3, 0, 0.3}, true},
        {"step-up at negative coordinates",
         [](FakeWorld& w) { floor_at_1(w); w.set(-2, 1, -1, SLAB_COBBLE); },
         {-0.5, 1.0, -0.5}, {-0.7, REST_VY, 0}, {-0.5 - 0.7, 1.5, -0.5}, {-0.7, 0, 0}, true},
        {"a box lower than one block never finds a step",
         [](FakeWorld& w) { floor_at_1(w); w.set(1, 1, 0, SLAB_STONE); },
         {0.5, 1.0, 0.5}, {0.3, REST_VY, 0}, {0.5, 1.0, 0.5}, {0, 0, 0}, true, 0.25, 0.9},
        {"a non-solid block never collides",
         [](FakeWorld& w) { floor_at_1(w); w.set(1, 1, 0, TORCH).set(1, 2, 0, DOOR_OPEN); },
         {0.5, 1.0, 0.5}, {0.3, REST_VY, 0}, {0.5 + 0.3, 1.0, 0.5}, {0.3, 0, 0}, true},
    };
    // Every case gets its own `FakeWorld`, so blocks placed by one `build` never reach the next
    // case.
    for (const MoveCase& c : cases) {
        // Tags any failing expectation below with the case's name, since all cases share one test.
        SCOPED_TRACE(c.name);
        FakeWorld w;
        c.build(w);
        const physics::MoveResult r = move(w, c.pos, c.vel, c.half, c.height);
        // Each component is compared separately with exact equality, so a failure shows which axis
        // differs.
        EXPECT_EQ(r.pos.x, c.want_pos.x);
        EXPECT_EQ(r.pos.y, c.want_pos.y);
        EXPECT_EQ(r.pos.z, c.want_pos.z);
        EXPECT_EQ(r.vel.x, c.want_vel.x);
        EXPECT_EQ(r.vel.y, c.want_vel.y);
        EXPECT_EQ(r.vel.z, c.want_vel.z);
        EXPECT_EQ(r.on_ground, c.want_ground);
    }
}

// Probes how far a box may intrude into a solid cell before `overlaps` reports it.
TEST(Physics, OverlapIgnoresTheMarginAndSlabTops) {
    // One probe point: x and y of the box's base, with z fixed by the call below, and whether
    // overlap is expected.
    struct Case {
        double x, y;
        bool want;
    };
    // A wall cell at x 1 (rows 1..3) beside a slab at x 0, z 0 (top 0.5); box half 0.3, height 1.8.
    const Case cases[] = {
        {0.7, 1.0, false},     // touching the wall face
        {0.70009, 1.0, false}, // within the margin
        {0.7002, 1.0, true},   // past it
        {0.5, 0.5, false},     // standing on the slab
        {0.5, 0.4999, false},  // shrunk feet exactly at the slab top
        {0.5, 0.4998, true},
    };
    // With half 0.3, x 0.7 puts the box's right face exactly on the wall at x 1. In the rows
    // shown, an intrusion of 0.00009 is ignored and 0.0002 is not. Along y, the feet may sit
    // 0.0001 below the slab top but not 0.0002.
    FakeWorld w;
    // `fill` returns the world, which lets the `set` call chain onto it.
    w.fill(1, 1, 0, 1, 3, 0, STONE).set(0, 0, 0, SLAB_STONE);
    for (const Case& c : cases)
        EXPECT_EQ(physics::overlaps(w, c.x, c.y, 0.5, physics::HALF, PLAYER_HEIGHT), c.want) << c.x << " " << c.y;
}

// The floor spans only x, z in -4..4, so a box at ±1e300 finds no cell beneath it.
TEST(Physics, FarAwayPositionsCollideWithNothing) {
    FakeWorld w;
    floor_at_1(w);
    // Omitting the box size uses `move`'s defaults. From y 1.0 the box falls the full 0.5 instead
    // of standing on a floor top.
    const physics::MoveResult far = move(w, {1e300, 1.0, -1e300}, {0, -0.5, 0});
    EXPECT_EQ(far.pos.y, 0.5);
    EXPECT_FALSE(far.on_ground);
}

// Drops a box from every height up to 100 blocks above the ground, ticking gravity as the player
// does, so the last step meets the ground at every speed and at every offset within a block: it
// must come to rest on the surface, never below it and never on something under it.
TEST(Physics, FallsFromAnyHeightLandOnTheSurface) {
    // A terrain shape plus the y its top surface should hold a falling box at.
    struct Ground {
        std::string name;
        std::function<void(FakeWorld&)> build;
        double surface;
    };
    // The roof and slab grounds put a cave below the surface, so a box that skips past the top
    // would come to rest on the cave floor.
    const Ground grounds[] = {
        {"flat ground", ground_to_10, 10.0},
        {"a two-block roof over a cave",
         [](FakeWorld& w) { w.fill(-4, 0, -4, 4, 3, 4, STONE).fill(-4, 8, -4, 4, 9, 4, STONE); }, 10.0},
        {"a slab over a cave",
         [](FakeWorld& w) { w.fill(-4, 0, -4, 4, 3, 4, STONE).fill(-4, 9, -4, 4, 9, 4, SLAB_STONE); }, 9.5},
    };
    // Box size as half-width and height, passed straight to `move`.
    struct Box {
        double half, height;
    };
    for (const Ground& g : grounds)
        for (const Box box : {Box{physics::HALF, PLAYER_HEIGHT}, Box{0.25, 0.9}}) {
            SCOPED_TRACE(g.name + ", box height " + std::to_string(box.height));
            FakeWorld w;
            g.build(w);
            // Counts failing drop heights; only the first is reported, to keep the output short.
            int bad = 0;
            double first_bad = 0.0, first_rest = 0.0;
            // Steps of 0.09 give 1112 start heights, from 0 to 99.99. They arrive at many
            // fractional offsets within a block and at every speed gravity reaches.
            for (double drop = 0.0; drop <= 100.0; drop += 0.09) {
                // Starts at rest, off ground, at x 0.2 and z -0.3, so the box sits off the block
                // grid.
                physics::MoveResult r{{0.2, g.surface + drop, -0.3}, {0, 0, 0}, false};
                double lowest = r.pos.y;
                // Stops when the box lands or after 200 ticks; a box still falling then fails
                // through `!r.on_ground`.
                for (int tick = 0; tick < 200 && !r.on_ground; ++tick) {
                    glm::dvec3 vel = r.vel;
                    // The same gravity and drag step `REST_VY` takes from rest, clamped to
                    // `-TERMINAL_VELOCITY` as the player's fall is.
                    vel.y = std::max((vel.y - GRAVITY) * VERTICAL_DRAG, -TERMINAL_VELOCITY);
                    r = move(w, r.pos, vel, box.half, box.height);
                    // Tracks the lowest y reached, so passing below the surface fails even if a
                    // later tick pushes the box back up.
                    lowest = std::min(lowest, r.pos.y);
                }
                // A drop fails unless the box ends on ground, exactly at the surface, with vy 0,
                // and never went lower.
                if (!r.on_ground || r.pos.y != g.surface || r.vel.y != 0.0 || lowest < g.surface) {
                    // The post-increment is 0 only on the first failure, so only that drop's
                    // height and resting y are recorded.
                    if (bad++ == 0) {
                        first_bad = drop;
                        first_rest = r.pos.y;
                    }
                }
            }
            EXPECT_EQ(bad, 0) << "first from " << first_bad << " above the surface, resting at " << first_rest;
        }
}

// The floor row's top is at `floor_top` and the ceiling row's bottom at `floor_top + 2`, leaving
// two blocks of headroom. Repeating this at 1, 10 and 100 checks that the results hold at larger
// coordinates too.
TEST(Physics, JumpInATwoHighCorridorStopsUnderTheCeiling) {
    for (int floor_top : {1, 10, 100}) {
        SCOPED_TRACE(floor_top);
        const int ceiling = floor_top + 2;
        FakeWorld w;
        w.fill(-3, floor_top - 1, -2, 3, floor_top - 1, 2, STONE).fill(-3, ceiling, -2, 3, ceiling, 2, STONE);
        // Starts at x -0.5, inside the corridor's negative x cells, moving up at `JUMP_VELOCITY`
        // with the default box.
        physics::MoveResult r = move(w, {-0.5, floor_top, 0.5}, {0, JUMP_VELOCITY, 0});
        // The upward move is cut so the head stops a margin `physics::E` below the ceiling, with
        // vy zeroed.
        EXPECT_EQ(r.pos.y, ceiling - PLAYER_HEIGHT - physics::E);
        EXPECT_EQ(r.vel.y, 0.0);
        EXPECT_FALSE(r.on_ground);

        // The following ticks fall back without ever entering the ceiling row.
        int ticks = 0;
        // Applies gravity and drag without the terminal clamp for up to 20 ticks. Each tick must
        // keep the head strictly below the ceiling row.
        while (!r.on_ground && ticks < 20) {
            glm::dvec3 vel = r.vel;
            vel.y = (vel.y - GRAVITY) * VERTICAL_DRAG;
            r = move(w, r.pos, vel);
            EXPECT_LT(r.pos.y + PLAYER_HEIGHT, ceiling);
            ++ticks;
        }
        // The fall must end on the floor within the 20 ticks and rest exactly at `floor_top`.
        EXPECT_TRUE(r.on_ground);
        EXPECT_EQ(r.pos.y, floor_top);
    }
}

}  // namespace
}  // namespace tv
