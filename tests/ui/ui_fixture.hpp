#pragma once
// A headless App with stand-in atlases for screen tests, and helpers to point at and click cells.

#include "platform/app.hpp"
#include "render/atlas.hpp"
#include "ui/cell_board.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

struct UiTest : ::testing::Test {
    tv::platform::HeadlessBackend* backend = nullptr;
    std::unique_ptr<tv::platform::App> app;
    tv::gui::TexturePtr terrain, icons, mobs;

    void SetUp() override {
        auto b = std::make_unique<tv::platform::HeadlessBackend>(0.05);
        backend = b.get();
        app = std::make_unique<tv::platform::App>(std::move(b));
        auto atlas = [] { return tv::platform::Texture::from_image(tv::platform::Image(256, 256, tv::platform::Rgba8{200, 200, 200, 255})); };
        terrain = atlas();
        icons = atlas();
        mobs = atlas();
    }
    void TearDown() override { app.reset(); }

    // Moves the pointer to p (overlay units) and runs one frame so the App sees it there.
    void point_at(glm::vec2 p) {
        backend->set_pointer(p);
        app->step();
    }

    // Points at the centre of a screen's cell and presses a mouse button over it.
    template <class Screen>
    void click_cell(Screen& screen, const std::string& group, int index, bool right = false) {
        const auto cell = screen.board().cell(group, index);
        if (!cell) throw std::logic_error("no cell " + group + " " + std::to_string(index));
        point_at(glm::vec2(cell->position()));
        screen.input(right ? "right mouse down" : "left mouse down");
    }
};

// The tile of a 16 x 16 atlas whose rectangle a unit quad mesh carries; -1 when none.
inline int tile_of_mesh(const tv::platform::Mesh& m) {
    const auto& uv = m.data().uvs;
    if (uv.size() != 8) return -1;
    for (int t = 0; t < 256; ++t) {
        const tv::atlas::UvRect r = tv::atlas::tile_uv_rect(t);
        if (uv == std::vector<float>{r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1}) return t;
    }
    return -1;
}

inline int tile_of_entity(const tv::platform::Entity& e) { return e.model() ? tile_of_mesh(*e.model()) : -1; }

#define EXPECT_AT(entity, X, Y, Z)                          \
    do {                                                    \
        const glm::vec3 p_ = (entity).position();           \
        EXPECT_NEAR(p_.x, (X), 1e-6) << #entity;            \
        EXPECT_NEAR(p_.y, (Y), 1e-6) << #entity;            \
        EXPECT_NEAR(p_.z, (Z), 1e-6) << #entity;            \
    } while (0)

#define EXPECT_SIZE(entity, W, H)                           \
    do {                                                    \
        const glm::vec3 s_ = (entity).scale();              \
        EXPECT_NEAR(s_.x, (W), 1e-6) << #entity;            \
        EXPECT_NEAR(s_.y, (H), 1e-6) << #entity;            \
    } while (0)
