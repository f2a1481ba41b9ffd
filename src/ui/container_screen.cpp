/*
 * Builds the shared container panel: a framed panel, nine hotbar cells and three rows of nine main
 * cells in the "inv" group, then whatever a subclass adds in build_extra. slot asks the inventory
 * for "inv" cells and slot_special for the rest, while clicks and redraws go through the virtual
 * click and refresh.
 */
#include "ui/container_screen.hpp"

#include <utility>

namespace tv {

std::array<float, ContainerScreen::COLUMNS> ContainerScreen::columns() {
    std::array<float, COLUMNS> cols{};
    // c from 0 to 8 gives -4G to 4G, the middle column at 0.
    for (int c = 0; c < COLUMNS; ++c) cols[c] = static_cast<float>(c - 4) * G;
    return cols;
}

ContainerScreen::ContainerScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex)
    : ContainerScreen(inventory, std::move(terrain_tex), std::move(icons_tex), Layout{}) {
    construct();
}

// Builds nothing: a virtual call made during the base constructor reaches the base's own
// build_extra, so a subclass calls construct from its own constructor. board_ takes its width from
// the parameter because layout_ is initialised after board_.
ContainerScreen::ContainerScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex,
                                 Layout layout)
    : inv(inventory),
      board_(inventory, std::move(terrain_tex), std::move(icons_tex), layout.panel_scale.x + gui::PANEL_FRAME),
      layout_(std::move(layout)) {}

void ContainerScreen::construct() {
    board_.add_fixed(gui::framed_panel(board_.gui, 0.0f, layout_.panel_y, layout_.panel_scale.x,
                                       layout_.panel_scale.y, layout_.title));
    const auto cols = columns();
    for (int c = 0; c < COLUMNS; ++c) board_.add_cell("inv", c, cols[c], layout_.hotbar_y);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < COLUMNS; ++c) board_.add_cell("inv", 9 + r * 9 + c, cols[c], layout_.main_rows_y[r]);
    build_extra(cols);
    hide();
}

Slot ContainerScreen::slot(const CellRef& ref) const {
    if (ref.group == "inv") return inv.get(ref.index);
    return slot_special(ref.group, ref.index);
}

void ContainerScreen::show() { board_.show(); }

void ContainerScreen::hide() { board_.hide(); }

void ContainerScreen::input(std::string_view key) {
    const bool left = key == "left mouse down";
    const bool right = key == "right mouse down";
    if (!left && !right) return;
    if (const auto ref = board_.hovered_cell()) click(ref->group, ref->index, right);
}

void ContainerScreen::update() {
    board_.update([this] { refresh(); });
}

void ContainerScreen::refresh() {
    board_.refresh([this](const CellRef& ref) { return slot(ref); });
}

void ContainerScreen::destroy() { board_.destroy(); }

}  // namespace tv
