/*
 * Checks the arithmetic that maps a world column to its chunk and local column, that a Chunk keeps
 * the block storage moved into it and reads it back by x, y, z, the strict thresholds of biome
 * selection, and the per-biome tables. Ids outside the known biomes are expected to fall back to
 * grass over four dirt, no snow, no trees, oak and a green tint of 1.0.
 */
#include "world/biome.hpp"
#include "world/chunk.hpp"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(Chunk, WorldColumnToChunkAndLocal) {
    struct Case {
        int x, chunk, local;
    };
    // Negative columns round toward minus infinity: -17 gives chunk -2 and local -17 - 16 * -2 =
    // 15, where plain integer division would give chunk -1.
    for (Case c : {Case{-1, -1, 15}, Case{-16, -1, 0}, Case{-17, -2, 15}, Case{0, 0, 0}, Case{15, 0, 15}, Case{16, 1, 0}}) {
        EXPECT_EQ(floor_div(c.x, CHUNK_SIZE), c.chunk) << c.x;
        // The local column is derived two ways, by subtraction and by floor_mod, and both must
        // agree.
        EXPECT_EQ(c.x - CHUNK_SIZE * floor_div(c.x, CHUNK_SIZE), c.local) << c.x;
        EXPECT_EQ(floor_mod(c.x, CHUNK_SIZE), c.local) << c.x;
    }
}

TEST(Chunk, KeepsItsArraysAndIndexesXYZ) {
    BlockArray blocks = make_block_array();
    blocks[block_index(3, 100, 7)] = STONE;
    const std::uint8_t* data = blocks.data();
    BiomeArray biomes{};
    // The test expects the biome array to hold the first coordinate times 16 plus the second, so
    // this slot is read back as biome_at(2, 5).
    biomes[2 * 16 + 5] = biome::DESERT;
    Chunk c(-2, 5, std::move(blocks), biomes);
    // Equal data pointers show that the chunk took over the array's storage rather than copying
    // it.
    EXPECT_EQ(c.blocks.data(), data);  // moved in, not copied
    EXPECT_EQ(c.get(3, 100, 7), STONE);
    // Swapping x and z reads a different cell, which must still be AIR, so block_index keeps the
    // two axes apart.
    EXPECT_EQ(c.get(7, 100, 3), AIR);
    EXPECT_EQ(c.biome_at(2, 5), biome::DESERT);
}

TEST(Biome, SelectBoundariesAreStrict) {
    struct Case {
        double h, t, hum;
        int expected;
    };
    // Each pair sits on one side of a threshold: height 61.9 is ocean and 62 is not, 90 stays
    // plains and 90.1 is hills, and temperature -0.46 is tundra while -0.45 is taiga.
    const Case cases[] = {
        {61.9, 0, 0, biome::OCEAN},        {62, 0, 0, biome::PLAINS},
        {90, 0, 0, biome::PLAINS},         {90.1, -1, -1, biome::EXTREME_HILLS},
        {50, -1, 1, biome::OCEAN},         {70, -0.46, 0, biome::TUNDRA},
        {70, -0.45, 0, biome::TAIGA},      {70, -0.12, -0.5, biome::PLAINS},
        {70, 0.32, -0.5, biome::PLAINS},   {70, 0.33, -0.5, biome::DESERT},
        {70, 0.33, -0.08, biome::PLAINS},  {70, 0, 0.18, biome::PLAINS},
        {70, 0, 0.19, biome::FOREST},
    };
    for (const Case& c : cases) EXPECT_EQ(biome::select(c.h, 64, c.t, c.hum), c.expected) << c.h << " " << c.t << " " << c.hum;
}

TEST(Biome, TablesAndOutOfRangeIds) {
    EXPECT_EQ(biome::surface_top(biome::DESERT), SAND);
    EXPECT_EQ(biome::subsurface(biome::DESERT), (std::pair{SANDSTONE, 4}));
    EXPECT_EQ(biome::tree_density(biome::FOREST), 6);
    EXPECT_EQ(biome::tree_density(biome::TAIGA), 5);
    EXPECT_EQ(biome::tree_kind(biome::TAIGA), biome::TreeKind::spruce);
    EXPECT_TRUE(biome::has_snow_layer(biome::TUNDRA));
    // Ids 0 to 6 are the known biomes, so -1, 7 and 200 fall outside them on both sides.
    for (int b : {-1, 7, 200}) {
        EXPECT_EQ(biome::surface_top(b), GRASS);
        EXPECT_EQ(biome::subsurface(b), (std::pair{DIRT, 4}));
        EXPECT_FALSE(biome::has_snow_layer(b));
        EXPECT_EQ(biome::tree_density(b), 0);
        EXPECT_EQ(biome::tree_kind(b), biome::TreeKind::oak);
        EXPECT_EQ(biome::tint(b).g, 1.0);
    }
    EXPECT_EQ(biome::tint(biome::FOREST).g, 1.05);
}

TEST(Biome, OnlyTaigaAndTundraAreCold) {
    const struct {
        int id;
        bool cold;
    } cases[] = {
        {0, false},  // ocean
        {1, false},  // plains
        {2, false},  // forest
        {3, false},  // desert
        {4, false},  // extreme hills
        {5, true},   // taiga
        {6, true},   // tundra
        {-1, false}, {7, false},
    };
    for (const auto& c : cases) EXPECT_EQ(biome::is_cold(c.id), c.cold) << c.id;
}

}  // namespace
}  // namespace tv
