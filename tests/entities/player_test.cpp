/*
 * Tests drive a Player inside a headless App and a FakeWorld, checking spawn state, the fixed-step
 * accumulator, camera placement, walking, jumping, flight, ladders, damage, breath, the hotbar,
 * mouse look and field of view. Each test builds blocks in the world, spawns a player through
 * make() or platform::spawn, presses backend keys, and advances the App with step() or calls
 * Player::update directly with a chosen frame time. The backend's frame time normally equals
 * TICK_DT, so one step() runs exactly one player step. Tests that reuse the fixture destroy each
 * player before spawning the next, so only one player moves per case.
 */
#include "entities/player.hpp"

#include "blocks/block_registry.hpp"
#include "config.hpp"
#include "items/registry.hpp"
#include "platform/app.hpp"
#include "util/options.hpp"
#include "world/fake_world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tv {
namespace {

using fakes::FakeWorld;
using platform::App;
using platform::HeadlessBackend;

constexpr double FLOOR_TOP = 64.0;  // the fixtures' ground is the stone row y 63

// A headless App whose frames last exactly one step, a small world and one player in it.
struct PlayerTest : ::testing::Test {
    // Non-owning pointer to the backend that app owns; SetUp captures it before the unique_ptr is
    // moved so tests can still press keys and set frame times.
    HeadlessBackend* backend = nullptr;
    std::unique_ptr<App> app;
    FakeWorld world;
    // Shared so make() can hand out a reference while the spawn call keeps its own handle.
    std::shared_ptr<Player> player;
    // Passed by address at spawn, so a test can change these values before or after make() and the
    // player sees the change.
    Options options;  // the look and field-of-view options the player reads

    void SetUp() override {
        auto b = std::make_unique<HeadlessBackend>(TICK_DT);
        backend = b.get();
        app = std::make_unique<App>(std::move(b));
    }
    // Releases the player before the App so the player never outlives the App it was spawned into.
    void TearDown() override {
        player.reset();
        app.reset();
    }

    // Stone ground with its top at 64 over x -3..3, z z0..z1.
    void ground(int z0 = -3, int z1 = 3, int id = STONE) { world.fill(-3, 63, z0, 3, 63, z1, id); }

    // Defaults to standing on the fixture ground in survival; each call replaces the previous
    // player held here.
    Player& make(glm::dvec3 at = {0.5, FLOOR_TOP, 0.5}, const std::string& mode = "survival") {
        player = platform::spawn<Player>(&world, at, mode, &options);
        return *player;
    }

    // One frame of exactly one step.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) app->step();
    }
    void press(const std::string& key) { backend->press(key); }
    void release(const std::string& key) { backend->release(key); }
    // Horizontal speed only: vertical velocity is left out so falls and jumps don't count.
    double speed() const { return std::sqrt(player->vel.x * player->vel.x + player->vel.z * player->vel.z); }
};

// Checks the state right after spawn: position, previous position and spawn point agree, creative
// starts flying, and the mouse and camera field of view are taken over.
TEST_F(PlayerTest, StartsAtTheSpawnWithTheModesFlightAndTakesTheMouse) {
    options.fov = 70.0;
    Player& p = make({3.5, 80.0, -2.5}, "creative");
    EXPECT_EQ(p.pos3, glm::dvec3(3.5, 80.0, -2.5));
    EXPECT_EQ(p.prev, p.pos3);
    EXPECT_EQ(p.spawn_point, p.pos3);
    EXPECT_TRUE(p.flying);
    EXPECT_TRUE(app->mouse().locked);
    EXPECT_FLOAT_EQ(app->camera().fov, 70.0f);

    // No mode given: the expected default is survival, which starts on foot.
    auto survivor = platform::spawn<Player>(&world, glm::dvec3(0.5, 80.0, 0.5));
    EXPECT_EQ(survivor->game_mode, "survival");
    EXPECT_FALSE(survivor->flying);

    // A player without a world falls through empty air.
    auto lost = platform::spawn<Player>(nullptr, glm::dvec3(0.5, 80.0, 0.5), "hardcore");
    lost->update(TICK_DT);
    // One step from rest with no blocks at all: the drop is 0.08 scaled by 0.98, i.e. 0.0784.
    EXPECT_DOUBLE_EQ(lost->pos3.y, 80.0 - 0.08 * 0.98);
}

// Update turns frame time into whole TICK_DT steps, keeps the remainder in accum, and runs at most
// five steps per call. For example 0.125 gives two steps and leaves 0.025; 0.3 would be six steps,
// so the sixth is lost and accum is zero.
TEST_F(PlayerTest, FrameTimeBecomesAtMostFiveStepsAndTheRestOfABacklogIsDropped) {
    struct Case {
        double dt;
        int steps;
        double accum_after;
    };
    const Case cases[] = {
        {0.049, 0, 0.049},
        {0.05, 1, 0.0},
        {0.125, 2, 0.024999999999999994},
        {0.15, 2, 0.04999999999999999},  // 0.15 - 0.05 - 0.05 falls just short of a third step
        {0.2, 4, 1.3877787807814457e-17},
        {0.25, 5, 0.0},
        {0.3, 5, 0.0},  // the sixth 0.05 is discarded
        {10.0, 5, 0.0},
    };
    ground();
    // A fresh player per case so accum starts at zero each time.
    for (const Case& c : cases) {
        Player& p = make();
        // Steps are counted through the stats counter because update() is called directly, outside
        // any App frame.
        const int before = p.stats.drain_counter;  // advances once per survival step
        p.update(c.dt);
        EXPECT_EQ(p.stats.drain_counter - before, c.steps) << c.dt;
        EXPECT_EQ(p.accum, c.accum_after) << c.dt;
        p.destroy();
    }
}

// With a zero frame time the first step() registers the key without moving. Then update(dt) runs
// whole steps, and the camera sits at the last step's start plus the leftover fraction of its
// travel. For dt 0.125: two steps of 0.6, accum 0.025 gives half, so 0.6 + 0.3 = 0.9.
TEST_F(PlayerTest, CameraSitsAtTheEyeBetweenTheLastTwoSteps) {
    // A flying player strafing at 0.6 a step; each case starts from z 0.5.
    struct Case {
        double dt;
        double travelled;  // along -z, where the camera is
    };
    const Case cases[] = {
        {0.075, 0.3},  // one step done, half of the next one's time gone
        {0.05, 0.0},   // one step done, none of the next: still where that step began
        {0.025, 0.0},  // no step yet
        {0.125, 0.9},  // two steps done and half of a third's time
    };
    for (const Case& c : cases) {
        Player& p = make({0.5, 70.0, 0.5}, "creative");
        p.pitch = 20.0;
        p.yaw = 450.0;  // never wrapped; faces +x like 90
        press("d");     // right of +x is -z
        // A zero frame time lets the press take effect without running a step, so each case begins
        // exactly at z 0.5.
        backend->set_frame_time(0.0);
        step();
        p.update(c.dt);
        EXPECT_FLOAT_EQ(app->camera().position.z, static_cast<float>(0.5 - c.travelled)) << c.dt;
        EXPECT_FLOAT_EQ(app->camera().position.x, 0.5f) << c.dt;
        EXPECT_FLOAT_EQ(app->camera().position.y, static_cast<float>(70.0 + EYE_HEIGHT)) << c.dt;
        EXPECT_EQ(app->camera().rotation, glm::vec3(20.0f, 450.0f, 0.0f));
        release("d");
        // Release the key and run one more zero-time frame before the normal frame time is
        // restored.
        step();
        backend->set_frame_time(TICK_DT);
        p.destroy();
    }
}

// Only the cases marked true should report the eye as enclosed; glass, leaves and water leave it
// outside.
TEST_F(PlayerTest, TheCameraKnowsWhenTheEyeIsInsideAnOpaqueBlock) {
    // The eye is 1.62 above the feet: feet at 62 put it in the cell at y 63.
    struct Case {
        const char* what;
        int id;  // the block at the eye's cell
        bool inside;
    };
    const Case cases[] = {
        {"air", AIR, false}, {"stone", STONE, true}, {"sand", SAND, true},
        {"glass", GLASS, false}, {"leaves", LEAVES_OAK, false}, {"water", WATER, false},
    };
    Player& p = make({0.5, 62.0, 0.5});
    p.flying = true;
    // Flying and frozen keep the feet at 62 so every case looks from the same cell.
    p.freeze_move = true;
    for (const Case& c : cases) {
        world.set_block(0, 63, 0, c.id);
        step();
        EXPECT_EQ(app->camera().inside_closed, c.inside) << c.what;
    }
    // Risen out of the block, the eye is outside again.
    world.set_block(0, 63, 0, STONE);
    // Both the position and the previous position are moved so the eye lands in the cell above, at
    // 65.62, with nothing to interpolate from.
    p.pos3.y = p.prev.y = 64.0;
    step();
    EXPECT_FALSE(app->camera().inside_closed);
}

// Sixty steps are enough for the speed to settle within 1e-12 of the target for every key set.
TEST_F(PlayerTest, GroundSpeedSettlesAtTheTargetSpeed) {
    struct Case {
        std::vector<std::string> keys;
        double speed;
    };
    const Case cases[] = {
        {{"w"}, WALK_SPEED},
        {{"w", "left control"}, SPRINT_SPEED},
        {{"w", "right shift"}, SNEAK_SPEED},
        {{"w", "left control", "left shift"}, SNEAK_SPEED},  // sneaking wins
        {{"s", "right control"}, SPRINT_SPEED},              // sprint works backwards too
        {{"w", "d"}, WALK_SPEED},                            // a diagonal is no faster
    };
    // A wide floor so a full minute of steps never runs off the edge.
    world.fill(-40, 63, -40, 40, 63, 40, STONE);
    for (const Case& c : cases) {
        Player& p = make();
        step();
        for (const auto& k : c.keys) press(k);
        step(60);
        EXPECT_NEAR(speed(), c.speed, 1e-12) << c.keys[0] << " + " << c.keys.size() - 1;
        for (const auto& k : c.keys) release(k);
        step();
        p.destroy();
    }
}

// 0.02 a step with the 0.91 factor settles where v = (v + 0.02) * 0.91, i.e. about 0.2022; the
// sprint key changes nothing in the air.
TEST_F(PlayerTest, InTheAirOnlyTheAirDriveSteers) {
    // 0.02 a step against a friction of 0.91 settles at 0.02 * 0.91 / 0.09, sprinting or not.
    for (const char* sprint : {"", "left control"}) {
        // Spawned at 120 with no ground, so three hundred steps of falling never land.
        Player& p = make({0.5, 120.0, 0.5});
        press("w");
        if (*sprint) press(sprint);
        step(300);
        EXPECT_FALSE(p.on_ground);
        EXPECT_NEAR(speed(), 0.02 * 0.91 / 0.09, 1e-12) << sprint;
        release("w");
        if (*sprint) release(sprint);
        step();
        p.destroy();
    }
}

// Yaw 0 faces +z and yaw 90 faces +x; the strafe keys point right and left of that facing.
TEST_F(PlayerTest, MovementKeysFollowTheYaw) {
    struct Case {
        double yaw;
        std::string key;
        glm::dvec2 dir;  // (x, z) of the first step's velocity, unit length
    };
    // Component of a 45-degree unit vector, for the yaw -45 case.
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {0.0, "w", {0, 1}},   {0.0, "s", {0, -1}}, {0.0, "d", {1, 0}}, {0.0, "a", {-1, 0}},
        {90.0, "w", {1, 0}},  {90.0, "d", {0, -1}}, {-45.0, "w", {-h, h}}, {180.0, "a", {1, 0}},
    };
    world.fill(-40, 63, -40, 40, 63, 40, STONE);
    for (const Case& c : cases) {
        Player& p = make();
        p.yaw = c.yaw;
        // Stand for one step first so the pressed key's step starts from rest.
        step();
        press(c.key);
        step();
        EXPECT_NEAR(p.vel.x / speed(), c.dir.x, 1e-12) << c.yaw << c.key;
        EXPECT_NEAR(p.vel.z / speed(), c.dir.y, 1e-12) << c.yaw << c.key;
        release(c.key);
        step();
        p.destroy();
    }
}

// Each step adds the vertical velocity, then subtracts 0.08 and scales by 0.98. Trace: 0.42, then
// (0.42 - 0.08) * 0.98 = 0.3332 for 0.7532, then 0.248136 for 1.001336.
TEST_F(PlayerTest, AJumpPeaksOnTheSixthStepAndLandsOnTheTwelfth) {
    ground();
    Player& p = make();
    step();  // stand
    ASSERT_TRUE(p.on_ground);
    press("space");
    const double want[] = {0.42, 0.7532, 1.001336, 1.16610928, 1.2491870944, 1.252203352512};
    std::vector<double> heights;
    int landed = 0;
    for (int i = 1; i <= 13; ++i) {
        step();
        heights.push_back(p.pos3.y - FLOOR_TOP);
        // Remembers only the first step that reports ground contact.
        if (p.on_ground && !landed) landed = i;
    }
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(heights[i], want[i], 1e-12) << "step " << i + 1;
    EXPECT_LT(heights[6], heights[5]);
    EXPECT_EQ(landed, 12);
    // The twelfth step leaves the feet exactly on the floor top, not near it.
    EXPECT_EQ(heights[11], 0.0);
    EXPECT_NEAR(heights[12], 0.42, 1e-12);  // space still held: straight up again
    EXPECT_FALSE(p.flying);
}

// Each case walks off a ledge onto stone drop blocks lower. The accumulated fall is read on every
// step because it is reset to zero on landing. A 4.8445 fall costs one point and 5.6884 two,
// 3.3463 none; creative neither counts the fall nor loses health.
TEST_F(PlayerTest, WalkingOffALedgeDealsFallDamage) {
    struct Case {
        int drop;
        std::string mode;
        double fall;  // accumulated just before landing
        int health;
    };
    const Case cases[] = {
        {4, "survival", 3.3463, 20},
        {5, "survival", 4.8445, 19},
        {6, "survival", 5.6884, 18},
        {6, "hardcore", 5.6884, 18},
        {6, "creative", 0.0, 20},
    };
    for (const Case& c : cases) {
        // A separate world per case, so the lower platform's height can vary.
        FakeWorld w;
        w.fill(-3, 63, -3, 3, 63, 0, STONE);
        w.fill(-3, 63 - c.drop, 1, 3, 63 - c.drop, 12, STONE);
        Player& p = *platform::spawn<Player>(&w, glm::dvec3(0.5, FLOOR_TOP, -0.5), c.mode);
        // Forced to walk, since creative would otherwise spawn flying.
        p.flying = false;
        step();
        press("w");
        double most = 0.0;
        // Stops once the player stands below the starting ledge, or after 40 steps.
        for (int i = 0; i < 40 && !(p.on_ground && p.pos3.y < FLOOR_TOP); ++i) {
            step();
            most = std::max(most, p._fall_dist);
        }
        EXPECT_EQ(p.pos3.y, FLOOR_TOP - c.drop) << c.drop << c.mode;
        EXPECT_NEAR(most, c.fall, 1e-4) << c.drop << c.mode;
        EXPECT_EQ(p._fall_dist, 0.0) << c.drop << c.mode;
        EXPECT_EQ(p.stats.health, c.health) << c.drop << c.mode;
        release("w");
        step();
        p.destroy();
    }
}

// Two space presses less than 0.3 s apart toggle flight; a third quick press toggles again.
// Creative starts flying, so the double tap turns flight off.
TEST_F(PlayerTest, DoubleTapOfSpaceTogglesFlight) {
    struct Case {
        std::string mode;
        std::vector<double> gaps;  // frame time before each press after the first
        bool flying_after;
    };
    const Case cases[] = {
        {"survival", {0.25}, true},
        {"survival", {0.3}, false},  // not less than 0.3 s
        {"survival", {0.0}, true},   // two presses in one frame
        {"survival", {0.125, 0.125}, false},  // three quick presses toggle twice
        {"survival", {0.5, 0.125}, true},     // only the last two are close
        {"creative", {0.25}, false},
        {"hardcore", {0.125}, true},
    };
    for (const Case& c : cases) {
        Player& p = make({0.5, 100.0, 0.5}, c.mode);
        p.freeze_move = true;  // keep it where it is
        // The first press only starts the timing; update() then advances the clock by the gap.
        p.input("space");
        for (double g : c.gaps) {
            p.update(g);
            // A nonzero vertical velocity before the press shows that a toggle clears it.
            p.vel.y = 0.25;
            const bool was = p.flying;
            p.input("space");
            if (p.flying != was) {
                EXPECT_EQ(p.vel.y, 0.0) << c.mode;
            }
        }
        EXPECT_EQ(p.flying, c.flying_after) << c.mode << " " << c.gaps.size();
        p.destroy();
    }
}

// In flight a key moves exactly 0.6 a step with no easing, gravity or sprint bonus. The lava at
// the feet, the stats counter and the fall distance must all stay untouched.
TEST_F(PlayerTest, FlyingMovesAtFlySpeedWithoutGravityFallsOrStats) {
    struct Case {
        std::vector<std::string> keys;
        glm::dvec3 per_step;
    };
    const Case cases[] = {
        {{}, {0, 0, 0}},
        {{"space"}, {0, 0.6, 0}},
        {{"space", "right shift"}, {0, -0.6, 0}},  // shift wins
        {{"left shift"}, {0, -0.6, 0}},
        {{"w", "left control"}, {0, 0, 0.6}},  // no sprint bonus in flight
        {{"a"}, {-0.6, 0, 0}},
    };
    for (const Case& c : cases) {
        Player& p = make({0.5, 80.0, 0.5}, "survival");
        p.flying = true;
        world.set(0, 80, 0, LAVA);  // no damage while flying either
        // A zero-time frame lets the keys register before the measured steps start.
        backend->set_frame_time(0.0);
        for (const auto& k : c.keys) press(k);
        step();
        backend->set_frame_time(TICK_DT);
        const int drain = p.stats.drain_counter;
        for (int i = 0; i < 3; ++i) {
            const glm::dvec3 before = p.pos3;
            step();
            const glm::dvec3 d = p.pos3 - before;
            EXPECT_NEAR(d.x, c.per_step.x, 1e-12);
            EXPECT_NEAR(d.y, c.per_step.y, 1e-12);
            EXPECT_NEAR(d.z, c.per_step.z, 1e-12);
        }
        EXPECT_EQ(p.stats.drain_counter, drain);
        EXPECT_EQ(p.stats.health, 20);
        EXPECT_EQ(p._fall_dist, 0.0);
        for (const auto& k : c.keys) release(k);
        step();
        world.set(0, 80, 0, AIR);
        p.destroy();
    }
}

// The player stands in a boxed-in ladder cell. Once under way, a movement key climbs 0.22 a step,
// a shift key descends 0.18 and overrides climbing, and no key sinks 0.1. The two steps before
// measuring let the velocity settle.
TEST_F(PlayerTest, LaddersClimbSinkAndDescend) {
    struct Case {
        std::vector<std::string> keys;
        double dy;  // per step once under way
        int lowest_rung = 64;
    };
    const Case cases[] = {
        {{}, -0.1},
        {{"w"}, 0.22},
        {{"a"}, 0.22},  // any movement key
        {{"left shift"}, -0.18},
        {{"w", "right shift"}, -0.18},
        {{"w"}, 0.22, 69},  // a rung in the cell above the feet is enough
    };
    for (const Case& c : cases) {
        FakeWorld w;
        w.fill(-3, 63, -3, 3, 63, 3, STONE);
        w.fill(0, c.lowest_rung, 0, 0, 75, 0, LADDER);
        // The walls around the cell stop strafing from carrying the player off the ladder.
        w.fill(-1, 64, 1, 1, 75, 1, STONE);   // the wall the ladder hangs on
        w.fill(-1, 64, -1, -1, 75, 0, STONE);  // and walls to keep "a" in the cell
        w.fill(1, 64, -1, 1, 75, 0, STONE);
        w.fill(-1, 64, -1, 1, 75, -1, STONE);
        Player& p = *platform::spawn<Player>(&w, glm::dvec3(0.5, 68.0, 0.5));
        for (const auto& k : c.keys) press(k);
        step(2);
        for (int i = 0; i < 4; ++i) {
            const double y = p.pos3.y;
            step();
            EXPECT_NEAR(p.pos3.y - y, c.dy, 1e-12) << c.keys.size() << " step " << i;
        }
        for (const auto& k : c.keys) release(k);
        step();
        p.destroy();
    }
}

// From rest the first step drops 0.0784 and every later step exactly 0.1, so thirty steps end
// 0.0784 + 29 * 0.1 below the start.
TEST_F(PlayerTest, StandingStillOnALadderNeverSinksFasterThanATenth) {
    world.fill(0, 0, 0, 0, 90, 0, LADDER);
    Player& p = make({0.5, 90.0, 0.5});
    double y = p.pos3.y;
    for (int i = 0; i < 30; ++i) {
        step();
        EXPECT_GE(p.pos3.y - y, -0.1 - 1e-12) << i;
        y = p.pos3.y;
    }
    EXPECT_NEAR(p.pos3.y, 90.0 - 0.0784 - 29 * 0.1, 1e-9);
}

// The push is chosen so plain ground settles at WALK_SPEED: v = (v + push) * F solves to v =
// WALK_SPEED. The soul sand halving comes after friction, so its speed settles lower.
TEST_F(PlayerTest, SoulSandHalvesTheSpeedAfterFriction) {
    world.fill(-3, 63, -40, 3, 63, 40, SOUL_SAND);
    Player& p = make();
    step();
    press("w");
    step();
    // From rest on the ground: one push, ground friction, then halved.
    const double push = WALK_SPEED * (1.0 / GROUND_FRICTION - 1.0);
    EXPECT_DOUBLE_EQ(p.vel.z, push * GROUND_FRICTION * 0.5);
    double v = p.vel.z;
    step();
    EXPECT_DOUBLE_EQ(p.vel.z, (v + push) * GROUND_FRICTION * 0.5);
    step(60);
    EXPECT_NEAR(p.vel.z, 0.0674, 1e-4);
}

// Footstep sounds come on walking steps 1, 8 and 15, always at volume 0.5 with the block
// underfoot.
TEST_F(PlayerTest, FootstepsOnTheFirstWalkingStepThenEverySeventh) {
    ground(-3, 40);
    Player& p = make();
    std::vector<std::pair<int, int>> heard;  // (walking step, block)
    int walking = 0;
    // Captures walking by reference, so each sound is tagged with the loop's current step number.
    p.on_step = [&](int block, double volume) {
        EXPECT_EQ(volume, 0.5);
        heard.push_back({walking, block});
    };
    step();
    press("w");
    for (walking = 1; walking <= 16; ++walking) step();
    const std::vector<std::pair<int, int>> want = {{1, STONE}, {8, STONE}, {15, STONE}};
    EXPECT_EQ(heard, want);

    // Stopping restarts the count: the next walking step sounds at once.
    release("w");
    step(4);
    heard.clear();
    walking = 1;
    press("w");
    step();
    EXPECT_EQ(heard.size(), 1u);
}

// Lava in the feet cell (64) or the eye cell (65) costs 2 health on every tenth step. Lava at 66
// and magma underfoot cost nothing, and creative takes no damage.
TEST_F(PlayerTest, LavaHurtsEveryTenthStepAndMagmaUnderfootDoesNot) {
    struct Case {
        std::string name;
        std::function<void(FakeWorld&)> build;
        std::string mode;
        int steps;
        int health;
    };
    const Case cases[] = {
        {"feet in lava, 9 steps", [](FakeWorld& w) { w.set(0, 64, 0, LAVA); }, "survival", 9, 20},
        {"feet in lava, 10 steps", [](FakeWorld& w) { w.set(0, 64, 0, LAVA); }, "survival", 10, 18},
        {"feet in lava, 20 steps", [](FakeWorld& w) { w.set(0, 64, 0, LAVA); }, "survival", 20, 16},
        {"eye in lava", [](FakeWorld& w) { w.set(0, 65, 0, LAVA); }, "hardcore", 10, 18},
        {"lava in creative", [](FakeWorld& w) { w.set(0, 64, 0, LAVA); }, "creative", 20, 20},
        {"standing on magma", [](FakeWorld& w) { w.set(0, 63, 0, MAGMA_BLOCK); }, "survival", 30, 20},
        {"lava above the head", [](FakeWorld& w) { w.set(0, 66, 0, LAVA); }, "survival", 20, 20},
    };
    for (const Case& c : cases) {
        FakeWorld w;
        w.fill(-3, 63, -3, 3, 63, 3, STONE);
        c.build(w);
        Player& p = *platform::spawn<Player>(&w, glm::dvec3(0.5, FLOOR_TOP, 0.5), c.mode);
        p.flying = false;
        step(c.steps);
        EXPECT_EQ(p.stats.health, c.health) << c.name;
        p.destroy();
    }
}

TEST_F(PlayerTest, LavaDamageGoesThroughTheArmourWorn) {
    ground();
    world.set(0, 64, 0, LAVA);
    Player& p = make();
    // 2 damage times 0.68 rounds to 1, so one point is lost and the armour loses one durability.
    p.inventory.armor[1] = new_stack(items::armor_id(3, 1), 1);  // 8 points: 2 x 0.68 rounds to 1
    step(10);
    EXPECT_EQ(p.stats.health, 19);
    EXPECT_EQ(p.inventory.armor[1]->durability, items::ARMOR_DUR[3] - 1);
}

// The lava hit on the tenth step takes the last 2 health. The rest of that step's stats don't run:
// the counter stops at 9 and the regen due on that step never happens.
TEST_F(PlayerTest, AStepThatKillsRunsNoStatsAfterIt) {
    ground();
    world.set(0, 64, 0, LAVA);
    Player& p = make();
    p.stats.health = 2;
    p.stats.regen_counter = 70;  // would heal on the tenth step
    step(10);
    EXPECT_EQ(p.stats.health, 0);
    EXPECT_EQ(p.stats.drain_counter, 9);
}

// Each step with the eye cell (65) in water uses one oxygen; with only the feet in water a step
// restores 4.
TEST_F(PlayerTest, HeadUnderWaterUsesBreath) {
    ground();
    world.set(0, 65, 0, WATER);
    Player& p = make();
    step(10);
    EXPECT_EQ(p.stats.oxygen, MAX_OXYGEN - 10);
    world.set(0, 65, 0, AIR).set(0, 64, 0, WATER);  // feet only
    step();
    EXPECT_EQ(p.stats.oxygen, MAX_OXYGEN - 10 + 4);
}

// With a screen open, held keys give no horizontal motion. Gravity still works, yet the fall isn't
// counted and no stats run.
TEST_F(PlayerTest, AnOpenScreenStopsSteeringButNotFalling) {
    ground();
    Player& p = make();
    step();
    press("w");
    step(3);
    p.gui_open = true;
    const glm::dvec3 at = p.pos3;
    const int drain = p.stats.drain_counter;
    step(5);
    EXPECT_EQ(p.pos3, at);  // keys held, still no horizontal motion
    EXPECT_EQ(p.vel.x, 0.0);
    EXPECT_EQ(p.vel.z, 0.0);

    // The ground goes: the player falls ten blocks with the screen up, counting no fall and no stats.
    world.fill(-3, 63, -3, 3, 63, 3, AIR).fill(-3, 53, -3, 3, 53, 3, STONE);
    step(40);
    EXPECT_EQ(p.pos3.y, FLOOR_TOP - 10);
    EXPECT_EQ(p.pos3.x, at.x);
    EXPECT_EQ(p.pos3.z, at.z);
    EXPECT_EQ(p._fall_dist, 0.0);
    EXPECT_EQ(p.stats.health, 20);
    EXPECT_EQ(p.stats.drain_counter, drain);

    // Keys are ignored too.
    p.input("3");
    // A hotbar key is ignored while the screen is open, so the selection stays at slot 0.
    EXPECT_EQ(p.inventory.selected, 0);
}

// Two steps with space held reach the full 0.6 climb. Freezing movement, or opening a screen, must
// then stop even that momentum.
TEST_F(PlayerTest, AFrozenFlyingPlayerHangsStill) {
    Player& p = make({0.5, 90.0, 0.5}, "creative");
    press("space");  // rising at 0.6 a step
    step(2);
    ASSERT_EQ(p.vel.y, 0.6);
    for (bool* flag : {&p.freeze_move, &p.gui_open}) {
        *flag = true;
        const glm::dvec3 at = p.pos3;
        step(5);
        EXPECT_EQ(p.pos3, at);
        *flag = false;
    }
}

// Digits 1 to 9 pick slots 0 to 8 and the wheel wraps between 8 and 0. Input never reports a key
// as handled.
TEST_F(PlayerTest, HotbarKeysAndWheel) {
    Player& p = make({0.5, 90.0, 0.5}, "creative");
    for (int d = 1; d <= 9; ++d) {
        press(std::to_string(d));
        step();
        EXPECT_EQ(p.inventory.selected, d - 1) << d;
    }
    struct Case {
        int from;
        std::string key;
        int to;
    };
    const Case cases[] = {
        {8, "scroll down", 0}, {0, "scroll up", 8}, {3, "scroll up", 2}, {3, "scroll down", 4},
        {4, "0", 4},  // not a hotbar key
    };
    for (const Case& c : cases) {
        p.inventory.selected = c.from;
        press(c.key);
        step();
        EXPECT_EQ(p.inventory.selected, c.to) << c.from << " " << c.key;
    }
    EXPECT_FALSE(p.input("5"));  // never claims a key
}

// One window height of motion (720 px) turns by the sensitivity in degrees, scaled by the
// smoothing factor. The unturned rest carries into later frames, so 0.5 gives 65 and then 65 +
// 32.5 = 97.5. The cases also pin the ranges: smoothing between 0.05 (6.5 degrees) and 1,
// sensitivity between 40 and 300. A NaN or infinite value falls back to the default, and pitch is
// held to ±89.
TEST_F(PlayerTest, MouseLookTurnsByTheSensitivityWithSmoothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        double smoothing;
        std::vector<glm::vec2> pixels;  // mouse motion per frame, y down
        double yaw, pitch;
        double sensitivity = 130.0;
    };
    const Case cases[] = {
        {"one window height right", 1.0, {{720, 0}}, 130.0, 0.0},
        {"smoothed half way", 0.5, {{720, 0}}, 65.0, 0.0},
        {"smoothing keeps turning", 0.5, {{720, 0}, {0, 0}}, 97.5, 0.0},
        {"smoothing floor", 0.0, {{720, 0}}, 6.5, 0.0},
        {"smoothing ceiling", 3.0, {{720, 0}}, 130.0, 0.0},
        {"down looks down", 1.0, {{0, 72}}, 0.0, 13.0},
        {"up looks up", 1.0, {{-72, -72}}, -13.0, -13.0},
        {"pitch stops at 89", 1.0, {{0, 720}}, 0.0, 89.0},
        {"and at -89", 1.0, {{0, -720}, {0, -720}}, 0.0, -89.0},
        // Options from a file or from code are kept in their ranges; yaw within one turn.
        {"a huge sensitivity turns by the largest", 1.0, {{720, 0}}, 300.0, 0.0, 1e308},
        {"and pitches by the largest", 1.0, {{0, 72}}, 0.0, 30.0, 1e308},
        {"a tiny one by the smallest", 1.0, {{720, 0}}, 40.0, 0.0, 1e-300},
        {"a sensitivity that is no number turns by the default", 1.0, {{720, 0}}, 130.0, 0.0, nan},
        {"so does an infinite smoothing", inf, {{720, 0}}, 65.0, 0.0},
        {"three turns right wrap to 30", 1.0, {{720, 0}, {720, 0}, {720, 0}}, 30.0, 0.0},
        {"three turns left wrap to -30", 1.0, {{-720, 0}, {-720, 0}, {-720, 0}}, -30.0, 0.0},
    };
    for (const Case& c : cases) {
        options.mouse_smoothing = c.smoothing;
        options.mouse_sensitivity = c.sensitivity;
        Player& p = make({0.5, 90.0, 0.5}, "creative");
        // Frames that capture the mouse discard their motion, so the first step turns nothing.
        step();  // the frame that captures the mouse turns nothing
        for (glm::vec2 px : c.pixels) {
            backend->move_mouse(px);
            step();
        }
        EXPECT_NEAR(p.yaw, c.yaw, 1e-4) << c.name;
        EXPECT_NEAR(p.pitch, c.pitch, 1e-4) << c.name;
        EXPECT_FLOAT_EQ(app->camera().rotation.x, static_cast<float>(p.pitch)) << c.name;
        EXPECT_FLOAT_EQ(app->camera().rotation.y, static_cast<float>(p.yaw)) << c.name;
        // The extra step after destroy runs a frame without this player before the next case
        // spawns one.
        p.destroy();
        step();
    }
}

// A freeze, an open screen or a released mouse each discard that frame's motion. A blocked frame
// also drops the smoothing remainder: 65 + 65 = 130 rather than 65 + 32.5 + 65.
TEST_F(PlayerTest, NoMouseLookWhenFrozenBehindAScreenOrWithAFreeMouse) {
    options.mouse_smoothing = 1.0;
    Player& p = make({0.5, 90.0, 0.5}, "creative");
    // Each entry turns one blocker on or off, so the loop can test them in turn with the same
    // player.
    const std::function<void(bool)> blockers[] = {
        [&](bool on) { p.freeze_look = on; },
        [&](bool on) { p.gui_open = on; },
        [&](bool on) { app->set_mouse_captured(!on); },
    };
    for (const auto& block : blockers) {
        block(true);
        backend->move_mouse({360, 360});
        step();
        EXPECT_EQ(p.yaw, 0.0);
        EXPECT_EQ(p.pitch, 0.0);
        block(false);
    }
    step();  // the frame that captures the mouse again turns nothing
    // Smoothing starts over after a blocked frame.
    options.mouse_smoothing = 0.5;
    backend->move_mouse({720, 0});
    step();
    p.freeze_look = true;
    step();
    p.freeze_look = false;
    backend->move_mouse({720, 0});
    step();
    EXPECT_NEAR(p.yaw, 130.0, 1e-4);
}

// The cases fit the field of view easing toward its target by 0.3 of the gap per 0.05 s frame,
// reaching it in a 0.25 s frame. The target is the option plus 4 only while sprinting forward, and
// an option of 500 is held at 179.
TEST_F(PlayerTest, FieldOfViewEasesTowardTheSprintBonus) {
    struct Case {
        std::string name;
        double fov_option;
        std::vector<std::string> keys;
        double frame;
        float want;
    };
    const Case cases[] = {
        {"sprinting, one frame", 65.0, {"w", "left control"}, 0.05, 65.0f + 4.0f * 0.3f},
        {"sprinting, a long frame", 65.0, {"w", "right control"}, 0.25, 69.0f},
        {"sprint key alone", 65.0, {"left control"}, 0.25, 65.0f},
        {"walking", 65.0, {"w"}, 0.25, 65.0f},
        {"option changed", 80.0, {"w"}, 0.05, 65.0f + 15.0f * 0.3f},
        {"absurd option", 500.0, {}, 0.25, 179.0f},
    };
    world.fill(-40, 63, -40, 40, 63, 40, STONE);
    for (const Case& c : cases) {
        // Resetting to 65 before spawning makes each case start its easing from 65.
        options.fov = 65.0;
        Player& p = make();
        step();
        options.fov = c.fov_option;
        backend->set_frame_time(c.frame);
        for (const auto& k : c.keys) press(k);
        step();
        EXPECT_FLOAT_EQ(app->camera().fov, c.want) << c.name;
        for (const auto& k : c.keys) release(k);
        backend->set_frame_time(TICK_DT);
        step();
        p.destroy();
    }
}

}  // namespace
}  // namespace tv
