/*
 * Builds the chest, crafting-table and furnace screens on ContainerScreen. Each constructor passes
 * a layout and calls construct in its body, after chest or furnace is set. build_extra adds the
 * block's own cells to board_ under group names, and slot_special says what those cells hold. The
 * chest and furnace click overrides route their groups to the block entity and pass every other
 * group to inv.click. A null block entity makes its cells show and take nothing.
 */
#include "ui/block_screens.hpp"

#include "render/icon_atlas.hpp"

#include <algorithm>
#include <span>
#include <utility>

namespace tv {

namespace {

ContainerScreen::Layout layout_of(glm::vec2 panel, float panel_y, std::string title) {
    ContainerScreen::Layout l;
    l.panel_scale = panel;
    l.panel_y = panel_y;
    l.title = std::move(title);
    return l;
}

}  // namespace

// --- chest -------------------------------------------------------------------------------------

ChestScreen::ChestScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex, Chest* c)
    : ContainerScreen(inventory, std::move(terrain_tex), std::move(icons_tex), layout_of({0.7f, 0.82f}, 0.0f, "Chest")),
      chest(c) {
    construct();
}

void ChestScreen::build_extra(const std::array<float, COLUMNS>& cols) {
    // Index r * 9 + c numbers the cells row by row: row 1, column 2 is slot 11. The x comes from
    // the shared columns and the y from ROWS_Y.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < COLUMNS; ++c) board_.add_cell("chest", r * 9 + c, cols[c], ROWS_Y[r]);
}

Slot ChestScreen::slot_special(std::string_view group, int index) const {
    if (group != "chest" || !chest || index < 0 || index >= Chest::SIZE) return std::nullopt;
    return chest->slots[index];
}

void ChestScreen::click(std::string_view group, int index, bool right) {
    if (group == "chest") {
        // A null chest swallows the click instead of passing it to the inventory.
        if (chest) inv.pickup_or_place(chest->slots, index, right);
        return;
    }
    inv.click(group, index, right);
}

// --- crafting table ----------------------------------------------------------------------------

CraftingTableScreen::CraftingTableScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex)
    : ContainerScreen(inventory, std::move(terrain_tex), std::move(icons_tex),
                      layout_of({0.7f, 0.62f}, -0.05f, "Crafting")) {
    construct();
}

void CraftingTableScreen::build_extra(const std::array<float, COLUMNS>&) {
    // A 3 by 3 grid with its top-left cell at (-0.17, 0.12), stepping G to the right and downward;
    // cell index r * 3 + c matches inv.craft3.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            board_.add_cell("craft3", r * 3 + c, -0.17f + static_cast<float>(c) * G,
                            0.12f - static_cast<float>(r) * G);
    board_.add_cell("result3", 0, 0.1f, 0.066f);
    board_.add_label(">", 0.02f, 0.066f, 1.8f, CellBoard::LABEL_COLOR, gui::CENTER);
}

Slot CraftingTableScreen::slot_special(std::string_view group, int index) const {
    // The grid and its result are held by the inventory, not by a block entity.
    if (group == "craft3" && index >= 0 && index < 9) return inv.craft3[index];
    if (group == "result3") return inv.craft3_result;
    return std::nullopt;
}

// --- furnace -----------------------------------------------------------------------------------

FurnaceScreen::FurnaceScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex, Furnace* f)
    : ContainerScreen(inventory, std::move(terrain_tex), std::move(icons_tex),
                      layout_of({0.7f, 0.62f}, -0.05f, "Furnace")),
      furnace(f) {
    construct();
}

void FurnaceScreen::build_extra(const std::array<float, COLUMNS>&) {
    board_.add_cell("fin", Furnace::INPUT, IN_X, IN_Y);
    board_.add_cell("ffuel", Furnace::FUEL, IN_X, FUEL_Y);
    board_.add_cell("fout", Furnace::OUTPUT, OUT_X, IN_Y);
    flame_gauge = board_.add_fixed(
        gui::gui_quad(board_.gui, icons::FLAME, {IN_X, FLAME_Y, GAUGE_Z}, {FLAME_SIZE, FLAME_SIZE}));
    arrow_gauge =
        board_.add_fixed(gui::gui_quad(board_.gui, icons::ARROW, {ARROW_X, IN_Y, GAUGE_Z}, {GAUGE_MIN, ARROW_H}));
}

Slot FurnaceScreen::slot_special(std::string_view group, int index) const {
    if (!furnace) return std::nullopt;
    // Each of the three groups reads furnace->slots at the cell's own index, which build_extra set
    // to Furnace::INPUT, FUEL or OUTPUT.
    if ((group == "fin" || group == "ffuel" || group == "fout") && index >= 0 && index < 3)
        return furnace->slots[index];
    return std::nullopt;
}

void FurnaceScreen::click(std::string_view group, int index, bool right) {
    if (group == "fin" || group == "ffuel") {
        // Only the first two furnace slots are in the span, so a place click can never land in the
        // output.
        if (furnace) inv.pickup_or_place(std::span<Slot>(furnace->slots.data(), 2), index, right);
        return;
    }
    if (group == "fout") {
        // The output can only be taken from.
        if (furnace) inv.take_output(furnace->slots[Furnace::OUTPUT]);
        return;
    }
    inv.click(group, index, right);
}

void FurnaceScreen::update() {
    // Forcing dirty each frame makes the base redraw the slots, which smelting changes without any
    // click.
    inv.dirty = true;
    ContainerScreen::update();
    const double flame = furnace ? std::clamp(furnace->flame(), 0.0, 1.0) : 0.0;
    const double progress = furnace ? std::clamp(furnace->progress(), 0.0, 1.0) : 0.0;
    // Gauges never shrink below 0.001. Example: a flame of 0.5 gives a height of 0.015 out of
    // 0.03.
    const float h = static_cast<float>(std::max(0.001, 0.03 * flame));
    flame_gauge->set_scale({FLAME_SIZE, h, 1.0f});
    const float w = static_cast<float>(std::max(0.001, 0.06 * progress));
    arrow_gauge->set_scale({w, ARROW_H, 1.0f});
    // Setting the centre to the left edge plus half the width keeps the arrow's left end at
    // ARROW_X - 0.03 as it grows. Example: progress 0.5 gives w = 0.03 and a centre of ARROW_X -
    // 0.015.
    arrow_gauge->set_position({ARROW_X - 0.03f + w / 2.0f, IN_Y, GAUGE_Z});
}

}  // namespace tv
