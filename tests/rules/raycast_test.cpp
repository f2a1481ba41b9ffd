/*
 * Checks the voxel raycast and the mob picker against table-driven cases. Each raycast case builds
 * a fresh FakeWorld, casts from an origin along a direction, and compares the optional BlockHit's
 * hit cell, place cell and face normal with the expected Hit; no Hit means the ray must find
 * nothing. A hand-written BlockReader covers cells outside the 0..127 height band, and non-finite
 * input must miss. pick_mob is checked for the nearest live box within reach, and ray_aabb for a
 * ray's entry distance into a box.
 */
#include "rules/raycast.hpp"

#include "blocks/block_registry.hpp"
#include "world/fake_world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tv {
namespace {

using fakes::FakeWorld;

// Expected result of one cast: hit is the cell struck, place the cell the ray came from, and
// normal equals place minus hit, so it is zero when the eye's own cell is struck.
struct Hit {
    glm::ivec3 hit, place, normal;
};

struct RayCase {
    std::string name;
    std::function<void(FakeWorld&)> build;
    glm::dvec3 origin, dir;
    std::optional<Hit> want;
};

TEST(Raycast, Cases) {
    const glm::dvec3 eye{0.5, 1.5, 0.5};
    // In the corner cases the ray from the eye along (1, 1, 0) meets x = 1 and y = 2 at the same t
    // = 0.5, so the tie decides: stepping x first enters stone (1, 1, 0) through its -x face. In
    // the reach cases the stone's near face is at x = 5, 5 away from x 0.0 but 5.01 from -0.01.
    const RayCase cases[] = {
        {"zero direction hits nothing", [](FakeWorld& w) { w.fill(-1, 0, -1, 1, 2, 1, STONE); },
         eye, {0, 0, 0}, std::nullopt},
        {"eye inside a ladder cell", [](FakeWorld& w) { w.set(0, 1, 0, LADDER).set(1, 1, 0, STONE); },
         eye, {1, 0, 0}, Hit{{0, 1, 0}, {0, 1, 0}, {0, 0, 0}}},
        {"straight down through shallow water",
         [](FakeWorld& w) { w.set(0, 60, 0, STONE).set(0, 61, 0, WATER); },
         {0.5, 62.62, 0.5}, {0, -1, 0}, Hit{{0, 60, 0}, {0, 61, 0}, {0, 1, 0}}},
        {"along +x", [](FakeWorld& w) { w.set(3, 1, 0, STONE); },
         eye, {2, 0, 0}, Hit{{3, 1, 0}, {2, 1, 0}, {-1, 0, 0}}},
        {"along -z at negative coordinates", [](FakeWorld& w) { w.set(-1, 1, -4, STONE); },
         {-0.5, 1.5, -0.5}, {0, 0, -1}, Hit{{-1, 1, -4}, {-1, 1, -3}, {0, 0, 1}}},
        {"an exact corner steps along x before y",
         [](FakeWorld& w) { w.set(1, 1, 0, STONE).set(0, 2, 0, STONE).set(1, 2, 0, STONE); },
         eye, {1, 1, 0}, Hit{{1, 1, 0}, {0, 1, 0}, {-1, 0, 0}}},
        {"an exact corner steps along y before z",
         [](FakeWorld& w) { w.set(0, 2, 0, STONE).set(0, 1, 1, STONE).set(0, 2, 1, STONE); },
         eye, {0, 1, 1}, Hit{{0, 2, 0}, {0, 1, 0}, {0, -1, 0}}},
        {"an exact corner steps along x before z",
         [](FakeWorld& w) { w.set(1, 1, 0, STONE).set(0, 1, 1, STONE).set(1, 1, 1, STONE); },
         eye, {1, 0, 1}, Hit{{1, 1, 0}, {0, 1, 0}, {-1, 0, 0}}},
        {"near face exactly at reach is hit", [](FakeWorld& w) { w.set(5, 1, 0, STONE); },
         {0.0, 1.5, 0.5}, {1, 0, 0}, Hit{{5, 1, 0}, {4, 1, 0}, {-1, 0, 0}}},
        {"near face at 5.01 is out of reach", [](FakeWorld& w) { w.set(5, 1, 0, STONE); },
         {-0.01, 1.5, 0.5}, {1, 0, 0}, std::nullopt},
        {"well past reach", [](FakeWorld& w) { w.set(7, 1, 0, STONE); },
         eye, {1, 0, 0}, std::nullopt},
        {"a cross-model block is targeted", [](FakeWorld& w) { w.set(2, 1, 0, TORCH).set(3, 1, 0, STONE); },
         eye, {1, 0, 0}, Hit{{2, 1, 0}, {1, 1, 0}, {-1, 0, 0}}},
        {"lava and the portal are passed through",
         [](FakeWorld& w) { w.set(1, 1, 0, LAVA).set(2, 1, 0, NETHER_PORTAL).set(3, 1, 0, STONE); },
         eye, {1, 0, 0}, Hit{{3, 1, 0}, {2, 1, 0}, {-1, 0, 0}}},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld w;
        c.build(w);
        std::optional<BlockHit> r = raycast(w, c.origin, c.dir);
        // A mismatch here returns from the whole test, so later cases are skipped and c.want is
        // never dereferenced empty.
        ASSERT_EQ(r.has_value(), c.want.has_value());
        if (!r) continue;
        EXPECT_EQ(r->hit, c.want->hit);
        EXPECT_EQ(r->place, c.want->place);
        EXPECT_EQ(r->normal, c.want->normal);
    }
}

// Solid everywhere outside 0..127 in y, plus one stone at (0, 126, 0) and one at (0, 1, 0).
class SolidOutsideWorld : public BlockReader {
public:
    int get_block(int x, int y, int z) const override {
        if (y < 0 || y >= 128) return STONE;
        return x == 0 && z == 0 && (y == 126 || y == 1) ? STONE : AIR;
    }
};

TEST(Raycast, CellsOutsideTheWorldArePassedOver) {
    SolidOutsideWorld w;
    // Starting at y 129.5, the cast passes cells the reader reports as stone above 127 and must
    // stop at (0, 126, 0) with place (0, 127, 0); upward from -1.5 it must stop at (0, 1, 0) with
    // place (0, 0, 0).
    std::optional<BlockHit> down = raycast(w, {0.5, 129.5, 0.5}, {0, -1, 0});
    ASSERT_TRUE(down);
    EXPECT_EQ(down->hit, glm::ivec3(0, 126, 0));
    EXPECT_EQ(down->place, glm::ivec3(0, 127, 0));

    std::optional<BlockHit> up = raycast(w, {0.5, -1.5, 0.5}, {0, 1, 0});
    ASSERT_TRUE(up);
    EXPECT_EQ(up->hit, glm::ivec3(0, 1, 0));
    EXPECT_EQ(up->place, glm::ivec3(0, 0, 0));
}

TEST(Raycast, NonFiniteInputHitsNothing) {
    FakeWorld w;
    w.fill(-1, 0, -1, 1, 2, 1, STONE);
    // NaN or infinite components of the origin or direction, or a NaN fourth argument, must each
    // give no hit despite the stone all around.
    const double nan = std::nan(""), inf = HUGE_VAL;
    EXPECT_FALSE(raycast(w, {nan, 1.5, 0.5}, {1, 0, 0}));
    EXPECT_FALSE(raycast(w, {0.5, inf, 0.5}, {0, -1, 0}));
    EXPECT_FALSE(raycast(w, {3.5, 1.5, 0.5}, {nan, 0, 0}));
    EXPECT_FALSE(raycast(w, {3.5, 1.5, 0.5}, {-1, 0, 0}, nan));
}

TEST(PickMob, Cases) {
    // Mob boxes of the usual size (half 0.3, 1.8 high) standing on y 0 along the +x axis; the ray
    // runs from (0, 1, 0.5) along +x unless a case says otherwise.
    auto at = [](double x, bool dead = false) { return MobBox{{x, 0.0, 0.5}, 0.3, 1.8, dead}; };
    struct Case {
        std::string name;
        std::vector<MobBox> mobs;
        glm::dvec3 origin, dir;
        std::optional<std::size_t> want;
        double want_dist;
    };
    const glm::dvec3 o{0, 1, 0.5};
    // at(x) puts the near face at x - 0.3 and the ray starts at x 0, so at(3.3) is hit at 3.0; a
    // miss reports the max_dist passed in. at(0.1) spans x -0.2..0.4, holding the origin, hence
    // distance 0.
    const Case cases[] = {
        {"empty list", {}, o, {1, 0, 0}, std::nullopt, REACH},
        {"a single mob", {at(3.3)}, o, {1, 0, 0}, 0, 3.3 - 0.3},
        {"direction length does not matter", {at(3.3)}, o, {10, 0, 0}, 0, 3.3 - 0.3},
        {"the nearest wins", {at(4.3), at(2.3)}, o, {1, 0, 0}, 1, 2.3 - 0.3},
        {"equal distances keep list order", {at(2.3), at(2.3)}, o, {1, 0, 0}, 0, 2.3 - 0.3},
        {"dead mobs are skipped", {at(2.3, true), at(4.3)}, o, {1, 0, 0}, 1, 4.3 - 0.3},
        {"a box exactly at max_dist is not picked", {at(5.3)}, o, {1, 0, 0}, std::nullopt, REACH},
        {"every mob beyond reach", {at(6.3), at(9.0)}, o, {1, 0, 0}, std::nullopt, REACH},
        {"a box behind the ray misses", {at(-2.3)}, o, {1, 0, 0}, std::nullopt, REACH},
        {"a ray over the head misses", {at(2.3)}, {0, 1.9, 0.5}, {1, 0, 0}, std::nullopt, REACH},
        {"zero direction hits a box holding the origin", {at(3.3), at(0.1)}, o, {0, 0, 0}, 1, 0.0},
        {"zero direction misses a box away from it", {at(3.3)}, o, {0, 0, 0}, std::nullopt, REACH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MobPick p = pick_mob(c.mobs, c.origin, c.dir, REACH);
        EXPECT_EQ(p.index, c.want);
        EXPECT_DOUBLE_EQ(p.distance, c.want_dist);
    }
}

TEST(PickMob, RayBoxEntryDistance) {
    // The box spans x 1..2, y 0..2, z -1..1; touching the top face counts as entering. The slant
    // has length 1: it enters x = 1 at t = 1/0.6 ≈ 1.667 with y ≈ 1.667, but against x 0.5 it is
    // still above y 2 (y ≈ 2.33) and enters the top at t = 1.25.
    const glm::dvec3 lo{1, 0, -1}, hi{2, 2, 1};
    EXPECT_EQ(ray_aabb({1.5, 1, 0}, {1, 0, 0}, lo, hi), 0.0);                 // inside
    EXPECT_EQ(ray_aabb({0, 1, 0}, {1, 0, 0}, lo, hi), 1.0);                   // straight in
    EXPECT_EQ(ray_aabb({0, 3, 0}, {1, 0, 0}, lo, hi), std::nullopt);          // parallel, above
    EXPECT_EQ(ray_aabb({0, 2, 0}, {1, 0, 0}, lo, hi), 1.0);                   // parallel, on the top face
    const glm::dvec3 slant{0.6, -0.8, 0};
    EXPECT_EQ(ray_aabb({0, 3, 0}, slant, {3, 0, -1}, {4, 2, 1}), std::nullopt);    // passes over the box
    EXPECT_NEAR(ray_aabb({0, 3, 0}, slant, {1, 0, -1}, {3, 2, 1}).value_or(-1), 1.0 / 0.6, 1e-12);  // enters a side
    EXPECT_NEAR(ray_aabb({0, 3, 0}, slant, {0.5, 0, -1}, {3, 2, 1}).value_or(-1), 1.25, 1e-12);      // enters the top
}

}  // namespace
}  // namespace tv
