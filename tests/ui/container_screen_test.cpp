// The container screen base and the chest, crafting-table and furnace screens: layout, visibility,
// click routing by slot group, icons and counts, the held stack under the mouse and the gauges.

#include "ui_fixture.hpp"

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "render/icon_atlas.hpp"
#include "render/shaders.hpp"
#include "ui/block_screens.hpp"
#include "ui/container_screen.hpp"

using namespace tv;

namespace {

// One cell expected on the board: its slot group, its index within that group, and the centre it
// should be drawn at.
struct CellAt {
    const char* group;
    int index;
    float x, y;
};

// For each listed cell, checks that it sits at the given centre at depth -0.02, is 0.05 square,
// has a collider so that it can be clicked, and shows the SLOT tile. A failing ASSERT inside this
// helper returns from the helper, so the cells after it go unchecked.
void expect_cells(const CellBoard& board, std::initializer_list<CellAt> cells) {
    for (const CellAt& c : cells) {
        SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.index));
        const auto e = board.cell(c.group, c.index);
        ASSERT_NE(e, nullptr);
        EXPECT_AT(*e, c.x, c.y, -0.02f);
        EXPECT_SIZE(*e, 0.05f, 0.05f);
        EXPECT_TRUE(e->collider().has_value());
        EXPECT_EQ(tile_of_entity(*e), icons::SLOT);
    }
}

// Counts the visible frame entities, cells and drawn icons; count labels are not counted.
std::size_t visible_count(const CellBoard& b) {
    std::size_t n = 0;
    for (const auto& e : b.entities) n += e->visible();
    for (const auto& e : b.cells) n += e->visible();
    for (const auto& d : b.drawn) n += d.icon->visible();
    return n;
}

}  // namespace

using ContainerTest = UiTest;

TEST_F(ContainerTest, InventoryCellsPanelAndBuiltHidden) {
    Inventory inv;
    ContainerScreen s(inv, terrain, icons);
    const CellBoard& b = s.board();
    // The rows are nine cells wide with a pitch of 0.054, so column 0 sits at -0.216 and column 8
    // at 0.216. Indexes 0–8 form the bottom row at -0.29, 9–17 sit at -0.225, and each row above
    // that is 0.054 higher. Index 22 is row 2, column 4, which puts it at (0.0, -0.171).
    EXPECT_EQ(b.cells.size(), 36u);
    expect_cells(b, {{"inv", 0, -0.216f, -0.29f},
                     {"inv", 8, 0.216f, -0.29f},
                     {"inv", 9, -0.216f, -0.225f},
                     {"inv", 17, 0.216f, -0.225f},
                     {"inv", 22, 0.0f, -0.171f},
                     {"inv", 27, -0.216f, -0.117f},
                     {"inv", 35, 0.216f, -0.117f}});
    // The order of the entities matters to the later checks: index 1 is the panel and index 3 is
    // the title text.
    ASSERT_EQ(b.entities.size(), 4u);  // frame, panel, title strip, title
    EXPECT_AT(*b.entities[1], 0.0f, -0.05f, 0.0f);
    EXPECT_SIZE(*b.entities[1], 0.7f, 0.62f);
    EXPECT_EQ(dynamic_cast<platform::Text&>(*b.entities[3]).text(), "Container");

    EXPECT_FALSE(s.is_open());
    EXPECT_EQ(visible_count(b), 0u);
    inv.slots[0] = new_stack(DIRT, 3);
    // The click lands on the cell's position, but a hidden screen ignores it, so the stack stays
    // in its slot and the cursor stays empty.
    click_cell(s, "inv", 0);  // hidden cells are never hovered
    EXPECT_EQ(inv.slots[0], new_stack(DIRT, 3));
    EXPECT_FALSE(inv.cursor);
}

TEST_F(ContainerTest, FirstUpdateAfterShowDrawsIconsAndCounts) {
    Inventory inv;
    inv.slots[0] = new_stack(DIRT, 1);
    inv.slots[9] = new_stack(DIRT, 2);
    inv.slots[35] = new_stack(COBBLESTONE, 64);
    inv.slots[20] = new_stack(items::tool_id(0, 1), 1);
    ContainerScreen s(inv, terrain, icons);
    // Dirty is cleared before show to prove that the first update after showing draws the board
    // anyway.
    inv.dirty = false;
    s.show();
    EXPECT_TRUE(s.is_open());
    s.update();
    EXPECT_FALSE(inv.dirty);
    const CellBoard& b = s.board();
    ASSERT_EQ(b.drawn.size(), 4u);
    struct Want {
        int index;
        int tile;
        const char* count;  // nullptr: no label
    };
    // A count label appears only for counts above one. The dirt stack of 1 and the single tool get
    // no label, while 2 and 64 do.
    for (const Want& w : {Want{0, atlas::world_tile("dirt"), nullptr}, Want{9, atlas::world_tile("dirt"), "2"},
                          Want{35, atlas::world_tile("cobblestone"), "64"}, Want{20, 241, nullptr}}) {
        SCOPED_TRACE(w.index);
        const auto* d = b.drawn_on("inv", w.index);
        ASSERT_NE(d, nullptr);
        const glm::vec3 at = b.cell("inv", w.index)->position();
        EXPECT_AT(*d->icon, at.x, at.y, -0.03f);
        EXPECT_SIZE(*d->icon, 0.041f, 0.041f);
        EXPECT_EQ(tile_of_entity(*d->icon), w.tile);
        EXPECT_EQ(d->icon->texture(), terrain);
        EXPECT_EQ(d->icon->shader(), ui_shader());
        if (!w.count) {
            EXPECT_EQ(d->count_label, nullptr);
            continue;
        }
        ASSERT_NE(d->count_label, nullptr);
        EXPECT_EQ(d->count_label->text(), w.count);
        // The count sits at the lower right of its cell and one depth step in front of the icon
        // (-0.04 against -0.03).
        EXPECT_AT(*d->count_label, at.x + 0.014f, at.y - 0.018f, -0.04f);
        EXPECT_FLOAT_EQ(d->count_label->scale().x, 0.7f);
        EXPECT_EQ(d->count_label->color(), platform::WHITE);
    }
    // Nothing is redrawn while the inventory stays clean.
    const auto icon = b.drawn_on("inv", 0)->icon;
    s.update();
    // The same icon pointer after a second clean update shows that nothing was rebuilt.
    EXPECT_EQ(b.drawn_on("inv", 0)->icon, icon);
}

TEST_F(ContainerTest, ClicksBetweenCellsOrOutsideChangeNothing) {
    Inventory inv;
    inv.slots[0] = new_stack(DIRT, 5);
    ContainerScreen s(inv, terrain, icons);
    s.show();
    click_cell(s, "inv", 0);
    ASSERT_EQ(inv.cursor, new_stack(DIRT, 5));
    // The first point lies halfway between inventory cells 0 (-0.216) and 1 (-0.162). The second
    // is inside the panel where a plain container has no cell, and the third is outside the panel.
    for (glm::vec2 p : {glm::vec2(-0.189f, -0.29f), glm::vec2(0.0f, 0.1f), glm::vec2(0.8f, 0.4f)}) {
        point_at(p);
        s.input("left mouse down");
        s.input("right mouse down");
        EXPECT_EQ(inv.cursor, new_stack(DIRT, 5));
    }
    // Other keys do nothing even over a cell.
    point_at(glm::vec2(s.board().cell("inv", 1)->position()));
    for (const char* key : {"left mouse up", "e", "escape", "scroll up"}) s.input(key);
    EXPECT_EQ(inv.cursor, new_stack(DIRT, 5));
    EXPECT_FALSE(inv.slots[1]);
}

TEST_F(ContainerTest, HeldStackFollowsTheMouseAndIsReturnedOnHide) {
    Inventory inv;
    inv.slots[0] = new_stack(DIRT, 10);
    inv.slots[1] = new_stack(STONE, 1);
    ContainerScreen s(inv, terrain, icons);
    s.show();
    const CellBoard& b = s.board();

    // A right click on a stack of 10 takes half of it: 5 go to the cursor and 5 stay in slot 0.
    click_cell(s, "inv", 0, true);  // right click takes half
    s.update();
    ASSERT_EQ(inv.cursor, new_stack(DIRT, 5));
    ASSERT_NE(b.cursor_icon, nullptr);
    const glm::vec2 m = app->mouse().position;
    // The held icon follows the mouse at depth -0.06, and its count is drawn in front of it at
    // -0.07.
    EXPECT_AT(*b.cursor_icon, m.x, m.y, -0.06f);
    EXPECT_EQ(tile_of_entity(*b.cursor_icon), atlas::world_tile("dirt"));
    EXPECT_EQ(b.cursor_count->text(), "5");
    EXPECT_AT(*b.cursor_count, m.x + 0.014f, m.y - 0.018f, -0.07f);

    // A right click that only changes the count keeps the icon and its mesh.
    const auto icon = b.cursor_icon;
    const auto mesh = icon->model();
    // A right click on empty slot 5 leaves one item there, so the cursor drops from 5 to 4.
    click_cell(s, "inv", 5, true);
    s.update();
    EXPECT_EQ(inv.slots[5], new_stack(DIRT, 1));
    EXPECT_EQ(b.cursor_icon, icon);
    EXPECT_EQ(b.cursor_icon->model(), mesh);
    EXPECT_EQ(b.cursor_count->text(), "4");

    // A left click that swaps shows the new id.
    click_cell(s, "inv", 1);
    s.update();
    ASSERT_EQ(inv.cursor, new_stack(STONE, 1));
    EXPECT_EQ(tile_of_entity(*b.cursor_icon), atlas::world_tile("stone"));
    EXPECT_EQ(b.cursor_count->text(), "");

    s.hide();
    EXPECT_FALSE(inv.cursor);
    EXPECT_EQ(b.cursor_icon, nullptr);
    EXPECT_TRUE(icon->destroyed());
    int stones = 0;
    // Summing stone across all slots checks that hiding put the held stone back exactly once.
    for (const Slot& sl : inv.slots) stones += sl && sl->id == STONE ? sl->count : 0;
    EXPECT_EQ(stones, 1);
    EXPECT_EQ(visible_count(b), 0u);
}

TEST_F(ContainerTest, DestroyRemovesEveryElement) {
    // Destruction takes effect only when the app steps, so the scene size is compared after
    // app->step() against the size recorded before the screen was built.
    const std::size_t before = app->scene().size();
    Inventory inv;
    inv.slots[3] = new_stack(DIRT, 4);
    ChestScreen s(inv, terrain, icons, nullptr);
    s.show();
    s.update();
    click_cell(s, "inv", 3);
    s.update();
    s.destroy();
    app->step();
    EXPECT_EQ(app->scene().size(), before);
}

// --- chest ---

TEST_F(ContainerTest, ChestLayoutAndClicks) {
    Inventory inv;
    Chest chest;
    chest.slots[0] = new_stack(COBBLESTONE, 20);
    ChestScreen s(inv, terrain, icons, &chest);
    const CellBoard& b = s.board();
    // The 27 chest cells sit in three rows at 0.16, 0.106 and 0.052. Index 12 is row 1, column 3,
    // which gives x = -0.216 + 3 × 0.054 = -0.054.
    EXPECT_EQ(b.cells.size(), 36u + 27u);
    expect_cells(b, {{"chest", 0, -0.216f, 0.16f},
                     {"chest", 8, 0.216f, 0.16f},
                     {"chest", 12, -0.054f, 0.106f},
                     {"chest", 26, 0.216f, 0.052f},
                     {"inv", 0, -0.216f, -0.29f}});
    // Compared with the plain container's panel (0.62 tall, centred at y = -0.05), the chest panel
    // is taller and centred.
    EXPECT_AT(*b.entities[1], 0.0f, 0.0f, 0.0f);
    EXPECT_SIZE(*b.entities[1], 0.7f, 0.82f);
    EXPECT_EQ(dynamic_cast<platform::Text&>(*b.entities[3]).text(), "Chest");

    s.show();
    // Holding another id: a left click swaps with the chest slot.
    inv.cursor = new_stack(DIRT, 10);
    click_cell(s, "chest", 0);
    EXPECT_EQ(chest.slots[0], new_stack(DIRT, 10));
    EXPECT_EQ(inv.cursor, new_stack(COBBLESTONE, 20));
    // A right click on an empty chest cell leaves one.
    inv.cursor = new_stack(DIRT, 10);
    click_cell(s, "chest", 14, true);
    EXPECT_EQ(chest.slots[14], new_stack(DIRT, 1));
    EXPECT_EQ(inv.cursor, new_stack(DIRT, 9));
    // Inventory cells still go to the inventory.
    click_cell(s, "inv", 30);
    EXPECT_EQ(inv.slots[30], new_stack(DIRT, 9));
    s.update();
    EXPECT_NE(b.drawn_on("chest", 14), nullptr);
    EXPECT_NE(b.drawn_on("inv", 30), nullptr);
}

TEST_F(ContainerTest, ChestScreenRepointedAtAnotherChestShowsIt) {
    Inventory inv;
    Chest a, c;
    a.slots[4] = new_stack(SAND, 3);
    c.slots[20] = new_stack(GRAVEL, 7);
    ChestScreen s(inv, terrain, icons, &a);
    s.show();
    s.update();
    EXPECT_NE(s.board().drawn_on("chest", 4), nullptr);
    s.hide();

    // chest is a plain public pointer. Repointing it while the screen is hidden, then showing and
    // updating, redraws the board from the new chest only, and clicks act on that chest while the
    // old one keeps its sand.
    s.chest = &c;
    s.show();
    s.update();
    EXPECT_EQ(s.board().drawn_on("chest", 4), nullptr);
    const auto* d = s.board().drawn_on("chest", 20);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id, GRAVEL);
    click_cell(s, "chest", 20);
    EXPECT_EQ(inv.cursor, new_stack(GRAVEL, 7));
    EXPECT_FALSE(c.slots[20]);
    EXPECT_EQ(a.slots[4], new_stack(SAND, 3));
}

// --- crafting table ---

TEST_F(ContainerTest, CraftingTableGridResultAndClosing) {
    Inventory inv;
    inv.slots[0] = new_stack(PLANKS, 3);
    CraftingTableScreen s(inv, terrain, icons);
    const CellBoard& b = s.board();
    // 9 grid cells plus 1 result cell. The grid pitch is 0.054 with rows at 0.12, 0.066 and 0.012,
    // so index 4 is the centre at (-0.116, 0.066). The result cell and the arrow share the centre
    // row.
    EXPECT_EQ(b.cells.size(), 36u + 10u);
    expect_cells(b, {{"craft3", 0, -0.17f, 0.12f},
                     {"craft3", 2, -0.062f, 0.12f},
                     {"craft3", 4, -0.116f, 0.066f},
                     {"craft3", 8, -0.062f, 0.012f},
                     {"result3", 0, 0.1f, 0.066f}});
    // The arrow is the last entity the crafting table adds.
    const auto* arrow = dynamic_cast<platform::Text*>(b.entities.back().get());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->text(), ">");
    EXPECT_AT(*arrow, 0.02f, 0.066f, -0.1f);
    EXPECT_FLOAT_EQ(arrow->scale().x, 1.8f);
    EXPECT_EQ(arrow->origin(), glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(arrow->color(), gui::rgb255(45, 45, 45));
    EXPECT_EQ(dynamic_cast<platform::Text&>(*b.entities[3]).text(), "Crafting");

    s.show();
    // The left click picks up all 3 planks. The two right clicks then drop one in the centre (4)
    // and one below it (7), leaving 1 on the cursor.
    click_cell(s, "inv", 0);
    click_cell(s, "craft3", 4, true);  // one plank in the centre
    click_cell(s, "craft3", 7, true);  // one below it: sticks
    ASSERT_TRUE(inv.craft3_result);
    EXPECT_EQ(inv.craft3_result->id, STICK);
    s.update();
    ASSERT_NE(b.drawn_on("result3", 0), nullptr);
    EXPECT_EQ(b.drawn_on("result3", 0)->id, STICK);

    // Hiding clears the grid and its result and returns the cursor, so all 3 planks end up back in
    // slot 0.
    s.hide();
    EXPECT_FALSE(inv.craft3_result);
    EXPECT_FALSE(inv.craft3[4]);
    EXPECT_FALSE(inv.craft3[7]);
    EXPECT_FALSE(inv.cursor);
    EXPECT_EQ(inv.slots[0], new_stack(PLANKS, 3));
}

TEST_F(ContainerTest, CraftingTableResultCellTakesTheCraft) {
    Inventory inv;
    CraftingTableScreen s(inv, terrain, icons);
    s.show();
    inv.craft3[0] = new_stack(PLANKS, 2);
    inv.craft3[3] = new_stack(PLANKS, 1);
    // The grid was filled directly rather than by clicks, so recipe3() is called to work out the
    // result before the click.
    inv.recipe3();
    // Taking the result uses one plank from each filled grid cell: cell 0 goes from 2 to 1 and
    // cell 3 from 1 to 0. The plank left in cell 0 makes no recipe, so the result is left empty.
    click_cell(s, "result3", 0);
    ASSERT_TRUE(inv.cursor);
    EXPECT_EQ(inv.cursor->id, STICK);
    EXPECT_EQ(inv.craft3[0], new_stack(PLANKS, 1));
    EXPECT_FALSE(inv.craft3[3]);
    EXPECT_FALSE(inv.craft3_result);
}

// --- furnace ---

TEST_F(ContainerTest, FurnaceLayoutAndGaugesWhenBuilt) {
    Inventory inv;
    Furnace f;
    FurnaceScreen s(inv, terrain, icons, &f);
    const CellBoard& b = s.board();
    // 36 inventory cells plus three furnace cells, one in each group, with indexes 0, 1 and 2
    // running on across the groups.
    EXPECT_EQ(b.cells.size(), 39u);
    expect_cells(b, {{"fin", 0, -0.05f, 0.14f}, {"ffuel", 1, -0.05f, 0.02f}, {"fout", 2, 0.17f, 0.14f}});
    EXPECT_EQ(dynamic_cast<platform::Text&>(*b.entities[3]).text(), "Furnace");
    EXPECT_EQ(tile_of_entity(*s.flame_gauge), icons::FLAME);
    // The flame sits between the input (y 0.14) and the fuel (y 0.02) cells. The arrow lies
    // between the input and output cells and starts at the minimum width of 0.001.
    EXPECT_AT(*s.flame_gauge, -0.05f, 0.08f, -0.03f);
    EXPECT_SIZE(*s.flame_gauge, 0.03f, 0.03f);
    EXPECT_EQ(tile_of_entity(*s.arrow_gauge), icons::ARROW);
    EXPECT_AT(*s.arrow_gauge, 0.06f, 0.14f, -0.03f);
    EXPECT_SIZE(*s.arrow_gauge, 0.001f, 0.04f);
    // The gauges stay hidden until show, together with the rest of the board.
    EXPECT_FALSE(s.flame_gauge->visible());
    s.show();
    EXPECT_TRUE(s.flame_gauge->visible());
    EXPECT_TRUE(s.arrow_gauge->visible());
}

TEST_F(ContainerTest, FurnaceGaugesFollowFuelAndProgress) {
    struct Case {
        double burn, burn_max, cook;
        float flame_h, arrow_w;
    };
    // The expected values fit flame height = 0.03 × burn / burn_max and arrow width = 0.06 × cook
    // / 200, never below 0.001. For example, 400 / 1600 gives 0.0075 and cook 199 gives 0.0597.
    // Cook 1 would give 0.0003, and idle (burn_max 0) would give no sensible share, so both keep
    // the 0.001 minimum.
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.001f, 0.001f},        // idle
        {1600.0, 1600.0, 100.0, 0.03f, 0.03f},  // full fuel, half done
        {400.0, 1600.0, 199.0, 0.0075f, 0.0597f},
        {1.0, 1600.0, 1.0, 0.001f, 0.001f},     // tiny values keep the minimum
    };
    Inventory inv;
    Furnace f;
    FurnaceScreen s(inv, terrain, icons, &f);
    s.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cook);
        f.burn = c.burn;
        f.burn_max = c.burn_max;
        f.cook = c.cook;
        s.update();
        EXPECT_SIZE(*s.flame_gauge, 0.03f, c.flame_h);
        EXPECT_AT(*s.flame_gauge, -0.05f, 0.08f, -0.03f);
        EXPECT_SIZE(*s.arrow_gauge, c.arrow_w, 0.04f);
        // The arrow grows to the right from a fixed left edge at 0.03, so its centre moves by half
        // its width. The flame keeps the same centre whatever its height.
        EXPECT_AT(*s.arrow_gauge, 0.03f + c.arrow_w / 2.0f, 0.14f, -0.03f);
    }
}

TEST_F(ContainerTest, FurnaceRedrawsEveryFrameWhileOpen) {
    Inventory inv;
    Furnace f;
    FurnaceScreen s(inv, terrain, icons, &f);
    s.show();
    s.update();
    EXPECT_EQ(s.board().drawn_on("fout", 2), nullptr);
    // Nothing marks the inventory dirty here, so the output only appears because the furnace
    // screen redraws on every update.
    f.slots[Furnace::OUTPUT] = new_stack(IRON_INGOT, 1);  // the furnace changes on its own
    s.update();
    EXPECT_NE(s.board().drawn_on("fout", 2), nullptr);
}

TEST_F(ContainerTest, FurnaceSlotsTakeAnyStackAndTheOutputOnlyGives) {
    Inventory inv;
    Furnace f;
    FurnaceScreen s(inv, terrain, icons, &f);
    s.show();
    inv.cursor = new_stack(IRON_ORE, 2);
    click_cell(s, "fin", 0);
    inv.cursor = new_stack(STONE, 4);
    click_cell(s, "ffuel", 1);
    EXPECT_EQ(f.slots[Furnace::FUEL], new_stack(STONE, 4));
    // Stone placed as fuel is not burnt by a tick, and the input stays uncooked.
    f.tick(1.0);
    EXPECT_EQ(f.slots[Furnace::FUEL], new_stack(STONE, 4));  // not a fuel: stays unburnt
    EXPECT_EQ(f.slots[Furnace::INPUT], new_stack(IRON_ORE, 2));

    // Either slot takes anything, by the usual cursor rules (here a swap).
    inv.cursor = new_stack(items::tool_id(3, 0), 1);
    click_cell(s, "fin", 0);
    EXPECT_EQ(f.slots[Furnace::INPUT], new_stack(items::tool_id(3, 0), 1));
    EXPECT_EQ(inv.cursor, new_stack(IRON_ORE, 2));

    // Nothing can be put into the output.
    click_cell(s, "fout", 2);
    click_cell(s, "fout", 2, true);
    EXPECT_FALSE(f.slots[Furnace::OUTPUT]);
    EXPECT_EQ(inv.cursor, new_stack(IRON_ORE, 2));
}

TEST_F(ContainerTest, TakingTheFurnaceOutput) {
    struct Case {
        Slot cursor;
        Slot output;
        bool right;
        Slot cursor_after;
        Slot output_after;
        bool dirty_after;
        const char* what;
    };
    // The held stack is limited to 64. With 60 held, 60 + 5 = 65 is over, so nothing moves, while
    // 59 + 5 = 64 takes all five. Any click on a non-empty output marks the inventory dirty, even
    // when nothing moved.
    const Case cases[] = {
        {new_stack(IRON_INGOT, 60), new_stack(IRON_INGOT, 5), false, new_stack(IRON_INGOT, 60),
         new_stack(IRON_INGOT, 5), true, "over the limit: nothing"},
        {new_stack(IRON_INGOT, 59), new_stack(IRON_INGOT, 5), false, new_stack(IRON_INGOT, 64), std::nullopt, true,
         "exactly to the limit"},
        {std::nullopt, new_stack(IRON_INGOT, 5), true, new_stack(IRON_INGOT, 5), std::nullopt, true,
         "empty cursor takes all, either button"},
        {new_stack(GOLD_INGOT, 1), new_stack(IRON_INGOT, 5), false, new_stack(GOLD_INGOT, 1),
         new_stack(IRON_INGOT, 5), true, "another id: nothing"},
        {new_stack(GOLD_INGOT, 1), std::nullopt, false, new_stack(GOLD_INGOT, 1), std::nullopt, false,
         "empty output: nothing, not even dirty"},
    };
    Inventory inv;
    Furnace f;
    FurnaceScreen s(inv, terrain, icons, &f);
    s.show();
    // One screen serves every case, so the cursor, the output and the dirty flag are reset before
    // each click.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inv.cursor = c.cursor;
        f.slots[Furnace::OUTPUT] = c.output;
        inv.dirty = false;
        click_cell(s, "fout", 2, c.right);
        EXPECT_EQ(inv.cursor, c.cursor_after);
        EXPECT_EQ(f.slots[Furnace::OUTPUT], c.output_after);
        EXPECT_EQ(inv.dirty, c.dirty_after);
    }
}

TEST_F(ContainerTest, ScreensWithoutABlockEntityOrIconAtlasStillWork) {
    Inventory inv;
    inv.slots[0] = new_stack(DIRT, 2);
    FurnaceScreen fs(inv, terrain, nullptr, nullptr);
    ChestScreen cs(inv, terrain, nullptr, nullptr);
    fs.show();
    fs.update();
    // With no furnace attached, the flame keeps its minimum height.
    EXPECT_SIZE(*fs.flame_gauge, 0.03f, 0.001f);
    inv.cursor = new_stack(DIRT, 1);
    click_cell(fs, "fin", 0);
    // With no furnace, clicks on its cells change nothing and the cursor keeps its dirt.
    click_cell(fs, "fout", 2);
    EXPECT_EQ(inv.cursor, new_stack(DIRT, 1));
    // Hiding returns the held dirt to slot 0, making 3 there. The chest click then does nothing,
    // and the inventory click picks up all 3.
    fs.hide();
    cs.show();
    click_cell(cs, "chest", 3);
    click_cell(cs, "inv", 0);
    EXPECT_EQ(inv.cursor, new_stack(DIRT, 3));
    // Without an icon atlas, the cells are drawn with no texture.
    EXPECT_EQ(cs.board().cell("chest", 3)->texture(), nullptr);
}
