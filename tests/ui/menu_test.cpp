// The menu framework: the colour rule, tinted tile quads, buttons, hover highlighting and the
// show/hide/click contract of a screen.

#include "menu_fixture.hpp"

#include "blocks/block_registry.hpp"
#include "platform/app.hpp"
#include "render/mesher.hpp"
#include "render/shaders.hpp"

using namespace tv;
using namespace tv::ui;
using platform::Text;

namespace {
// Adds nothing to MenuTest: these tests get its headless app, with point() to move the pointer and
// run a frame and click() to then run the hovered face's action.
struct MenuFramework : MenuTest {};
}  // namespace

TEST(MenuColours, EightBitChannelsAreScaledAndFractionsKept) {
    struct Case {
        double in, want;
    };
    // The cases pin the rule: 120, 255 and even 2 are read as 8-bit channels and divided by 255,
    // while 1.0, 0.5 and 0.0 are kept as fractions. So the split lies between 1 and 2.
    const Case cases[] = {{120.0, 120.0 / 255.0}, {255.0, 1.0}, {2.0, 2.0 / 255.0},
                          {1.0, 1.0},             {0.5, 0.5},   {0.0, 0.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(tint_channel(c.in), c.want) << c.in;
    // The optional fourth argument is alpha on the same 0–255 scale. When it is left out, alpha is
    // a full 1.0, as the last check shows.
    const Color black170 = rgb255(0, 0, 0, 170);
    EXPECT_FLOAT_EQ(black170.a, 170.0f / 255.0f);
    EXPECT_FLOAT_EQ(rgb255(235, 230, 150).g, 230.0f / 255.0f);
    EXPECT_FLOAT_EQ(rgb255(235, 230, 150).a, 1.0f);
}

TEST(MenuText, BackspaceRemovesWholeCharacters) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"", ""}, {"/", ""}, {"ab", "a"}, {"a\u00b7", "a"}, {"x\u2014", "x"}, {"a\x80", "a"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        pop_char(s);
        EXPECT_EQ(s, c.want) << c.in;
    }
    EXPECT_EQ(char_count("New World"), 9u);
    EXPECT_EQ(char_count("a\u00b7\u2014"), 3u);
}

// a and b are compared as pointers. Each call builds a fresh mesh, so retinting one button's face
// cannot change another's.
TEST_F(MenuFramework, TileMeshIsTheTintedTopTileAndNeverShared) {
    // The tint mixes both channel forms: 120 and 210 are scaled by 255, while 0.5 stays 0.5 under
    // the rule tested above.
    const Tint tint{120.0, 210.0, 0.5};
    const auto a = tile_mesh(COBBLESTONE, tint);
    const auto b = tile_mesh(COBBLESTONE, tint);
    EXPECT_NE(a, b);
    const mesher::MeshData q = mesher::quad_mesh_data(COBBLESTONE);
    const platform::MeshData& d = a->data();
    EXPECT_EQ(d.positions, q.v);
    EXPECT_EQ(d.uvs, q.uv);
    EXPECT_EQ(d.indices, q.tri);
    // There are four corners with RGBA each, so 16 floats. Every corner carries the same tint,
    // with alpha 1.
    ASSERT_EQ(d.colors.size(), 16u);
    for (int v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(d.colors[v * 4 + 0], 120.0f / 255.0f);
        EXPECT_FLOAT_EQ(d.colors[v * 4 + 1], 210.0f / 255.0f);
        EXPECT_FLOAT_EQ(d.colors[v * 4 + 2], 0.5f);
        EXPECT_FLOAT_EQ(d.colors[v * 4 + 3], 1.0f);
    }
    // AIR is refused with invalid_argument. This call also shows that the tint argument may be
    // left out.
    EXPECT_THROW(tile_mesh(AIR), std::invalid_argument);
}

// The constructor arguments are caption, y, action, face texture, x and width: 0.17 becomes the x
// of both parts and 0.32 the face's width.
TEST_F(MenuFramework, ButtonHasATintedFaceWithItsActionAndACentredCaption) {
    auto tex = platform::Texture::from_image(platform::Image(16, 16));
    int clicks = 0;
    MenuButton b("Options...", -0.1f, [&] { ++clicks; }, tex, 0.17f, 0.32f);
    const auto& bg = b.bg();
    EXPECT_EQ(bg->parent(), &app->overlay());
    EXPECT_EQ(bg->position(), glm::vec3(0.17f, -0.1f, -0.05f));
    // Only the width comes from the caller; the face's height is a fixed 0.06.
    EXPECT_EQ(bg->scale(), glm::vec3(0.32f, 0.06f, 1.0f));
    EXPECT_EQ(bg->texture(), tex);
    EXPECT_EQ(bg->shader(), ui_shader());
    ASSERT_TRUE(bg->collider().has_value());
    // A fresh button is tinted NORMAL, whose red channel is 120/255.
    EXPECT_FLOAT_EQ(bg->model()->data().colors[0], 120.0f / 255.0f);
    // The action is stored on the face's on_click, so whatever hits the face runs it.
    ASSERT_TRUE(bg->on_click);
    bg->on_click();
    EXPECT_EQ(clicks, 1);

    const auto& l = b.label();
    EXPECT_EQ(l->text(), "Options...");
    EXPECT_EQ(l->position(), glm::vec3(0.17f, -0.1f, -0.1f));
    EXPECT_EQ(l->scale(), glm::vec3(1.1f));
    EXPECT_EQ(l->origin(), glm::vec2(0.0f));
    EXPECT_EQ(l->color(), platform::WHITE);
    // The button owns exactly two entities, its face and its caption, and destroy() takes both.
    EXPECT_EQ(b.entities().size(), 2u);

    b.destroy();
    EXPECT_TRUE(bg->destroyed());
    EXPECT_TRUE(l->destroyed());
}

TEST_F(MenuFramework, SetTintRebuildsTheFaceOnlyOnAChange) {
    // An empty action and a null texture are both accepted.
    MenuButton b("Survival", 0.08f, {}, nullptr, -0.34f, 0.3f);
    const auto first = b.bg()->model();
    // Setting the tint the button already has keeps the same model pointer, so no mesh is rebuilt.
    b.set_tint(MenuButton::NORMAL);
    EXPECT_EQ(b.bg()->model(), first);
    b.set_tint(MenuButton::SELECTED);
    const auto selected = b.bg()->model();
    EXPECT_NE(selected, first);
    // SELECTED differs from NORMAL in its green channel: 210/255 against the 120/255 seen after
    // switching back.
    EXPECT_FLOAT_EQ(selected->data().colors[1], 210.0f / 255.0f);
    b.set_tint(MenuButton::SELECTED);
    EXPECT_EQ(b.bg()->model(), selected);
    b.set_tint(MenuButton::NORMAL);
    EXPECT_FLOAT_EQ(b.bg()->model()->data().colors[1], 120.0f / 255.0f);
}

// hovered() follows the pointer whether or not the screen is shown. Only update() on a shown
// screen recolours captions, and hovering never touches the face's mesh or its tint.
TEST_F(MenuFramework, HoverTurnsTheCaptionYellowOnlyWhileShownAndKeepsTheFace) {
    Screen s(nullptr);
    MenuButton& top = s.button("Top", 0.1f, [] {});
    MenuButton& low = s.button("Low", -0.1f, [] {});
    const auto face = top.bg()->model();

    // The top button sits at y 0.1, so this point lies on its face.
    point({0.1f, 0.1f});
    EXPECT_TRUE(top.hovered());
    s.update();  // never shown: nothing changes
    EXPECT_EQ(top.label()->color(), platform::WHITE);

    s.show();
    s.update();
    EXPECT_EQ(top.label()->color(), platform::YELLOW);
    EXPECT_EQ(low.label()->color(), platform::WHITE);

    point({0.1f, -0.1f});
    s.update();
    EXPECT_EQ(top.label()->color(), platform::WHITE);
    EXPECT_EQ(low.label()->color(), platform::YELLOW);

    point({0.6f, 0.3f});  // off every button
    s.update();
    EXPECT_EQ(low.label()->color(), platform::WHITE);
    EXPECT_EQ(top.bg()->model(), face);
    EXPECT_EQ(top.tint(), MenuButton::NORMAL);
}

// A hidden screen leaves all its parts invisible, and its face is not hovered, so click() finds no
// callback and returns false. The action does not run.
TEST_F(MenuFramework, AHiddenScreenShowsNothingAndIgnoresClicks) {
    Screen s(nullptr);
    int clicks = 0;
    s.label("Title", 0.3f, 2.0f);
    MenuButton& b = s.button("Go", 0.0f, [&] { ++clicks; });
    s.hide();
    EXPECT_FALSE(s.enabled());
    EXPECT_EQ(visible_parts(s), 0);
    EXPECT_FALSE(click(b));
    EXPECT_EQ(clicks, 0);

    s.show();
    // Three parts are visible: the title label plus the button's face and caption.
    EXPECT_EQ(visible_parts(s), 3);
    EXPECT_TRUE(click(b));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(click({0.0f, 0.2f}));  // empty space
    EXPECT_EQ(clicks, 1);

    s.hide();
    EXPECT_FALSE(click(b));
    EXPECT_EQ(clicks, 1);
}

// A screen takes a click only when the run of clicks it belongs to began a moment (the settling
// time) or more after the screen was last shown: never the rest of the run that opened it, nor clicks
// that happened before it was there.
TEST_F(MenuFramework, AScreenTakesNoClickWhoseRunBeganBeforeItOrJustAfterItShowed) {
    // takes_click(t) is true only when t minus shown_at() is at least SCREEN_SETTLE_SECONDS. The
    // cases show the bound is inclusive (dc itself takes the click), while 0 and dc - 0.01 do not.
    Screen s(nullptr);
    s.button("Go", 0.0f, [] {});
    // The clock is moved on first so that shown_at() is a nonzero time the checks can tell apart.
    backend->pass_time(3.0);
    s.show();
    const double shown = backend->now();
    EXPECT_DOUBLE_EQ(s.shown_at(), shown);
    struct Case {
        double run_start;  // after the showing
        bool takes;
    };
    const double dc = platform::SCREEN_SETTLE_SECONDS;
    const Case cases[] = {
        {-2.0, false}, {-0.001, false}, {0.0, false}, {dc - 0.01, false}, {dc, true}, {dc + 0.01, true}, {60.0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(s.takes_click(shown + c.run_start), c.takes) << c.run_start;

    // Shown again, it counts from then; hidden, it takes nothing.
    backend->pass_time(10.0);
    // After 10 more seconds the screen is hidden, and then no run start is accepted, however late.
    s.hide();
    EXPECT_FALSE(s.takes_click(shown + 60.0));
    // Showing again resets shown_at() to shown + 10, so a run at shown + 10 is too early and one
    // at shown + 10 + dc is just in time.
    s.show();
    EXPECT_FALSE(s.takes_click(shown + 10.0));
    EXPECT_TRUE(s.takes_click(shown + 10.0 + dc));
}

TEST_F(MenuFramework, ScreenLabelsAreCentredAndDestroyTakesEverything) {
    Screen s(nullptr);
    // label() takes text, y, then scale, colour and x; the left-out ones default to scale 1.1,
    // white and x 0.
    auto l = s.label("Game Mode", 0.17f);
    auto grey = s.label("hint", -0.18f, 0.62f, rgb255(180, 180, 180), 0.2f);
    EXPECT_EQ(l->position(), glm::vec3(0.0f, 0.17f, -0.1f));
    EXPECT_EQ(l->scale(), glm::vec3(1.1f));
    EXPECT_EQ(l->color(), platform::WHITE);
    EXPECT_EQ(grey->position(), glm::vec3(0.2f, -0.18f, -0.1f));
    EXPECT_EQ(grey->color(), rgb255(180, 180, 180));
    MenuButton& b = s.button("Go", 0.0f, [] {});
    const auto face = b.bg();
    // destroy() takes the screen's labels and its buttons' faces alike.
    s.destroy();
    EXPECT_TRUE(l->destroyed());
    EXPECT_TRUE(grey->destroyed());
    EXPECT_TRUE(face->destroyed());
}

TEST_F(MenuFramework, AnActionMayDestroyTheScreenItCameFrom) {
    auto s = std::make_unique<Screen>(nullptr);
    // Only a weak_ptr is held, so the test itself keeps the face alive no longer than the screen
    // does.
    std::weak_ptr<platform::Entity> face;
    int ran = 0;
    MenuButton& b = s->button("Title Menu", 0.0f, [&] {
        s.reset();  // the owner tears the screen down from inside the click
        ++ran;
    });
    face = b.bg();
    s->show();
    EXPECT_TRUE(click({0.0f, 0.0f}));
    EXPECT_EQ(ran, 1);
    // click() still returns true, although the action destroyed the screen that held the button.
    EXPECT_EQ(s, nullptr);
    // The face is only seen as expired after a further frame, so it may outlive its screen until
    // the next step.
    app->step();
    EXPECT_TRUE(face.expired());
    EXPECT_FALSE(click({0.0f, 0.0f}));
}
