/*
 * Checks the generated icon atlas in three ways: exact colours at chosen pixels, per-tile colour
 * histograms, and whole-image rules. The whole-image rules require every pixel below the first 16
 * rows to be transparent black and every alpha to be 0 or 255. icons() paints the atlas once and
 * shares it across tests. colour_counts reduces a tile to counts of its opaque colours, so whole
 * tiles can be compared without fixing pixel positions. The last test runs make_icons twice and
 * expects identical PNG bytes that decode to the in-process atlas.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "art/icon_painter.hpp"
#include "render/icon_atlas.hpp"
#include "tool_runner.hpp"

namespace tv {
namespace {

using art::Rgba;

// Built on the first call and kept for the process, so every test reads the same image and the
// atlas is painted only once.
const art::Image& icons() {
    static const art::Image img = art::build_icon_atlas();
    return img;
}

// Opaque pixels of one tile, counted by colour.
std::map<std::tuple<int, int, int>, int> colour_counts(const art::Image& img, int tile) {
    // Keys are (r, g, b); alpha is dropped because only opaque pixels are counted.
    std::map<std::tuple<int, int, int>, int> counts;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Tiles sit side by side in the first 16-pixel row, so tile t covers x = t*16 to
            // t*16+15; for tile 2, column 5 is image x 37.
            const Rgba c = img.get(tile * 16 + x, y);
            if (c.a != 0) ++counts[{c.r, c.g, c.b}];
        }
    return counts;
}

TEST(IconAtlas, ExactPixels) {
    struct Case {
        int x, y;
        Rgba expected;
    };
    // Coordinates are absolute image pixels, and x / 16 gives the tile. The fully transparent
    // entries check that empty pixels are all-zero, not merely alpha 0.
    const Case cases[] = {
        {3, 4, {0, 0, 0, 0}},          {4, 4, {20, 20, 20, 255}},     {4, 5, {45, 45, 45, 255}},
        {20, 5, {220, 30, 30, 255}},   {39, 7, {70, 70, 70, 255}},    {38, 7, {220, 30, 30, 255}},
        {39, 6, {20, 20, 20, 255}},    {68, 6, {150, 95, 40, 255}},   {87, 8, {70, 70, 70, 255}},
        {86, 8, {150, 95, 40, 255}},   {101, 4, {40, 60, 120, 255}},  {103, 7, {0, 0, 0, 0}},
        {132, 6, {200, 200, 210, 255}}, {133, 4, {60, 60, 70, 255}},  {160, 0, {17, 17, 17, 255}},
        {175, 0, {17, 17, 17, 255}},   {160, 15, {17, 17, 17, 255}},  {175, 15, {132, 132, 132, 255}},
        {174, 13, {132, 132, 132, 255}}, {173, 13, {72, 72, 72, 255}}, {162, 2, {72, 72, 72, 255}},
        {176, 0, {0, 0, 0, 255}},      {191, 15, {108, 108, 114, 255}}, {180, 5, {48, 48, 54, 255}},
        {199, 4, {255, 120, 20, 255}}, {197, 11, {255, 225, 46, 255}}, {195, 4, {0, 0, 0, 0}},
        {218, 7, {235, 180, 60, 255}}, {213, 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Names the failing coordinate, since one loop covers every case.
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(icons().get(c.x, c.y), c.expected);
    }
}

TEST(IconAtlas, FlatTilesAreUniform) {
    // Each flat tile must be one opaque colour on all 256 pixels of its 16×16 square; any hole or
    // second shade changes the map.
    const std::pair<int, std::tuple<int, int, int>> flats[] = {
        {icons::PANEL, {200, 200, 200}}, {icons::PANEL_DARK, {38, 38, 40}}, {icons::TITLEBAR, {170, 170, 176}}};
    for (const auto& [tile, colour] : flats) {
        SCOPED_TRACE(tile);
        // Whole-map comparison: an extra colour key or a count below 256 both fail.
        EXPECT_EQ(colour_counts(icons(), tile), (std::map<std::tuple<int, int, int>, int>{{colour, 256}}));
    }
}

TEST(IconAtlas, ColourCountsPerTile) {
    using Counts = std::map<std::tuple<int, int, int>, int>;
    // Shared by heart and hunger tiles: a 20-pixel outline in one dark colour, and grey for the
    // empty part of the half icons.
    const std::tuple<int, int, int> outline{20, 20, 20}, grey{70, 70, 70};
    // For half tiles, fill plus grey equals the full tile's fill (11 + 15 = 26 for hearts, 14 + 21
    // = 35 for hunger), so a half icon is the full shape split into two colours.
    const std::pair<int, Counts> cases[] = {
        {icons::HEART_BG, {{outline, 20}, {{45, 45, 45}, 26}}},
        {icons::HEART_FULL, {{outline, 20}, {{220, 30, 30}, 26}}},
        {icons::HEART_HALF, {{outline, 20}, {{220, 30, 30}, 11}, {grey, 15}}},
        {icons::HUNGER_BG, {{outline, 20}, {{45, 45, 45}, 35}}},
        {icons::HUNGER_FULL, {{outline, 20}, {{150, 95, 40}, 35}}},
        {icons::HUNGER_HALF, {{outline, 20}, {{150, 95, 40}, 14}, {grey, 21}}},
        {icons::BUBBLE_FULL, {{{40, 60, 120}, 30}}},
        {icons::BUBBLE_POP, {{{40, 60, 120}, 30}}},
        {icons::ARMOR_FULL, {{{60, 60, 70}, 20}, {{200, 200, 210}, 35}}},
        {icons::SLOT, {{{17, 17, 17}, 60}, {{132, 132, 132}, 52}, {{72, 72, 72}, 144}}},
        {icons::PREVIEW, {{{0, 0, 0}, 60}, {{108, 108, 114}, 52}, {{48, 48, 54}, 144}}},
        {icons::ARROW, {{{235, 180, 60}, 40}}},
    };
    for (const auto& [tile, expected] : cases) {
        SCOPED_TRACE(tile);
        EXPECT_EQ(colour_counts(icons(), tile), expected);
    }
}

// Compares every pixel of the two bubble tiles, transparent ones included, so the two must be
// identical images.
TEST(IconAtlas, BubbleTilesAreTheSameRing) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(icons().get(icons::BUBBLE_FULL * 16 + x, y), icons().get(icons::BUBBLE_POP * 16 + x, y));
}

TEST(IconAtlas, FlameRowsAreGradedTipToBase) {
    // Row colours for y = 4..11: red stays 255, green rises by 15 per row, and blue climbs from 20
    // to 46.
    const Rgba rows[8] = {{255, 120, 20, 255}, {255, 135, 23, 255}, {255, 150, 27, 255}, {255, 165, 31, 255},
                          {255, 180, 35, 255}, {255, 195, 38, 255}, {255, 210, 42, 255}, {255, 225, 46, 255}};
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgba c = icons().get(icons::FLAME * 16 + x, y);
            if (c.a == 0) continue;
            ++opaque;
            // ASSERT stops at the first stray pixel, because rows[y - 4] would index outside the
            // array for any y outside 4..11.
            ASSERT_TRUE(y >= 4 && y < 12) << y;
            EXPECT_EQ(c, rows[y - 4]) << x << "," << y;
        }
    // The total opaque count pins the flame's shape, since the loop only checks colour row by row.
    EXPECT_EQ(opaque, 44);
}

TEST(IconAtlas, EverythingElseIsTransparentBlack) {
    const art::Image& img = icons();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const Rgba c = img.get(x, y);
            // Only the first 16 rows hold tiles; everything beneath must be all-zero.
            if (y >= 16) {
                ASSERT_EQ(c, (Rgba{0, 0, 0, 0})) << x << "," << y;
            }
            // Alpha is binary everywhere, and transparent pixels must carry no leftover colour.
            ASSERT_TRUE(c.a == 0 || c.a == 255);
            if (c.a == 0) {
                ASSERT_EQ(c, (Rgba{0, 0, 0, 0}));
            }
        }
}

TEST(IconAtlasTool, WritesTheSamePngEveryRun) {
    // Two separate output roots, so the second run cannot simply reread the first run's file.
    const auto a = testing::scratch_dir("icons_a"), b = testing::scratch_dir("icons_b");
    const auto ra = testing::run_tool("make_icons", a), rb = testing::run_tool("make_icons", b);
    ASSERT_EQ(ra.status, 0);
    ASSERT_EQ(rb.status, 0);
    const auto file = a / "assets" / "textures" / "icons.png";
    // The tool reports the written path on stdout as one line ending in a newline.
    EXPECT_EQ(ra.out, "wrote " + file.string() + "\n");
    const auto bytes = testing::read_bytes(file);
    ASSERT_FALSE(bytes.empty());
    // Byte-for-byte equality between runs needs the PNG encoding itself to be repeatable, not just
    // the pixels.
    EXPECT_EQ(bytes, testing::read_bytes(b / "assets" / "textures" / "icons.png"));
    const auto decoded = testing::decode_png(file);
    EXPECT_EQ(decoded.width, 256);
    EXPECT_EQ(decoded.height, 256);
    // The decoded RGBA must equal the in-process atlas, tying the tool's output to
    // build_icon_atlas.
    EXPECT_EQ(decoded.rgba, icons().bytes());
    // The scratch directories are removed only when every ASSERT above passed; a failed run leaves
    // them behind.
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

}  // namespace
}  // namespace tv
