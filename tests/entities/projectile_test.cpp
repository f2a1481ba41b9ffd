/*
 * Tests the arrow entity through its own update calls, without running the frame loop. It covers
 * gravity flight, hits on mobs and on the player, sticking in solid blocks, finishing below the
 * world or with age, and the arrow's model. ArrowTest builds on WorldTest's stone floor and fake
 * player. A player's arrow gets the Owner::player tag, the fixture's mob list and a damage value.
 * A mob's arrow gets neither, so it can only reach the player. Each arrow's finish callback bumps
 * done_calls, which lets a test check that the callback fires exactly once per arrow.
 */
#include "entities/projectile.hpp"

#include "world_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tv {
namespace {

using testing_support::GROUND;
using testing_support::WorldTest;

struct ArrowTest : WorldTest {
    // The list that player arrows search for targets. zombie() appends to it, and tests clear it
    // to isolate one case.
    Projectile::MobList mobs;
    // Counts finish-callback calls across every arrow the test spawned, so a test with two arrows
    // expects 2.
    int done_calls = 0;

    std::shared_ptr<Projectile> player_arrow(glm::dvec3 pos, glm::dvec3 vel, int damage = 5) {
        // Player-owned arrow that searches `mobs`. With the default damage of 5, a hit zombie
        // drops from 20 to 15 health.
        return platform::spawn<Projectile>(pos, vel, world, &player, nullptr, [this](Projectile&) { ++done_calls; },
                                           Projectile::Owner::player, &mobs, damage);
    }
    std::shared_ptr<Projectile> mob_arrow(glm::dvec3 pos, glm::dvec3 vel) {
        // Leaves owner, mob list and damage at their defaults. The tests expect its hit on a
        // survival player to deal 4.
        return platform::spawn<Projectile>(pos, vel, world, &player, nullptr, [this](Projectile&) { ++done_calls; });
    }
    // A zombie hanging in the air at (x, 80, z); mobs are not stepped in these tests.
    std::shared_ptr<Mob> zombie(double x, double z = 0.5) {
        // The zombie is spawned at a fixed height of 80 and pushed onto the mob list, so player
        // arrows can find it right away.
        auto m = platform::spawn<Mob>("zombie", glm::dvec3(x, 80.0, z), world, &player, nullptr);
        mobs.push_back(m);
        return m;
    }
};

TEST_F(ArrowTest, FliesUnderGravityOnFrameTime) {
    auto a = mob_arrow({0.5, 100.0, 0.5}, {10.0, 0.0, -4.0});
    // The player is moved far off so this mob arrow has nothing to hit while it falls.
    player.pos = {500, GROUND, 500};
    for (int n = 1; n <= 5; ++n) {
        a->update(0.1);
        // Velocity first, then position: y falls by G dt^2 n (n + 1) / 2 after n frames.
        EXPECT_NEAR(a->vel.y, -Projectile::GRAV * 0.1 * n, 1e-12);
        // The position uses the already-updated velocity, so it drops by G·0.01·(1+2+…+n). For n =
        // 3 that is 6·G·0.01 below 100.
        EXPECT_NEAR(a->pos3.y, 100.0 - Projectile::GRAV * 0.01 * n * (n + 1) / 2, 1e-9);
        // x gains 10 × 0.1 = 1.0 per frame and z loses 4 × 0.1 = 0.4 per frame.
        EXPECT_NEAR(a->pos3.x, 0.5 + 1.0 * n, 1e-9);
        EXPECT_NEAR(a->pos3.z, 0.5 - 0.4 * n, 1e-9);
        // The test uses exact equality because horizontal velocity gets no drag.
        EXPECT_EQ(a->vel.x, 10.0);
    }
    // position() is the float copy of the double pos3.
    EXPECT_FLOAT_EQ(a->position().y, static_cast<float>(a->pos3.y));
    EXPECT_FALSE(a->dead);
    EXPECT_EQ(done_calls, 0);
}

TEST_F(ArrowTest, PlayerArrowHitsAMobBoxWithItsMargins) {
    // Offsets from a zombie's feet (half 0.3 + 0.2 margin, 1.8 high, 0.2 below the feet).
    struct Case {
        double dx, dy;
        bool hit;
    };
    const Case cases[] = {
        {0.0, -0.1, true},  {0.0, -0.3, false}, {0.0, 1.8, true},  {0.0, 1.85, false},
        {0.49, 0.5, true},  {0.51, 0.5, false}, {-0.49, 0.0, true}, {0.0, 0.9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << " " << c.dy);
        // A fresh zombie for each case, so a hit in one case cannot count in the next.
        mobs.clear();
        auto z = zombie(0.5);
        // A zero-velocity arrow that is updated with dt 0 never moves, so the hit test runs on the
        // spawn point alone.
        auto a = player_arrow({0.5 + c.dx, 80.0 + c.dy, 0.5}, {0.0, 0.0, 0.0});
        a->update(0.0);
        EXPECT_EQ(a->dead, c.hit);
        // A hit costs the default 5 damage (20 to 15). A miss leaves full health.
        EXPECT_EQ(z->health, c.hit ? 15 : 20);
    }
}

TEST_F(ArrowTest, HitPassesTheHorizontalDirectionAndTheFirstLiveMobTakesIt) {
    // The dead zombie overlaps the arrow but must be skipped.
    auto gone = zombie(0.5);
    gone->dead = true;
    // `first` and `second` both overlap the arrow's end point. Only `first` is hit, because it
    // comes earlier in the list.
    auto first = zombie(0.6);
    auto second = zombie(0.4);
    // Over dt 0.001 the velocity (30, 0, 40) moves the arrow by (0.03, 0, 0.04), from (0.47, 80.5,
    // 0.46) onto (0.5, 80.5, 0.5). Damage 7 takes first from 20 to 13.
    auto a = player_arrow({0.5 - 0.03, 80.5, 0.5 - 0.04}, {30.0, 0.0, 40.0}, 7);
    a->update(0.001);
    EXPECT_TRUE(a->dead);
    EXPECT_EQ(done_calls, 1);
    EXPECT_EQ(gone->health, 20);
    EXPECT_EQ(second->health, 20);
    EXPECT_EQ(first->health, 13);
    // The horizontal velocity (30, 40) has length 50, giving the direction (0.6, 0.8). Scaled by
    // 0.45 that is (0.27, 0.36).
    EXPECT_NEAR(first->knock.x, 0.45 * 0.6, 1e-12);
    EXPECT_NEAR(first->knock.y, 0.45 * 0.8, 1e-12);
    // Every hit also sets the upward hop to 0.36, whatever the direction.
    EXPECT_EQ(first->vel.y, 0.36);

    // Straight down: direction (0, 0), the hop still comes.
    mobs.clear();
    auto below = zombie(5.5);
    auto b = player_arrow({5.5, 81.0, 0.5}, {0.0, -10.0, 0.0});
    b->update(0.01);
    EXPECT_TRUE(b->dead);
    // A zero horizontal velocity gives a zero knock-back vector instead of a normalised one.
    EXPECT_EQ(below->knock, glm::dvec2(0.0));
    EXPECT_EQ(below->vel.y, 0.36);

    // A finished arrow never hits again.
    const int health = below->health;
    // The finished arrow is put right on the mob's box and updated again.
    b->pos3 = below->pos3 + glm::dvec3(0, 1, 0);
    b->update(0.01);
    EXPECT_EQ(below->health, health);
    // Still 2: one call for `a` and one for `b`, and no second call from `b`.
    EXPECT_EQ(done_calls, 2);
}

TEST_F(ArrowTest, MobArrowHurtsOnlyASurvivalPlayer) {
    // The player stands on the same spot as the zombie, so the only thing that decides a hit is
    // who owns the arrow.
    player.pos = {0.5, 80.0, 0.5};
    auto z = zombie(0.5);  // standing right where the player is: a mob's arrow ignores it

    struct Case {
        glm::dvec3 at;
        bool creative;
        bool hit;
    };
    const Case cases[] = {
        {{0.5, 81.0, 0.5}, false, true},  {{0.9, 79.85, 0.1}, false, true}, {{0.5, 81.9, 0.5}, false, false},
        {{1.0, 81.0, 0.5}, false, false}, {{0.5, 81.0, 0.5}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << " " << c.at.y << " " << c.creative);
        // The hit log is cleared for each case so it holds only this arrow's damage.
        player.hits.clear();
        player.is_creative = c.creative;
        auto a = mob_arrow(c.at, {0.0, 0.0, 0.0});
        a->update(0.0);
        EXPECT_EQ(a->dead, c.hit);
        EXPECT_EQ(player.hits, c.hit ? std::vector<int>{4} : std::vector<int>{});
    }
    // The zombie overlaps every mob-arrow case and still keeps full health.
    EXPECT_EQ(z->health, 20);

    // A player's arrow passes through the player.
    player.is_creative = false;
    player.hits.clear();
    mobs.clear();
    // The same spot as the first case, which a mob's arrow hit, but this arrow belongs to the
    // player.
    auto own = player_arrow({0.5, 81.0, 0.5}, {0.0, 0.0, 0.0});
    own->update(0.0);
    EXPECT_FALSE(own->dead);
    EXPECT_TRUE(player.hits.empty());
}

TEST_F(ArrowTest, SticksInSolidBlocksOnlyAndStaysPut) {
    // A stone wall at x 5 spanning y 64–70 and z -2…2. Water at x 3 and a torch at x 4 lie in the
    // arrow's path and must not stop it.
    world.fill(5, 64, -2, 5, 70, 2, STONE);
    world.set(3, 66, 0, WATER).set(4, 66, 0, TORCH);
    player.pos = {-30, GROUND, -30};
    // At 20 blocks/s and 0.02 s per frame the arrow moves 0.4 per frame, so it reaches x 5 after
    // about 12 frames.
    auto a = mob_arrow({0.5, 66.5, 0.5}, {20.0, 0.0, 0.0});
    int frames = 0;
    // The 40-frame cap ends the loop if the arrow never sticks. The ASSERT below then reports the
    // failure.
    while (!a->dead && frames < 40) {
        a->update(0.02);
        ++frames;
        if (!a->dead) {
            // The arrow never sits past the wall's face while it is still flying.
            EXPECT_LT(a->pos3.x, 5.0);
        }
    }
    ASSERT_TRUE(a->dead);
    EXPECT_GE(a->pos3.x, 5.0);
    // It stops inside the stone cell's x range [5, 6).
    EXPECT_LT(a->pos3.x, 6.0);
    EXPECT_EQ(done_calls, 1);
    const glm::dvec3 stuck = a->pos3;
    // A long update afterwards neither moves the stuck arrow nor fires its callback again.
    a->update(0.5);
    EXPECT_EQ(a->pos3, stuck);
    EXPECT_EQ(done_calls, 1);
}

TEST_F(ArrowTest, FinishesBelowTheWorldOrWhenOld) {
    auto low = mob_arrow({0.5, 1.0, 100.5}, {0.0, 0.0, 0.0});
    // Starting at y 1, half a second of falling is enough to finish the arrow below the world.
    low->update(0.5);
    EXPECT_TRUE(low->dead);

    // Over a chunk that is not loaded the arrow meets only air, even where blocks were written.
    world.unload_chunk(12, 12);
    world.fill(200, 0, 200, 200, 127, 200, STONE);
    auto old = mob_arrow({200.5, 300.0, 200.5}, {0.0, 0.0, 0.0});
    // Five 1-second steps bring the age to exactly 5 s, and it is still flying. The age limit is a
    // strict "more than 5 s".
    for (int i = 0; i < 5; ++i) old->update(1.0);
    EXPECT_FALSE(old->dead);  // exactly 5 s old
    EXPECT_GT(old->pos3.y, 0.0);
    // Falling from 300, it is now inside the filled column's height range, which shows the stone
    // there was not solid to it.
    EXPECT_LT(old->pos3.y, 128.0);
    old->update(0.01);
    // Another 0.01 s takes it past 5 s and finishes it. done_calls is 2, one call for each arrow.
    EXPECT_TRUE(old->dead);
    EXPECT_EQ(done_calls, 2);
}

TEST_F(ArrowTest, ModelIsOneLongBoxOnTheMobAtlasWhiteTile) {
    auto a = mob_arrow({0.5, 70.0, 0.5}, {10.0, 5.0, 10.0});
    ASSERT_NE(a->model(), nullptr);
    const platform::MeshData& m = a->model()->data();
    // 24 vertices make six faces of four vertices each: one box.
    EXPECT_EQ(m.vertex_count(), 24u);
    float lo_z = 1e9f, hi_z = -1e9f, lo_y = 1e9f;
    for (std::size_t i = 0; i < m.positions.size(); i += 3) {
        lo_y = std::min(lo_y, m.positions[i + 1]);
        lo_z = std::min(lo_z, m.positions[i + 2]);
        hi_z = std::max(hi_z, m.positions[i + 2]);
    }
    // The box is 0.5 long along z and sits with its lowest point at y 0.
    EXPECT_FLOAT_EQ(hi_z - lo_z, 0.5f);
    EXPECT_FLOAT_EQ(lo_y, 0.0f);
    a->update(0.1);
    // The velocity points along x and z, yet the rotation stays zero.
    EXPECT_EQ(a->rotation(), glm::vec3(0.0f));  // never turned
}

}  // namespace
}  // namespace tv
