/*
 * Adds the creative palette to the container screen: tabs, search line, a 5 x 9 grid and page
 * buttons, all built in build_extra. recompute fills current_ids from a catalog search on the
 * query or from the active tab's category; page steps through it GRID entries at a time, and
 * entry_at maps a grid cell to an id. Each change of tab, query or page recomputes or clamps the
 * page and sets inv.dirty; refresh then recolours the tabs and rewrites the search line and the
 * page counter.
 */
#include "ui/creative_screen.hpp"

#include "items/catalog.hpp"
#include "ui/menu.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tv {

namespace {

constexpr platform::Color TAB_COLOR = gui::rgb255(60, 60, 60);
constexpr platform::Color TEXT_COLOR = gui::rgb255(40, 40, 40);
constexpr platform::Color HINT_COLOR = gui::rgb255(120, 120, 120);
constexpr float CONTROL_Z = -0.11f;
constexpr float SEARCH_X = -0.4f, SEARCH_SCALE = 0.85f;
constexpr float HINT_X = 0.4f, HINT_SCALE = 0.6f;
constexpr const char* SEARCH = "Search: ";
constexpr const char* HINT = "(type to search)";

struct Abbreviation {
    std::string_view category;
    std::string_view caption;
};

constexpr std::array<Abbreviation, 8> TAB_ABBR = {{
    {"Blocks", "Blocks"},
    {"Ores & Materials", "Mats"},
    {"Tools", "Tools"},
    {"Weapons & Armor", "Combat"},
    {"Food", "Food"},
    {"Nether", "Nether"},
    {"Utility", "Util"},
    {"Special", "Eggs"},
}};

ContainerScreen::Layout creative_layout() {
    ContainerScreen::Layout l;
    l.panel_scale = {0.84f, 0.86f};
    l.panel_y = 0.02f;
    l.title = "Creative Inventory";
    l.hotbar_y = -0.31f;
    // Listed top to bottom, so slots 9 to 17 form the highest row here, unlike the default
    // layout's bottom-up order.
    l.main_rows_y = {-0.135f, -0.189f, -0.243f};
    return l;
}

std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool search_char(char c) { return ui::is_ascii_alnum(c) || c == ' '; }

}  // namespace

std::string CreativeScreen::tab_caption(std::string_view category) {
    for (const Abbreviation& a : TAB_ABBR)
        if (a.category == category) return std::string(a.caption);
    // A category not in the table shows its first four bytes, so "Miscellaneous" becomes "Misc"; a
    // shorter name is kept whole.
    return std::string(category.substr(0, 4));
}

CreativeScreen::CreativeScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex)
    : ContainerScreen(inventory, std::move(terrain_tex), std::move(icons_tex), creative_layout()) {
    construct();
    // construct has built the cells; recompute then fills the list for tab 0.
    recompute();
}

void CreativeScreen::build_extra(const std::array<float, COLUMNS>&) {
    for (int i = 0; i < TABS; ++i) {
        // Tabs lie 0.094 apart, from x -0.329 for tab 0 to 0.423 for tab 8.
        const float x = (static_cast<float>(i) - 3.5f) * 0.094f;
        board_.add_cell("tab", i, x, 0.36f);
        tab_labels.push_back(board_.add_label(tab_caption(catalog::CATEGORY_NAMES[i]), x, 0.36f, 0.5f, TAB_COLOR,
                                              gui::CENTER));
    }
    search_label = board_.add_label(SEARCH, SEARCH_X, 0.3f, SEARCH_SCALE, TEXT_COLOR);
    board_.add_label(HINT, HINT_X, 0.3f, HINT_SCALE, HINT_COLOR, gui::RIGHT);
    for (int r = 0; r < GRID_ROWS; ++r)
        for (int c = 0; c < GRID_COLS; ++c)
            grid_cells.push_back(board_.add_cell("cslot", r * GRID_COLS + c, static_cast<float>(c - 4) * G,
                                                 0.24f - static_cast<float>(r) * G));
    // The page cells' indices, -1 and 1, are the steps click adds to page.
    board_.add_cell("cpage", -1, -0.07f, -0.045f);
    board_.add_label("-", -0.07f, -0.045f, 1.2f, TEXT_COLOR, gui::CENTER, CONTROL_Z);
    board_.add_cell("cpage", 1, 0.07f, -0.045f);
    board_.add_label("+", 0.07f, -0.045f, 1.2f, TEXT_COLOR, gui::CENTER, CONTROL_Z);
    page_label = board_.add_label("1/1", 0.0f, -0.045f, 0.7f, TEXT_COLOR, gui::CENTER, CONTROL_Z);
    board_.add_label("Inventory", -0.22f, -0.085f, 0.85f);
}

// A query of blanks only does not count, so the tab's list stays shown.
bool CreativeScreen::searching() const { return !trimmed(query).empty(); }

int CreativeScreen::last_page() const {
    const int n = static_cast<int>(current_ids.size());
    // With 0 or 45 entries the last page is 0; with 46 it is 1.
    return std::max(0, n == 0 ? 0 : (n - 1) / GRID);
}

void CreativeScreen::recompute() {
    if (searching()) {
        current_ids = catalog::search(query);
    } else {
        const auto ids = catalog::items_in(catalog::CATEGORY_NAMES[active_cat]);
        current_ids.assign(ids.begin(), ids.end());
    }
    page = std::max(0, std::min(page, last_page()));
}

std::optional<int> CreativeScreen::entry_at(int p) const {
    if (p < 0 || p >= GRID) return std::nullopt;
    // On page 2, cell 3 shows entry 93.
    const std::size_t k = static_cast<std::size_t>(page) * GRID + static_cast<std::size_t>(p);
    if (k >= current_ids.size()) return std::nullopt;
    return current_ids[k];
}

void CreativeScreen::type_char(std::string_view key) {
    if (key != "backspace" || query.empty()) return;
    // Only ASCII passes search_char, so one pop_back removes one whole character.
    query.pop_back();
    query_changed();
}

void CreativeScreen::type_text(std::string_view text) {
    if (ui::append_typed(query, text, search_char)) query_changed();
}

void CreativeScreen::query_changed() {
    page = 0;
    recompute();
    inv.dirty = true;
}

Slot CreativeScreen::slot_special(std::string_view group, int index) const {
    if (group != "cslot") return std::nullopt;
    const auto id = entry_at(index);
    if (!id) return std::nullopt;
    return Stack{*id, 1, std::nullopt};
}

void CreativeScreen::click(std::string_view group, int index, bool right) {
    if (group == "tab") {
        if (index < 0 || index >= TABS) return;
        active_cat = index;
        query.clear();
        page = 0;
        recompute();
        inv.dirty = true;
    } else if (group == "cpage") {
        page = std::clamp(page + index, 0, last_page());
        inv.dirty = true;
    } else if (group == "cslot") {
        // The entry's id, or nothing for an empty cell, goes to the inventory under "palette".
        inv.click("palette", entry_at(index), right);
    } else {
        inv.click(group, index, right);
    }
}

void CreativeScreen::refresh() {
    ContainerScreen::refresh();
    const bool highlight = !searching();
    // The active tab is yellow only while not searching, since a search list belongs to no tab.
    for (int i = 0; i < static_cast<int>(tab_labels.size()); ++i)
        tab_labels[i]->set_color(highlight && i == active_cat ? platform::YELLOW : TAB_COLOR);
    // A query longer than the line shows its end, up to a little short of the hint.
    constexpr float GAP = 0.02f;
    // The hint is right-aligned at HINT_X, so its left edge is HINT_X less its scaled width; back
    // from there by GAP to SEARCH_X is the room at the label's scale, which divided by
    // SEARCH_SCALE and less the prefix's width is the query's room at scale 1.
    const float room =
        (HINT_X - gui::text_width(HINT) * HINT_SCALE - GAP - SEARCH_X) / SEARCH_SCALE - gui::text_width(SEARCH);
    search_label->set_text(SEARCH + gui::cut_to_width(query, room, true));
    page_label->set_text(std::to_string(page + 1) + "/" + std::to_string(last_page() + 1));
}

}  // namespace tv
