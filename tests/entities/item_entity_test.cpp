/*
 * Tests dropped item entities inside the shared world fixture. A drop is spawned with
 * platform::spawn and driven by update calls, which make it bob, turn it toward the camera, pick
 * it up when the player is in reach and the inventory has room, and remove it once it is old
 * enough. Pickup writes into the fixture player's inventory and records a "pop" sound in the
 * fixture's sounds list. For that reason, tests that loop reset both between cases.
 * drop_sprite_data builds the sprite mesh, and the tests check it directly.
 */
#include "entities/item_entity.hpp"

#include "items/registry.hpp"
#include "render/atlas.hpp"
#include "world_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tv {
namespace {

using testing_support::GROUND;
using testing_support::WorldTest;

struct DropTest : WorldTest {
    std::shared_ptr<ItemEntity> drop(int id, glm::dvec3 pos) {
        // The drop is given the fixture player, so it can measure reach and fill that player's
        // inventory.
        return platform::spawn<ItemEntity>(id, pos, &player, nullptr);
    }
    // Every inventory slot full of stone.
    void fill_inventory() {
        for (auto& s : player.inv.slots) s = new_stack(STONE, 64);
    }
};

TEST_F(DropTest, BobsAroundItsHeightWithAPeriodOfTwoPiOverThree) {
    // The player stands about 100 blocks away, so the drop is never picked up while it bobs.
    player.pos = {100.5, GROUND, 100.5};
    auto d = drop(DIRT, {0.5, 70.0, 0.5});
    // A period of 2π/3 means the bob angle advances 3 radians per second. Sampling 2000 steps over
    // one period finds the peak and the trough of the ±0.08 swing to within 1e-6.
    const double period = 2 * std::numbers::pi / 3;
    const int steps = 2000;
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < steps; ++i) {
        d->update(period / steps);
        lo = std::min(lo, d->pos3.y);
        hi = std::max(hi, d->pos3.y);
        // position() is the float copy of the double pos3, and it is refreshed on each update.
        EXPECT_FLOAT_EQ(d->position().y, static_cast<float>(d->pos3.y));
    }
    EXPECT_NEAR(hi, 70.08, 1e-6);
    EXPECT_NEAR(lo, 69.92, 1e-6);
    EXPECT_NEAR(d->pos3.y, 70.0, 1e-9);  // back where it started after one period
    EXPECT_EQ(d->pos3.x, 0.5);           // no gravity, no drift: it floats over nothing
    EXPECT_EQ(d->pos3.z, 0.5);
}

TEST_F(DropTest, FacesWhereTheCameraStandsNotWhereItLooks) {
    player.pos = {100.5, GROUND, 100.5};
    auto d = drop(STICK, {0.5, 70.0, 0.5});
    // Each camera position is in a different direction from the drop, so the facing is checked all
    // the way around.
    for (glm::vec3 cam : {glm::vec3(5, 72, 0.5), glm::vec3(0.5, 60, -8), glm::vec3(-3, 70, 4), glm::vec3(2, 75, 2)}) {
        app->camera().position = cam;
        app->camera().rotation = {10.0f, 33.0f, 0.0f};
        d->update(0.01);
        // The side the sprite shows (normal -z) points at the camera, horizontally.
        glm::vec3 front = glm::vec3(d->world_matrix() * glm::vec4(0, 0, -1, 0));
        glm::vec3 to_cam = cam - d->position();
        to_cam.y = 0;
        EXPECT_GT(glm::dot(glm::normalize(front), glm::normalize(to_cam)), 0.9999f);
        EXPECT_NEAR(front.y, 0.0f, 1e-6f);

        const glm::vec3 turned = d->rotation();
        // Turning the camera without moving it must leave the drop's rotation unchanged: only the
        // camera's position counts.
        app->camera().rotation = {-40.0f, 200.0f, 0.0f};
        d->update(0.01);
        EXPECT_EQ(d->rotation(), turned);
    }
}

TEST_F(DropTest, PickedUpWithinReachOfThePlayersMiddle) {
    // Offsets of the sprite from the player's feet + 0.9.
    struct Case {
        double dx, dy, dz;
        bool taken;
    };
    // Reach is a straight-line distance from the player's feet plus 0.9, and it must be strictly
    // less than 1.4. Worked cases: 1.39 on one axis is taken and 1.4 is not. (1, 0, 1) is about
    // 1.414 away and is left. (0.8, 0.8, 0.8) is about 1.386 away and is taken.
    const Case cases[] = {
        {1.39, 0.0, 0.0, true}, {1.4, 0.0, 0.0, false}, {0.0, 1.39, 0.0, true}, {0.0, -1.39, 0.0, true},
        {0.0, 0.0, -1.39, true}, {1.0, 0.0, 1.0, false}, {0.8, 0.8, 0.8, true}, {0.0, 1.6, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << " " << c.dy << " " << c.dz);
        // A pickup leaves dirt in slot 0 and a pop in sounds, so both are cleared before each
        // case.
        player.inv = Inventory{};
        sounds.clear();
        player.pos = {1.0, GROUND, 1.0};
        auto d = drop(DIRT, {1.0 + c.dx, GROUND + 0.9 + c.dy, 1.0 + c.dz});
        d->update(0.0);  // no bob yet: exactly at its spawn point
        EXPECT_EQ(d->destroyed(), c.taken);
        EXPECT_EQ(player.inv.slots[0], c.taken ? Slot(new_stack(DIRT, 1)) : Slot());
        EXPECT_EQ(count_sound("pop"), c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(sounds.back().volume, 0.5);
        }
    }
    // 2.4 - 1.0 is exactly 1.4 in doubles, and 1.4 is not below 1.4.
    ASSERT_EQ(2.4 - 1.0, 1.4);
}

TEST_F(DropTest, FullInventoryLeavesItUntilItDespawns) {
    fill_inventory();
    player.pos = {0.5, GROUND, 0.5};
    auto d = drop(DIRT, {0.5, GROUND + 0.9, 0.5});
    // The drop survives 300 one-second updates, because the age must go above the limit, not just
    // reach it. A further 0.01 s removes it without any pickup.
    for (int i = 0; i < 299; ++i) d->update(1.0);
    d->update(1.0);  // 300 s: not yet more than the limit
    EXPECT_FALSE(d->destroyed());
    EXPECT_EQ(count_sound("pop"), 0);
    d->update(0.01);
    EXPECT_TRUE(d->destroyed());
    for (const Slot& s : player.inv.slots) EXPECT_EQ(s, Slot(new_stack(STONE, 64)));
}

TEST_F(DropTest, MatchingStackBelowItsLimitTakesItAtOnce) {
    // Every slot is full, but slot 7 holds a smaller dirt stack. It takes the drop anyway, going
    // from 10 to 11.
    fill_inventory();
    player.inv.slots[7] = new_stack(DIRT, 10);
    player.pos = {0.5, GROUND, 0.5};
    auto d = drop(DIRT, {0.5, GROUND + 0.5, 0.5});
    d->update(0.05);
    EXPECT_TRUE(d->destroyed());
    EXPECT_EQ(player.inv.slots[7], Slot(new_stack(DIRT, 11)));

    // Once the stack is full the next one stays.
    player.inv.slots[7] = new_stack(DIRT, 64);
    auto e = drop(DIRT, {0.5, GROUND + 0.5, 0.5});
    for (int i = 0; i < 10; ++i) e->update(0.05);
    EXPECT_FALSE(e->destroyed());
    // Pickup is tried again on each update while the player is in reach, so freeing a slot lets
    // the waiting drop in.
    player.inv.slots[3].reset();  // room again
    e->update(0.05);
    EXPECT_TRUE(e->destroyed());
    EXPECT_EQ(player.inv.slots[3], Slot(new_stack(DIRT, 1)));
}

TEST_F(DropTest, SpriteShowsTheItemOrBlockTileOnBothSides) {
    // The corner UVs are listed in the same order as the four quad positions below.
    auto rect_of = [](int tile) {
        atlas::UvRect r = atlas::tile_uv_rect(tile);
        return std::vector<float>{r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1};
    };
    const int stone = atlas::world_tile("stone");
    struct Case {
        int id;
        int tile;
        float scale;
    };
    // Item ids use items::tile_of and scale 0.42, while block ids use a world tile and scale 0.34.
    // When an id has no tile, the stone tile is used, but the scale still follows whether the id
    // is treated as an item or a block.
    const Case cases[] = {
        {STICK, items::tile_of(STICK), 0.42f},
        {BOW, items::tile_of(BOW), 0.42f},
        {DIRT, atlas::world_tile("dirt"), 0.34f},
        {GRASS, atlas::world_tile("grass_top"), 0.34f},
        {6, stone, 0.34f},     // no block has this id
        {0, stone, 0.34f},     // air has no tiles
        {999, stone, 0.42f},   // nor has an unknown item
        {-3, stone, 0.34f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The fallback case for id 6 only holds while that id has no block.
        ASSERT_EQ(blocks::get(6), nullptr);
        platform::MeshData m = drop_sprite_data(c.id);
        EXPECT_EQ(m.positions,
                  (std::vector<float>{-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0}));
        EXPECT_EQ(m.uvs, rect_of(c.tile));
        // The second pair of triangles repeats the quad with the opposite winding, so the sprite
        // can be seen from both sides.
        EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}));
        EXPECT_EQ(m.normals, (std::vector<float>{0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1}));
        EXPECT_EQ(m.colors, std::vector<float>(16, 1.0f));
        auto d = drop(c.id, {0.5, 90.0, 0.5});
        EXPECT_EQ(d->scale(), glm::vec3(c.scale));
        EXPECT_NE(d->model(), nullptr);
    }
}

TEST_F(DropTest, TheFrameLoopDrivesIt) {
    player.pos = {0.5, GROUND, 0.5};
    // The near coal is 0.6 from the player's middle and the far one is 9 blocks away. Two frames
    // of app->step are enough to pick up the first and to move the second off its spawn height.
    auto near = drop(COAL, {0.5, GROUND + 1.5, 0.5});
    auto far = drop(COAL, {9.5, GROUND + 1.5, 0.5});
    app->step();
    app->step();
    EXPECT_TRUE(near->destroyed());
    EXPECT_FALSE(far->destroyed());
    EXPECT_NE(far->pos3.y, GROUND + 1.5);  // bobbing
    EXPECT_EQ(player.inv.slots[0], Slot(new_stack(COAL, 1)));
}

}  // namespace
}  // namespace tv
