// Icon quads for blocks and items, atlas quads and framed panels.

#include "ui_fixture.hpp"

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "render/icon_atlas.hpp"
#include "render/shaders.hpp"
#include "ui/gui_common.hpp"

using namespace tv;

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
    ASSERT_EQ(blocks::get(6), nullptr);
    ASSERT_EQ(items::get(269), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = gui::icon_mesh(c.id);
        ASSERT_TRUE(m);
        const auto& d = m->data();
        ASSERT_EQ(d.vertex_count(), 4u);
        EXPECT_EQ(d.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(d.positions, (std::vector<float>{-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0}));
        EXPECT_EQ(d.normals, (std::vector<float>{0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1}));
        EXPECT_EQ(d.colors, std::vector<float>(16, 1.0f));
        EXPECT_EQ(tile_of_mesh(*m), c.tile);
    }
}

TEST(IconMesh, EveryCallMakesAMeshOfItsOwn) {
    const auto a = gui::icon_mesh(DIRT), b = gui::icon_mesh(DIRT);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->data().uvs, b->data().uvs);
    EXPECT_NE(gui::gui_mesh(icons::SLOT).get(), gui::gui_mesh(icons::SLOT).get());
}

TEST(GuiMesh, CarriesTheTileOfTheIconAtlasGrid) {
    for (int tile : {icons::HEART_BG, icons::PANEL, icons::TITLEBAR, 19, 255}) {
        SCOPED_TRACE(tile);
        EXPECT_EQ(tile_of_mesh(*gui::gui_mesh(tile)), tile);
    }
}

using FramedPanel = UiTest;

TEST_F(FramedPanel, FrameAndPanelAndOptionalTitle) {
    const auto plain = gui::framed_panel(icons, 0.1f, -0.05f, 0.7f, 0.62f);
    ASSERT_EQ(plain.size(), 2u);
    const auto titled = gui::framed_panel(icons, 0.0f, 0.02f, 0.84f, 0.86f, std::string("Creative Inventory"));
    ASSERT_EQ(titled.size(), 4u);

    const auto& frame = *plain[0];
    EXPECT_EQ(tile_of_entity(frame), icons::PANEL_DARK);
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

    const float ty = 0.02f + 0.43f - 0.036f;
    const auto& strip = *titled[2];
    EXPECT_EQ(tile_of_entity(strip), icons::TITLEBAR);
    EXPECT_AT(strip, 0.0f, ty, -0.004f);
    EXPECT_SIZE(strip, 0.828f, 0.05f);
    const auto* title = dynamic_cast<const platform::Text*>(titled[3].get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Creative Inventory");
    EXPECT_AT(*title, 0.0f, ty, -0.1f);
    EXPECT_FLOAT_EQ(title->scale().x, 1.05f);
    EXPECT_EQ(title->origin(), glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(title->color(), platform::Color(40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f));
}

TEST_F(FramedPanel, WithoutTheIconAtlasQuadsShowPlainColours) {
    const auto parts = gui::framed_panel(nullptr, 0.0f, 0.0f, 0.5f, 0.5f, std::string("Chest"));
    ASSERT_EQ(parts.size(), 4u);
    for (int k = 0; k < 3; ++k) {
        const auto& d = parts[k]->model()->data();
        const int tile = k == 0 ? icons::PANEL_DARK : k == 1 ? icons::PANEL : icons::TITLEBAR;
        const platform::Color c = gui::fallback_color(tile);
        EXPECT_EQ(parts[k]->texture(), nullptr);
        EXPECT_EQ(std::vector<float>(d.colors.begin(), d.colors.begin() + 4), (std::vector<float>{c.r, c.g, c.b, c.a}));
    }
    EXPECT_NE(gui::fallback_color(icons::PANEL), gui::fallback_color(icons::PANEL_DARK));
}
