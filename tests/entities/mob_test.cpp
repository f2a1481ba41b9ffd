/*
 * Tests Mob behaviour in the world fixture, with every update(0.05) call being one fixed tick. The
 * tests cover construction from per-kind rows, the tick accumulator, falling, wandering that uses
 * no random numbers, hunting and melee, archers and fliers, the creeper's fuse and blast, spider
 * day and night rules, slime hops, tamed wolves, fleeing, death loot and limb animation. MobTest
 * connects the loot and launch callbacks to vectors so drops and shots can be checked. An optional
 * DayNight clock and a slime size are passed through to the mob. The hooks hurt_player,
 * get_targets and find_enemy can be set after spawning to change who is targeted and who is hurt.
 */
#include "entities/mob.hpp"

#include "entities/projectile.hpp"
#include "items/registry.hpp"
#include "render/daynight.hpp"
#include "world/random.hpp"
#include "world_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tv {
namespace {

using testing_support::GROUND;
using testing_support::WorldTest;

// Dropped records one call of the loot callback.
struct Dropped {
    int id;
    glm::dvec3 pos;
};

// Shot records one call of the launch callback: the starting position and the velocity.
struct Shot {
    glm::dvec3 pos, vel;
};

struct MobTest : WorldTest {
    std::vector<Dropped> loot;
    std::vector<Shot> shots;

    std::shared_ptr<Mob> make(const std::string& kind, glm::dvec3 pos, const DayNight* clock = nullptr,
                              std::optional<int> size = std::nullopt) {
        // The arguments are the world, the fixture player, null, the loot and launch callbacks,
        // the clock and the slime size. A null clock gives the daytime behaviour seen in the
        // spider test.
        return platform::spawn<Mob>(
            kind, pos, world, &player, nullptr, [this](int id, const glm::dvec3& p) { loot.push_back({id, p}); },
            [this](const glm::dvec3& p, const glm::dvec3& v) { shots.push_back({p, v}); }, clock, size);
    }

    static void run(Mob& m, int ticks) {
        // Each update(0.05) is exactly one tick, so run(m, n) advances n ticks.
        for (int i = 0; i < ticks; ++i) m.update(0.05);
    }

    // The mob at `x` on the ground of row z 0.5; the player at the origin column.
    std::shared_ptr<Mob> facing_player(const std::string& kind, double dx, const DayNight* clock = nullptr) {
        // The mob stands dx blocks along +x from the player, so hunting it moves toward -x with a
        // yaw of -90.
        player.pos = {0.5, GROUND, 0.5};
        return make(kind, {0.5 + dx, GROUND, 0.5}, clock);
    }
};

TEST_F(MobTest, KindRowsGiveHealthSpeedBoxAndParts) {
    struct Case {
        const char* kind;
        int health;
        double speed;
        bool hostile, fly;
        double half, box_h;
        std::size_t parts;
    };
    const Case cases[] = {
        {"pig", 10, 0.07, false, false, 0.45, 0.9, 6},      {"cow", 10, 0.06, false, false, 0.45, 0.9, 6},
        {"sheep", 8, 0.06, false, false, 0.45, 0.9, 6},     {"chicken", 4, 0.06, false, false, 0.2, 0.6, 4},
        {"zombie", 20, 0.1, true, false, 0.3, 1.8, 6},      {"skeleton", 20, 0.09, true, false, 0.3, 1.8, 6},
        {"creeper", 20, 0.09, true, false, 0.3, 1.7, 6},    {"pigman", 20, 0.1, true, false, 0.3, 1.8, 6},
        {"ghast", 10, 0.04, true, true, 0.8, 1.6, 1},       {"blaze", 20, 0.06, true, true, 0.3, 1.6, 1},
        {"spider", 16, 0.13, true, false, 0.65, 0.6, 6},    {"squid", 10, 0.05, false, false, 0.4, 0.85, 5},
        {"wolf", 8, 0.12, false, false, 0.3, 0.7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto m = make(c.kind, {0.5, GROUND, 0.5});
        EXPECT_EQ(m->health, c.health);
        EXPECT_EQ(m->speed, c.speed);
        EXPECT_EQ(m->hostile, c.hostile);
        EXPECT_EQ(m->fly, c.fly);
        EXPECT_EQ(m->half, c.half);
        EXPECT_EQ(m->box_h, c.box_h);
        EXPECT_EQ(m->size, 0);
        EXPECT_EQ(m->limbs.size(), c.parts);
        // Each limb is also a child scene node, so the two counts match.
        EXPECT_EQ(m->children().size(), c.parts);
        EXPECT_EQ(m->scale(), glm::vec3(1.0f));
    }
    // An unknown kind throws at spawn time.
    EXPECT_THROW(make("dragon", {0, GROUND, 0}), std::invalid_argument);
}

TEST_F(MobTest, SlimeSizeScalesBoxHealthAndLook) {
    struct Case {
        std::optional<int> given;
        int size, health;
        double half, box_h, scale;
    };
    // Sizes default to 2, and any value below 1 becomes 1. In every row box_h is twice half.
    // Health goes from 4 at size 1 to 8 at size 2.
    const Case cases[] = {
        {std::nullopt, 2, 8, 0.38, 0.76, 0.95},
        {2, 2, 8, 0.38, 0.76, 0.95},
        {1, 1, 4, 0.28, 0.56, 0.7},
        {0, 1, 4, 0.28, 0.56, 0.7},  // nonsense sizes from outside count as the smallest slime
        {-5, 1, 4, 0.28, 0.56, 0.7},
    };
    for (const Case& c : cases) {
        auto s = make("slime", {0.5, GROUND, 0.5}, nullptr, c.given);
        EXPECT_EQ(s->size, c.size);
        EXPECT_EQ(s->health, c.health);
        EXPECT_NEAR(s->half, c.half, 1e-12);
        EXPECT_NEAR(s->box_h, c.box_h, 1e-12);
        EXPECT_FLOAT_EQ(s->scale().x, static_cast<float>(c.scale));
        s->hurt(1);
        s->update(0.01);
        // While hurt, the slime is drawn 1.08 times larger, and it returns to normal size within
        // 0.25 s.
        EXPECT_FLOAT_EQ(s->scale().x, static_cast<float>(c.scale * 1.08));  // swells while hurt
        s->update(0.25);
        EXPECT_FLOAT_EQ(s->scale().x, static_cast<float>(c.scale));
    }
}

TEST_F(MobTest, FixedTicksAtMostFivePerFrameAndInterpolatedDrawing) {
    auto pig = make("pig", {0.5, 100.0, 0.5});
    // Each tick adds -0.08 to the fall speed and then multiplies by 0.98. v1 = -0.0784 and v2 =
    // -0.155232. The 0.02 s left over is kept for the next frame.
    pig->update(0.12);  // two ticks, 0.02 s left over
    const double v1 = -0.08 * 0.98;
    const double v2 = (v1 - 0.08) * 0.98;
    EXPECT_DOUBLE_EQ(pig->vel.y, v2);
    EXPECT_NEAR(pig->accum, 0.02, 1e-12);
    EXPECT_DOUBLE_EQ(pig->pos3.y, 100.0 + v1 + v2);
    // Drawn 0.4 of the way from the previous tick to the last one.
    EXPECT_NEAR(pig->position().y, pig->prev.y + (pig->pos3.y - pig->prev.y) * 0.4, 1e-4);

    const double before = pig->pos3.y;
    // Only five ticks run in one frame. The time beyond them is discarded, not carried over.
    pig->update(1.0);  // a long frame: five ticks, the rest dropped
    EXPECT_EQ(pig->accum, 0.0);
    double v = v2, y = before;
    for (int i = 0; i < 5; ++i) {
        v = (v - 0.08) * 0.98;
        y += v;
    }
    EXPECT_DOUBLE_EQ(pig->pos3.y, y);
    // With nothing left over, the interpolation fraction is 0, so the mob is drawn at prev.
    EXPECT_FLOAT_EQ(pig->position().y, static_cast<float>(pig->prev.y));  // nothing left over
}

TEST_F(MobTest, FallsLandsAndReachesTerminalSpeedOverUnloadedChunks) {
    auto pig = make("pig", {0.5, GROUND + 3.0, 0.5});
    run(*pig, 30);
    EXPECT_DOUBLE_EQ(pig->pos3.y, GROUND);
    EXPECT_TRUE(pig->on_ground);

    // With no chunk below, there is no ground. The fall speed is capped at mob::TERMINAL and the
    // mob sinks below y 0.
    world.unload_chunk(5, 5);
    auto lost = make("cow", {5 * 16 + 8.5, 70.0, 5 * 16 + 8.5});
    run(*lost, 100);
    EXPECT_EQ(lost->vel.y, -mob::TERMINAL);
    EXPECT_LT(lost->pos3.y, 0.0);
}

// The wander choices depend only on age. wander_t = 1.5 + fmod(age × 7.13, 3). The mob stands when
// int(age × 10) is divisible by 3; otherwise yaw = fmod(age × 41, 360) and move = (sin, cos) of
// that yaw. The check at the end confirms that the global generator was never drawn from.
TEST_F(MobTest, WanderingFollowsTheAgeAndDrawsNoRandomNumbers) {
    rng::seed(99);
    const double expected_next = rng::random();
    rng::seed(99);

    player.pos = {200.5, GROUND, 200.5};  // far away: nothing to flee from or hunt
    auto a = make("cow", {0.5, GROUND, 0.5});
    auto b = make("cow", {-5.5, GROUND, 10.5});
    int choices = 0, walks = 0;
    for (int i = 0; i < 400; ++i) {
        const double before = a->wander_t;
        const bool moved_before = a->moving_prev;
        const double yaw_before = a->yaw;
        a->update(0.05);
        b->update(0.05);
        // A rise in wander_t marks a new choice, because the timer otherwise only counts down.
        if (a->wander_t > before) {  // a new choice this tick
            ++choices;
            EXPECT_NEAR(a->wander_t, 1.5 + std::fmod(a->age * 7.13, 3.0), 1e-12);
            if (static_cast<long long>(a->age * 10) % 3 == 0) {
                EXPECT_EQ(a->move, glm::dvec2(0.0));
            } else {
                ++walks;
                const double h = std::fmod(a->age * 41, 360.0);
                EXPECT_DOUBLE_EQ(a->yaw, h);
                EXPECT_NEAR(a->move.x, std::sin(h * std::numbers::pi / 180), 1e-12);
                EXPECT_NEAR(a->move.y, std::cos(h * std::numbers::pi / 180), 1e-12);
            }
        } else if (moved_before) {  // keeps walking along its heading
            EXPECT_EQ(a->yaw, yaw_before);
            EXPECT_NEAR(a->move.x, std::sin(a->yaw * std::numbers::pi / 180), 1e-12);
        } else {
            EXPECT_EQ(a->move, glm::dvec2(0.0));
        }
        // Two cows of the same age make the same choices, so b's displacement always equals a's.
        ASSERT_NEAR(a->pos3.x - 0.5, b->pos3.x + 5.5, 1e-9);
        ASSERT_NEAR(a->pos3.z - 0.5, b->pos3.z - 10.5, 1e-9);
    }
    EXPECT_GE(choices, 5);
    EXPECT_GE(walks, 2);
    EXPECT_EQ(rng::random(), expected_next);
}

TEST_F(MobTest, HostileMobsHuntWithinRangeAndStandBeyondIt) {
    auto near = facing_player("zombie", 10.0);
    run(*near, 10);
    // Ten ticks at 0.1 per tick bring the zombie 1 block closer.
    EXPECT_NEAR(near->pos3.x, 0.5 + 10.0 - 10 * 0.1, 1e-9);
    EXPECT_NEAR(near->pos3.z, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(near->yaw, -90.0);  // faces -x, toward the player

    // At 16.5 blocks, the pigman is beyond hunting range: it neither moves nor bites.
    auto far = facing_player("pigman", 16.5);
    run(*far, 40);
    EXPECT_DOUBLE_EQ(far->pos3.x, 0.5 + 16.5);
    EXPECT_EQ(far->move, glm::dvec2(0.0));
    EXPECT_TRUE(player.hits.empty());
}

TEST_F(MobTest, MeleeDamageCadenceHardcoreAndKnockBack) {
    DayNight night(15000.0);
    struct Case {
        const char* kind;
        bool hardcore;
        int damage;
        int interval;  // ticks between bites
        bool knocks;
    };
    // The first bite lands on tick 1 and then every interval ticks. Hardcore raises the damage,
    // and only the slime gives no knock-back.
    const Case cases[] = {
        {"zombie", false, 4, 20, true}, {"zombie", true, 6, 20, true},  {"pigman", false, 4, 20, true},
        {"spider", false, 3, 20, true}, {"spider", true, 4, 20, true},  {"slime", false, 2, 16, false},
        {"slime", true, 3, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.hardcore ? " hardcore" : ""));
        player.hits.clear();
        player.pushed = glm::dvec2(0.0);
        player.pushes = 0;
        player.is_hardcore = c.hardcore;
        auto m = facing_player(c.kind, 1.0, &night);
        std::vector<int> bite_ticks;
        for (int t = 1; t <= 2 * c.interval + 1; ++t) {
            const std::size_t before = player.hits.size();
            m->update(0.05);
            if (player.hits.size() > before) bite_ticks.push_back(t);
            if (t == 1 && c.knocks) {
                // Pushed along the mob's heading: from +x toward -x.
                EXPECT_NEAR(player.pushed.x, -0.3, 1e-12);
                EXPECT_NEAR(player.pushed.y, 0.0, 1e-12);
            }
        }
        ASSERT_EQ(bite_ticks, (std::vector<int>{1, 1 + c.interval, 1 + 2 * c.interval}));
        for (int h : player.hits) EXPECT_EQ(h, c.damage);
        EXPECT_EQ(player.pushes, c.knocks ? 3 : 0);
        // The mob is destroyed so it cannot keep biting the player during the next case.
        m->destroy();
    }
}

TEST_F(MobTest, CreativePlayerIsSparedAndRemoteTargetsGoThroughTheHook) {
    player.is_creative = true;
    auto z = facing_player("zombie", 1.0);
    // A creative player is never bitten.
    run(*z, 5);
    EXPECT_TRUE(player.hits.empty());

    player.is_creative = false;
    player.pushes = 0;
    std::vector<std::pair<int, int>> remote;
    auto h = facing_player("zombie", 1.0);
    h->hurt_player = [&](int pid, int dmg) { remote.push_back({pid, dmg}); };
    // Two players at the same distance (first listed wins), then a nearer one.
    std::vector<MobTarget> list = {{7, {0.5, GROUND, 0.5}}, {9, {2.5, GROUND, 0.5}}};
    h->get_targets = [&](std::vector<MobTarget>& out) { out = list; };
    run(*h, 1);
    list.push_back({4, {1.0, GROUND, 0.5}});
    run(*h, 20);
    // The mob is at x 1.5, so targets 7 and 9 are both 1 block away and 7 is bitten first. Target
    // 4 is 0.5 away, so the next bite, 20 ticks later, goes to it. Both bites do 4 damage.
    EXPECT_EQ(remote, (std::vector<std::pair<int, int>>{{7, 4}, {4, 4}}));
    EXPECT_TRUE(player.hits.empty());
    EXPECT_EQ(player.pushes, 0);  // no knock-back when the hit goes to the hook
}

TEST_F(MobTest, SkeletonKeepsItsDistanceAndShootsEveryTwoSeconds) {
    struct Case {
        double dx;
        double step;  // expected x movement per tick (toward the player is negative)
    };
    // At 10 blocks the skeleton approaches at its speed of 0.09. At 6.5 it holds still. At 3 it
    // backs away.
    for (const Case c : {Case{10.0, -0.09}, Case{6.5, 0.0}, Case{3.0, 0.09}}) {
        SCOPED_TRACE(c.dx);
        auto s = facing_player("skeleton", c.dx);
        run(*s, 1);
        EXPECT_DOUBLE_EQ(s->yaw, -90.0);
        EXPECT_NEAR(s->pos3.x - (0.5 + c.dx), c.step, 1e-9);
        s->destroy();
    }

    shots.clear();
    auto s = facing_player("skeleton", 6.5);
    std::vector<int> shot_ticks;
    for (int t = 1; t <= 81; ++t) {
        const std::size_t before = shots.size();
        s->update(0.05);
        if (shots.size() > before) shot_ticks.push_back(t);
    }
    // It shoots on the first tick and then every 40 ticks, which is 2 s.
    EXPECT_EQ(shot_ticks, (std::vector<int>{1, 41, 81}));

    // The arrow leaves from 1.4 above the feet and, falling at the arrow gravity, passes through
    // the point 1.0 above the target's feet.
    const Shot& first = shots.front();
    EXPECT_EQ(first.pos, glm::dvec3(7.0, GROUND + 1.4, 0.5));
    const glm::dvec3 aim{0.5, GROUND + 1.0, 0.5};
    // The flight time is the straight-line distance divided by the arrow speed. The position is
    // the start plus velocity times t, minus half of gravity times t² in y.
    const double t = glm::length(aim - first.pos) / mob::ARROW_SPEED;
    const glm::dvec3 at = first.pos + first.vel * t + glm::dvec3(0, -0.5 * Projectile::GRAV * t * t, 0);
    EXPECT_NEAR(glm::length(at - aim), 0.0, 1e-9);

    // Without a way to launch arrows there is no shot and no cool-down.
    auto quiet = platform::spawn<Mob>("skeleton", glm::dvec3(5.5, GROUND, 0.5), world, &player, nullptr);
    run(*quiet, 3);
    EXPECT_EQ(quiet->attack_cd, 0.0);
}

TEST_F(MobTest, SkeletonArrowReachesThePlayer) {
    std::vector<std::shared_ptr<Projectile>> arrows;
    player.pos = {0.5, GROUND, 0.5};
    auto s = platform::spawn<Mob>(
        "skeleton", glm::dvec3(7.0, GROUND, 3.5), world, &player, nullptr, Mob::LootFn{},
        [&](const glm::dvec3& p, const glm::dvec3& v) {
            arrows.push_back(platform::spawn<Projectile>(p, v, world, &player, nullptr));
        });
    // The loop stops at the first hit. By then only one arrow has been fired, and it has hit for 4
    // damage and been marked dead.
    for (int frame = 0; frame < 30 && player.hits.empty(); ++frame) {
        s->update(0.05);
        for (auto& a : arrows) a->update(0.05);
    }
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(player.hits, std::vector<int>{4});
    EXPECT_TRUE(arrows[0]->dead);
}

TEST_F(MobTest, FliersHoverToTheTargetsHeightAndHoldTheirDistance) {
    player.pos = {0.5, GROUND, 0.5};
    auto ghast = make("ghast", {0.5 + 5.0, GROUND + 6.0, 0.5});
    run(*ghast, 1);
    EXPECT_DOUBLE_EQ(ghast->vel.y, -0.06);  // (aim - y) * 0.1 clamped
    // A ghast 5 blocks away is inside its 4 to 6 band and holds its x position.
    EXPECT_DOUBLE_EQ(ghast->pos3.x, 5.5);    // between 4 and 6: holds
    EXPECT_EQ(shots.size(), 1u);

    // Without a player, the blaze has no target and stays at its height.
    auto lonely = platform::spawn<Mob>("blaze", glm::dvec3(0.5, 80.0, 0.5), world, nullptr, nullptr);
    run(*lonely, 20);
    EXPECT_EQ(lonely->pos3.y, 80.0);  // no target, no gravity

    struct Case {
        double dx;
        double step;
    };
    // At 10 blocks the blaze closes in at 0.06 per tick. At 3 it backs off. At 25 it neither moves
    // nor shoots, because shots need a distance under 24.
    for (const Case c : {Case{10.0, -0.06}, Case{3.0, 0.06}, Case{25.0, 0.0}}) {
        SCOPED_TRACE(c.dx);
        shots.clear();
        auto b = make("blaze", {0.5 + c.dx, GROUND + 1.0, 0.5});
        run(*b, 1);
        EXPECT_NEAR(b->pos3.x - (0.5 + c.dx), c.step, 1e-9);
        EXPECT_EQ(shots.size(), c.dx < 24 ? 1u : 0u);
        b->destroy();
    }

    // One shot every 2.5 s.
    shots.clear();
    auto b = make("blaze", {5.5, GROUND + 1.0, 0.5});
    std::vector<int> shot_ticks;
    for (int t = 1; t <= 60; ++t) {
        const std::size_t before = shots.size();
        b->update(0.05);
        if (shots.size() > before) shot_ticks.push_back(t);
    }
    ASSERT_EQ(shot_ticks.size(), 2u);
    EXPECT_EQ(shot_ticks[0], 1);
    // A shot every 2.5 s is a gap of 50 ticks, within one tick.
    EXPECT_NEAR(shot_ticks[1] - shot_ticks[0], 50, 1);
}

TEST_F(MobTest, CreeperFuseBurnsNearAndCoolsAtADistance) {
    // Within reach the fuse grows 0.05 per tick. After 25 ticks it is 1.25, and the 26th tick sets
    // it off.
    auto c = facing_player("creeper", 2.0);
    run(*c, 25);
    EXPECT_FALSE(c->dead);
    EXPECT_NEAR(c->fuse, 1.25, 1e-9);
    run(*c, 1);
    EXPECT_TRUE(c->dead);  // the 26th tick within reach

    player.pos = {0.5, GROUND, 20.5};
    auto d = make("creeper", {2.5, GROUND, 20.5});
    // At 2 blocks, ten ticks burn the fuse to 0.5. At about 10 blocks it cools 0.05 per tick, to
    // 0.35 after three ticks.
    run(*d, 10);
    player.pos = {-7.5, GROUND, 20.5};  // backs off to about 10 blocks
    run(*d, 3);
    EXPECT_NEAR(d->fuse, 0.5 - 0.15, 1e-9);
    player.pos = {-29.5, GROUND, 20.5};  // out of sight: the fuse stays
    run(*d, 5);
    EXPECT_NEAR(d->fuse, 0.35, 1e-9);
}

TEST_F(MobTest, CreeperBlastClearsBreakableBlocksAndHurtsByDistance) {
    // Around the centre cell (-2, 64, 0): the creeper stands at x -2.5 (truncated, not floored).
    world.set(-6, 64, 0, DIRT).set(1, 64, 0, DIRT);  // 4 west of the floor cell, 3 east of the truncated one
    world.set(-2, 66, 0, TNT).set(-1, 65, 0, BEDROCK).set(-3, 65, 0, WATER).set(-2, 64, 2, OBSIDIAN);
    world.set(-2, 64, 3, DIRT).set(-1, 64, 3, DIRT);  // on and off the sphere
    player.pos = {-0.5, GROUND, 0.5};
    auto c = make("creeper", {-2.5, GROUND, 0.5});
    run(*c, 26);
    ASSERT_TRUE(c->dead);

    // Any block with hardness at least 0 is cleared, including obsidian at 50. Bedrock and water,
    // at -1, stay.
    EXPECT_EQ(world.get_block(-6, 64, 0), DIRT);
    EXPECT_EQ(world.get_block(1, 64, 0), AIR);
    EXPECT_EQ(world.get_block(-2, 66, 0), AIR);  // removed, not lit
    EXPECT_EQ(world.get_block(-1, 65, 0), BEDROCK);
    EXPECT_EQ(world.get_block(-3, 65, 0), WATER);
    EXPECT_EQ(world.get_block(-2, 64, 2), AIR);
    EXPECT_EQ(world.get_block(-2, 64, 3), AIR);
    EXPECT_EQ(world.get_block(-1, 64, 3), DIRT);
    EXPECT_EQ(world.get_block(-2, 63, 0), AIR);  // the floor below too
    EXPECT_EQ(world.get_block(-2, 63, 4), STONE);

    // Damage is int((7 − d) / 7 × 20).
    EXPECT_EQ(player.hits, std::vector<int>{14});  // 2 blocks away: int(5/7 * 20)
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0], glm::dvec3(-2.5, GROUND + 0.3, 0.5));
    EXPECT_EQ(count_sound("explode"), 1);
    EXPECT_EQ(count_sound("death"), 0);
    EXPECT_TRUE(loot.empty());

    // Hardcore and several targets: each within 7 blocks is hurt in turn.
    player.is_hardcore = true;
    std::vector<std::pair<int, int>> remote;
    auto h = make("creeper", {20.5, GROUND, 20.5});
    h->hurt_player = [&](int pid, int dmg) { remote.push_back({pid, dmg}); };
    h->get_targets = [](std::vector<MobTarget>& out) {
        out = {{1, {20.5, GROUND, 20.5}}, {2, {24.0, GROUND, 20.5}}, {3, {27.6, GROUND, 20.5}}};
    };
    run(*h, 26);
    ASSERT_TRUE(h->dead);
    // In hardcore the damage is 1.5 times as large: 30 at 0 blocks and 15 at 3.5. Target 3 at 7.1
    // is out of range and is not hurt.
    EXPECT_EQ(remote, (std::vector<std::pair<int, int>>{{1, 30}, {2, 15}}));
}

TEST_F(MobTest, SpiderHuntsAtNightOrWhenHit) {
    // By day and with no clock, the spider does not attack.
    auto day_spider = facing_player("spider", 1.0);
    run(*day_spider, 40);
    EXPECT_TRUE(player.hits.empty());

    day_spider->pos3 = {1.5, GROUND, 0.5};
    day_spider->hurt(1);
    // Being hurt makes it angry for 3 s. Over 70 ticks that gives 3 or 4 bites, and then it stops
    // biting even when right next to the player.
    EXPECT_DOUBLE_EQ(day_spider->flee_t, 3.0);
    run(*day_spider, 70);
    EXPECT_GE(player.hits.size(), 3u);
    EXPECT_LE(player.hits.size(), 4u);
    const std::size_t angry = player.hits.size();
    player.pos = day_spider->pos3;
    run(*day_spider, 60);
    EXPECT_EQ(player.hits.size(), angry);  // back to wandering after 3 s

    player.hits.clear();
    DayNight night(15000.0);
    auto night_spider = facing_player("spider", 1.0, &night);
    run(*night_spider, 1);
    // At night it bites on the first tick, for 3 damage.
    EXPECT_EQ(player.hits, std::vector<int>{3});
}

TEST_F(MobTest, SpiderClimbsWallsAZombieOnlyHopsSteps) {
    DayNight night(15000.0);
    // The wall's east face is at x 4, so a mob stopped by it cannot have x below 4 + half.
    world.fill(3, 64, -5, 3, 66, 5, STONE);  // a wall three high between the mob and the player
    auto spider = facing_player("spider", 6.0, &night);
    double spider_top = 0;
    for (int t = 0; t < 60; ++t) {
        spider->update(0.05);
        spider_top = std::max(spider_top, spider->pos3.y);
    }
    // The spider climbs above the top of the two-block section. The zombie only jumps about one
    // block and stays on the east side of the wall.
    EXPECT_GT(spider_top, GROUND + 2.5);

    auto zombie = facing_player("zombie", 6.0);
    double zombie_top = 0;
    for (int t = 0; t < 60; ++t) {
        zombie->update(0.05);
        zombie_top = std::max(zombie_top, zombie->pos3.y);
    }
    EXPECT_GT(zombie_top, GROUND + 1.0);  // it tried: a jump
    EXPECT_LT(zombie_top, GROUND + 1.3);
    EXPECT_GT(zombie->pos3.x, 4.0 + zombie->half - 1e-6);  // stopped at the wall

    world.fill(3, 65, -5, 3, 66, 5, AIR);  // now a one-block step
    run(*zombie, 40);
    EXPECT_LT(zombie->pos3.x, 3.0);  // jumped it
}

TEST_F(MobTest, SlimeHopsEveryTwelveChasingTicksOnTheGround) {
    player.pos = {100.5, GROUND, 0.5};
    auto s = make("slime", {0.5, GROUND, 0.5});
    // The player starts 100 blocks away, so the slime only settles.
    run(*s, 3);  // settles on the ground, not chasing
    ASSERT_TRUE(s->on_ground);
    player.pos = {6.5, GROUND, 0.5};
    std::vector<int> jumps;
    for (int t = 1; t <= 30; ++t) {
        const bool grounded = s->on_ground;
        s->update(0.05);
        if (s->want_jump) {
            EXPECT_TRUE(grounded);
            jumps.push_back(t);
        }
        if (t >= 2 && t <= 12) {
            // After a hop, hop_t stays positive for ticks 2 to 12. The next hop cannot come before
            // tick 13, and each hop starts from the ground.
            EXPECT_GT(s->hop_t, 0.0) << t;
        }
    }
    ASSERT_GE(jumps.size(), 2u);
    EXPECT_EQ(jumps[0], 1);
    EXPECT_GE(jumps[1], 13);
}

TEST_F(MobTest, TameWolfFollowsAndBitesItsEnemy) {
    auto wild = facing_player("wolf", 10.0);
    run(*wild, 20);
    // An untamed wolf wanders instead of turning toward the player.
    EXPECT_NE(wild->yaw, -90.0);  // an untamed wolf does not come

    auto wolf = facing_player("wolf", 10.0);
    wolf->tamed = true;
    run(*wolf, 10);
    // A tamed wolf 10 blocks away follows at 0.12 per tick, covering 1.2 blocks in 10 ticks.
    EXPECT_NEAR(wolf->pos3.x, 10.5 - 10 * 0.12, 1e-9);

    auto close = facing_player("wolf", 3.0);
    close->tamed = true;
    run(*close, 5);
    // At 3 blocks a tamed wolf is close enough and stands still.
    EXPECT_DOUBLE_EQ(close->pos3.x, 3.5);  // near enough: stands

    player.is_hardcore = true;  // no effect on the wolf's bite
    auto zombie = make("zombie", {3.5, GROUND, 20.5});
    close->find_enemy = [&](Mob& self) {
        EXPECT_EQ(&self, close.get());
        return zombie.get();
    };
    zombie->pos3 = {3.5, GROUND, 1.5};
    std::vector<int> health;
    for (int t = 0; t < 16; ++t) {
        close->update(0.05);
        health.push_back(zombie->health);
    }
    // Each bite does 4 damage, unaffected by hardcore. The first bite lands on the first update.
    // The second lands 14 ticks (0.7 s) later, so entry 13 still reads 16.
    EXPECT_EQ(health.front(), 16);
    EXPECT_EQ(health.back(), 12);  // the second bite 0.7 s later
    EXPECT_EQ(health[13], 16);
    EXPECT_TRUE(player.hits.empty());
}

TEST_F(MobTest, HitAnimalFleesFacingThePlayerThenWalksOnAlongThatHeading) {
    auto pig = facing_player("pig", 5.0);
    run(*pig, 1);  // first wander choice: it stands for a while
    pig->hurt(1, glm::dvec2(1.0, 0.0));
    // Being hurt with a push direction lifts the pig with an upward speed of 0.36.
    EXPECT_DOUBLE_EQ(pig->vel.y, 0.36);
    run(*pig, 20);
    EXPECT_GT(pig->pos3.x, 5.5 + 1.0);  // running away
    EXPECT_DOUBLE_EQ(pig->yaw, -90.0);   // while looking back at the player
    // After 62 ticks in total, the flee timer has run out.
    run(*pig, 41);
    EXPECT_LE(pig->flee_t, 0.0);
    const double x = pig->pos3.x;
    run(*pig, 2);
    // After fleeing it walks on with yaw -90, toward -x, with move.x equal to -1.
    EXPECT_NEAR(pig->move.x, -1.0, 1e-9);  // walks on along its heading, toward the player
    EXPECT_LT(pig->pos3.x, x);
}

TEST_F(MobTest, DeathDropsTheKindsLootOnceAndStopsTheMob) {
    struct Case {
        const char* kind;
        std::vector<int> loot;
    };
    const Case cases[] = {
        {"pig", {RAW_PORK, RAW_PORK}}, {"skeleton", {BONE, ARROW}}, {"sheep", {WOOL}},
        {"zombie", {FEATHER}},         {"wolf", {}},                {"squid", {INK_SAC}},
    };
    player.pos = {100.5, GROUND, 100.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        loot.clear();
        sounds.clear();
        auto m = make(c.kind, {0.5, GROUND, 0.5});
        run(*m, 2);
        // Each non-zero hit plays "hurt", so the two hits give two hurt sounds, with one "death"
        // sound when the mob dies. Later hits are ignored.
        m->hurt(3);
        EXPECT_EQ(m->health, m->info().health - 3);
        EXPECT_FALSE(m->dead);
        m->hurt(100);
        EXPECT_TRUE(m->dead);
        m->hurt(5);  // ignored once dead
        EXPECT_EQ(m->health, m->info().health - 103);
        std::vector<int> ids;
        for (const Dropped& d : loot) {
            ids.push_back(d.id);
            // Each drop appears 0.3 above the mob's feet.
            EXPECT_EQ(d.pos, m->pos3 + glm::dvec3(0, 0.3, 0));
        }
        EXPECT_EQ(ids, c.loot);
        EXPECT_EQ(count_sound("hurt"), 2);
        EXPECT_EQ(count_sound("death"), 1);
        EXPECT_EQ(sounds.front().volume, 0.6);
        EXPECT_EQ(sounds.front().pitch, 1.2);

        const glm::dvec3 at = m->pos3;
        const glm::vec3 drawn = m->position();
        // A dead mob no longer moves in the world or on screen.
        run(*m, 10);
        EXPECT_EQ(m->pos3, at);
        EXPECT_EQ(m->position(), drawn);
    }
}

TEST_F(MobTest, LimbsSwingWhileWalkingTrunkAndTailStayStill) {
    auto zombie = facing_player("zombie", 10.0);
    run(*zombie, 6);
    int swinging = 0;
    for (auto& [part, swing] : zombie->limbs) {
        // Parts with a swing phase turn about x while walking. The zombie's four limbs do; the
        // body and head keep a zero rotation.
        if (swing)
            swinging += part->rotation().x != 0.0f;
        else
            EXPECT_EQ(part->rotation(), glm::vec3(0.0f));
    }
    EXPECT_EQ(swinging, 4);
    // The root node's y rotation follows the mob's yaw.
    EXPECT_FLOAT_EQ(zombie->rotation().y, -90.0f);

    auto wolf = facing_player("wolf", 10.0);
    wolf->tamed = true;
    run(*wolf, 6);
    for (auto& [part, swing] : wolf->limbs)
        if (!swing) {
            EXPECT_EQ(part->rotation(), glm::vec3(0.0f));
        }
}

}  // namespace
}  // namespace tv
