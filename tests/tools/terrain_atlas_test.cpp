/*
 * Checks the terrain atlas, a 256×256 image of 16×16 tiles shared by world tiles and item sprites,
 * where tile i sits at column i % 16 and row i / 16. stats() reduces one tile to counts of opaque
 * and transparent pixels plus the mean colour of the opaque ones, and most tests build on it. They
 * check that every named tile and every block face is drawn, and that holes appear only where
 * art::world_tile_has_holes says and in item sprites. Named materials must lean toward an expected
 * hue. The tool test expects identical PNG bytes from two make_terrain runs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "art/terrain_painter.hpp"
#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "render/atlas.hpp"
#include "tool_runner.hpp"

namespace tv {
namespace {

using art::Rgba;

struct TileStats {
    // holes counts transparent pixels, so opaque + holes is always 256.
    int opaque = 0, holes = 0;
    double r = 0, g = 0, b = 0;  // mean colour of the opaque pixels
};

TileStats stats(int tile) {
    TileStats s;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgba c = testing::terrain_atlas().get((tile % 16) * 16 + x, (tile / 16) * 16 + y);
            if (c.a == 0) {
                ++s.holes;
                continue;
            }
            ++s.opaque;
            s.r += c.r;
            s.g += c.g;
            s.b += c.b;
        }
    // A fully transparent tile keeps a zero mean instead of dividing by zero.
    if (s.opaque) {
        s.r /= s.opaque;
        s.g /= s.opaque;
        s.b /= s.opaque;
    }
    return s;
}

TEST(TerrainAtlas, ItemSpritesHaveTilesOfTheirOwn) {
    // An item drawn over a world tile (or another item) would repaint that picture.
    std::set<int> used;
    for (const auto& w : atlas::WORLD_TILES) used.insert(w.index);
    // insert's second is false when an item's tile is already taken by a world tile or an earlier
    // item.
    for (const Item& item : items::ITEMS) EXPECT_TRUE(used.insert(item.tile).second) << item.name;
}

TEST(TerrainAtlas, EveryTileNameIsDrawn) {
    // Equal sizes mean the name map holds exactly one entry per world tile and per item, with no
    // names lost to collisions.
    EXPECT_EQ(atlas::TILE().size(), atlas::WORLD_TILES.size() + items::ITEMS.size());
    for (const auto& [name, index] : atlas::TILE()) EXPECT_GT(stats(index).opaque, 0) << name;
    for (const Block& b : blocks::REGISTRY)
        for (const char* face : {b.top, b.bottom, b.side}) {
            // Every block face name must resolve to a tile; the ASSERT stops before an empty
            // result is dereferenced.
            const auto tile = atlas::tile(face);
            ASSERT_TRUE(tile.has_value()) << face;
            EXPECT_GT(stats(*tile).opaque, 0) << b.name << " " << face;
        }
}

TEST(TerrainAtlas, HolesOnlyWhereTheyBelong) {
    int with_holes = 0;
    for (const auto& w : atlas::WORLD_TILES) {
        SCOPED_TRACE(w.name);
        const TileStats s = stats(w.index);
        EXPECT_GT(s.opaque, 0);
        if (art::world_tile_has_holes(w.name)) {
            ++with_holes;
            EXPECT_GT(s.holes, 0);
        } else {
            EXPECT_EQ(s.holes, 0);
        }
    }
    // Pins exactly 15 world tiles with holes, so marking one more tile as holed means changing
    // this number.
    EXPECT_EQ(with_holes, 15);
    for (const Item& item : items::ITEMS) {
        SCOPED_TRACE(item.name);
        const TileStats s = stats(item.tile);
        EXPECT_GE(s.opaque, 12);  // a real picture, not a speck
        EXPECT_GT(s.holes, 0);    // a sprite on a transparent ground
    }
}

TEST(TerrainAtlas, WeatherAndStarSpritesFillTheirQuads) {
    // A rain streak runs the whole height of its tall quad; a star covers most of its tile.
    const int rain = atlas::world_tile("rain");
    for (int y = 0; y < 16; ++y) {
        bool any = false;
        // Each of the 16 rows needs at least one opaque pixel.
        for (int x = 0; x < 16; ++x) any = any || testing::terrain_atlas().get((rain % 16) * 16 + x, (rain / 16) * 16 + y).a != 0;
        EXPECT_TRUE(any) << y;
    }
    // The star must cover at least half of its 256 pixels, the snowflake at least a quarter.
    EXPECT_GE(stats(atlas::world_tile("star")).opaque, 128);
    EXPECT_GE(stats(atlas::world_tile("snow_flake")).opaque, 64);
}

TEST(TerrainAtlas, UnnamedTilesAreEmptyAndAlphaIsBinary) {
    std::set<int> named;
    for (const auto& w : atlas::WORLD_TILES) named.insert(w.index);
    for (const Item& item : items::ITEMS) named.insert(item.tile);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const Rgba c = testing::terrain_atlas().get(x, y);
            ASSERT_TRUE(c.a == 0 || c.a == 255) << x << "," << y;
            // (y / 16) * 16 + x / 16 is the tile holding pixel (x, y); pixels in unnamed tiles
            // must be all-zero.
            if (!named.count((y / 16) * 16 + x / 16)) {
                ASSERT_EQ(c, (Rgba{0, 0, 0, 0})) << x << "," << y;
            }
        }
}

TEST(TerrainAtlas, MaterialsHaveTheirColours) {
    // The tint of grass and leaves only scales a green that is already there; water reads blue,
    // lava orange, dirt brown.
    enum Dominant { GREEN, BLUE, RED };
    const std::pair<const char*, Dominant> cases[] = {
        {"grass_top", GREEN}, {"leaves_oak", GREEN}, {"leaves_spruce", GREEN}, {"water", BLUE},
        {"ice", BLUE},        {"lava", RED},         {"dirt", RED},            {"netherrack", RED},
        {"bricks", RED},      {"nether_portal", BLUE},
    };
    for (auto [name, dom] : cases) {
        SCOPED_TRACE(name);
        const TileStats s = stats(atlas::world_tile(name));
        // The dominant channel's mean must beat both other means by more than 20: a mean of (90,
        // 140, 60) passes GREEN, (110, 125, 60) fails.
        const bool ok = dom == GREEN  ? (s.g > s.r + 20 && s.g > s.b + 20)
                        : dom == BLUE ? (s.b > s.r + 20 && s.b > s.g + 20)
                                      : (s.r > s.g + 20 && s.r > s.b + 20);
        EXPECT_TRUE(ok) << s.r << " " << s.g << " " << s.b;
    }
    // The grass side: a green top band over dirt.
    const int side = atlas::world_tile("grass_side");
    for (int x = 0; x < 16; ++x) {
        // Row 0 and row 15 of the grass side tile, compared column by column.
        const Rgba top = testing::terrain_atlas().get((side % 16) * 16 + x, (side / 16) * 16);
        const Rgba bottom = testing::terrain_atlas().get((side % 16) * 16 + x, (side / 16) * 16 + 15);
        EXPECT_GT(top.g, top.r) << x;
        EXPECT_GT(bottom.r, bottom.g) << x;
        EXPECT_GT(bottom.g, bottom.b) << x;
    }
}

TEST(TerrainAtlas, MenuButtonFaceHasLowContrast) {
    // Cobblestone is every menu button's face: white captions must stay readable on it.
    const int cobble = atlas::world_tile("cobblestone");
    // Only green is sampled, as the measure of brightness and contrast.
    int lo = 255, hi = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgba c = testing::terrain_atlas().get((cobble % 16) * 16 + x, (cobble / 16) * 16 + y);
            lo = std::min(lo, c.g);
            hi = std::max(hi, c.g);
        }
    // Green may spread over at most 80 levels and never exceed 170.
    EXPECT_LE(hi - lo, 80);
    EXPECT_LE(hi, 170);
}

TEST(TerrainAtlasTool, WritesTheSamePngEveryRun) {
    // A fresh build must equal the shared testing::terrain_atlas() before the tool output is
    // compared with it.
    EXPECT_EQ(art::build_terrain_atlas().bytes(), testing::terrain_atlas().bytes());
    const auto a = testing::scratch_dir("terrain_a"), b = testing::scratch_dir("terrain_b");
    const auto ra = testing::run_tool("make_terrain", a), rb = testing::run_tool("make_terrain", b);
    ASSERT_EQ(ra.status, 0);
    ASSERT_EQ(rb.status, 0);
    const auto file = a / "assets" / "textures" / "terrain.png";
    EXPECT_EQ(ra.out, "wrote " + file.string() + "\n");
    const auto bytes = testing::read_bytes(file);
    ASSERT_FALSE(bytes.empty());
    // Both runs must give byte-identical files, not just equal pixels.
    EXPECT_EQ(bytes, testing::read_bytes(b / "assets" / "textures" / "terrain.png"));
    EXPECT_EQ(testing::decode_png(file).rgba, testing::terrain_atlas().bytes());
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

}  // namespace
}  // namespace tv
