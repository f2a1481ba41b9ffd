#include "rules/portal.hpp"

#include "blocks/block_registry.hpp"
#include "config.hpp"
#include "world/chunk.hpp"
#include "world/fake_world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tv {
namespace {

using fakes::FakeWorld;
using portal::Plane;

using Cell = std::tuple<int, int, int>;

Cell key(const glm::ivec3& c) { return {c.x, c.y, c.z}; }

// The world cell of (a, y) of a plane through `origin`: `a` runs along x (Plane::x) or z.
glm::ivec3 plane_cell(Plane plane, glm::ivec3 origin, int a, int y) {
    return plane == Plane::x ? origin + glm::ivec3(a, y, 0) : origin + glm::ivec3(0, y, a);
}

// An obsidian frame around a w x h inside whose lowest, first cell is `origin`.
void build_obsidian_frame(FakeWorld& w, Plane plane, glm::ivec3 origin, int width, int height, bool corners = true) {
    const auto put = [&](int a, int y) {
        const glm::ivec3 c = plane_cell(plane, origin, a, y);
        w.set(c.x, c.y, c.z, OBSIDIAN);
    };
    for (int a = -1; a <= width; ++a)
        if (corners || (a != -1 && a != width)) {
            put(a, -1);
            put(a, height);
        }
    for (int y = 0; y < height; ++y) {
        put(-1, y);
        put(width, y);
    }
}

// The controller's safe landing height over any world: the highest y in 115..7 with a solid block
// under two air cells.
std::optional<int> safe_height(const BlockWorld& w, int x, int z) {
    for (int y = 115; y >= 7; --y)
        if (w.is_solid(x, y - 1, z) && w.get_block(x, y, z) == AIR && w.get_block(x, y + 1, z) == AIR) return y;
    return std::nullopt;
}

// A controller stand-in with two hand-built dimensions. Preloading a chunk loads it in the fake
// world; switching dimension moves the player's feet to the destination.
class PortalTest : public ::testing::Test {
protected:
    struct Preload {
        std::string dim;
        int cx, cz;
        auto operator<=>(const Preload&) const = default;
    };
    struct Switch {
        std::string target;
        glm::dvec3 dest;
    };

    FakeWorld overworld;
    FakeWorld nether;
    std::string dim = "overworld";
    std::optional<glm::dvec3> feet = glm::dvec3(0.5, 64.0, 0.5);
    std::vector<Preload> preloads;
    std::vector<Switch> switches;
    std::vector<std::string> calls;  // hook names, in call order
    PortalManager pm{host()};

    FakeWorld& world(const std::string& d) { return d == "nether" ? nether : overworld; }

    PortalHost host() {
        PortalHost h;
        h.player_feet = [this] { return feet; };
        h.current_dim = [this] { return dim; };
        h.get_dimension = [this](const std::string& d) -> BlockWorld& { return world(d); };
        h.preload = [this](const std::string& d, int cx, int cz) {
            calls.push_back("preload");
            preloads.push_back({d, cx, cz});
            world(d).load_chunk(cx, cz);
        };
        h.safe_spawn = [this](const BlockWorld& w, int x, int z) {
            calls.push_back("safe_spawn");
            return safe_height(w, x, z);
        };
        h.switch_dimension = [this](const std::string& target, const glm::dvec3& dest) {
            calls.push_back("switch");
            switches.push_back({target, dest});
            dim = target;
            feet = dest;
        };
        return h;
    }

    // A lit 2 x 3 overworld portal at x 0..1, y 64..66, z 0 on a stone floor.
    void lit_overworld_portal() {
        overworld.fill(-8, 63, -8, 8, 63, 8, STONE);
        build_obsidian_frame(overworld, Plane::x, {0, 64, 0}, 2, 3);
        ASSERT_TRUE(pm.ignite({0, 64, 0}));
        overworld.writes.clear();
    }

    void run(int frames, double dt) {
        for (int i = 0; i < frames; ++i) pm.update(dt);
    }
};

// --- lighting ---

TEST_F(PortalTest, FrameLightsFromEveryInsideCellExactlyWhenValid) {
    using Tweak = std::function<void(FakeWorld&, Plane, glm::ivec3)>;
    const auto set_at = [](int a, int y, int id) {
        return [=](FakeWorld& w, Plane p, glm::ivec3 o) {
            const glm::ivec3 c = plane_cell(p, o, a, y);
            w.set(c.x, c.y, c.z, id);
        };
    };
    struct Case {
        const char* name;
        Plane plane;
        int width, height;
        bool corners;
        Tweak tweak;
        bool lights;
    };
    const Case cases[] = {
        {"2x3 along x", Plane::x, 2, 3, true, {}, true},
        {"2x3 along z", Plane::z, 2, 3, true, {}, true},
        {"2x3 without corners", Plane::x, 2, 3, false, {}, true},
        {"2x3 with dirt corners", Plane::z, 2, 3, false,
         [&](FakeWorld& w, Plane p, glm::ivec3 o) {
             const std::pair<int, int> corners[] = {{-1, -1}, {2, -1}, {-1, 3}, {2, 3}};
             for (auto [a, y] : corners) set_at(a, y, DIRT)(w, p, o);
         },
         true},
        {"23x23", Plane::x, 23, 23, true, {}, true},
        {"1x3 too narrow", Plane::x, 1, 3, true, {}, false},
        {"2x2 too low", Plane::z, 2, 2, true, {}, false},
        {"24 wide", Plane::x, 24, 3, true, {}, false},
        {"24 tall", Plane::z, 2, 24, true, {}, false},
        {"torch inside", Plane::x, 2, 3, true, set_at(1, 2, TORCH), false},
        {"water inside", Plane::z, 3, 4, true, set_at(0, 3, WATER), false},
        {"inside not a rectangle", Plane::x, 3, 3, true, set_at(2, 2, OBSIDIAN), false},
        {"side block missing", Plane::x, 2, 3, true, set_at(2, 1, AIR), false},
        {"bottom block missing", Plane::z, 2, 3, true, set_at(0, -1, AIR), false},
        {"top row of stone", Plane::x, 2, 3, true, set_at(1, 3, STONE), false},
    };
    const glm::ivec3 origin{-5, 70, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<Cell> inside;
        for (int a = 0; a < c.width; ++a)
            for (int y = 0; y < c.height; ++y) inside.insert(key(plane_cell(c.plane, origin, a, y)));
        for (const Cell& seed : inside) {
            overworld = FakeWorld();
            build_obsidian_frame(overworld, c.plane, origin, c.width, c.height, c.corners);
            if (c.tweak) c.tweak(overworld, c.plane, origin);
            const auto [sx, sy, sz] = seed;
            const bool lit = pm.ignite({sx, sy, sz});
            ASSERT_EQ(lit, c.lights) << "seed " << sx << "," << sy << "," << sz;
            if (!c.lights) {
                EXPECT_TRUE(overworld.writes.empty());
                continue;
            }
            std::set<Cell> written;
            for (const auto& wr : overworld.writes) {
                EXPECT_EQ(wr.id, NETHER_PORTAL);
                written.insert({wr.x, wr.y, wr.z});
            }
            EXPECT_EQ(overworld.writes.size(), inside.size());
            ASSERT_EQ(written, inside);
        }
    }
}

TEST_F(PortalTest, NoFrameInOpenAirOrFromASolidSeed) {
    overworld.fill(-3, 63, -3, 3, 63, 3, OBSIDIAN);
    EXPECT_FALSE(pm.ignite({0, 64, 0}));  // open air: the scans run out at 23 cells
    build_obsidian_frame(overworld, Plane::x, {10, 64, 0}, 2, 3);
    EXPECT_FALSE(pm.ignite({9, 64, 0}));  // the frame's own side
    EXPECT_TRUE(overworld.writes.empty());
}

TEST_F(PortalTest, PlaneAlongXIsTriedFirstAndOnlyOneFrameIsFilled) {
    // Two frames crossing at the column x 0, z 0: one along x (inside x 0..1), one along z (z 0..1).
    build_obsidian_frame(overworld, Plane::x, {0, 64, 0}, 2, 3);
    build_obsidian_frame(overworld, Plane::z, {0, 64, 0}, 2, 3);
    ASSERT_TRUE(pm.ignite({0, 65, 0}));
    for (int y = 64; y <= 66; ++y) {
        EXPECT_EQ(overworld.get_block(1, y, 0), NETHER_PORTAL);
        EXPECT_EQ(overworld.get_block(0, y, 1), AIR);
    }
    // The z frame's inside is no longer all air.
    EXPECT_FALSE(pm.ignite({0, 64, 1}));

    // On the unlit pair, the cell only the z frame holds lights the z frame alone.
    overworld = FakeWorld();
    build_obsidian_frame(overworld, Plane::x, {0, 64, 0}, 2, 3);
    build_obsidian_frame(overworld, Plane::z, {0, 64, 0}, 2, 3);
    ASSERT_TRUE(pm.ignite({0, 64, 1}));
    for (int y = 64; y <= 66; ++y) {
        EXPECT_EQ(overworld.get_block(0, y, 0), NETHER_PORTAL);
        EXPECT_EQ(overworld.get_block(0, y, 1), NETHER_PORTAL);
        EXPECT_EQ(overworld.get_block(1, y, 0), AIR);
    }
}

TEST_F(PortalTest, InsideIsFilledColumnByColumnBottomToTop) {
    build_obsidian_frame(overworld, Plane::z, {4, 10, -2}, 3, 4);
    ASSERT_TRUE(pm.ignite({4, 12, -1}));
    std::vector<Cell> order;
    for (const auto& wr : overworld.writes) order.push_back({wr.x, wr.y, wr.z});
    std::vector<Cell> want;
    for (int z = -2; z <= 0; ++z)
        for (int y = 10; y <= 13; ++y) want.push_back({4, y, z});
    EXPECT_EQ(order, want);
}

// --- the frame step ---

TEST_F(PortalTest, OneSecondInAPortalStartsATrip) {
    lit_overworld_portal();
    run(3, 0.25);
    EXPECT_TRUE(switches.empty());
    EXPECT_EQ(pm.dwell, 0.75);
    pm.update(0.25);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].target, "nether");
    EXPECT_EQ(pm.dwell, 0.0);
    EXPECT_EQ(pm.cooldown, portal::COOLDOWN);
}

TEST_F(PortalTest, PortalCountsAtTheFeetCellOrTheCellAbove) {
    struct Case {
        glm::dvec3 feet;
        bool travels;
    };
    const Case cases[] = {
        {{0.5, 64.0, 0.5}, true},   // feet in the bottom portal cell
        {{1.9, 66.9, 0.1}, true},   // feet in the top portal cell
        {{0.5, 63.0, 0.5}, true},   // feet on the frame's bottom row, head in the portal
        {{0.5, 62.99, 0.5}, false},  // two cells below
        {{0.5, 67.0, 0.5}, false},  // on the frame's top row
        {{-0.01, 64.0, 0.5}, false},  // in the side column's cell
        {{0.5, 64.0, 1.0}, false},  // in front of the portal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feet.x << "," << c.feet.y << "," << c.feet.z);
        overworld = FakeWorld();
        nether = FakeWorld();
        pm.dwell = pm.cooldown = 0.0;
        switches.clear();
        dim = "overworld";
        lit_overworld_portal();
        feet = c.feet;
        run(4, 0.25);
        EXPECT_EQ(switches.size(), c.travels ? 1u : 0u);
    }
}

TEST_F(PortalTest, SteppingOutResetsTheDwell) {
    lit_overworld_portal();
    run(3, 0.25);  // 0.75 s in
    feet = glm::dvec3(0.5, 64.0, 2.5);
    pm.update(0.25);
    EXPECT_EQ(pm.dwell, 0.0);
    feet = glm::dvec3(0.5, 64.0, 0.5);
    run(3, 0.25);
    EXPECT_TRUE(switches.empty());
    pm.update(0.25);
    EXPECT_EQ(switches.size(), 1u);
}

TEST_F(PortalTest, CooldownHoldsTheDwellThenLetsItCount) {
    lit_overworld_portal();
    pm.cooldown = 0.5;
    pm.dwell = 0.5;
    pm.update(0.25);  // in the portal during the cooldown: the dwell keeps its value
    EXPECT_EQ(pm.cooldown, 0.25);
    EXPECT_EQ(pm.dwell, 0.5);
    pm.update(0.25);  // the cooldown runs out in this frame, which already counts
    EXPECT_EQ(pm.cooldown, 0.0);
    EXPECT_EQ(pm.dwell, 0.75);
    EXPECT_TRUE(switches.empty());
    pm.update(0.25);
    EXPECT_EQ(switches.size(), 1u);

    // Out of a portal during the cooldown: the cooldown runs, the dwell is dropped.
    pm.dwell = 0.5;
    feet = glm::dvec3(40.5, 64.0, 40.5);
    pm.update(0.5);
    EXPECT_EQ(pm.cooldown, 1.5);
    EXPECT_EQ(pm.dwell, 0.0);
    pm.update(5.0);
    EXPECT_EQ(pm.cooldown, 0.0);
}

TEST_F(PortalTest, WalkingBackInAfterATripWaitsOutTheCooldownAndAFullDwell) {
    lit_overworld_portal();
    run(4, 0.25);
    ASSERT_EQ(switches.size(), 1u);
    // Arrived in front of the new nether frame; step into its portal cell.
    const glm::dvec3 arrived = switches[0].dest;
    feet = arrived - glm::dvec3(0.0, 0.0, 1.0);
    ASSERT_EQ(nether.get_block(cell_of(feet->x), cell_of(feet->y), cell_of(feet->z)), NETHER_PORTAL);
    run(10, 0.25);  // 2.0 s of cooldown, the last frame of it already counting
    EXPECT_EQ(switches.size(), 1u);
    pm.update(0.25);
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[1].target, "overworld");
}

TEST_F(PortalTest, NothingHappensWithoutAPlayer) {
    lit_overworld_portal();
    feet.reset();
    pm.dwell = 0.5;
    run(8, 0.25);
    pm._teleport();
    EXPECT_TRUE(switches.empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(pm.dwell, 0.0);
}

// --- trips ---

TEST(PortalColumns, ScaleUsesFloorDivisionAndClampsFarColumns) {
    struct Case {
        double v;
        int nether, overworld;
    };
    const Case cases[] = {
        {0.0, 0, 0},      {-0.5, -1, -8},   {-9.0, -2, -72},  {15.9, 1, 120},  {-8.0, -1, -64},
        {-8.01, -2, -72}, {7.99, 0, 56},    {12.0, 1, 96},    {100.0, 12, 800}, {-1.0, -1, -8},
        {1e12, portal::COLUMN_LIMIT, portal::COLUMN_LIMIT},
        {-1e12, -portal::COLUMN_LIMIT, -portal::COLUMN_LIMIT},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(portal::to_nether(c.v), c.nether);
        EXPECT_EQ(portal::to_overworld(c.v), c.overworld);
    }
}

TEST_F(PortalTest, TripLandsInFrontOfTheScaledColumnInTheOtherDimension) {
    struct Case {
        const char* from;
        glm::dvec3 feet;
        const char* to;
        int tx, tz;
    };
    const Case cases[] = {
        {"overworld", {-0.5, 64.0, 15.9}, "nether", -1, 1},
        {"overworld", {-9.0, 80.0, 100.2}, "nether", -2, 12},
        {"nether", {12.0, 40.0, -0.5}, "overworld", 96, -8},
        {"nether", {-3.7, 40.0, 2.2}, "overworld", -32, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        overworld = FakeWorld();
        nether = FakeWorld();
        switches.clear();
        pm.cooldown = 0.0;
        dim = c.from;
        feet = c.feet;
        pm._teleport();
        ASSERT_EQ(switches.size(), 1u);
        EXPECT_EQ(switches[0].target, c.to);
        // Empty worlds: the platform is built and the frame stands on it.
        EXPECT_EQ(switches[0].dest, glm::dvec3(c.tx + 0.5, portal::PLATFORM_Y, c.tz + 1.5));
        EXPECT_EQ(world(c.to).get_block(c.tx, portal::PLATFORM_Y, c.tz), NETHER_PORTAL);
        EXPECT_EQ(dim, c.to);
        EXPECT_EQ(pm.cooldown, portal::COOLDOWN);
    }
}

TEST_F(PortalTest, DestinationChunksArePreloadedBeforeTheGroundIsLookedAt) {
    // Netherrack ground at y 40 in chunks that are not loaded yet.
    nether.fill(-40, 40, -10, 10, 40, 50, NETHERRACK);
    for (int cx = -3; cx <= 1; ++cx)
        for (int cz = -1; cz <= 3; ++cz) nether.unload_chunk(cx, cz);
    const glm::dvec3 dest = pm._destination("nether", -1, 17);
    std::set<Preload> got(preloads.begin(), preloads.end());
    std::set<Preload> want;
    for (int cx = -2; cx <= 0; ++cx)
        for (int cz = 0; cz <= 2; ++cz) want.insert({"nether", cx, cz});
    EXPECT_EQ(got, want);
    std::vector<std::string> order(9, "preload");
    order.push_back("safe_spawn");
    EXPECT_EQ(calls, order);
    EXPECT_EQ(dest, glm::dvec3(-0.5, 41.0, 18.5));
    EXPECT_EQ(nether.get_block(-1, 41, 17), NETHER_PORTAL);
}

// The expected block of a built frame at (x, y, z) around it, or none outside what it writes.
std::optional<int> frame_block(int dx, int dy, int dz, int floor_id) {
    if (dz == 0 && dx >= -1 && dx <= 2 && dy >= -1 && dy <= 3) {
        const bool inside = dx >= 0 && dx <= 1 && dy >= 0 && dy <= 2;
        return inside ? NETHER_PORTAL : OBSIDIAN;
    }
    if (dz == 1 && dx >= -1 && dx <= 2 && dy >= -1 && dy <= 2) return dy == -1 ? floor_id : AIR;
    return std::nullopt;
}

TEST_F(PortalTest, BuiltFrameStandsOnTheGroundWithRoomInFront) {
    // Uneven nether ground: the landing column is standable at y 41, a wall stands in front.
    nether.fill(0, 30, -5, 20, 40, 20, NETHERRACK);
    nether.fill(8, 41, 6, 14, 45, 8, NETHERRACK);
    const glm::dvec3 dest = pm._destination("nether", 10, 5);
    EXPECT_EQ(dest, glm::dvec3(10.5, 41.0, 6.5));
    for (int dx = -3; dx <= 4; ++dx)
        for (int dy = -3; dy <= 5; ++dy)
            for (int dz = -2; dz <= 3; ++dz) {
                const std::optional<int> want = frame_block(dx, dy, dz, NETHERRACK);
                if (want) {
                    EXPECT_EQ(nether.get_block(10 + dx, 41 + dy, 5 + dz), *want) << dx << "," << dy << "," << dz;
                }
            }
    EXPECT_EQ(nether.get_block(10, 44, 6), NETHERRACK);  // above the standing space: untouched
    // Written in order: 14 obsidian, 6 portal blocks, then the 16 cells in front.
    ASSERT_EQ(nether.writes.size(), 36u);
    for (std::size_t i = 0; i < nether.writes.size(); ++i) {
        const int id = nether.writes[i].id;
        if (i < 14)
            EXPECT_EQ(id, OBSIDIAN);
        else if (i < 20)
            EXPECT_EQ(id, NETHER_PORTAL);
        else
            EXPECT_TRUE(id == NETHERRACK || id == AIR);
    }
}

TEST_F(PortalTest, ColumnWithoutGroundGetsAPlatformUnderTheFrame) {
    struct Case {
        const char* dim;
        int floor_id;
    };
    for (const Case c : {Case{"nether", NETHERRACK}, Case{"overworld", STONE}}) {
        SCOPED_TRACE(c.dim);
        FakeWorld& w = world(c.dim);
        // A solid column offers no standable cell.
        const int filler = c.floor_id == STONE ? DIRT : NETHERRACK;
        w.fill(-10, 0, -10, 10, 127, 10, filler);
        const glm::dvec3 dest = pm._destination(c.dim, 3, -4);
        EXPECT_EQ(dest, glm::dvec3(3.5, 64.0, -2.5));
        // The 5 x 5 platform from heights 62 to 68, with the frame standing on it.
        for (int x = 1; x <= 5; ++x)
            for (int z = -6; z <= -2; ++z)
                for (int y = 62; y <= 68; ++y) {
                    int want = y == 63 ? c.floor_id : (y >= 64 && y <= 67 ? AIR : filler);
                    if (const std::optional<int> f = frame_block(x - 3, y - 64, z + 4, c.floor_id)) want = *f;
                    EXPECT_EQ(w.get_block(x, y, z), want) << x << "," << y << "," << z;
                }
        EXPECT_EQ(w.get_block(4, 63, -4), OBSIDIAN);  // the frame's bottom row sits at 63
        EXPECT_EQ(w.get_block(6, 64, -4), filler);    // outside the platform
    }
}

TEST_F(PortalTest, PortalBlockWithinTheSearchBoxMeansNoFrameIsBuilt) {
    struct Case {
        int dx, dy, dz;
        bool found;
    };
    const Case cases[] = {
        {3, 0, 0, true},   {-3, -2, -3, true}, {2, 4, 3, true},   {0, -2, 0, true},
        {4, 0, 0, false},  {-4, 0, 0, false},  {0, -3, 0, false}, {0, 5, 0, false},
        {0, 0, 4, false},  {0, 0, -4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << "," << c.dz);
        nether = FakeWorld();
        nether.fill(10, 30, 10, 30, 40, 30, NETHERRACK);  // landing at y 41
        nether.set(20 + c.dx, 41 + c.dy, 20 + c.dz, NETHER_PORTAL);
        const glm::dvec3 dest = pm._destination("nether", 20, 20);
        EXPECT_EQ(dest, glm::dvec3(20.5, 41.0, 21.5));
        EXPECT_EQ(nether.writes.empty(), c.found);
    }
}

TEST_F(PortalTest, ReturnTripScalesBackAndBuildsASecondFrameOutsideTheBox) {
    overworld.fill(80, 63, -8, 120, 63, 8, STONE);
    build_obsidian_frame(overworld, Plane::x, {100, 64, 0}, 2, 3);
    ASSERT_TRUE(pm.ignite({100, 64, 0}));
    nether.fill(0, 30, -8, 20, 40, 8, NETHERRACK);

    feet = glm::dvec3(100.5, 64.0, 0.5);
    pm._teleport();
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].dest, glm::dvec3(12.5, 41.0, 1.5));

    // Back through the nether frame's left column: overworld column 96; the first portal (100, 101)
    // lies outside the search box, so a second frame is built.
    feet = glm::dvec3(12.5, 41.0, 0.5);
    pm.cooldown = 0.0;
    pm._teleport();
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[1].target, "overworld");
    EXPECT_EQ(switches[1].dest, glm::dvec3(96.5, 64.0, 1.5));
    EXPECT_EQ(overworld.get_block(96, 64, 0), NETHER_PORTAL);

    // Through the right column (13 -> 104) the first portal is within reach: nothing is built.
    dim = "nether";
    feet = glm::dvec3(13.5, 41.0, 0.5);
    overworld.writes.clear();
    pm._teleport();
    ASSERT_EQ(switches.size(), 3u);
    EXPECT_TRUE(overworld.writes.empty());
    EXPECT_EQ(overworld.get_block(104, 64, 0), AIR);
    EXPECT_EQ(switches[2].dest.x, 104.5);
}

TEST(PortalManagerSetup, EveryControllerHookIsRequired) {
    PortalHost h;
    EXPECT_THROW(PortalManager{h}, std::invalid_argument);
}

}  // namespace
}  // namespace tv
