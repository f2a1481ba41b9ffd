// The creative screen: its layout, category tabs, typed search, pages and the give grid.

#include "ui_fixture.hpp"

#include "blocks/block_registry.hpp"
#include "items/catalog.hpp"
#include "items/registry.hpp"
#include "typing.hpp"
#include "ui/creative_screen.hpp"

using namespace tv;

namespace {

// The colour of a tab label that is not the active one.
const platform::Color TAB_GREY = gui::rgb255(60, 60, 60);

// Each test starts with the creative screen built, shown and updated once. TearDown releases the
// screen before the base fixture's own teardown runs.
struct CreativeTest : UiTest {
    Inventory inv;
    std::unique_ptr<CreativeScreen> s;
    void SetUp() override {
        UiTest::SetUp();
        s = std::make_unique<CreativeScreen>(inv, terrain, icons);
        s->show();
        s->update();
    }
    void TearDown() override {
        s.reset();
        UiTest::TearDown();
    }
    // Updates after feeding the steps so that the grid and the labels reflect the new query.
    void type(const std::vector<std::string>& steps) {
        feed(*s, steps);
        s->update();
    }
    // The ids drawn on the 45 grid cells, 0 for an empty cell.
    std::vector<int> grid() const {
        std::vector<int> out;
        for (int p = 0; p < CreativeScreen::GRID; ++p) {
            const auto* d = s->board().drawn_on("cslot", p);
            out.push_back(d ? d->id : 0);
        }
        return out;
    }
    // The ids a given page should show, padded with 0 up to 45. With 100 ids, page 2 holds ids
    // 90–99 followed by 35 zeros.
    std::vector<int> page_of(const std::vector<int>& ids, int page) const {
        std::vector<int> out(CreativeScreen::GRID, 0);
        for (int p = 0; p < CreativeScreen::GRID && page * 45 + p < static_cast<int>(ids.size()); ++p)
            out[p] = ids[page * 45 + p];
        return out;
    }
    // Counts the tab labels drawn in yellow, the mark of the active tab. A search leaves none
    // yellow.
    int yellow_tabs() const {
        int n = 0;
        for (const auto& t : s->tab_labels) n += t->color() == platform::YELLOW;
        return n;
    }
};

}  // namespace

TEST_F(CreativeTest, LayoutOfTabsGridControlsAndInventory) {
    const CellBoard& b = s->board();
    // 36 inventory cells, 9 tabs, a 45-cell grid and the two page buttons.
    EXPECT_EQ(b.cells.size(), 36u + 9u + 45u + 2u);
    EXPECT_AT(*b.entities[1], 0.0f, 0.02f, 0.0f);
    EXPECT_SIZE(*b.entities[1], 0.84f, 0.86f);
    EXPECT_EQ(dynamic_cast<platform::Text&>(*b.entities[3]).text(), "Creative Inventory");

    const char* captions[9] = {"Blocks", "Mats", "Tools", "Combat", "Food", "Nether", "Reds", "Util", "Eggs"};
    ASSERT_EQ(s->tab_labels.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // x = (i - 3.5) × 0.094 puts tab 0 at -0.329 and tab 8 at 0.423, so the row of tabs is not
        // centred on zero.
        const float x = (static_cast<float>(i) - 3.5f) * 0.094f;
        EXPECT_AT(*b.cell("tab", i), x, 0.36f, -0.02f);
        EXPECT_EQ(s->tab_labels[i]->text(), captions[i]);
        EXPECT_AT(*s->tab_labels[i], x, 0.36f, -0.1f);
        EXPECT_FLOAT_EQ(s->tab_labels[i]->scale().x, 0.5f);
        EXPECT_EQ(s->tab_labels[i]->origin(), glm::vec2(0.0f, 0.0f));
        EXPECT_EQ(s->tab_labels[i]->color(), i == 0 ? platform::YELLOW : TAB_GREY);
    }
    EXPECT_NEAR(b.cell("tab", 0)->position().x, -0.329f, 1e-6);
    EXPECT_NEAR(b.cell("tab", 8)->position().x, 0.423f, 1e-6);

    struct At {
        const char* group;
        int index;
        float x, y;
    };
    // The grid is 9 wide and 5 rows deep, so cell 44 lies at 0.24 - 4 × 0.054 = 0.024. The page
    // buttons are indexed -1 and 1. Here inventory row 9 is at the top and the bottom row, 0–8,
    // sits lowest at -0.31.
    for (const At& a : {At{"cslot", 0, -0.216f, 0.24f}, At{"cslot", 44, 0.216f, 0.024f}, At{"cslot", 12, -0.054f, 0.186f},
                        At{"cpage", -1, -0.07f, -0.045f}, At{"cpage", 1, 0.07f, -0.045f}, At{"inv", 9, -0.216f, -0.135f},
                        At{"inv", 18, -0.216f, -0.189f}, At{"inv", 35, 0.216f, -0.243f}, At{"inv", 4, 0.0f, -0.31f}}) {
        SCOPED_TRACE(std::string(a.group) + " " + std::to_string(a.index));
        ASSERT_NE(b.cell(a.group, a.index), nullptr);
        EXPECT_AT(*b.cell(a.group, a.index), a.x, a.y, -0.02f);
    }

    struct Label {
        const char* text;
        float x, y, z, scale;
        glm::vec2 origin;
        platform::Color color;
    };
    const Label labels[] = {
        {"Search: ", -0.4f, 0.3f, -0.1f, 0.85f, {-0.5f, 0.0f}, gui::rgb255(40, 40, 40)},
        {"(type to search)", 0.4f, 0.3f, -0.1f, 0.6f, {0.5f, 0.0f}, gui::rgb255(120, 120, 120)},
        {"-", -0.07f, -0.045f, -0.11f, 1.2f, {0.0f, 0.0f}, gui::rgb255(40, 40, 40)},
        {"+", 0.07f, -0.045f, -0.11f, 1.2f, {0.0f, 0.0f}, gui::rgb255(40, 40, 40)},
        {"1/1", 0.0f, -0.045f, -0.11f, 0.7f, {0.0f, 0.0f}, gui::rgb255(40, 40, 40)},
        {"Inventory", -0.22f, -0.085f, -0.1f, 0.85f, {-0.5f, 0.0f}, gui::rgb255(45, 45, 45)},
    };
    for (const Label& l : labels) {
        SCOPED_TRACE(l.text);
        const platform::Text* found = nullptr;
        // Labels are found by their text; if several match, the last one wins.
        for (const auto& e : b.entities)
            if (auto* t = dynamic_cast<const platform::Text*>(e.get()); t && t->text() == l.text) found = t;
        ASSERT_NE(found, nullptr);
        EXPECT_AT(*found, l.x, l.y, l.z);
        EXPECT_FLOAT_EQ(found->scale().x, l.scale);
        EXPECT_EQ(found->origin(), l.origin);
        EXPECT_EQ(found->color(), l.color);
    }
}

TEST_F(CreativeTest, TabsListTheirCategoryAndEveryCategoryFitsOnOnePage) {
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        click_cell(*s, "tab", i);
        s->update();
        const auto ids = catalog::items_in(catalog::CATEGORY_NAMES[i]);
        EXPECT_EQ(s->current_ids, std::vector<int>(ids.begin(), ids.end()));
        // Every category fits on one page, so the page label always reads 1/1 and the grid holds
        // the whole category.
        EXPECT_EQ(grid(), page_of(s->current_ids, 0));
        EXPECT_EQ(s->page_label->text(), "1/1");
        EXPECT_EQ(s->tab_labels[i]->color(), platform::YELLOW);
        EXPECT_EQ(yellow_tabs(), 1);
    }
    // Grid entries show no number.
    for (const auto& d : s->board().drawn) EXPECT_EQ(d.count_label, nullptr);
}

TEST_F(CreativeTest, TypingEditsTheQueryAndSearches) {
    // The two backspaces turn "wood" into "wo". Searching selects no tab.
    type({"w", "o", "o", "d", "#backspace", "#backspace"});
    EXPECT_EQ(s->query, "wo");
    EXPECT_EQ(s->current_ids, catalog::search("wo"));
    EXPECT_FALSE(s->current_ids.empty());
    EXPECT_EQ(grid(), page_of(catalog::search("wo"), 0));
    EXPECT_EQ(s->search_label->text(), "Search: wo");
    EXPECT_EQ(yellow_tabs(), 0);

    // Key names type nothing; of the text only letters, digits and blanks count.
    type({"e", " ", "7", "#escape", "#f3", "/", "#left mouse down", "#enter", "W", "#e", "#space", "_", "\u00e9"});
    EXPECT_EQ(s->query, "woe 7W");
    EXPECT_TRUE(s->is_open());

    // Six of the seven backspaces erase the six characters; the last one, on an empty query, does
    // nothing. The empty query brings the active tab back.
    type(std::vector<std::string>(7, "#backspace"));
    EXPECT_EQ(s->query, "");
    EXPECT_EQ(yellow_tabs(), 1);
    EXPECT_EQ(grid(), page_of(s->current_ids, 0));
}

TEST_F(CreativeTest, ASearchWithoutMatchesShowsAnEmptyGrid) {
    // The whole query can arrive as one step.
    type({"zzqx"});
    EXPECT_TRUE(s->current_ids.empty());
    EXPECT_EQ(grid(), std::vector<int>(45, 0));
    EXPECT_EQ(yellow_tabs(), 0);
    EXPECT_EQ(s->page_label->text(), "1/1");
    click_cell(*s, "cpage", 1);
    EXPECT_EQ(s->page, 0);
    // A blank query is no search: the category shows again.
    type({"#backspace", "#backspace", "#backspace", "#backspace", " "});
    EXPECT_EQ(s->query, " ");
    EXPECT_EQ(yellow_tabs(), 1);
    EXPECT_EQ(s->current_ids.size(), catalog::items_in("Blocks").size());
}

TEST_F(CreativeTest, PagesOfALongSearchAndTheirLimits) {
    type({"e"});
    const auto ids = catalog::search("e");
    ASSERT_GT(ids.size(), 45u);
    // The page count rounds up: 100 ids make (100 + 44) / 45 = 3 pages.
    const int pages = static_cast<int>((ids.size() + 44) / 45);
    auto label = [pages](int p) { return std::to_string(p + 1).append("/").append(std::to_string(pages)); };
    EXPECT_EQ(s->page_label->text(), label(0));

    click_cell(*s, "cpage", -1);  // "-" on the first page
    s->update();
    EXPECT_EQ(s->page, 0);
    for (int p = 1; p < pages; ++p) {
        click_cell(*s, "cpage", 1);
        s->update();
        EXPECT_EQ(s->page, p);
        EXPECT_EQ(s->page_label->text(), label(p));
        EXPECT_EQ(grid(), page_of(ids, p));
    }
    click_cell(*s, "cpage", 1);  // "+" on the last page
    s->update();
    EXPECT_EQ(s->page, pages - 1);

    // Taking an entry on a later page gives that page's id.
    click_cell(*s, "cslot", 0, true);
    ASSERT_TRUE(inv.cursor);
    // Cell 0 of the last page holds entry (pages - 1) × 45 of the search results.
    EXPECT_EQ(inv.cursor->id, ids[(pages - 1) * 45]);

    // Typing goes back to the first page; a tab clears the query.
    type({"x"});
    EXPECT_EQ(s->page, 0);
    type({"#backspace"});
    click_cell(*s, "tab", 5);
    s->update();
    EXPECT_EQ(s->query, "");
    EXPECT_EQ(s->active_cat, 5);
    EXPECT_EQ(s->page, 0);
    EXPECT_EQ(s->search_label->text(), "Search: ");
    EXPECT_EQ(grid(), page_of(s->current_ids, 0));
}

TEST_F(CreativeTest, GridClicksHandOutStacks) {
    struct Case {
        int tab;
        int cell;
        bool right;
        Slot held;
    };
    const int wood_pickaxe = items::tool_id(0, 0);
    // A left click gives a full stack and a right click gives one. The tool gets the same Stack
    // from either button. In every case the dirt held before is replaced.
    const Case cases[] = {
        {7, 1, false, new_stack(BUCKET, 16)},
        {7, 1, true, new_stack(BUCKET, 1)},
        {2, 0, false, Stack{wood_pickaxe, 1, 59}},
        {2, 0, true, Stack{wood_pickaxe, 1, 59}},
        {0, 2, true, new_stack(STONE, 1)},
        {0, 2, false, new_stack(STONE, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + "/" + std::to_string(c.cell) + (c.right ? " right" : " left"));
        click_cell(*s, "tab", c.tab);
        s->update();
        inv.cursor = new_stack(DIRT, 3);  // replaced whatever it held
        click_cell(*s, "cslot", c.cell, c.right);
        EXPECT_EQ(inv.cursor, c.held);
    }
}

TEST_F(CreativeTest, AnEmptyGridCellThrowsTheHeldStackAway) {
    // Food has five entries, so cell 44 is empty. Clicking it with either button discards the held
    // stack, and nothing lands in the inventory.
    click_cell(*s, "tab", 4);  // Food: five entries
    s->update();
    inv.cursor = new_stack(DIRT, 30);
    click_cell(*s, "cslot", 44);
    EXPECT_FALSE(inv.cursor);
    click_cell(*s, "cslot", 44, true);
    EXPECT_FALSE(inv.cursor);
    for (const Slot& sl : inv.slots) EXPECT_FALSE(sl);
}

// Hiding puts the held stack in the first empty inventory slot and keeps both the query and the
// category for the next show.
TEST_F(CreativeTest, HidingReturnsTheHeldStackAndKeepsTheSearch) {
    click_cell(*s, "tab", 1);
    type({"i", "r"});
    click_cell(*s, "cslot", 0);
    ASSERT_TRUE(inv.cursor);
    const Stack held = *inv.cursor;
    s->hide();
    EXPECT_FALSE(inv.cursor);
    EXPECT_EQ(inv.slots[0], held);
    EXPECT_EQ(s->query, "ir");
    EXPECT_EQ(s->active_cat, 1);
    s->show();
    s->update();
    EXPECT_EQ(s->search_label->text(), "Search: ir");
    const auto* d = s->board().drawn_on("inv", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id, held.id);
}

// In a window narrower than the screen, the whole board is drawn smaller about the centre of the
// view, so that all of it lies inside the window, and the cells still take clicks where they are
// drawn, the held stack under the pointer. A query longer than its line shows its end, short of
// the hint. In a window wide enough the board is drawn at full size.
TEST_F(CreativeTest, InANarrowWindowTheScreenShrinksToFitAndStillTakesClicks) {
    // The query arrives in one step and is far longer than the search line can show.
    type({"a search much longer than the line it is typed into has any room for at all"});
    const struct {
        glm::ivec2 size;
        float share;  // of full size
    } windows[] = {{{600, 900}, (600.0f / 900.0f - 2.0f * gui::WINDOW_MARGIN) / (0.84f + gui::PANEL_FRAME)},
                   {{640, 480}, 1.0f}, {{1280, 720}, 1.0f}};
    for (const auto& w : windows) {
        SCOPED_TRACE(::testing::PrintToString(w.size.x) + " x " + ::testing::PrintToString(w.size.y));
        backend->set_window_size(w.size);
        inv.slots[9] = new_stack(DIRT, 10);
        // Setting dirty forces the next update to redraw slot 9 in each window.
        inv.dirty = true;
        s->update();
        const CellBoard& b = s->board();
        const CellBoard::Drawn* drawn = b.drawn_on("inv", 9);
        ASSERT_TRUE(drawn && drawn->count_label);
        const glm::vec3 cell = b.cell("inv", 9)->world_position();
        EXPECT_NEAR(drawn->icon->world_position().x, cell.x, 1e-6f);
        // The count's offset from its cell scales with the board, so in world space it is COUNT_DX
        // × share.
        EXPECT_NEAR(drawn->count_label->world_position().x, cell.x + CellBoard::COUNT_DX * w.share, 1e-6f)
            << "the count on its cell";
        EXPECT_NEAR(drawn->count_label->world_position().y, cell.y + CellBoard::COUNT_DY * w.share, 1e-6f);
        EXPECT_FLOAT_EQ(b.root->scale().x, w.share);
        const float half = static_cast<float>(w.size.x) / static_cast<float>(w.size.y) / 2.0f;
        if (w.share < 1.0f) {
            EXPECT_NEAR(b.entities[0]->scale().x * w.share, 2.0f * (half - gui::WINDOW_MARGIN), 1e-5f)
                << "the frame as wide as the window less its margins";
        }
        // Every entity's scaled world extent must lie within ±half the window width. Text is
        // checked by its layout box, and everything else by its centre ± half its scaled size.
        for (const auto& e : b.entities) {
            const glm::vec3 p = e->world_position(), sc = e->scale() * w.share;
            if (const auto* t = dynamic_cast<const platform::Text*>(e.get())) {
                const glm::vec4 box = t->layout().box * w.share;
                EXPECT_GE(p.x + box.x, -half) << t->text();
                EXPECT_LE(p.x + box.z, half) << t->text();
            } else {
                EXPECT_GE(p.x - sc.x / 2.0f, -half - 1e-5f);
                EXPECT_LE(p.x + sc.x / 2.0f, half + 1e-5f);
            }
        }
        const std::string& search = s->search_label->text();
        // The long query shows its end behind an ellipsis after the "Search: " prefix.
        EXPECT_EQ(search.rfind("Search: \u2026", 0), 0u) << search;
        EXPECT_EQ(search.substr(search.size() - 15), "room for at all");
        for (const auto& e : b.entities) {
            if (const auto* t = dynamic_cast<const platform::Text*>(e.get()); t && t->text() == "(type to search)") {
                EXPECT_LT(s->search_label->bounds().z, t->bounds().x) << "short of the hint";
            }
        }

        inv.cursor.reset();
        // Pointing at the cell's world position and clicking picks up its stack, so hit testing
        // follows the scaled drawing.
        point_at(glm::vec2(b.cell("inv", 9)->world_position()));
        s->input("left mouse down");
        s->update();
        ASSERT_EQ(inv.cursor, new_stack(DIRT, 10)) << "the cell drawn under the pointer took the click";
        EXPECT_NEAR(b.cursor_icon->world_position().x, app->mouse().position.x, 1e-5f);
        EXPECT_NEAR(b.cursor_icon->world_position().y, app->mouse().position.y, 1e-5f);
        // The held icon keeps the local size ICON, so its world size shrinks with the board just
        // as the other icons do.
        EXPECT_NEAR(b.cursor_icon->scale().x * w.share, CellBoard::ICON * w.share, 1e-6f) << "as large as the icons";
    }
}
