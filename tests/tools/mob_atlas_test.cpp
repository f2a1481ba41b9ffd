/*
 * Checks the generated mob atlas, a 256×256 image of 16×16 tiles laid out 16 to a row, and the
 * painting helpers behind it. Many body tiles are speckled: each pixel is the mob's base colour
 * shifted by one offset d in [-spread, spread] on all three channels, clamped to 0..255.
 * speckle_shift recovers that d, or reports that a pixel is not speckle, which lets tests tell
 * speckle apart from pattern and feature colours. Random streams come from an MT19937 seeded with
 * the CRC-32 of a text label, so each painted layer has its own reproducible sequence. The tool
 * test expects two make_mobs runs to write identical PNG bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "art/mob_painter.hpp"
#include "render/mob_atlas.hpp"
#include "tool_runner.hpp"

namespace tv {
namespace {

using art::Rgb;
using art::Rgba;

// Painted once and shared; the tool test builds it again to show that a second build gives the
// same bytes.
const art::Image& mobs() {
    static const art::Image img = art::build_mob_atlas();
    return img;
}

// Takes the base colour from the mob table entry for kind. The kind must exist, since the result
// of find is dereferenced without a check.
Rgb base(std::string_view kind) {
    const auto* m = mob_atlas::find(kind);
    return {m->r, m->g, m->b};
}

// Tile indices run row-major through the 16×16 grid: tile 20 starts at pixel (64, 16).
Rgba tile_px(const art::Image& img, int tile, int x, int y) { return img.get((tile % 16) * 16 + x, (tile / 16) * 16 + y); }

// The d in [-spread, spread] that turns `base` into `c` on every channel (with clamping), if any.
std::optional<int> speckle_shift(Rgba c, Rgb base, int spread) {
    if (c.a != 255) return std::nullopt;
    for (int d = -spread; d <= spread; ++d)
        if (c.r == art::clamp255(base.r + d) && c.g == art::clamp255(base.g + d) && c.b == art::clamp255(base.b + d)) return d;
    return std::nullopt;
}

TEST(MobAtlas, TableLayout) {
    // Each entry takes its body_tile and the tile after it; 28 distinct tiles means no two pairs
    // overlap.
    std::set<int> tiles;
    for (const auto& m : mob_atlas::MOBS) {
        tiles.insert(m.body_tile);
        tiles.insert(m.body_tile + 1);
    }
    EXPECT_EQ(tiles.size(), 28u);
    EXPECT_EQ(mob_atlas::body_tile("pigman"), 20);
    EXPECT_EQ(mob_atlas::body_tile("wolf"), 32);
    // An unknown kind yields -1 instead of a tile.
    EXPECT_EQ(mob_atlas::body_tile("dragon"), -1);
    // Single-tile entries and tile 14 must lie outside every body pair.
    for (int single : {mob_atlas::WHITE, mob_atlas::P_SKIN, mob_atlas::P_FACE, mob_atlas::P_SHIRT, mob_atlas::P_LEGS, 14})
        EXPECT_EQ(tiles.count(single), 0u) << single;
}

TEST(MobAtlas, LabelHashIsCrc32) {
    // The usual CRC-32 check value for the nine digits; the empty string hashes to zero.
    EXPECT_EQ(art::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(art::crc32(""), 0u);
    MT19937 a = art::labelled_rng("pig_body");
    MT19937 c(art::crc32("pig_body"));
    // labelled_rng must match an MT19937 seeded with the label's CRC-32, checked over three draws.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.next_u32(), c.next_u32());
}

TEST(MobAtlas, WhiteTileIsSolid) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(tile_px(mobs(), mob_atlas::WHITE, x, y), (Rgba{245, 245, 245, 255}));
}

TEST(MobAtlas, PureSpeckleTilesStayWithinTheirSpread) {
    struct Case {
        int tile;
        Rgb base;
        int spread;
    };
    // Tiles painted only with speckle: every pixel must decode to some d. The P_ tiles use literal
    // base colours instead of table entries.
    const Case cases[] = {
        {0, base("pig"), 8},        {6, base("chicken"), 7},      {8, base("zombie"), 9},
        {22, base("ghast"), 6},     {28, base("slime"), 14},      {30, base("squid"), 12},
        {32, base("wolf"), 10},     {mob_atlas::P_SKIN, {224, 178, 140}, 6},
        {mob_atlas::P_SHIRT, {60, 140, 150}, 8}, {mob_atlas::P_LEGS, {55, 65, 150}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        std::set<int> shifts;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const auto d = speckle_shift(tile_px(mobs(), c.tile, x, y), c.base, c.spread);
                ASSERT_TRUE(d.has_value()) << x << "," << y << " " << tile_px(mobs(), c.tile, x, y);
                shifts.insert(*d);
            }
        // d can take 2*spread+1 values, so more than spread distinct shifts shows the tile really
        // varies rather than holding a few shades.
        EXPECT_GT(shifts.size(), static_cast<std::size_t>(c.spread));  // really speckled, not flat
    }
}

TEST(MobAtlas, PatternTilesHoldOnlySpeckleAndPatternColours) {
    struct Case {
        int tile;
        Rgb base;
        int spread;
        std::vector<Rgb> pattern;
    };
    const Case cases[] = {
        {2, base("cow"), 10, {{30, 25, 20}, {220, 215, 205}}},
        {4, base("sheep"), 16, {{205, 205, 200}}},
        {12, base("creeper"), 12, {{50, 110, 45}, {120, 190, 100}}},
        {20, base("pigman"), 9, {{120, 150, 110}}},
        {24, base("blaze"), 18, {{250, 220, 80}, {220, 90, 30}}},
        {26, base("spider"), 8, {{28, 24, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        // Each pattern colour must fall outside the speckle range itself; otherwise a pattern
        // pixel would pass as speckle and the check below would prove nothing.
        for (Rgb p : c.pattern) ASSERT_FALSE(speckle_shift({p.r, p.g, p.b, 255}, c.base, c.spread).has_value());
        int patterned = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const Rgba px = tile_px(mobs(), c.tile, x, y);
                // Speckle pixels are skipped; whatever remains must be one of the listed pattern
                // colours.
                if (speckle_shift(px, c.base, c.spread)) continue;
                const Rgb rgb{px.r, px.g, px.b};
                EXPECT_EQ(px.a, 255);
                EXPECT_NE(std::find(c.pattern.begin(), c.pattern.end(), rgb), c.pattern.end()) << x << "," << y << " " << rgb;
                ++patterned;
            }
        // At least one pattern pixel must exist, so the pattern was actually painted.
        EXPECT_GT(patterned, 0);
    }
}

TEST(MobAtlas, FixedFeaturePixels) {
    const Rgb dark{24, 24, 24};
    struct Case {
        int x, y;
        Rgb colour;
    };
    // Absolute image coordinates: x / 16 and y / 16 give the tile's column and row.
    std::vector<Case> cases = {
        // pig face
        {20, 6, dark}, {21, 6, dark}, {26, 6, dark}, {27, 6, dark},
        {22, 9, {212, 138, 150}}, {25, 11, {212, 138, 150}}, {23, 10, {150, 90, 100}}, {24, 10, {150, 90, 100}},
        // skeleton teeth
        {181, 11, {90, 90, 88}}, {183, 11, {90, 90, 88}}, {185, 11, {90, 90, 88}},
        {182, 11, {210, 210, 205}}, {184, 11, {210, 210, 205}}, {186, 11, {210, 210, 205}},
        // player face
        {20, 22, {245, 245, 245}}, {22, 22, {245, 245, 245}}, {25, 22, {245, 245, 245}}, {27, 22, {245, 245, 245}},
        {21, 22, {90, 70, 200}}, {26, 22, {90, 70, 200}},
        {22, 27, {120, 70, 60}}, {25, 27, {120, 70, 60}}, {19, 18, {70, 45, 25}}, {28, 19, {70, 45, 25}},
        // creeper mouth corners
        {214, 12, dark}, {214, 13, dark}, {217, 12, dark}, {217, 13, dark},
    };
    // Three full-height columns in one colour, every fourth pixel starting from x = 163.
    for (int y = 0; y < 16; ++y)
        for (int x : {163, 167, 171}) cases.push_back({x, y, {165, 165, 160}});
    // Two 6-pixel-wide runs over rows 4..6, then a 4-wide block over rows 7..11 that the mouth
    // corners below extend.
    for (int y = 4; y <= 6; ++y)
        for (int x : {211, 212, 213, 218, 219, 220}) cases.push_back({x, y, dark});
    for (int y = 7; y <= 11; ++y)
        for (int x = 214; x <= 217; ++x) cases.push_back({x, y, dark});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(mobs().get(c.x, c.y), (Rgba{c.colour.r, c.colour.g, c.colour.b, 255}));
    }
}

// Paints one speckle onto a blank image to check clamping: base red 240 passes 255 once d exceeds
// 15.
TEST(MobAtlas, BlazeSpeckleClampsRedAt255) {
    art::Image img(256, 256);
    art::Tile t(img, 0);
    art::speckle(t, {240, 190, 60}, 18, "blaze_body");
    bool clamped = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgba c = img.get(x, y);
            // Green and blue never clamp for this base, so each recovers the same d, and red must
            // then equal min(255, 240 + d).
            const int d = c.g - 190;
            ASSERT_EQ(c.b - 60, d);
            ASSERT_LE(std::abs(d), 18);
            ASSERT_EQ(c.r, std::min(255, 240 + d));
            // Any d from 16 to 18 clamps red; the label's stream must produce at least one such
            // pixel.
            clamped = clamped || (d > 15);
        }
    EXPECT_TRUE(clamped);
}

TEST(MobAtlas, BlobDrawsOncePerSquarePositionAndClipsAtTheTile) {
    // A blob of radius 3 at (3, 3) makes 49 draws, reaches the tile edge but never the corner.
    art::Image img(256, 256);
    // Tile 17 sits at grid row 1, column 1, covering pixels 16..31 on both axes.
    art::Tile t(img, 17);
    // twin replays the draws blob is expected to make: one randint(-1, 1) per square position.
    MT19937 g(7), twin(7);
    art::blob(t, 3, 3, 3, {1, 2, 3}, g);
    // Radius 3 gives a 7×7 square of positions and 49 draws; if blob skipped or added draws, the
    // next values would differ.
    for (int k = 0; k < 49; ++k) twin.randint(-1, 1);
    EXPECT_EQ(g.next_u32(), twin.next_u32());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int d2 = (x - 3) * (x - 3) + (y - 3) * (y - 3);
            const bool painted = t.opaque(x, y);
            // Positions within squared distance 8 of the centre must be painted and those beyond
            // 10 must not; the band of 9 and 10 goes unchecked.
            if (d2 <= 8) {
                EXPECT_TRUE(painted) << x << "," << y;
            }
            if (d2 > 10) {
                EXPECT_FALSE(painted) << x << "," << y;
            }
        }
    // (0, 0) lies at squared distance 18 from (3, 3), well outside the painted range.
    EXPECT_FALSE(t.opaque(0, 0));

    // Centred on the corner: positions outside the tile still draw, and nothing lands outside.
    MT19937 h(9), twin2(9);
    // Radius 2 on the corner still makes 25 draws, one for each of the 5×5 positions, even though
    // most of them fall off the tile.
    art::blob(t, 0, 0, 2, {4, 5, 6}, h);
    for (int k = 0; k < 25; ++k) twin2.randint(-1, 1);
    EXPECT_EQ(h.next_u32(), twin2.next_u32());
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (x < 16 || x >= 32 || y < 16 || y >= 32) {
                ASSERT_EQ(img.get(x, y).a, 0) << x << "," << y;
            }
}

TEST(MobAtlas, EachLabelHasItsOwnStream) {
    // The cow body's speckle is the same whether or not its patches are painted afterwards.
    art::Image alone(256, 256);
    art::Tile t(alone, 2);
    // Speckles a fresh image with the same label. If the patches drew from the same stream, the
    // atlas speckle would differ and few pixels would match.
    art::speckle(t, base("cow"), 10, "cow_body");
    int same = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgba atlas = tile_px(mobs(), 2, x, y), plain = tile_px(alone, 2, x, y);
            if (atlas == plain) {
                ++same;
            } else {
                // Pixels that differ must be patch colours, not speckle with another offset.
                EXPECT_FALSE(speckle_shift(atlas, base("cow"), 10).has_value()) << x << "," << y;
            }
        }
    // More than half of the 256 pixels must match the lone speckle.
    EXPECT_GT(same, 128);
}

TEST(MobAtlas, UnusedTilesAreTransparentAndAlphaIsBinary) {
    const art::Image& img = mobs();
    for (int tile = 0; tile < 256; ++tile) {
        // Only tiles 0..33 other than 14 are painted, and each painted tile is fully opaque.
        const bool unused = tile == 14 || tile >= 34;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const Rgba c = tile_px(img, tile, x, y);
                ASSERT_EQ(c.a, unused ? 0 : 255) << tile << ": " << x << "," << y;
                if (unused) {
                    ASSERT_EQ(c, (Rgba{0, 0, 0, 0}));
                }
            }
    }
}

TEST(MobAtlasTool, WritesTheSamePngEveryRun) {
    // A second in-process build must equal the cached one before the tool output is compared with
    // it.
    EXPECT_EQ(art::build_mob_atlas().bytes(), mobs().bytes());
    const auto a = testing::scratch_dir("mobs_a"), b = testing::scratch_dir("mobs_b");
    const auto ra = testing::run_tool("make_mobs", a), rb = testing::run_tool("make_mobs", b);
    ASSERT_EQ(ra.status, 0);
    ASSERT_EQ(rb.status, 0);
    const auto file = a / "assets" / "textures" / "mob.png";
    EXPECT_EQ(ra.out, "wrote " + file.string() + "\n");
    const auto bytes = testing::read_bytes(file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, testing::read_bytes(b / "assets" / "textures" / "mob.png"));
    EXPECT_EQ(testing::decode_png(file).rgba, mobs().bytes());
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

}  // namespace
}  // namespace tv
