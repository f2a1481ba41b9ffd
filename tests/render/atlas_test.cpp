/*
 * Checks the texture atlas against the block and item tables: exact UV rectangles for sample tile
 * indices, that every face name of every registered block resolves to a tile, that world tiles
 * have distinct names and indices in 0..255, and that item tiles are merged into the same lookup
 * without sharing an index with any world tile.
 */
#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "render/atlas.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tv {
namespace {

// One expected rectangle per tile index: the four edges the atlas must return for it.
struct UvCase {
    int index;
    float u0, v0, u1, v1;
};

// The rectangles are compared with EXPECT_EQ, not within a tolerance, so tile_uv_rect must produce
// these exact floats. The cases include index 0 and index 255, both ends of the range the next
// tests allow.
TEST(Atlas, TileUvRectVectors) {
    const UvCase cases[] = {
        {0, 0.001953125f, 0.939453125f, 0.060546875f, 0.998046875f},
        {17, 0.064453125f, 0.876953125f, 0.123046875f, 0.935546875f},
        {205, 0.814453125f, 0.189453125f, 0.873046875f, 0.248046875f},
        {255, 0.939453125f, 0.001953125f, 0.998046875f, 0.060546875f},
    };
    for (const UvCase& c : cases) {
        SCOPED_TRACE(c.index);
        atlas::UvRect r = atlas::tile_uv_rect(c.index);
        EXPECT_EQ(r.u0, c.u0);
        EXPECT_EQ(r.v0, c.v0);
        EXPECT_EQ(r.u1, c.u1);
        EXPECT_EQ(r.v1, c.v1);
    }
}

TEST(Atlas, EveryBlockFaceTileIsAKey) {
    for (const Block& b : blocks::REGISTRY) {
        for (const char* name : {b.top, b.bottom, b.side}) {
            // tile() and world_tile() must agree on every block face name; the fallback of -2 only
            // matters when tile() has no key.
            EXPECT_TRUE(atlas::tile(name).has_value()) << b.name << " " << name;
            EXPECT_EQ(atlas::world_tile(name), atlas::tile(name).value_or(-2));
        }
    }
    EXPECT_FALSE(atlas::tile("no_such_tile").has_value());
}

TEST(Atlas, WorldTilesAreUniqueNamesAndIndices) {
    std::set<int> indices;
    std::set<std::string> names;
    for (const auto& t : atlas::WORLD_TILES) {
        indices.insert(t.index);
        names.insert(t.name);
        EXPECT_GE(t.index, 0);
        EXPECT_LE(t.index, 255);
    }
    // Equal counts of indices and names, each 76, mean no two world tiles share a name or an
    // index.
    EXPECT_EQ(indices.size(), 76u);
    EXPECT_EQ(names.size(), 76u);
}

TEST(Atlas, ItemTilesAreMergedAndNeverCoincideWithAWorldTile) {
    std::set<int> world;
    for (const auto& t : atlas::WORLD_TILES) world.insert(t.index);
    // The merged table is exactly world plus item entries, so no "item_" name collides with a
    // world tile name.
    EXPECT_EQ(atlas::TILE().size(), atlas::WORLD_TILES.size() + items::ITEMS.size());
    for (const Item& it : items::ITEMS) {
        SCOPED_TRACE(it.name);
        EXPECT_EQ(atlas::tile(std::string("item_") + it.name), it.tile);
        EXPECT_EQ(world.count(it.tile), 0u);
        // Item tiles must lie in 80..109 or 209..255; together with the check above, an item can
        // never draw a world texture.
        const bool in_item_ranges = (it.tile >= 80 && it.tile <= 109) || (it.tile >= 209 && it.tile <= 255);
        EXPECT_TRUE(in_item_ranges);
    }
}

}  // namespace
}  // namespace tv
