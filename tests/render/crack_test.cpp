// The crack overlay: the stage pictures, their textures and the unit cube they are drawn on.

#include "render/crack.hpp"

#include "render/mesher.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace crack = tv::crack;
using tv::platform::Image;

namespace {

bool dark(const Image& img, int x, int y) { return img.pixel(x, y) == crack::CRACK_TEXEL; }

int dark_count(const Image& img) {
    int n = 0;
    for (int y = 0; y < crack::SIZE; ++y)
        for (int x = 0; x < crack::SIZE; ++x) n += dark(img, x, y) ? 1 : 0;
    return n;
}

std::string row(const Image& img, int y) {
    std::string s;
    for (int x = 0; x < crack::SIZE; ++x) s += dark(img, x, y) ? '#' : '.';
    return s;
}

}  // namespace

TEST(Crack, StagesAreFixedPicturesThatGrow) {
    // Worked out by hand from the seed: the dark texels of each stage, and the whole first stage.
    const int want_dark[crack::STAGES] = {17, 44, 64, 75, 94, 106, 110, 129};
    for (int s = 0; s < crack::STAGES; ++s) EXPECT_EQ(dark_count(crack::build_crack_image(s)), want_dark[s]) << "stage " << s;

    const Image first = crack::build_crack_image(0);
    const char* want_rows[crack::SIZE] = {
        "................", "................", "................", "................",
        ".........##.....", ".....###.##.....", ".....####.......", ".......##.......",
        ".......##.......", ".......##.......", "................", "................",
        "................", "................", "................", "................",
    };
    for (int y = 0; y < crack::SIZE; ++y) EXPECT_EQ(row(first, y), want_rows[y]) << "row " << y;
}

TEST(Crack, EveryStageIsTwoColouredWithTheCentreDarkAndStaysWithinItsReach) {
    for (int s = 0; s < crack::STAGES; ++s) {
        SCOPED_TRACE(s);
        const Image img = crack::build_crack_image(s);
        ASSERT_EQ(img.width(), 16);
        ASSERT_EQ(img.height(), 16);
        const int reach = 2 + s;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const auto px = img.pixel(x, y);
                ASSERT_TRUE(px == crack::CLEAR_TEXEL || px == crack::CRACK_TEXEL) << x << "," << y;
                if (px == crack::CRACK_TEXEL) {
                    // Each step moves at most 2 per axis, and a darkened square reaches one further.
                    EXPECT_LE(std::abs(x - 7), 2 * reach + 1);
                    EXPECT_LE(std::abs(y - 7), 2 * reach + 1);
                }
            }
        }
        for (auto [x, y] : {std::pair{7, 7}, {8, 7}, {7, 8}, {8, 8}}) EXPECT_TRUE(dark(img, x, y));
    }
    // The longest branches run into the border: what lies outside is cut off, the rest is drawn.
    const Image last = crack::build_crack_image(7);
    int on_border = 0;
    for (int i = 0; i < 16; ++i) on_border += dark(last, i, 0) + dark(last, i, 15) + dark(last, 0, i) + dark(last, 15, i);
    EXPECT_GT(on_border, 0);
}

TEST(Crack, TexturesAreMadeOncePerRunAndShowThePictureUpright) {
    const auto& a = crack::stage_textures();
    const auto& b = crack::stage_textures();
    ASSERT_EQ(a.size(), 8u);
    EXPECT_EQ(&a, &b);
    const auto fresh = crack::build_crack_textures();
    ASSERT_EQ(fresh.size(), 8u);
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(a[s].get(), b[s].get());
        EXPECT_NE(a[s].get(), fresh[s].get());
        EXPECT_EQ(a[s]->upload_rows(), fresh[s]->upload_rows()) << "stage " << s;
        EXPECT_FALSE(a[s]->smooth());
    }
    EXPECT_EQ(crack::build_crack_textures(3).size(), 3u);
    // Picture row 4, column 9 is dark in stage 0; v = 1 is the top row, so it sits near the top.
    const auto& t0 = *a[0];
    EXPECT_EQ(t0.texel((9 + 0.5f) / 16.0f, 1.0f - (4 + 0.5f) / 16.0f), crack::CRACK_TEXEL);
    EXPECT_EQ(t0.texel((9 + 0.5f) / 16.0f, (4 + 0.5f) / 16.0f), crack::CLEAR_TEXEL);
}

TEST(Crack, StageForProgress) {
    const struct {
        double progress;
        int stage;
    } cases[] = {{-0.5, 0}, {0.0, 0}, {0.124, 0}, {0.125, 1}, {0.5, 4}, {0.874, 6}, {0.875, 7},
                 {0.999, 7}, {1.0, 7}, {25.0, 7}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(crack::stage_for(c.progress), c.stage) << c.progress;
}

TEST(Crack, CubeFacesEachMapTheWholePictureUprightAndFaceOutwards) {
    const auto m = crack::crack_cube_mesh_data();
    ASSERT_EQ(m.vertex_count(), 24u);
    ASSERT_EQ(m.indices.size(), 36u);
    ASSERT_EQ(m.uvs.size(), 48u);
    ASSERT_EQ(m.normals.size(), 72u);
    ASSERT_EQ(m.colors.size(), 96u);
    for (float c : m.colors) EXPECT_EQ(c, 1.0f);
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const glm::vec3 nb(tv::mesher::FACES[f].nb[0], tv::mesher::FACES[f].nb[1], tv::mesher::FACES[f].nb[2]);
        auto pos = [&](int v) { return glm::vec3(m.positions[v * 3], m.positions[v * 3 + 1], m.positions[v * 3 + 2]); };
        std::set<std::pair<float, float>> uv_corners;
        for (int k = 0; k < 4; ++k) {
            const int v = f * 4 + k;
            uv_corners.insert({m.uvs[v * 2], m.uvs[v * 2 + 1]});
            EXPECT_EQ(glm::vec3(m.normals[v * 3], m.normals[v * 3 + 1], m.normals[v * 3 + 2]), nb);
            // All four corners lie on the face's own side of the cube.
            const glm::vec3 p = pos(v);
            for (int a = 0; a < 3; ++a) {
                if (nb[a] > 0) {
                    EXPECT_EQ(p[a], 1.0f);
                } else if (nb[a] < 0) {
                    EXPECT_EQ(p[a], 0.0f);
                }
            }
            // On the side faces the top of the picture is the top of the block.
            if (nb.y == 0.0f) {
                EXPECT_EQ(m.uvs[v * 2 + 1], p.y);
            }
        }
        EXPECT_EQ(uv_corners, (std::set<std::pair<float, float>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
        const std::uint32_t want[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(m.indices[f * 6 + k], f * 4 + want[k]);
        const glm::vec3 n = glm::cross(pos(f * 4 + 1) - pos(f * 4), pos(f * 4 + 2) - pos(f * 4));
        EXPECT_GT(glm::dot(n, nb), 0.0f);
    }
    EXPECT_EQ(crack::crack_cube_mesh().get(), crack::crack_cube_mesh().get());
}
