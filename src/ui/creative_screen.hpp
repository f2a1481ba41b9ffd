#pragma once
// The inventory screen of creative mode: nine category tabs, a search line and a paged grid of
// catalog entries above the player's 36 slots. A left click on an entry puts a full stack on the
// cursor, a right click one item; a click on an empty grid cell throws the held stack away. The
// only container screen that takes typed text.

#include "ui/container_screen.hpp"

#include <string>
#include <vector>

namespace tv {

class CreativeScreen final : public ContainerScreen {
public:
    static constexpr int GRID_COLS = 9;
    static constexpr int GRID_ROWS = 5;
    static constexpr int GRID = GRID_COLS * GRID_ROWS;  // entries per page
    static constexpr int TABS = 9;

    CreativeScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex);

    // A key while the screen is open: "backspace" removes the last character of the query;
    // other keys change nothing.
    void type_char(std::string_view key);
    // Typed text: each letter, digit and blank is added to the query.
    void type_text(std::string_view text);

    // The caption of a category's tab.
    static std::string tab_caption(std::string_view category);
    // The last page index of the current list.
    int last_page() const;
    // True while the trimmed query is not empty.
    bool searching() const;

    int active_cat = 0;
    int page = 0;
    std::string query;
    std::vector<int> current_ids;
    std::vector<gui::EntityPtr> grid_cells;
    std::vector<gui::TextPtr> tab_labels;
    gui::TextPtr search_label;
    gui::TextPtr page_label;

protected:
    void build_extra(const std::array<float, COLUMNS>& cols) override;
    Slot slot_special(std::string_view group, int index) const override;
    void click(std::string_view group, int index, bool right) override;
    void refresh() override;

private:
    void recompute();
    void query_changed();  // back to the first page of the new list
    // The catalog id shown on grid cell p of the current page, or nothing.
    std::optional<int> entry_at(int p) const;
};

}  // namespace tv
