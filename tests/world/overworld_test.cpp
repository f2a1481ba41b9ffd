/*
 * Tests the overworld generator end to end. It checks the seeds and first draws, the four 2D
 * climate fields sampled per column, the bedrock noise, and how fixed column samples map to biome,
 * surface height, surface layers and seabeds. It checks the exact shapes of lone oaks and spruces,
 * structural rules over about three hundred chunks, hashed whole-chunk results and concurrent
 * generation. generate_from takes the column samples directly, bypassing the fields, so biome and
 * height rules can be tested with chosen inputs. The helpers rebuild expectations independently: a
 * surface scan, a sample builder, tree-cell extraction and reference tree shapes.
 */
#include "blocks/block_registry.hpp"
#include "world/biome.hpp"
#include "world/mt19937.hpp"
#include "world/noise.hpp"
#include "world/overworld.hpp"

#include "concurrent_generation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace tv {
namespace {

using Cell = std::tuple<int, int, int>;

// Both tree kinds count, so the helpers work for oak and spruce chunks alike.
bool is_log(int id) { return id == LOG_OAK || id == LOG_SPRUCE; }
bool is_leaf(int id) { return id == LEAVES_OAK || id == LEAVES_SPRUCE; }

// The column's surface: its highest block that is not air, water, snow or part of a tree.
int surface(const Chunk& c, int x, int z) {
    // The scan goes top-down, so the first qualifying block is the surface. A column with none
    // returns -1.
    for (int y = WORLD_HEIGHT - 1; y >= 0; --y) {
        const int id = c.get(x, y, z);
        if (id != AIR && id != WATER && id != SNOW_LAYER && !is_log(id) && !is_leaf(id)) return y;
    }
    return -1;
}

// Every column's samples set by a function of its local (x, z).
WorldGen::Columns columns_of(const std::function<void(int x, int z, double& cont, double& det, double& t, double& h)>& f) {
    // Sample arrays are indexed x * 16 + z, the same x-outer layout as a Noise2D grid of the
    // chunk, so index i matches grid index i.
    WorldGen::Columns cols;
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            const int i = x * 16 + z;
            f(x, z, cols.continental[i], cols.detail[i], cols.temp[i], cols.humid[i]);
        }
    return cols;
}

// Cells holding logs or leaves, by id.
std::map<Cell, int> tree_cells(const Chunk& c) {
    // Keyed by cell with the block id as value, so comparing with a reference shape checks
    // positions and log or leaf kinds together.
    std::map<Cell, int> cells;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < WORLD_HEIGHT; ++y)
            for (int z = 0; z < 16; ++z)
                if (is_log(c.get(x, y, z)) || is_leaf(c.get(x, y, z))) cells[{x, y, z}] = c.get(x, y, z);
    return cells;
}

// Reference oak on surface row sy. The trunk fills sy + 1..sy + height. Leaves cover four rows,
// top - 2..top + 1: the lower two are a 5 x 5 square without its corners and the upper two a
// five-cell plus. Trunk cells keep their log. With sy 64 and height 5, logs fill 65..69, wide
// leaves sit at 67 and 68, and plus-shaped leaves at 69 and 70.
std::map<Cell, int> lone_oak(int x, int sy, int z, int height) {
    std::map<Cell, int> cells;
    const int top = sy + height;
    for (int y = sy + 1; y <= top; ++y) cells[{x, y, z}] = LOG_OAK;
    for (int y = top - 2; y <= top + 1; ++y)
        for (int dx = -2; dx <= 2; ++dx)
            for (int dz = -2; dz <= 2; ++dz) {
                const bool wide = y < top;
                const bool in = wide ? !(std::abs(dx) == 2 && std::abs(dz) == 2) : std::abs(dx) + std::abs(dz) <= 1;
                if (in && !cells.count({x + dx, y, z + dz})) cells[{x + dx, y, z + dz}] = LEAVES_OAK;
            }
    return cells;
}

// Reference spruce. Leaf layers count down from the trunk top and stop at sy + 2, so the log at sy
// + 1 stays bare. The eight radii cover heights up to 9 (layers 0..height - 2). With sy 64 and
// height 6, layers at y 70..66 take radii 0, 0, 1, 1, 2, and one leaf caps the trunk at 71.
std::map<Cell, int> lone_spruce(int x, int sy, int z, int height) {
    std::map<Cell, int> cells;
    const int top = sy + height;
    for (int y = sy + 1; y <= top; ++y) cells[{x, y, z}] = LOG_SPRUCE;
    // Radii from the top down: 0 0 1 1 2 2 0 0 ...
    const int radius[] = {0, 0, 1, 1, 2, 2, 0, 0};
    for (int layer = 0; top - layer >= sy + 2; ++layer) {
        const int r = radius[layer];
        for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz)
                if (!cells.count({x + dx, top - layer, z + dz})) cells[{x + dx, top - layer, z + dz}] = LEAVES_SPRUCE;
    }
    cells[{x, top + 1, z}] = LEAVES_SPRUCE;
    return cells;
}

TEST(WorldGen, SeedsAndWorkedDraws) {
    const WorldGen gen(1737);
    // The same seeds whose value noise at (0, 40, 0) the noise test pins.
    EXPECT_EQ(gen.cave_seed1, 1737005711u);
    EXPECT_EQ(gen.cave_seed2, 1737005811u);
    EXPECT_EQ(noise::value_noise3(gen.cave_seed1, 0, 40, 0, 1, 1, 1, 0.045, 0.07)[0], 0.04973941039148255);
    EXPECT_EQ(noise::value_noise3(gen.cave_seed2, 0, 40, 0, 1, 1, 1, 0.045, 0.07)[0], -0.07264008167400982);

    EXPECT_EQ(WorldGen::vein_seed(1737, 0, 0), 219200674850901u);  // above 2^32: a two-word key
    // A seed wider than 32 bits starts MT19937 from two words, which MT19937's own test shows
    // differs from the low word alone.
    MT19937 veins(WorldGen::vein_seed(1737, 0, 0));
    // The vein draws are consumed in this order. Each value depends on every draw before it.
    EXPECT_EQ(veins.randint(0, 15), 8);
    EXPECT_EQ(veins.randint(0, 127), 79);
    EXPECT_EQ(veins.randint(0, 15), 9);
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(veins.randint(-1, 1), 1);

    EXPECT_EQ(WorldGen::tree_seed(1737, 1, -1), 2548512119u);
    MT19937 trees(WorldGen::tree_seed(1737, 1, -1));
    // Both draws give 10, the column (10, 10) where FlatPlainsChunkFixture and SpruceShape expect
    // their single tree. Those tests skip these two draws before drawing the height.
    EXPECT_EQ(trees.randint(2, 13), 10);
    EXPECT_EQ(trees.randint(2, 13), 10);

    EXPECT_EQ(WorldGen::bedrock_seed(1737, -3, 5), 4144981819u);
    MT19937 bedrock(WorldGen::bedrock_seed(1737, -3, 5));
    // These three draws decide bedrock at y 1..3 for world column (-3, 5), the column
    // BedrockOfColumnMinus3Plus5 checks.
    EXPECT_EQ(bedrock.random(), 0.8625691389967153);
    EXPECT_EQ(bedrock.random(), 0.48263961142179457);
    EXPECT_EQ(bedrock.random(), 0.7754042448564923);

    // Only the low 48 bits of the world seed reach the vein generator.
    EXPECT_EQ(WorldGen::vein_seed(1737 + (1ll << 48), 3, -4), WorldGen::vein_seed(1737, 3, -4));
}

TEST(WorldGen, ColumnSamplesComeFromTheFourFields) {
    const WorldGen gen(-77);
    // Chunk (-3, 5) starts at world block (-48, 80), the origin each field's expected grid is
    // sampled from.
    const WorldGen::Columns cols = gen.columns(-3, 5);
    struct Case {
        const char* name;
        const std::array<double, 256>& got;
        std::int64_t salt;
        double scale;
        int octaves;
    };
    // Continental, detail, temperature and humidity come from salts 100..400, each with its own
    // scale and octave count.
    const Case cases[] = {
        {"continental", cols.continental, 100, 0.0055, 4},
        {"detail", cols.detail, 200, 0.045, 2},
        {"temp", cols.temp, 300, 0.004, 2},
        {"humid", cols.humid, 400, 0.004, 2},
    };
    for (const Case& k : cases) {
        const std::vector<double> want = Noise2D(-77, k.salt, k.scale, k.octaves).grid(-48, 80, 16, 16);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(k.got[i], want[i]) << k.name << " " << i;
    }
}

TEST(WorldGen, BedrockOfColumnMinus3Plus5) {
    // World column (-3, 5) is local (13, 5) of chunk (-1, 0): bedrock at y 0 and y 2 only.
    const Chunk c = WorldGen(1737).generate(-1, 0);
    ASSERT_GE(surface(c, 13, 5), 6);  // y 2 is stone before the bedrock noise
    // Draws 0.8626, 0.4826 and 0.7754 against thresholds 0.75, 0.5 and 0.25 for y 1, 2 and 3: only
    // y 2 passes.
    EXPECT_EQ(c.get(13, 0, 5), BEDROCK);
    EXPECT_NE(c.get(13, 1, 5), BEDROCK);
    EXPECT_EQ(c.get(13, 2, 5), BEDROCK);
    EXPECT_NE(c.get(13, 3, 5), BEDROCK);
}

TEST(WorldGen, FlatPlainsChunkFixture) {
    // With every sample zero, each column is plains at height 64 and the chunk gets one tree attempt.
    const WorldGen gen(1737);
    const WorldGen::Columns flat{};
    const Chunk c = gen.generate_from(1, -1, flat);
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            EXPECT_EQ(c.biome_at(x, z), biome::PLAINS);
            EXPECT_EQ(c.get(x, 64, z), GRASS);
            EXPECT_EQ(c.get(x, 63, z), DIRT);  // the cell under the top is never carved
            for (int y = 60; y <= 62; ++y) EXPECT_TRUE(c.get(x, y, z) == DIRT || c.get(x, y, z) == AIR);
            EXPECT_EQ(c.get(x, 0, z), BEDROCK);
            // The bedrock noise, checked against a generator seeded for this column alone.
            MT19937 g(WorldGen::bedrock_seed(1737, 16 + x, -16 + z));
            const double d1 = g.random(), d2 = g.random(), d3 = g.random();
            // Each of y 1..3 gets its own draw, with a bedrock chance of 0.75, 0.5 and 0.25
            // respectively, while y 0 is always bedrock.
            EXPECT_EQ(c.get(x, 1, z) == BEDROCK, d1 < 0.75) << x << "," << z;
            EXPECT_EQ(c.get(x, 2, z) == BEDROCK, d2 < 0.5) << x << "," << z;
            EXPECT_EQ(c.get(x, 3, z) == BEDROCK, d3 < 0.25) << x << "," << z;
            for (int y = 4; y < 128; ++y) ASSERT_NE(c.get(x, y, z), BEDROCK);
        }
    // The one oak stands at the first attempt's column, with the height drawn right after it.
    MT19937 trees(WorldGen::tree_seed(1737, 1, -1));
    trees.randint(2, 13);
    trees.randint(2, 13);
    // After the two position draws, an oak's height is drawn from 4..6.
    const int height = static_cast<int>(trees.randint(4, 6));
    EXPECT_EQ(tree_cells(c), lone_oak(10, 64, 10, height));
}

TEST(WorldGen, FlatChunkCaveCellAtY40IsCarved) {
    // The two cave fields at block (0, 40, 0) are small enough to carve it under a height-64 column.
    const Chunk c = WorldGen(1737).generate_from(0, 0, WorldGen::Columns{});
    EXPECT_EQ(c.get(0, 40, 0), AIR);
}

TEST(WorldGen, ClimateFixtures) {
    const WorldGen gen(1737);
    struct Case {
        const char* name;
        double cont, det, temp, humid;
        int biome, height, top, filler;
    };
    // Heights in the case comments follow 64 + (scaled continental or detail) truncated toward the
    // lower whole block. A case with top and filler of -1 has no land layers to check.
    const Case cases[] = {
        {"desert", 0.0, 0.0, 0.5, -0.5, biome::DESERT, 64, SAND, SANDSTONE},
        {"tundra", 0.0, 0.0, -0.5, 0.0, biome::TUNDRA, 64, GRASS, DIRT},
        {"forest hill", 0.25, 0.0, 0.0, 0.5, biome::FOREST, 70, GRASS, DIRT},  // 64 + 8.5 * 0.8 = 70.8
        {"extreme hills", 1.0, 0.0, -1.0, 0.0, biome::EXTREME_HILLS, 116, GRASS, DIRT},  // clamped from 121.8
        {"deep ocean", -0.5, 0.0, 0.0, 0.0, biome::OCEAN, 47, -1, -1},
        {"plains seabed", 0.0, -1.5 / 7.0, 0.0, 0.0, biome::PLAINS, 63, -1, -1},  // 64 - 1.5 * 0.45 = 63.3
        {"taiga seabed", 0.0, -1.9 / 7.0, -0.2, 0.0, biome::TAIGA, 62, -1, -1},   // 64 - 1.9 * 0.9 = 62.3
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const WorldGen::Columns cols = columns_of([&](int, int, double& c, double& d, double& t, double& h) {
            c = k.cont;
            d = k.det;
            t = k.temp;
            h = k.humid;
        });
        // Chunk -1 covers negative world x, where the seabed pattern meets C++'s sign-keeping %.
        for (auto [cx, cz] : {std::pair{0, 0}, std::pair{-1, 0}}) {
            const Chunk c = gen.generate_from(cx, cz, cols);
            for (int x = 0; x < 16; ++x)
                for (int z = 0; z < 16; ++z) {
                    ASSERT_EQ(c.biome_at(x, z), k.biome);
                    ASSERT_EQ(surface(c, x, z), k.height) << x << "," << z;
                    const int h = k.height;
                    if (h >= 64) {
                        ASSERT_EQ(c.get(x, h, z), k.top);
                        ASSERT_EQ(c.get(x, h - 1, z), k.filler);
                        if (k.biome == biome::TUNDRA) { ASSERT_EQ(c.get(x, h + 1, z), SNOW_LAYER); }
                        continue;
                    }
                    // Below 64, the top two blocks are seabed: gravel where (wx + wz) % 5 == 0,
                    // sand otherwise. Because % keeps the sign of a negative operand, wx = -5, wz
                    // = 0 gives 0 (gravel) while wx = -4 gives -4 (sand).
                    const int wx = 16 * cx + x, wz = 16 * cz + z;
                    const int bed = (wx + wz) % 5 == 0 ? GRAVEL : SAND;
                    for (int y = h - 1; y <= h; ++y) ASSERT_EQ(c.get(x, y, z), bed) << wx << "," << wz;
                    // Water fills every row from just above the seabed up to 64, and air fills
                    // every row above that.
                    for (int y = h + 1; y <= 64; ++y) ASSERT_EQ(c.get(x, y, z), WATER);
                    for (int y = 65; y < 128; ++y) ASSERT_EQ(c.get(x, y, z), AIR);
                }
            // Gravel seabeds at world columns (0, 0), (2, 3) and (-5, 0).
            if (k.height < 64) {
                if (cx == 0) {
                    // World (0, 0) sums to 0 and (2, 3) to 5, both gravel, while (1, 0) sums to 1
                    // and is sand. Local 11 of chunk -1 is world -5, which is gravel.
                    EXPECT_EQ(c.get(0, k.height, 0), GRAVEL);
                    EXPECT_EQ(c.get(2, k.height, 3), GRAVEL);
                    EXPECT_EQ(c.get(1, k.height, 0), SAND);
                } else {
                    EXPECT_EQ(c.get(11, k.height, 0), GRAVEL);
                }
            }
            // No trees in desert, tundra or ocean chunks, nor on seabeds.
            if (k.biome == biome::DESERT || k.biome == biome::TUNDRA || k.height < 64) { EXPECT_TRUE(tree_cells(c).empty()); }
        }
    }
}

TEST(WorldGen, OakOnATundraColumnReplacesItsSnow) {
    // Tundra everywhere but the plains centre column, which grants the chunk one tree attempt.
    const WorldGen gen(1737);
    // Temperature -0.5 makes tundra. 0.0 at the centre column (8, 8) gives plains there, and that
    // centre is what grants the chunk a tree attempt.
    const WorldGen::Columns cols = columns_of([](int x, int z, double&, double&, double& t, double&) {
        t = (x == 8 && z == 8) ? 0.0 : -0.5;
    });
    const Chunk c = gen.generate_from(1, -1, cols);
    EXPECT_EQ(c.biome_at(10, 10), biome::TUNDRA);
    // The oak's first log occupies 65, the row where tundra snow would lie. The plains centre has
    // no snow, and every other column keeps its snow.
    EXPECT_EQ(c.get(10, 65, 10), LOG_OAK);
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            if (!(x == 10 && z == 10)) { EXPECT_EQ(c.get(x, 65, z), (x == 8 && z == 8) ? AIR : SNOW_LAYER) << x << "," << z; }
}

TEST(WorldGen, SpruceShape) {
    // A taiga chunk whose only land column is the first attempt's (10, 10); the rest are seabeds.
    const WorldGen gen(1737);
    const WorldGen::Columns cols = columns_of([](int x, int z, double&, double& d, double& t, double&) {
        t = -0.2;
        // Detail -1.9/7 drops a taiga column to a seabed at 62, where no tree grows. Detail 0
        // keeps (10, 10) as land at 64.
        d = (x == 10 && z == 10) ? 0.0 : -1.9 / 7.0;
    });
    const Chunk c = gen.generate_from(1, -1, cols);
    EXPECT_EQ(c.biome_at(8, 8), biome::TAIGA);
    MT19937 trees(WorldGen::tree_seed(1737, 1, -1));
    trees.randint(2, 13);
    trees.randint(2, 13);
    // Spruce heights are drawn from 6..9, after the same two position draws as the oak.
    const int height = static_cast<int>(trees.randint(6, 9));
    EXPECT_EQ(tree_cells(c), lone_spruce(10, 64, 10, height));
}

// Structural rules every generated chunk keeps.
void check_chunk(const Chunk& c, std::int64_t seed) {
    // The rules about which chunks may hold trees use the biome at the centre column (8, 8), not
    // the biome of each column.
    const int centre = c.biome_at(8, 8);
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " chunk " << c.cx << "," << c.cz << " column " << x << "," << z);
            const int b = c.biome_at(x, z);
            ASSERT_GE(b, 0);
            ASSERT_LT(b, biome::COUNT);
            const int s = surface(c, x, z);
            // Surfaces lie in 5..116, the same range ClimateFixtures sees when extreme hills are
            // clamped at 116.
            ASSERT_GE(s, 5);
            ASSERT_LE(s, 116);
            ASSERT_EQ(c.get(x, 0, z), BEDROCK);
            ASSERT_EQ(c.get(x, 127, z), AIR);
            for (int y = 1; y <= 4; ++y) ASSERT_NE(c.get(x, y, z), AIR);  // caves start at y 5
            ASSERT_NE(c.get(x, s - 1, z), AIR);                          // nor reach the top two blocks
            for (int y = 0; y < 128; ++y) {
                const int id = c.get(x, y, z);
                // Bedrock stays within y 0..3, the rows the bedrock noise covers.
                if (y > 3) { ASSERT_NE(id, BEDROCK) << y; }
                // More than one row above the surface, only air, water or tree parts appear. The
                // row just above may hold snow.
                if (y > s + 1) { ASSERT_TRUE(id == AIR || id == WATER || is_log(id) || is_leaf(id)) << y; }
                if (id == WATER) { ASSERT_TRUE(y > s && y <= 64) << y; }
                // Ores lie in stone, below the filler, within their vein's reach of its start rows.
                static const std::map<int, int> reach = {{COAL_ORE, 127 + 15}, {IRON_ORE, 63 + 7},   {GOLD_ORE, 31 + 7},
                                                         {REDSTONE_ORE, 15 + 6}, {DIAMOND_ORE, 15 + 6}, {LAPIS_ORE, 31 + 5}};
                // Each reach is an ore's highest start row plus how far its vein can climb. Ores
                // also stay at least five rows under a land surface (64 and up) and four under a
                // seabed.
                if (auto it = reach.find(id); it != reach.end()) {
                    ASSERT_LE(y, it->second) << y;
                    ASSERT_LE(y, s >= 64 ? s - 5 : s - 4) << y;
                }
                if (is_log(id)) {
                    // Logs only stand in 2..13 on both axes, so radius-2 leaves fit inside the
                    // chunk. The wood kind follows the column's biome. Each trunk rests on grass
                    // or dirt at 64 or higher, and its top is capped by leaves.
                    ASSERT_TRUE(x >= 2 && x <= 13 && z >= 2 && z <= 13);
                    ASSERT_EQ(id, biome::tree_kind(b) == biome::TreeKind::spruce ? LOG_SPRUCE : LOG_OAK);
                    const int below = c.get(x, y - 1, z);
                    ASSERT_TRUE(below == id || ((below == GRASS || below == DIRT) && y - 1 >= 64)) << y;
                    if (!is_log(c.get(x, y + 1, z))) { ASSERT_TRUE(is_leaf(c.get(x, y + 1, z))) << y; }
                }
                if (is_leaf(id)) {
                    // A leaf needs a log within two columns, in its own row or one row below. The
                    // bounds check keeps the search inside this chunk.
                    bool near_log = false;
                    for (int dx = -2; dx <= 2 && !near_log; ++dx)
                        for (int dz = -2; dz <= 2 && !near_log; ++dz)
                            for (int dy = -1; dy <= 0 && !near_log; ++dy) {
                                const int lx = x + dx, lz = z + dz;
                                near_log = lx >= 0 && lx < 16 && lz >= 0 && lz < 16 && is_log(c.get(lx, y + dy, lz));
                            }
                    ASSERT_TRUE(near_log) << y;
                }
            }
            // Chunks centred on ocean, desert or tundra hold no logs at all, even in columns of
            // other biomes.
            if (centre == biome::OCEAN || centre == biome::DESERT || centre == biome::TUNDRA) {
                for (int y = 0; y < 128; ++y) ASSERT_FALSE(is_log(c.get(x, y, z)));
            }
            if (b == biome::OCEAN) { ASSERT_LE(s, 61); }
            if (b == biome::EXTREME_HILLS) { ASSERT_GE(s, 108); }
            // Seabeds follow the same gravel and sand pattern. Only ocean columns may sink below
            // 62, and each row up to 64 above them is water.
            if (s < 64) {
                const std::int64_t wx = 16ll * c.cx + x, wz = 16ll * c.cz + z;
                ASSERT_EQ(c.get(x, s, z), (wx + wz) % 5 == 0 ? GRAVEL : SAND);
                ASSERT_TRUE(b == biome::OCEAN || s >= 62);
                for (int y = s + 1; y <= 64; ++y) ASSERT_EQ(c.get(x, y, z), WATER) << y;
            } else {
                // Land shows its biome's top and subsurface blocks. Snow biomes may have an oak
                // log instead of snow on top, as in OakOnATundraColumnReplacesItsSnow.
                ASSERT_NE(b, biome::OCEAN);
                ASSERT_EQ(c.get(x, s, z), biome::surface_top(b));
                ASSERT_EQ(c.get(x, s - 1, z), biome::subsurface(b).first);
                const int above = c.get(x, s + 1, z);
                if (biome::has_snow_layer(b)) {
                    ASSERT_TRUE(above == SNOW_LAYER || above == LOG_OAK);
                } else {
                    ASSERT_NE(above, SNOW_LAYER);
                }
            }
        }
}

TEST(WorldGen, StructuralRulesOverManyChunks) {
    std::set<int> biomes_seen;
    int chunks_with_trees = 0;
    for (std::int64_t seed : {1737ll, -1ll, (1ll << 44) + 987654321ll}) {
        const WorldGen gen(seed);
        // 100 spread chunks per seed, plus two more for seed 1737: 302 chunks in all.
        for (int i = 0; i < 102; ++i) {
            // A spread of chunks, near and far, both signs; for seed 1737 also two of its rare
            // extreme-hills chunks.
            int cx = (i % 10 - 5) * 7 + (i / 10) * 41 - 200;
            int cz = (i / 10 - 5) * 9 - (i % 10) * 37 + 150;
            // Indices 100 and 101 are only used for seed 1737. Other seeds stop after 100 chunks.
            if (i >= 100) {
                if (seed != 1737) break;
                cx = i == 100 ? -134 : 33;
                cz = i == 100 ? 60 : 0;
            }
            const Chunk c = gen.generate(cx, cz);
            ASSERT_EQ(c.cx, cx);
            ASSERT_EQ(c.cz, cz);
            check_chunk(c, seed);
            // check_chunk's ASSERTs return only from check_chunk, so this check stops the whole
            // test at the first broken chunk.
            if (::testing::Test::HasFatalFailure()) return;
            for (std::uint8_t b : c.biome) biomes_seen.insert(b);
            if (!tree_cells(c).empty()) ++chunks_with_trees;
        }
    }
    // Every biome appears somewhere in the sample, and more than 30 of the 302 chunks grow trees.
    EXPECT_EQ(biomes_seen.size(), static_cast<std::size_t>(biome::COUNT));  // the sample covers every biome
    EXPECT_GT(chunks_with_trees, 30);
}

std::uint64_t fnv1a(const Chunk& c) {
    // 64-bit FNV-1a over every block byte and then every biome byte, so a change to either part
    // changes the pinned hash.
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&](std::uint8_t v) { h = (h ^ v) * 1099511628211ull; };
    for (std::uint8_t v : c.blocks) add(v);
    for (std::uint8_t v : c.biome) add(v);
    return h;
}

TEST(WorldGen, GoldenChunks) {
    // Our terrain, pinned: saved edits and LAN peers rely on it never changing. Whole chunks
    // (blocks and biomes) over several seeds, negative and far-away chunks included.
    struct Case {
        std::int64_t seed;
        int cx, cz;
        std::uint64_t hash;
    };
    // The seeds include 0, negative values and values wider than 32 bits. Chunks range up to
    // 100000 away from the origin.
    const Case cases[] = {
        {1737, 0, 0, 13166306100731127653ull},
        {1737, 1, -1, 18206366760704395166ull},
        {1737, -7, 3, 14699051970745176101ull},
        {1737, 25, -60, 7610118043983125549ull},
        {1737, -40, -40, 4761840746372738279ull},   // taiga: spruces
        {1737, -40, -25, 12179240028623855600ull},   // desert
        {1737, -40, 35, 4389594945046431890ull},   // tundra: snow layers
        {0, 0, 0, 5216558189806152654ull},
        {1, -1, -1, 2148166201336143972ull},
        {2000000, 3, 9, 48280384593650686ull},
        {-1737, -12, 40, 13641020053955512262ull},
        {9007199254740993, 7, -2, 4460732441276390072ull},
        {424242, 100000, -100000, 10306341729862073262ull},
    };
    for (const Case& k : cases) {
        const WorldGen gen(k.seed);
        EXPECT_EQ(fnv1a(gen.generate(k.cx, k.cz)), k.hash) << k.seed << ": " << k.cx << "," << k.cz;
    }
}

TEST(WorldGen, ConcurrentGenerationEqualsGenerationAlone) {
    // Each listed chunk is generated concurrently on several threads and compared with a
    // single-threaded run of WorldGen(1737).
    testing::expect_concurrent_equals_alone([] { return std::make_unique<WorldGen>(1737); },
                                            {{0, 0}, {1, -1}, {-3, 7}, {12, 12}, {-40, 2}});
}

}  // namespace
}  // namespace tv
