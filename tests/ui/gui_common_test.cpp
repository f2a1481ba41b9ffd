// Icon quads for blocks and items, atlas quads and framed panels.

#include "ui_fixture.hpp"

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "render/icon_atlas.hpp"
#include "render/shaders.hpp"
#include "ui/gui_common.hpp"

using namespace tv;

// Every id, block or item, known or not, yields the same unit quad, and only the tile it points at
// differs. A block shows the world tile named in each row (the top face for grass and logs), an
// item shows a fixed tile, and an unknown or tileless id falls back to tile 0. The last spawn egg
// is written as 96 + 13, the same offset 13 as its id past EGG_ID_BASE.
TEST(IconMesh, BlocksShowTheirTopTileAndItemsTheirSprite) {
    struct Case {
        int id;
        int tile;
        const char* what;
    };
    const Case cases[] = {
        {GRASS, atlas::world_tile("grass_top"), "grass shows its top, not its side"},
        {LOG_OAK, atlas::world_tile("log_oak_top"), "a log shows its end grain"},
        {STONE, atlas::world_tile("stone"), "plain block"},
        {STICK, 224, "first item"},
        {items::tool_id(0, 4), 244, "diamond pickaxe"},
        {items::armor_id(3, 0), 80 + 12, "diamond helmet"},
        {EGG_ID_BASE + 13, 96 + 13, "last spawn egg"},
        {269, 0, "an item id nobody registered"},
        {1000, 0, "far past the item table"},
        {6, 0, "a block id without tiles"},
        {AIR, 0, "air"},
    };
    // The fallback rows depend on ids 6 and 269 being truly absent from the registries; if either
    // were ever registered, those rows would test something else.
    ASSERT_EQ(blocks::get(6), nullptr);
    ASSERT_EQ(items::get(269), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Even AIR and unregistered ids must get a mesh rather than null, so callers can draw any
        // slot without checking first.
        const auto m = gui::icon_mesh(c.id);
        ASSERT_TRUE(m);
        const auto& d = m->data();
        ASSERT_EQ(d.vertex_count(), 4u);
        // Two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2 and cover
        // the whole quad.
        EXPECT_EQ(d.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
        // A side of 1 centred on the origin in the z = 0 plane, with corners in the order
        // bottom-left, bottom-right, top-right, top-left; callers size and place it through the
        // entity's scale and position.
        EXPECT_EQ(d.positions, (std::vector<float>{-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0}));
        EXPECT_EQ(d.normals, (std::vector<float>{0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1}));
        // Sixteen values are four vertices times RGBA, all white, so the texture is drawn
        // untinted.
        EXPECT_EQ(d.colors, std::vector<float>(16, 1.0f));
        EXPECT_EQ(tile_of_mesh(*m), c.tile);
    }
}

// Meshes are not shared: two calls with the same id give distinct objects with equal uvs, and the
// same holds for gui_mesh. The hotbar test relies on this when destroying one icon must leave
// another drawn.
TEST(IconMesh, EveryCallMakesAMeshOfItsOwn) {
    const auto a = gui::icon_mesh(DIRT), b = gui::icon_mesh(DIRT);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->data().uvs, b->data().uvs);
    EXPECT_NE(gui::gui_mesh(icons::SLOT).get(), gui::gui_mesh(icons::SLOT).get());
}

TEST(GuiMesh, CarriesTheTileOfTheIconAtlasGrid) {
    // Named constants and plain indices alike, including 255, come back unchanged as the mesh's
    // tile.
    for (int tile : {icons::HEART_BG, icons::PANEL, icons::TITLEBAR, 19, 255}) {
        SCOPED_TRACE(tile);
        EXPECT_EQ(tile_of_mesh(*gui::gui_mesh(tile)), tile);
    }
}

using FramedPanel = UiTest;

// framed_panel returns the dark frame and then the panel; with a title it appends the title strip
// and the text, making four parts.
TEST_F(FramedPanel, FrameAndPanelAndOptionalTitle) {
    const auto plain = gui::framed_panel(icons, 0.1f, -0.05f, 0.7f, 0.62f);
    ASSERT_EQ(plain.size(), 2u);
    const auto titled = gui::framed_panel(icons, 0.0f, 0.02f, 0.84f, 0.86f, std::string("Creative Inventory"));
    ASSERT_EQ(titled.size(), 4u);

    const auto& frame = *plain[0];
    EXPECT_EQ(tile_of_entity(frame), icons::PANEL_DARK);
    // The frame sits 0.012 behind the panel and is 0.016 larger each way (0.7 + 0.016 = 0.716,
    // 0.62 + 0.016 = 0.636), which leaves a 0.008 border on every side.
    EXPECT_AT(frame, 0.1f, -0.05f, 0.012f);
    EXPECT_SIZE(frame, 0.716f, 0.636f);
    const auto& panel = *plain[1];
    EXPECT_EQ(tile_of_entity(panel), icons::PANEL);
    EXPECT_AT(panel, 0.1f, -0.05f, 0.0f);
    EXPECT_SIZE(panel, 0.7f, 0.62f);
    for (const auto& e : plain) {
        EXPECT_EQ(e->texture(), icons);
        EXPECT_EQ(e->shader(), ui_shader());
        EXPECT_TRUE(e->in_overlay());
    }

    // The strip hangs from the panel's top edge: y 0.02 plus half the height 0.86 / 2 = 0.43, less
    // 0.036, gives 0.414.
    const float ty = 0.02f + 0.43f - 0.036f;
    const auto& strip = *titled[2];
    EXPECT_EQ(tile_of_entity(strip), icons::TITLEBAR);
    EXPECT_AT(strip, 0.0f, ty, -0.004f);
    // The strip is the panel width less 0.012 (0.84 → 0.828) at a fixed height of 0.05.
    EXPECT_SIZE(strip, 0.828f, 0.05f);
    const auto* title = dynamic_cast<const platform::Text*>(titled[3].get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Creative Inventory");
    // The text shares the strip's x and y but sits well in front of it, at z -0.1 against the
    // strip's -0.004.
    EXPECT_AT(*title, 0.0f, ty, -0.1f);
    EXPECT_FLOAT_EQ(title->scale().x, 1.05f);
    EXPECT_EQ(title->origin(), glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(title->color(), platform::Color(40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f));
}

// Without a texture, each quad carries its tile's fallback colour in its vertex colours; only the
// first vertex's RGBA is compared.
TEST_F(FramedPanel, WithoutTheIconAtlasQuadsShowPlainColours) {
    const auto parts = gui::framed_panel(nullptr, 0.0f, 0.0f, 0.5f, 0.5f, std::string("Chest"));
    ASSERT_EQ(parts.size(), 4u);
    for (int k = 0; k < 3; ++k) {
        const auto& d = parts[k]->model()->data();
        // Parts 0 to 2 are in the same order as in the titled case above: frame, panel, strip.
        const int tile = k == 0 ? icons::PANEL_DARK : k == 1 ? icons::PANEL : icons::TITLEBAR;
        const platform::Color c = gui::fallback_color(tile);
        EXPECT_EQ(parts[k]->texture(), nullptr);
        EXPECT_EQ(std::vector<float>(d.colors.begin(), d.colors.begin() + 4), (std::vector<float>{c.r, c.g, c.b, c.a}));
    }
    // Frame and panel must differ in colour, or the border would vanish when there is no atlas.
    EXPECT_NE(gui::fallback_color(icons::PANEL), gui::fallback_color(icons::PANEL_DARK));
}

using FitText = UiTest;

// A text kept within a width: as it is where it fits; a little too wide, shrunk until it fits on
// its lines; far too wide, shrunk no further than FIT_MIN_SHARE of its scale and wrapped to the
// width there. Laid out again, it starts from its own scale and its own lines.
TEST_F(FitText, ShrinksToItsWidthThenWraps) {
    const std::string text = "Could not save the world: No space left on device";
    const float natural = gui::text_width(text);
    ASSERT_GT(natural, 0.5f);
    // Worked cases at base scale 1.2. At 1.2 × natural and above, the text fits untouched. At
    // natural, the scale becomes 1.0, and at 0.8 × natural it becomes 0.8, each the width over the
    // natural width. At 0.7 × natural, 0.7 would fall below FIT_MIN_SHARE × 1.2 = 0.72, so the
    // scale stops there and the text wraps to two lines, and at 0.3 × natural to three. The last
    // row repeats the first after wrapping.
    const struct {
        float width;
        float scale;  // expected
        std::size_t lines;
    } cases[] = {
        {natural * 1.2f + 0.1f, 1.2f, 1},
        {natural * 1.2f, 1.2f, 1},
        {natural, 1.0f, 1},
        {natural * 0.8f, 0.8f, 1},
        {natural * 0.7f, 0.72f, 2},
        {natural * 0.3f, 0.72f, 3},
        {natural * 1.2f + 0.1f, 1.2f, 1},
    };
    auto line = gui::label(text, {0.0f, 0.0f, 0.0f}, gui::CENTER, 1.2f, platform::WHITE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The same label is refitted from case to case with base scale 1.2, so each result must
        // not depend on the scale or lines left by the previous fit.
        gui::fit_width(*line, 1.2f, c.width);
        EXPECT_NEAR(line->scale().x, c.scale, 1e-5f);
        EXPECT_EQ(line->layout().lines.size(), c.lines);
        // bounds().z − bounds().x is the laid-out width, which may exceed the target only by the
        // factor SLACK.
        EXPECT_LE(line->bounds().z - line->bounds().x, c.width * gui::SLACK);
        // Fitting changes only scale and line breaks, never the string itself.
        EXPECT_EQ(line->text(), text);
    }
    ASSERT_FLOAT_EQ(gui::FIT_MIN_SHARE * 1.2f, 0.72f);
}

// What a field shows of a text too wide for it: its end behind an ellipsis, or its start before
// one; whole characters only, and never wider than the room (but for the ellipsis alone).
TEST_F(FitText, CutToWidthKeepsTheEndOrTheStart) {
    // The accented letters and the dash are multi-byte in UTF-8, so a cut made by bytes could
    // split a character.
    const std::string text = "Caf\u00e9 au lait \u2014 na\u00efve r\u00e9sum\u00e9 \u00fcber alles";
    const float natural = gui::text_width(text);
    // A text of exactly its natural width gets no ellipsis on either side.
    EXPECT_EQ(gui::cut_to_width(text, natural, true), text);
    EXPECT_EQ(gui::cut_to_width(text, natural, false), text);
    for (float share : {0.9f, 0.5f, 0.2f, 0.05f}) {
        SCOPED_TRACE(share);
        const float width = natural * share;
        const std::string end = gui::cut_to_width(text, width, true);
        const std::string start = gui::cut_to_width(text, width, false);
        // For the smallest shares even the lone ellipsis is wider than the width, so the bound is
        // relaxed to the ellipsis width.
        const float room = std::max(width, gui::text_width("\u2026"));  // an ellipsis is shown at least
        EXPECT_LE(gui::text_width(end), room);
        EXPECT_LE(gui::text_width(start), room);
        // U+2026 is three bytes in UTF-8, which is why one side is stripped with substr(3) and the
        // other checked with size() − 3.
        ASSERT_EQ(end.rfind("\u2026", 0), 0u) << end;
        ASSERT_EQ(start.substr(start.size() - 3), "\u2026") << start;
        const std::string kept_end = end.substr(3), kept_start = start.substr(0, start.size() - 3);
        // Both kept pieces must be an exact suffix or prefix of the original text, with nothing
        // dropped from inside or reordered.
        EXPECT_EQ(text.substr(text.size() - kept_end.size()), kept_end) << "the end as it was";
        EXPECT_EQ(text.substr(0, kept_start.size()), kept_start) << "the start as it was";
        EXPECT_EQ(platform::decode_utf8(end).find(U'\uFFFD'), std::u32string::npos) << "no character cut in two";
        EXPECT_EQ(platform::decode_utf8(start).find(U'\uFFFD'), std::u32string::npos);
        // As much as fits: one more character would not.
        if (kept_end.size() < text.size()) {
            // This starts at the byte just before the kept end. Bytes of the form 10xxxxxx are
            // UTF-8 continuation bytes, so stepping back over them lands i on the lead byte of the
            // previous whole character.
            std::size_t i = text.size() - kept_end.size() - 1;
            while ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
            // Adding that one character back makes the ellipsis plus the suffix wider than the
            // width, so the cut kept as much as fits. This is checked for the end side only.
            EXPECT_GT(gui::text_width("\u2026" + text.substr(i)), width);
        }
    }
}
