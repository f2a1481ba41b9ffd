// The help overlay: its panel and text, hidden when built, shown and hidden on demand.

#include "platform/headless_fixture.hpp"

#include "render/atlas.hpp"
#include "render/icon_atlas.hpp"
#include "render/shaders.hpp"
#include "ui/help_overlay.hpp"
#include "ui/menu.hpp"

#include <string>

using namespace tv;
using namespace tv::ui;

namespace {
struct HelpPanel : HeadlessTest {};

// Four floats at indices 0, 1, 4 and 5 are the uvs of vertices 0 and 2, two floats per vertex.
glm::vec4 uv_box(const platform::Mesh& m) {
    const auto& uv = m.data().uvs;
    return {uv[0], uv[1], uv[4], uv[5]};  // bottom-left and top-right corners
}
}  // namespace

// The overlay is built as a frame quad, a panel quad and a text, in that order.
TEST_F(HelpPanel, PanelAndTextSitInTheMiddleDarkOnLight) {
    auto icons = platform::Texture::from_image(platform::Image(256, 256));
    HelpOverlay h(icons);
    ASSERT_EQ(h.entities().size(), 3u);
    struct Quad {
        int tile;
        glm::vec3 scale, pos;
    };
    // The frame is 0.74 × 0.7 at z -0.5, and the panel, drawn with the TITLEBAR tile, is 0.02
    // smaller each way and 0.005 nearer the viewer.
    const Quad quads[] = {{icons::PANEL_DARK, {0.74f, 0.7f, 1.0f}, {0.0f, 0.0f, -0.5f}},
                          {icons::TITLEBAR, {0.72f, 0.68f, 1.0f}, {0.0f, 0.0f, -0.505f}}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& e = h.entities()[i];
        EXPECT_EQ(e->scale(), quads[i].scale);
        EXPECT_EQ(e->position(), quads[i].pos);
        EXPECT_EQ(e->texture(), icons);
        EXPECT_EQ(e->shader(), ui_shader());
        const atlas::UvRect r = atlas::tile_uv_rect(quads[i].tile);
        EXPECT_EQ(uv_box(*e->model()), glm::vec4(r.u0, r.v0, r.u1, r.v1));
    }
    // Each quad owns its own mesh.
    EXPECT_NE(h.entities()[0]->model(), h.entities()[1]->model());

    const auto& t = h.text();
    EXPECT_EQ(h.entities()[2], t);
    EXPECT_EQ(t->position(), glm::vec3(0.0f, 0.0f, -0.52f));
    EXPECT_EQ(t->origin(), glm::vec2(0.0f));
    EXPECT_EQ(t->scale(), glm::vec3(0.8f));
    EXPECT_EQ(t->color(), rgb255(25, 25, 28));
    // 18 lines, the blanks inside them kept.
    ASSERT_EQ(t->layout().lines.size(), 18u);
    // Thirteen characters are "HOW TO PLAY" (11) followed by two newlines.
    EXPECT_EQ(t->text().substr(0, 13), "HOW TO PLAY\n\n");
    EXPECT_NE(t->text().find("Move:  W A S D            Jump:  Space\n"), std::string::npos);
    EXPECT_NE(t->text().find("Inventory:  E            Pause:  Esc\n"), std::string::npos);
    EXPECT_TRUE(t->text().ends_with("crafting table, and smelt ore in a furnace.\nBuild a 4x5 obsidian frame and use flint & steel\n"
                                    "to open a Nether portal.\n\nPress  H  to show or hide this help."));
}

TEST_F(HelpPanel, BuiltHiddenThenShownHiddenAndToggled) {
    // A null icon texture is accepted.
    HelpOverlay h(nullptr);
    // Counts the entities that are currently visible.
    const auto shown = [&] {
        int n = 0;
        for (const auto& e : h.entities()) n += e->visible();
        return n;
    };
    EXPECT_FALSE(h.visible());
    EXPECT_EQ(shown(), 0);
    h.toggle();
    EXPECT_TRUE(h.visible());
    EXPECT_EQ(shown(), 3);
    h.toggle();
    EXPECT_FALSE(h.visible());
    EXPECT_EQ(shown(), 0);
    // show is idempotent: a second call still leaves exactly 3 visible.
    h.show();
    h.show();
    EXPECT_EQ(shown(), 3);
    h.hide();
    EXPECT_EQ(shown(), 0);
    h.destroy();
    for (const auto& e : h.entities()) EXPECT_TRUE(e->destroyed());
}

// In a window narrower than the panel, frame and panel narrow to the window less its margins, and
// the text, at its own size, stays on the panel; back in a wide window, all is as built.
TEST_F(HelpPanel, InANarrowWindowThePanelNarrowsToTheWindow) {
    auto icons = platform::Texture::from_image(platform::Image(256, 256));
    HelpOverlay h(icons);
    h.show();
    // The expected frame width is the window's width/height ratio less 0.04, capped at the built
    // 0.74. For 600 × 900 that is about 0.667 − 0.04; for 480 × 640 it is 0.75 − 0.04 = 0.71; both
    // landscape windows give the cap.
    const struct {
        glm::ivec2 size;
        float frame;
    } windows[] = {{{600, 900}, 600.0f / 900.0f - 0.04f}, {{480, 640}, 0.75f - 0.04f}, {{640, 480}, 0.74f},
                   {{1280, 720}, 0.74f}};
    for (const auto& w : windows) {
        SCOPED_TRACE(::testing::PrintToString(w.size.x) + " x " + ::testing::PrintToString(w.size.y));
        backend->set_window_size(w.size);
        // fit is called after each resize to apply the new window size.
        h.fit();
        EXPECT_NEAR(h.entities()[0]->scale().x, w.frame, 1e-6f);
        EXPECT_NEAR(h.entities()[1]->scale().x, w.frame - 0.02f, 1e-6f);
        EXPECT_EQ(h.entities()[0]->scale().y, 0.7f);
        const glm::vec4 b = h.text()->bounds();
        // The text bounds stay inside the panel's half-width, while its scale stays at 0.8, so
        // fitting narrows the quads and leaves the text size alone.
        EXPECT_GT(b.x, -(w.frame - 0.02f) / 2.0f);
        EXPECT_LT(b.z, (w.frame - 0.02f) / 2.0f);
        EXPECT_EQ(h.text()->scale().x, 0.8f);
    }
}
