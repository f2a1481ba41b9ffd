/*
 * Checks the painted application icon and the tool that writes it. The icon is painted once at 256
 * pixels from the terrain atlas and cached; project maps a face texel to its expected pixel, and
 * shaded_texel gives that texel's atlas colour darkened by the face's shade, which must match
 * exactly. Further tests require a hard-edged, mirror-symmetric cube silhouette, and one PNG per
 * theme size whose pixels equal painting at that size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "art/app_icon_painter.hpp"
#include "render/atlas.hpp"
#include "tool_runner.hpp"

namespace tv {
namespace {

using art::Rgba;

constexpr int SIZE = 256;

const art::Image& icon() {
    static const art::Image img = art::paint_app_icon(testing::terrain_atlas(), SIZE);
    return img;
}

Rgba shaded_texel(const char* tile, int tx, int ty, int shade) {
    const int t = atlas::world_tile(tile);
    // The atlas holds 16 tiles per row of 16 by 16 texels, so tile t starts at tile column t % 16,
    // row t / 16; shading scales each colour channel by shade/100 in integer arithmetic and leaves
    // alpha alone.
    Rgba c = testing::terrain_atlas().get((t % 16) * 16 + tx, (t / 16) * 16 + ty);
    return {c.r * shade / 100, c.g * shade / 100, c.b * shade / 100, c.a};
}

enum class Face { top, left, right };

// Where the centre of texel (tx, ty) of a face lands: the cube of an isometric view whose height
// fills 94 % of the icon, the top a rhombus from its back corner, the sides hanging below it.
std::pair<int, int> project(Face face, int tx, int ty) {
    // w is half the cube's width, h half the top's height and d a side's height; the outline is 2h
    // + d = 4w/√3 tall, which this w makes 0.94 · SIZE: at 256 that is 240.64, with w ≈ 104.2, h ≈
    // 60.16 and y0 = 7.68.
    const double w = 0.94 * SIZE / (4.0 / std::sqrt(3.0)), h = w / std::sqrt(3.0), d = 2.0 * h;
    const double cx = SIZE / 2.0, y0 = (SIZE - (2.0 * h + d)) / 2.0;
    const double u = (tx + 0.5) / 16.0, v = (ty + 0.5) / 16.0;
    double x = 0, y = 0;
    switch (face) {
        case Face::top: x = cx + w * (u - v), y = y0 + h * (u + v); break;
        case Face::left: x = cx - w + w * u, y = y0 + h + h * u + d * v; break;
        case Face::right: x = cx + w * u, y = y0 + 2.0 * h - h * u + d * v; break;
    }
    return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

TEST(AppIcon, FacesShowTheGrassTilesShaded) {
    struct Case {
        Face face;
        int tx, ty;
        const char* tile;
        int shade;
    };
    const Case cases[] = {
        {Face::top, 0, 0, "grass_top", 100},    {Face::top, 15, 0, "grass_top", 100},
        {Face::top, 3, 12, "grass_top", 100},   {Face::top, 15, 15, "grass_top", 100},
        {Face::left, 0, 0, "grass_side", art::ICON_LEFT_SHADE_PERCENT},
        {Face::left, 9, 1, "grass_side", art::ICON_LEFT_SHADE_PERCENT},
        {Face::left, 15, 15, "grass_side", art::ICON_LEFT_SHADE_PERCENT},
        {Face::right, 0, 0, "grass_side", art::ICON_RIGHT_SHADE_PERCENT},
        {Face::right, 6, 2, "grass_side", art::ICON_RIGHT_SHADE_PERCENT},
        {Face::right, 15, 15, "grass_side", art::ICON_RIGHT_SHADE_PERCENT},
    };
    for (const Case& c : cases) {
        const auto [x, y] = project(c.face, c.tx, c.ty);
        SCOPED_TRACE(::testing::Message() << "face " << static_cast<int>(c.face) << " texel (" << c.tx << ", " << c.ty
                                          << ") at (" << x << ", " << y << ")");
        EXPECT_EQ(icon().get(x, y), shaded_texel(c.tile, c.tx, c.ty, c.shade));
    }
}

TEST(AppIcon, SilhouetteIsTheWholeBlockAndNothingElse) {
    // Mirror-symmetric, 94 % of the icon high, and as large as the hexagon the cube's outline is.
    int opaque = 0, first_row = SIZE, last_row = -1;
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            const Rgba c = icon().get(x, y);
            ASSERT_TRUE(c.a == 0 || c.a == 255) << x << ", " << y;
            // Each pixel's opacity must equal that of its mirror column.
            ASSERT_EQ(c.a != 0, icon().opaque(SIZE - 1 - x, y)) << x << ", " << y;
            if (c.a == 0) continue;
            ++opaque;
            first_row = std::min(first_row, y);
            last_row = std::max(last_row, y);
        }
    EXPECT_NEAR(last_row - first_row + 1, 0.94 * SIZE, 2.0);
    const double w = 0.94 * SIZE / (4.0 / std::sqrt(3.0)), h = w / std::sqrt(3.0);
    // The top rhombus has diagonals 2w and 2h, area 2wh, and each side is a w by d parallelogram,
    // about 37,600 pixels in all at 256.
    const double hexagon = 2.0 * w * h + 2.0 * w * (2.0 * h);
    EXPECT_NEAR(opaque, hexagon, 0.01 * hexagon);
}

TEST(AppIcon, ToolWritesEveryThemeSize) {
    const auto root = testing::scratch_dir("app_icon");
    const auto run = testing::run_tool("make_app_icon", root);
    ASSERT_EQ(run.status, 0);
    std::string lines;
    for (int size : {32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string n = std::to_string(size);
        const auto file = root / "share" / "icons" / "hicolor" / (n + "x" + n) / "apps" / "tessarine.png";
        lines += "wrote " + file.string() + "\n";
        const auto decoded = testing::decode_png(file);
        EXPECT_EQ(decoded.width, size);
        EXPECT_EQ(decoded.height, size);
        EXPECT_EQ(decoded.rgba, art::paint_app_icon(testing::terrain_atlas(), size).bytes());
    }
    // The tool must print exactly one wrote line per file, in size order.
    EXPECT_EQ(run.out, lines);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tv
