#pragma once
// The machinery shared by every screen that moves stacks around with the mouse: the cells with
// their slot groups, the fixed elements, the icons and counts of the stacks shown, and the held
// stack drawn under the mouse. The container screens and the inventory screen each keep one.
// Main thread only.
//
// Every element hangs from the board's `root`, at the centre of the view: in a window narrower
// than the board's width the root makes the whole board smaller, so that it fits the window, and
// elements keep their places and sizes as built in the root's frame.

#include "items/inventory.hpp"
#include "ui/gui_common.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tv {

// A cell's slot group and index.
struct CellRef {
    std::string group;
    int index = 0;
    bool operator==(const CellRef&) const = default;
};

class CellBoard {
public:
    static constexpr float S = 0.05f;          // side of a cell
    static constexpr float G = 0.054f;         // distance between neighbouring cells
    static constexpr float ICON = S * 0.82f;   // side of an item icon
    static constexpr float CELL_Z = -0.02f;
    static constexpr float ICON_Z = -0.03f;
    static constexpr float COUNT_Z = -0.04f;
    static constexpr float CURSOR_Z = -0.06f;
    static constexpr float CURSOR_COUNT_Z = -0.07f;
    static constexpr float TEXT_Z = -0.1f;
    static constexpr float COUNT_SCALE = 0.7f;
    static constexpr float COUNT_DX = 0.014f;   // count label offset from the icon centre
    static constexpr float COUNT_DY = -0.018f;
    static constexpr platform::Color LABEL_COLOR = gui::rgb255(45, 45, 45);

    // `tex` is the terrain atlas (icons), `gui` the icon atlas (panel and cells; may be null).
    // `width`: how wide the board is at full size.
    CellBoard(Inventory& inventory, gui::TexturePtr tex, gui::TexturePtr gui, float width);
    ~CellBoard();
    CellBoard(const CellBoard&) = delete;
    CellBoard& operator=(const CellBoard&) = delete;

    // --- building ---
    // A slot cell of group/index centred at (x, y), hoverable.
    gui::EntityPtr add_cell(std::string group, int index, float x, float y);
    // Puts `e` (an overlay element) on the board.
    gui::EntityPtr add_fixed(gui::EntityPtr e);
    void add_fixed(const std::vector<gui::EntityPtr>& es);
    // A fixed text: left-aligned and vertically centred unless another origin is given.
    gui::TextPtr add_label(std::string text, float x, float y, float scale = 1.0f,
                           const platform::Color& color = LABEL_COLOR, glm::vec2 origin = gui::LEFT,
                           float z = TEXT_Z);

    // --- lookup ---
    const CellRef* ref_of(const platform::Entity* e) const;
    // The cell of a group and index, or null.
    gui::EntityPtr cell(std::string_view group, int index) const;
    // The cell under the mouse, if the hovered element is one of this board's cells.
    std::optional<CellRef> hovered_cell() const;

    // --- showing ---
    // Enables the fixed elements and cells and marks the inventory dirty.
    void show();
    // Sizes the board for the window as it is now: full size where it fits with a margin, else as
    // large as fits.
    void fit();
    // Puts the held stack and both grids back into the slots, hides everything and drops the
    // held stack's icon.
    void hide();
    bool is_open() const { return open_; }
    void destroy();

    // Destroys every icon and count and draws the stack of every cell again.
    void refresh(const std::function<Slot(const CellRef&)>& slot_of);
    // Once per frame: fit, redraw on the dirty flag (then clear it), then follow the held stack.
    void update(const std::function<void()>& redraw);
    // Keeps the held stack's icon and count under the mouse.
    void update_cursor();

    struct Drawn {
        const platform::Entity* cell;
        int id;
        int count;
        gui::EntityPtr icon;
        gui::TextPtr count_label;  // null for a count of 1
    };
    // The icon and count drawn on a cell, or null.
    const Drawn* drawn_on(std::string_view group, int index) const;

    Inventory& inv;
    gui::TexturePtr tex;
    gui::TexturePtr gui;
    gui::EntityPtr root;  // what every element hangs from
    std::unordered_map<const platform::Entity*, CellRef> slot_map;
    std::vector<gui::EntityPtr> cells;     // in creation order
    std::vector<gui::EntityPtr> entities;  // the fixed elements
    std::vector<Drawn> drawn;              // icons and counts now drawn
    gui::EntityPtr cursor_icon;
    gui::TextPtr cursor_count;
    int cursor_id = -1;

private:
    void clear_drawn();
    void drop_cursor_icon();
    // Hangs `e` from the root, keeping its place and size in the root's frame.
    template <class E>
    std::shared_ptr<E> on_board(std::shared_ptr<E> e) const {
        e->set_parent(*root);
        return e;
    }
    float width_;
    bool open_ = true;
};

}  // namespace tv
