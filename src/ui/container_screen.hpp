#pragma once
// The base of the overlays that open over a running world to move stacks around: a framed panel
// with the player's 36 inventory cells, clicks on cells routed to the inventory's cursor
// mechanics, icons and counts of the stacks shown, and the held stack under the mouse. The chest,
// crafting-table, furnace and creative screens derive from it and add cells of their own.
//
// A screen is built hidden. The game shows it, passes it the mouse presses with `input`, calls
// `update` every frame while it is open, hides it on closing and destroys it with the world.

#include "ui/cell_board.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tv {

class ContainerScreen {
public:
    static constexpr float S = CellBoard::S;
    static constexpr float G = CellBoard::G;
    static constexpr float ICON = CellBoard::ICON;
    static constexpr int COLUMNS = 9;

    struct Layout {
        glm::vec2 panel_scale{0.7f, 0.62f};  // PANEL_SCALE: width, height
        float panel_y = -0.05f;              // PANEL_Y: panel centre (x is always 0)
        std::string title = "Container";     // TITLE
        float hotbar_y = -0.29f;             // row of slots 0..8
        // Rows of slots 9..17, 18..26 and 27..35.
        std::array<float, 3> main_rows_y{-0.225f, -0.171f, -0.117f};
    };

    // The nine column positions x = (c - 4) * G.
    static std::array<float, COLUMNS> columns();

    // A plain screen with the inventory cells only, built hidden.
    ContainerScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex);
    virtual ~ContainerScreen() = default;
    ContainerScreen(const ContainerScreen&) = delete;
    ContainerScreen& operator=(const ContainerScreen&) = delete;

    void show();
    void hide();
    // Only "left mouse down" and "right mouse down" do anything: over one of this screen's cells
    // they click it.
    void input(std::string_view key);
    virtual void update();
    void destroy();

    bool is_open() const { return board_.is_open(); }
    const CellBoard& board() const { return board_; }
    const Layout& layout() const { return layout_; }
    // The stack a cell shows.
    Slot slot(const CellRef& ref) const;

    Inventory& inv;

protected:
    // For subclasses: nothing is built until the most-derived constructor calls `construct`.
    ContainerScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex, Layout layout);
    // Builds every element and hides the screen.
    void construct();

    // Adds the subclass's cells and fixed elements after the inventory cells.
    virtual void build_extra(const std::array<float, COLUMNS>& cols) { (void)cols; }
    // The stack shown by a cell of a group other than "inv".
    virtual Slot slot_special(std::string_view group, int index) const {
        (void)group;
        (void)index;
        return std::nullopt;
    }
    // Handles a click on a cell.
    virtual void click(std::string_view group, int index, bool right) { inv.click(group, index, right); }
    // Redraws every cell's stack.
    virtual void refresh();

    CellBoard board_;
    Layout layout_;
};

}  // namespace tv
