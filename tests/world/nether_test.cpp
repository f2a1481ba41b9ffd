/*
 * Checks the nether generator in four ways. It pins the cave-field seeds and the per-chunk deposit
 * and glowstone seeds with their first draws. It takes an exact census of chunk (0, 0) for seed
 * 1737. It checks layer rules across several seeds and chunks. It checks that generating chunks on
 * many threads gives the same result as generating each alone. All values are compared exactly, so
 * any change to seed mixing, draw order or layer placement fails here.
 */
#include "blocks/block_registry.hpp"
#include "world/mt19937.hpp"
#include "world/nether.hpp"

#include "concurrent_generation.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tv {
namespace {

// The cave seeds of world seed 1737 differ by exactly 100. Each per-chunk seed starts its own
// MT19937, and the randint ranges are checked in sequence, so a change to any earlier range would
// shift every later value.
TEST(NetherGen, SeedsAndFirstDraws) {
    const NetherGen gen(1737);
    EXPECT_EQ(gen.cave_seed1, 2255008949u);
    EXPECT_EQ(gen.cave_seed2, 2255009049u);

    EXPECT_EQ(NetherGen::deposit_seed(1737, 0, 0), 173684367u);
    MT19937 deposits(NetherGen::deposit_seed(1737, 0, 0));
    EXPECT_EQ(deposits.randint(0, 15), 0);
    EXPECT_EQ(deposits.randint(6, 114), 99);
    EXPECT_EQ(deposits.randint(0, 15), 3);

    EXPECT_EQ(NetherGen::glowstone_seed(1737, 0, 0), 70353711u);
    MT19937 glow(NetherGen::glowstone_seed(1737, 0, 0));
    EXPECT_EQ(glow.randint(1, 3), 1);
    EXPECT_EQ(glow.randint(1, 14), 11);
    EXPECT_EQ(glow.randint(1, 14), 8);

    // Seed mixes wrap and keep the low 48 bits whatever the signs.
    EXPECT_EQ(NetherGen::deposit_seed(-1, -1, -1), (0ull - 99991ull - 341873128712ull - 132897987541ull) & 0xffffffffffffull);
    // Adding 2^48 to the world seed leaves the deposit seed unchanged, because only the low 48
    // bits survive the mix.
    EXPECT_EQ(NetherGen::deposit_seed(1737 + (1ll << 48), 0, 0), NetherGen::deposit_seed(1737, 0, 0));
}

// The census walks all 16 x 128 x 16 = 32768 cells, and the expected counts sum to exactly that.
// Bedrock's 1280 is five full layers of 256 columns. The 1792 air cells above the roof are seven
// layers (121..127), the same all-air rows VolumeInvariants requires.
TEST(NetherGen, ChunkZeroOfSeed1737Census) {
    const Chunk c = NetherGen(1737).generate(0, 0);
    EXPECT_EQ(c.cx, 0);
    EXPECT_EQ(c.cz, 0);
    std::map<int, int> census;
    int air_above_roof = 0;
    std::vector<std::array<int, 3>> glowstone;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 128; ++y)
            for (int z = 0; z < 16; ++z) {
                const int id = c.get(x, y, z);
                ++census[id];
                if (id == AIR && y > NetherGen::CEIL) ++air_above_roof;
                if (id == GLOWSTONE) glowstone.push_back({x, y, z});
            }
    const std::map<int, int> expected = {
        {AIR, 3736},          {BEDROCK, 1280}, {LAVA, 1400},  {NETHERRACK, 26172}, {NETHER_QUARTZ_ORE, 78},
        {MAGMA_BLOCK, 14},    {SOUL_SAND, 49}, {BASALT, 14},  {BLACKSTONE, 22},    {GLOWSTONE, 3},
    };
    EXPECT_EQ(census, expected);
    EXPECT_EQ(air_above_roof, 1792);
    // Glowstone positions are listed in the loop's x, y, z order, so this also fixes their order,
    // not only their set.
    EXPECT_EQ(glowstone, (std::vector<std::array<int, 3>>{{11, 108, 7}, {11, 108, 8}, {12, 108, 8}}));
    // Every nether column carries biome byte 0.
    for (std::uint8_t b : c.biome) EXPECT_EQ(b, 0);
}

// ASSERT_* returns from the test at the first bad cell, so a broken layer reports once instead of
// for every column.
TEST(NetherGen, VolumeInvariants) {
    // Several seeds and chunks, negative coordinates and a seed wider than 32 bits included.
    for (std::int64_t seed : {1737ll, -5ll, (1ll << 40) + 3}) {
        const NetherGen gen(seed);
        for (auto [cx, cz] : {std::pair{0, 0}, std::pair{-1, 3}, std::pair{7, -12}, std::pair{-300, -301}}) {
            const Chunk c = gen.generate(cx, cz);
            for (int x = 0; x < 16; ++x)
                for (int z = 0; z < 16; ++z) {
                    EXPECT_EQ(c.get(x, 0, z), BEDROCK);
                    // The roof is four solid bedrock rows at 117..120, with open air 121..127
                    // above it.
                    for (int y = 117; y <= 120; ++y) ASSERT_EQ(c.get(x, y, z), BEDROCK) << y;
                    for (int y = 121; y < 128; ++y) ASSERT_EQ(c.get(x, y, z), AIR) << y;
                    for (int y = 1; y <= 116; ++y) {
                        const int id = c.get(x, y, z);
                        // Between the floor and the roof no bedrock appears at all.
                        ASSERT_NE(id, BEDROCK) << y;
                        // Cavern cells are lava below the sea line and air (or glowstone) above it.
                        if (y > NetherGen::LAVA_LEVEL) {
                            ASSERT_NE(id, LAVA) << y;
                        } else {
                            // At or below LAVA_LEVEL, cavern cells are filled, so a cell there is
                            // never air.
                            ASSERT_NE(id, AIR) << y;
                        }
                        // Rows 1..4 and row 116, just under the roof, are never cavern cells: they
                        // stay solid.
                        if (y < 5 || y == 116) {
                            ASSERT_TRUE(id != AIR && id != LAVA && id != GLOWSTONE) << y;
                        }
                        if (id == GLOWSTONE) {
                            // Glowstone only appears between rows 30 and 114.
                            ASSERT_GE(y, 30);
                            ASSERT_LE(y, 114);
                        }
                    }
                }
        }
    }
}

// Each listed chunk is generated concurrently on several threads and compared with a
// single-threaded run of the same NetherGen seed.
TEST(NetherGen, SameChunkOnManyThreadsEqualsOneAlone) {
    testing::expect_concurrent_equals_alone([] { return std::make_unique<NetherGen>(1737); },
                                            {{0, 0}, {1, -1}, {-4, 9}, {20, 3}});
}

}  // namespace
}  // namespace tv
