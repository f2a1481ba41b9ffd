// The survival inventory screen: layout, armour and crafting cells, the player figure and the
// palette variant of a world entered in creative mode.

#include "ui_fixture.hpp"

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "render/icon_atlas.hpp"
#include "render/mob_atlas.hpp"
#include "render/shaders.hpp"
#include "ui/inventory_screen.hpp"

using namespace tv;

using InventoryScreenTest = UiTest;

// With the flag false, the board has 36 inventory cells, 4 armour, 4 crafting and 1 result cell,
// 45 in all.
TEST_F(InventoryScreenTest, LayoutOfCellsPanelBackdropAndArrow) {
    Inventory inv;
    InventoryScreen s(inv, false, terrain, icons, mobs);
    const CellBoard& b = s.board();
    EXPECT_EQ(b.cells.size(), 36u + 4u + 4u + 1u);
    struct At {
        const char* group;
        int index;
        float x, y;
    };
    // Inventory cells step 0.054 in x from −0.216 to 0.216. Index 0 is in the bottom row at y
    // −0.29, set 0.065 below the rows above, which step 0.054 upward from −0.225. Armour runs down
    // from y 0.15 at x −0.275. The 2 × 2 crafting grid sits at x 0.095/0.149, and the result sits
    // at y 0.123, midway between the crafting rows.
    for (const At& a : {At{"inv", 0, -0.216f, -0.29f}, At{"inv", 9, -0.216f, -0.225f}, At{"inv", 26, 0.216f, -0.171f},
                        At{"inv", 27, -0.216f, -0.117f}, At{"armor", 0, -0.275f, 0.15f}, At{"armor", 1, -0.275f, 0.096f},
                        At{"armor", 2, -0.275f, 0.042f}, At{"armor", 3, -0.275f, -0.012f}, At{"craft", 0, 0.095f, 0.15f},
                        At{"craft", 1, 0.149f, 0.15f}, At{"craft", 2, 0.095f, 0.096f}, At{"craft", 3, 0.149f, 0.096f},
                        At{"result", 0, 0.26f, 0.123f}}) {
        SCOPED_TRACE(std::string(a.group) + " " + std::to_string(a.index));
        const auto c = b.cell(a.group, a.index);
        ASSERT_NE(c, nullptr);
        EXPECT_AT(*c, a.x, a.y, -0.02f);
        EXPECT_SIZE(*c, 0.05f, 0.05f);
        EXPECT_EQ(tile_of_entity(*c), icons::SLOT);
    }
    // Board entities follow framed_panel's order (frame, panel, strip, title), then the backdrop
    // at index 4.
    EXPECT_AT(*b.entities[1], 0.0f, -0.05f, 0.0f);
    EXPECT_SIZE(*b.entities[1], 0.64f, 0.6f);
    EXPECT_EQ(dynamic_cast<platform::Text&>(*b.entities[3]).text(), "Inventory");
    const auto& backdrop = *b.entities[4];
    EXPECT_EQ(tile_of_entity(backdrop), icons::PREVIEW);
    EXPECT_EQ(backdrop.texture(), icons);
    EXPECT_AT(backdrop, -0.13f, 0.085f, -0.01f);
    EXPECT_SIZE(backdrop, 0.12f, 0.21f);
    // The arrow is the board's last entity, between the crafting column (0.149) and the result
    // (0.26) at the result's height.
    const auto* arrow = dynamic_cast<platform::Text*>(b.entities.back().get());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->text(), ">");
    EXPECT_AT(*arrow, 0.205f, 0.123f, -0.1f);
    EXPECT_FLOAT_EQ(arrow->scale().x, 1.6f);
    EXPECT_EQ(arrow->color(), gui::rgb255(45, 45, 45));

    // Nothing on the board is visible until show().
    std::size_t visible = 0;
    for (const auto& e : b.entities) visible += e->visible();
    for (const auto& e : b.cells) visible += e->visible();
    EXPECT_EQ(visible, 0u);
}

TEST_F(InventoryScreenTest, PlayerFigureFromTheMobAtlas) {
    Inventory inv;
    InventoryScreen s(inv, false, terrain, icons, mobs);
    struct Part {
        int tile;
        float x, y, w, h;
    };
    // The figure is centred at (−0.13, 0.06), slightly below the backdrop's centre (y 0.085). The
    // legs sit at ±0.013, the arms at ±0.036 and the face 0.081 above, all at z -0.035, in front
    // of the backdrop at -0.01.
    const float cx = -0.13f, cy = 0.06f;
    const Part parts[] = {
        {mob_atlas::P_LEGS, cx - 0.013f, cy - 0.034f, 0.024f, 0.056f},
        {mob_atlas::P_LEGS, cx + 0.013f, cy - 0.034f, 0.024f, 0.056f},
        {mob_atlas::P_SHIRT, cx, cy + 0.025f, 0.055f, 0.058f},
        {mob_atlas::P_SKIN, cx - 0.036f, cy + 0.025f, 0.018f, 0.058f},
        {mob_atlas::P_SKIN, cx + 0.036f, cy + 0.025f, 0.018f, 0.058f},
        {mob_atlas::P_FACE, cx, cy + 0.081f, 0.044f, 0.044f},
    };
    ASSERT_EQ(s.figure.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const auto& e = *s.figure[k];
        EXPECT_EQ(tile_of_entity(e), parts[k].tile);
        EXPECT_AT(e, parts[k].x, parts[k].y, -0.035f);
        EXPECT_SIZE(e, parts[k].w, parts[k].h);
        EXPECT_EQ(e.texture(), mobs);
        EXPECT_EQ(e.shader(), ui_shader());
        EXPECT_FALSE(e.visible());
    }
    s.show();
    for (const auto& e : s.figure) EXPECT_TRUE(e->visible());
    s.hide();
    for (const auto& e : s.figure) EXPECT_FALSE(e->visible());
}

// Without the mob texture the figure is empty and the board holds 6 entities: the 4 panel parts,
// the backdrop and the arrow. Cell clicks still work.
TEST_F(InventoryScreenTest, WithoutTheMobAtlasOnlyTheBackdropAndAFigureBuilderReplacesTheFigure) {
    Inventory inv;
    inv.slots[0] = new_stack(DIRT, 2);
    InventoryScreen bare(inv, false, terrain, icons);
    EXPECT_TRUE(bare.figure.empty());
    EXPECT_EQ(bare.board().entities.size(), 4u + 1u + 1u);
    bare.show();
    click_cell(bare, "inv", 0);
    EXPECT_EQ(inv.cursor, new_stack(DIRT, 2));
    bare.hide();

    glm::vec2 asked{};
    // A custom builder receives the mob texture and the figure centre, and whatever it returns
    // becomes the figure, hidden until show.
    InventoryScreen custom(inv, false, terrain, icons, mobs, [&](const gui::TexturePtr& tex, glm::vec2 c) {
        asked = c;
        return std::vector<gui::EntityPtr>{gui::ui_quad(gui::gui_mesh(mob_atlas::P_FACE), tex, {c.x, c.y, -0.035f},
                                                        {0.1f, 0.1f})};
    });
    EXPECT_EQ(asked, glm::vec2(-0.13f, 0.06f));
    ASSERT_EQ(custom.figure.size(), 1u);
    EXPECT_FALSE(custom.figure[0]->visible());
    custom.show();
    EXPECT_TRUE(custom.figure[0]->visible());
}

// Armour cells accept a tool and a stack of 12 dirt as readily as armour.
TEST_F(InventoryScreenTest, ArmourCellsTakeAnyStack) {
    Inventory inv;
    InventoryScreen s(inv, false, terrain, icons);
    s.show();
    const Slot stacks[] = {new_stack(items::armor_id(1, 0), 1), new_stack(items::tool_id(3, 4), 1),
                           new_stack(DIRT, 12), new_stack(items::armor_id(3, 3), 1)};
    for (int i = 0; i < 4; ++i) {
        inv.cursor = stacks[i];
        click_cell(s, "armor", i);
        EXPECT_EQ(inv.armor[i], stacks[i]);
        EXPECT_FALSE(inv.cursor);
    }
    // Only the two armour items contribute points.
    EXPECT_EQ(inv.armor_points(), 2 + 3);  // only the armour items count
    s.update();
    // After update, every armour cell draws its stack, and a count label shows 12 for the dirt.
    for (int i = 0; i < 4; ++i) EXPECT_NE(s.board().drawn_on("armor", i), nullptr);
    EXPECT_EQ(s.board().drawn_on("armor", 2)->count_label->text(), "12");
}

TEST_F(InventoryScreenTest, TwoPlanksCraftFourSticks) {
    Inventory inv;
    inv.slots[0] = new_stack(PLANKS, 2);
    InventoryScreen s(inv, false, terrain, icons);
    s.show();
    click_cell(s, "inv", 0);
    // Each flagged click places one plank, so the two held planks leave the cursor empty.
    click_cell(s, "craft", 0, true);
    click_cell(s, "craft", 2, true);
    EXPECT_FALSE(inv.cursor);
    ASSERT_TRUE(inv.craft_result);
    EXPECT_EQ(*inv.craft_result, new_stack(STICK, 4));
    s.update();
    ASSERT_NE(s.board().drawn_on("result", 0), nullptr);
    EXPECT_EQ(s.board().drawn_on("result", 0)->count_label->text(), "4");

    // Taking the result holds the 4 sticks, empties the grid cells that fed it and clears the
    // result; the next update removes its icon.
    click_cell(s, "result", 0);
    EXPECT_EQ(inv.cursor, new_stack(STICK, 4));
    EXPECT_FALSE(inv.craft[0]);
    EXPECT_FALSE(inv.craft[2]);
    EXPECT_FALSE(inv.craft_result);
    s.update();
    EXPECT_EQ(s.board().drawn_on("result", 0), nullptr);
}

TEST_F(InventoryScreenTest, ClosingReturnsTheGridAndTheHeldStack) {
    Inventory inv;
    inv.slots[0] = new_stack(PLANKS, 3);
    InventoryScreen s(inv, false, terrain, icons);
    s.show();
    // Three planks are picked up and two are placed, so one stays on the cursor and a cursor icon
    // is drawn.
    click_cell(s, "inv", 0);
    click_cell(s, "craft", 1, true);
    click_cell(s, "craft", 3, true);
    ASSERT_TRUE(inv.craft_result);
    s.update();
    ASSERT_NE(s.board().cursor_icon, nullptr);
    // Hiding returns the grid's planks and the held plank to the inventory, restoring slot 0 to 3
    // and removing the cursor icon.
    s.hide();
    EXPECT_FALSE(inv.craft_result);
    for (const Slot& c : inv.craft) EXPECT_FALSE(c);
    EXPECT_FALSE(inv.cursor);
    EXPECT_EQ(inv.slots[0], new_stack(PLANKS, 3));
    EXPECT_EQ(s.board().cursor_icon, nullptr);
}

TEST_F(InventoryScreenTest, PaletteVariantOffersBlocksInsteadOfTheMainRows) {
    Inventory inv;
    inv.slots[20] = new_stack(GOLD_INGOT, 5);
    InventoryScreen s(inv, true, terrain, icons);
    const CellBoard& b = s.board();
    // The palette variant keeps only inventory cells 0 to 8 and adds 24 palette cells, making 42.
    EXPECT_EQ(b.cells.size(), 9u + 24u + 4u + 4u + 1u);
    for (int i = 9; i < 36; ++i) EXPECT_EQ(b.cell("inv", i), nullptr);
    struct At {
        int k;
        float x, y;
    };
    // Palette cells are keyed by block id and run 9 to a row upward from y −0.225; k = 23 falls in
    // the third row at −0.216 + 5 × 0.054 = 0.054.
    for (const At& a : {At{0, -0.216f, -0.225f}, At{8, 0.216f, -0.225f}, At{9, -0.216f, -0.171f},
                        At{18, -0.216f, -0.117f}, At{23, 0.054f, -0.117f}}) {
        SCOPED_TRACE(a.k);
        const auto c = b.cell("palette", InventoryScreen::PALETTE[a.k]);
        ASSERT_NE(c, nullptr);
        EXPECT_AT(*c, a.x, a.y, -0.02f);
    }
    EXPECT_EQ(InventoryScreen::PALETTE[0], STONE);
    EXPECT_EQ(InventoryScreen::PALETTE[23], WATER);

    s.show();
    s.update();
    // Each palette cell draws its own block with no count label.
    for (int id : InventoryScreen::PALETTE) {
        const auto* d = b.drawn_on("palette", id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->id, id);
        EXPECT_EQ(d->count_label, nullptr);
    }
    // A plain click holds a full 64, and a flagged click leaves a single one held.
    click_cell(s, "palette", WATER);
    EXPECT_EQ(inv.cursor, new_stack(WATER, 64));
    click_cell(s, "palette", WATER, true);
    EXPECT_EQ(inv.cursor, new_stack(WATER, 1));
    s.hide();
    EXPECT_EQ(inv.slots[20], new_stack(GOLD_INGOT, 5));  // unreachable here, yet kept
}
