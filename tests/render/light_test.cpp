/*
 * Checks light::compute, which takes the block ids and an opacity mask of a chunk with a one-cell
 * border and returns sky and block light per cell as level / 15. Padded builds such arrays by hand
 * and derives opacity from IS_OPAQUE. Fixed layouts pin down the open sky, an overhang, a torch
 * cave, opaque emitters and the corner column. Random grids are compared cell for cell with
 * jacobi, a plain pass-by-pass flood. Finally, real chunks are padded with mesher::padded to show
 * what a neighbour's border layer contributes.
 */
#include "blocks/block_registry.hpp"
#include "render/light.hpp"
#include "render/mesher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tv {
namespace {

using light::pad_index;
using light::PAD_VOLUME;
using light::PAD_X;
using light::PAD_Y;
using light::PAD_Z;

// A padded array built by hand, lit with the block table's opacity.
struct Padded {
    // Every cell starts as AIR, so a test only writes the blocks it needs.
    std::vector<std::uint8_t> ids = std::vector<std::uint8_t>(PAD_VOLUME, AIR);

    void set(int px, int py, int pz, int id) { ids[pad_index(px, py, pz)] = static_cast<std::uint8_t>(id); }
    void fill(int x0, int y0, int z0, int x1, int y1, int z1, int id) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z) set(x, y, z, id);
    }
    std::vector<std::uint8_t> opaque() const {
        std::vector<std::uint8_t> o(PAD_VOLUME);
        // The mask holds 1 for an opaque id and 0 otherwise, which is the form compute takes as
        // its second argument.
        for (int i = 0; i < PAD_VOLUME; ++i) o[i] = IS_OPAQUE[ids[i]] ? 1 : 0;
        return o;
    }
    light::Light lit() const { return light::compute(ids, opaque()); }
};

// This turns a stored fraction back into the 0–15 level by rounding. For example, 14/15 gives 14
// even if the float is slightly off.
int level(const std::vector<float>& l, int px, int py, int pz) {
    return static_cast<int>(std::lround(l[pad_index(px, py, pz)] * 15.0f));
}

// Stone fills everything up to y 60. Above it, water, leaves, glass and a slab must all pass full
// sky (1.0) to every cell, and no cell may get block light. The exact equality also requires that
// none of these clear blocks cuts the sky.
TEST(Light, SkyReachesEveryCellAboveTheGroundThroughClearBlocks) {
    Padded p;
    p.fill(0, 0, 0, PAD_X - 1, 60, PAD_Z - 1, STONE);
    p.fill(5, 61, 5, 5, 63, 5, WATER);
    p.set(6, 70, 6, LEAVES_OAK);
    p.set(7, 65, 7, GLASS);
    p.set(8, 61, 8, SLAB_STONE);
    const light::Light l = p.lit();
    for (int px = 0; px < PAD_X; ++px)
        for (int pz = 0; pz < PAD_Z; ++pz)
            for (int py = 0; py < PAD_Y; ++py) {
                const float expected = py > 60 ? 1.0f : 0.0f;
                ASSERT_EQ(l.sky[pad_index(px, py, pz)], expected) << px << " " << py << " " << pz;
                ASSERT_EQ(l.block[pad_index(px, py, pz)], 0.0f);
            }
}

// Column px 4 is open, so y 61 there has 15. Under the roof, each cell further east loses one
// level: px 10 is six steps away and gets 9, and px 17 gets 2. The roof cell itself gets 0, and
// the cell above it is open sky again.
TEST(Light, OverhangLosesOneLevelPerStepFromTheOpenSky) {
    Padded p;
    p.fill(0, 0, 0, PAD_X - 1, 60, PAD_Z - 1, STONE);
    p.fill(5, 62, 0, PAD_X - 1, 62, PAD_Z - 1, STONE);  // a roof over px >= 5, open to the west
    const light::Light l = p.lit();
    const struct {
        int px, expected;
    } cases[] = {{4, 15}, {5, 14}, {6, 13}, {7, 12}, {10, 9}, {17, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.px);
        EXPECT_EQ(level(l.sky, c.px, 61, 9), c.expected);
    }
    EXPECT_EQ(level(l.sky, 6, 62, 9), 0);   // the roof itself
    EXPECT_EQ(level(l.sky, 6, 63, 9), 15);  // above the roof
}

// The torch's own cell holds 14 and each air cell along the corridor holds one less. So px 12,
// eight steps away, has 6. Sky stays 0 because the stone is sealed up to the top.
TEST(Light, TorchInAClosedCave) {
    Padded p;
    p.fill(0, 0, 0, PAD_X - 1, PAD_Y - 1, PAD_Z - 1, STONE);
    p.fill(4, 40, 9, 12, 40, 9, AIR);
    p.set(4, 40, 9, TORCH);
    const light::Light l = p.lit();
    for (int px = 4; px <= 12; ++px) {
        SCOPED_TRACE(px);
        EXPECT_EQ(level(l.block, px, 40, 9), 14 - (px - 4));
        EXPECT_EQ(level(l.sky, px, 40, 9), 0);
    }
    // The walls around the cave stay dark.
    for (const auto& w : {std::array{3, 40, 9}, {13, 40, 9}, {4, 41, 9}, {5, 39, 9}, {6, 40, 8}, {6, 40, 10}})
        EXPECT_EQ(level(l.block, w[0], w[1], w[2]), 0) << w[0] << " " << w[1] << " " << w[2];
}

// An opaque emitter keeps its own level although opaque cells otherwise hold nothing, and it
// spreads into the air beside it. For example, magma gives 3, then 2, then 1. The stone behind it
// gets no light.
TEST(Light, OpaqueEmittersKeepAndSpreadTheirLevel) {
    const struct {
        int id, own, beside;
    } cases[] = {{GLOWSTONE, 15, 14}, {LAMP_ON, 15, 14}, {MAGMA_BLOCK, 3, 2}, {LAVA, 15, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Padded p;
        p.fill(0, 0, 0, PAD_X - 1, PAD_Y - 1, PAD_Z - 1, STONE);
        p.set(8, 40, 8, c.id);
        p.set(9, 40, 8, AIR);
        p.set(10, 40, 8, AIR);
        const light::Light l = p.lit();
        EXPECT_EQ(level(l.block, 8, 40, 8), c.own);
        EXPECT_EQ(level(l.block, 9, 40, 8), c.beside);
        EXPECT_EQ(level(l.block, 10, 40, 8), std::max(c.beside - 1, 0));
        EXPECT_EQ(level(l.block, 7, 40, 8), 0);  // stone on the far side
    }
}

// Only the corner column (0, *, 0) is open to the sky. The two border cells beside it are one step
// away (14), the chunk's corner cell is two steps away (13), and the next cell is 12. The stone at
// (1, 41, 1) stays 0.
TEST(Light, CornerColumnLightsAPocketAtTheChunkCorner) {
    Padded p;
    p.fill(0, 0, 0, PAD_X - 1, PAD_Y - 1, PAD_Z - 1, STONE);
    for (int py = 0; py < PAD_Y; ++py) p.set(0, py, 0, AIR);  // corner columns are always air
    p.set(0, 40, 1, AIR);                                      // west plane
    p.set(1, 40, 0, AIR);                                      // north plane
    p.set(1, 40, 1, AIR);                                      // the chunk's corner cell
    p.set(2, 40, 1, AIR);
    const light::Light l = p.lit();
    EXPECT_EQ(level(l.sky, 0, 40, 1), 14);
    EXPECT_EQ(level(l.sky, 1, 40, 0), 14);
    EXPECT_EQ(level(l.sky, 1, 40, 1), 13);
    EXPECT_EQ(level(l.sky, 2, 40, 1), 12);
    EXPECT_EQ(level(l.sky, 1, 41, 1), 0);
}

// The flood as plain whole-array passes: every cell takes the best of its neighbours minus
// one, then its own source; blocked cells are cleared; at most 14 passes.
std::vector<int> jacobi(const std::vector<int>& source, const std::vector<bool>& blocked) {
    // Each pass moves light at most one cell. A level of 15 needs 14 steps to fade to 1, so 14
    // passes reach every cell a source can light.
    std::vector<int> l = source;
    for (int pass = 0; pass < 14; ++pass) {
        // next is filled from l, which is left unchanged. So every cell in a pass sees only the
        // previous pass, and visiting order does not matter.
        std::vector<int> next = l;
        for (int px = 0; px < PAD_X; ++px)
            for (int py = 0; py < PAD_Y; ++py)
                for (int pz = 0; pz < PAD_Z; ++pz) {
                    int& n = next[pad_index(px, py, pz)];
                    if (px > 0) n = std::max(n, l[pad_index(px - 1, py, pz)] - 1);
                    if (px < PAD_X - 1) n = std::max(n, l[pad_index(px + 1, py, pz)] - 1);
                    if (py > 0) n = std::max(n, l[pad_index(px, py - 1, pz)] - 1);
                    if (py < PAD_Y - 1) n = std::max(n, l[pad_index(px, py + 1, pz)] - 1);
                    if (pz > 0) n = std::max(n, l[pad_index(px, py, pz - 1)] - 1);
                    if (pz < PAD_Z - 1) n = std::max(n, l[pad_index(px, py, pz + 1)] - 1);
                }
        for (int i = 0; i < PAD_VOLUME; ++i) {
            // The source is applied after the neighbour maximum and the blocked clear after that.
            // So a blocked cell ends at 0 even if it is a source, while an unblocked source never
            // falls below its own level.
            next[i] = std::max(next[i], source[i]);
            if (blocked[i]) next[i] = 0;
        }
        // A pass that changes nothing means the flood is finished, so the remaining passes are
        // skipped.
        if (next == l) break;
        l = std::move(next);
    }
    return l;
}

// Each seed sets how dense solids are below and above y 70 and how often an emitter appears. A
// draw under the emitter chance places an emitter first, and one under the solid chance places a
// filler. compute must agree with jacobi in every cell, with float equality against level / 15.
TEST(Light, MatchesPlainPassesOnRandomGrids) {
    const int fillers[] = {STONE, STONE, STONE, DIRT, GLASS, WATER, LEAVES_OAK, SLAB_STONE};
    const int emitters[] = {TORCH, GLOWSTONE, LAVA, MAGMA_BLOCK, RTORCH_ON, NETHER_PORTAL, LAMP_ON};
    const struct {
        unsigned seed;
        double solid_below, solid_above, emitter;
    } cases[] = {{1, 0.6, 0.05, 0.002}, {2, 0.3, 0.02, 0.01}, {3, 0.85, 0.3, 0.001}, {4, 0.5, 0.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        std::mt19937 rng(c.seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        Padded p;
        for (int px = 0; px < PAD_X; ++px)
            for (int py = 0; py < PAD_Y; ++py)
                for (int pz = 0; pz < PAD_Z; ++pz) {
                    const double solid = py < 70 ? c.solid_below : c.solid_above;
                    const double r = u(rng);
                    if (r < c.emitter)
                        p.set(px, py, pz, emitters[rng() % std::size(emitters)]);
                    else if (r < solid)
                        p.set(px, py, pz, fillers[rng() % std::size(fillers)]);
                }
        const std::vector<std::uint8_t> o = p.opaque();

        std::vector<int> sky_source(PAD_VOLUME, 0), block_source(PAD_VOLUME, 0);
        std::vector<bool> sky_blocked(PAD_VOLUME), block_blocked(PAD_VOLUME);
        for (int px = 0; px < PAD_X; ++px)
            for (int pz = 0; pz < PAD_Z; ++pz) {
                // top is the highest opaque cell of the column, or −1 if there is none. Every cell
                // above it is a sky source at 15, so a column with no opaque cell is lit from y 0.
                int top = -1;
                for (int py = 0; py < PAD_Y; ++py)
                    if (o[pad_index(px, py, pz)]) top = py;
                for (int py = top + 1; py < PAD_Y; ++py) sky_source[pad_index(px, py, pz)] = 15;
            }
        for (int i = 0; i < PAD_VOLUME; ++i) {
            block_source[i] = LIGHT_EMISSION[p.ids[i]];
            // Sky light is stopped by every opaque cell. Block light is stopped only by opaque
            // cells that emit nothing, so opaque emitters still pass on their own level.
            sky_blocked[i] = o[i] != 0;
            block_blocked[i] = o[i] != 0 && block_source[i] == 0;
        }
        const std::vector<int> sky = jacobi(sky_source, sky_blocked);
        const std::vector<int> block = jacobi(block_source, block_blocked);

        const light::Light l = light::compute(p.ids, o);
        int sky_mismatches = 0, block_mismatches = 0;
        for (int i = 0; i < PAD_VOLUME; ++i) {
            sky_mismatches += l.sky[i] != static_cast<float>(sky[i]) / 15.0f;
            block_mismatches += l.block[i] != static_cast<float>(block[i]) / 15.0f;
        }
        EXPECT_EQ(sky_mismatches, 0);
        EXPECT_EQ(block_mismatches, 0);
        // The grids must exercise partial levels in both channels to mean anything.
        EXPECT_GT(std::count_if(sky.begin(), sky.end(), [](int v) { return v > 0 && v < 15; }), 0);
        // Seed 4 places no emitters, so only grids with emitters are required to show partial
        // block levels.
        if (c.emitter > 0) {
            EXPECT_GT(std::count_if(block.begin(), block.end(), [](int v) { return v > 0 && v < 14; }), 0);
        }
    }
}

TEST(Light, RejectsArraysOfTheWrongShape) {
    std::vector<std::uint8_t> ok(PAD_VOLUME), short_one(PAD_VOLUME - 1);
    // A size other than PAD_VOLUME in either array must throw invalid_argument.
    EXPECT_THROW(light::compute(short_one, ok), std::invalid_argument);
    EXPECT_THROW(light::compute(ok, short_one), std::invalid_argument);
}

// Light seen by a chunk through the facing layers of its neighbours.
struct EdgeCase {
    const char* name;
    int side;               // index into the neighbour list: west, east, north, south
    int nx, nz;             // a cell of that neighbour in its facing layer
    int deep_x, deep_z;     // the same cell two layers further into the neighbour
    int cx, cz;             // the chunk cell facing the neighbour's layer
};

// West's facing layer is its x 15, and the deep cell is two layers further in at x 13. The chunk's
// own cell facing it is x 0. The level calls read the chunk cell (x, y, z) at padded (x + 1, y +
// 1, z + 1).
const EdgeCase EDGES[] = {
    {"west", 0, 15, 8, 13, 8, 0, 8},
    {"east", 1, 0, 8, 2, 8, 15, 8},
    {"north", 2, 8, 15, 8, 13, 8, 0},
    {"south", 3, 8, 0, 8, 2, 8, 15},
};

light::Light light_of_chunk(const BlockArray& blocks, const mesher::Neighbors& n) {
    // The neighbours' border layers are folded into the padded ids by mesher::padded, and opacity
    // is then derived from those ids.
    const std::vector<std::uint8_t> p = mesher::padded(blocks, n);
    std::vector<std::uint8_t> o(PAD_VOLUME);
    for (int i = 0; i < PAD_VOLUME; ++i) o[i] = IS_OPAQUE[p[i]] ? 1 : 0;
    return light::compute(p, o);
}

// A torch at y 64 in the facing layer sits in the padding, one step from the chunk cell at padded
// y 65. The torch cell is 14, so the chunk cell is 13. A torch two layers deeper is outside the
// padding and lights nothing.
TEST(Light, OnlyANeighboursFacingLayerLightsTheChunk) {
    for (const EdgeCase& e : EDGES) {
        SCOPED_TRACE(e.name);
        BlockArray chunk = make_block_array();
        chunk[block_index(5, 5, 5)] = STONE;
        for (bool deep : {false, true}) {
            BlockArray other = make_block_array();
            other[deep ? block_index(e.deep_x, 64, e.deep_z) : block_index(e.nx, 64, e.nz)] = TORCH;
            mesher::Neighbors n{};
            n[e.side] = other;
            const light::Light l = light_of_chunk(chunk, n);
            EXPECT_EQ(level(l.block, e.cx + 1, 65, e.cz + 1), deep ? 0 : 13) << (deep ? "deep" : "facing");
        }
    }
}

// The chunk is solid stone except one pocket against the border at y 50. With no neighbour, the
// padding on that side acts as open sky, and the pocket, one step from it, gets 14. A solid
// neighbour seals it to 0.
TEST(Light, MissingNeighbourIsOpenSkyAlongItsLayer) {
    for (const EdgeCase& e : EDGES) {
        SCOPED_TRACE(e.name);
        BlockArray solid = make_block_array();
        std::fill(solid.begin(), solid.end(), STONE);
        BlockArray chunk = solid;
        chunk[block_index(e.cx, 50, e.cz)] = AIR;  // a pocket against the border, deep underground
        mesher::Neighbors present{};
        present[e.side] = solid;
        EXPECT_EQ(level(light_of_chunk(chunk, mesher::Neighbors{}).sky, e.cx + 1, 51, e.cz + 1), 14);
        EXPECT_EQ(level(light_of_chunk(chunk, present).sky, e.cx + 1, 51, e.cz + 1), 0);
    }
}

}  // namespace
}  // namespace tv
