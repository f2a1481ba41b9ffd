/*
 * Lays out the inventory screen on a CellBoard and maps its cells back to inventory slots. The
 * constructor registers cells in named groups ("inv", "palette", "armor", "craft", "result"), each
 * with an index. It also adds fixed elements: the panel, the preview backdrop, the figure and the
 * arrow label. slot() turns a cell's group and index into the stack that cell shows. input()
 * passes a click on the hovered cell to the inventory with that same group and index. update()
 * hands the board a refresh callback built on slot().
 */
#include "ui/inventory_screen.hpp"

#include "blocks/block_registry.hpp"
#include "render/icon_atlas.hpp"
#include "render/mob_atlas.hpp"

#include <utility>

namespace tv {

const std::array<int, 24> InventoryScreen::PALETTE = {
    STONE,       COBBLESTONE,  DIRT,      GRASS,      SAND,          GRAVEL,   PLANKS,     LOG_OAK,
    LOG_SPRUCE,  LOG_BIRCH,    LEAVES_OAK, LEAVES_SPRUCE, SANDSTONE, COAL_ORE, IRON_ORE,   GOLD_ORE,
    DIAMOND_ORE, REDSTONE_ORE, LAPIS_ORE, SNOW_LAYER, ICE,           MYCELIUM, BEDROCK,    WATER};

// Each part is placed relative to the centre c at FIGURE_Z; the legs sit below it and the head
// 0.081 above it.
std::vector<gui::EntityPtr> InventoryScreen::flat_player_figure(const gui::TexturePtr& mob_tex, glm::vec2 c) {
    struct Part {
        int tile;
        float dx, dy, w, h;
    };
    const Part parts[] = {
        {mob_atlas::P_LEGS, -0.013f, -0.034f, 0.024f, 0.056f},   // left leg
        {mob_atlas::P_LEGS, 0.013f, -0.034f, 0.024f, 0.056f},    // right leg
        {mob_atlas::P_SHIRT, 0.0f, 0.025f, 0.055f, 0.058f},      // body
        {mob_atlas::P_SKIN, -0.036f, 0.025f, 0.018f, 0.058f},    // left arm
        {mob_atlas::P_SKIN, 0.036f, 0.025f, 0.018f, 0.058f},     // right arm
        {mob_atlas::P_FACE, 0.0f, 0.081f, 0.044f, 0.044f},      // head
    };
    std::vector<gui::EntityPtr> out;
    for (const Part& p : parts)
        out.push_back(gui::ui_quad(gui::gui_mesh(p.tile), mob_tex, {c.x + p.dx, c.y + p.dy, FIGURE_Z}, {p.w, p.h}));
    return out;
}

InventoryScreen::InventoryScreen(Inventory& inventory, bool creative_mode, gui::TexturePtr terrain_tex,
                                 gui::TexturePtr icons_tex, gui::TexturePtr mob_tex, FigureBuilder figure_builder)
    : inv(inventory),
      creative(creative_mode),
      mob(std::move(mob_tex)),
      board_(inventory, std::move(terrain_tex), std::move(icons_tex), PANEL_W + gui::PANEL_FRAME) {
    board_.add_fixed(gui::framed_panel(board_.gui, 0.0f, -0.05f, PANEL_W, 0.6f, std::string("Inventory")));
    constexpr std::array<float, 3> rows_y = {-0.225f, -0.171f, -0.117f};
    // Nine columns centred on column 4: column 0 sits at -4G and column 8 at +4G.
    auto col = [](int c) { return static_cast<float>(c - 4) * G; };
    // The hotbar row, slots 0 to 8, lies at y -0.29, below the three main rows.
    for (int c = 0; c < 9; ++c) board_.add_cell("inv", c, col(c), -0.29f);
    if (creative) {
        for (int k = 0; k < static_cast<int>(PALETTE.size()); ++k)
            board_.add_cell("palette", PALETTE[k], col(k % 9), rows_y[k / 9]);
    } else {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 9; ++c) board_.add_cell("inv", 9 + r * 9 + c, col(c), rows_y[r]);
    }
    for (int i = 0; i < 4; ++i) board_.add_cell("armor", i, -0.275f, 0.15f - static_cast<float>(i) * G);
    board_.add_fixed(gui::gui_quad(board_.gui, icons::PREVIEW, {-0.13f, 0.085f, -0.01f}, {0.12f, 0.21f}));
    if (mob) {
        // A supplied builder replaces the flat figure; either way its entities join the board's
        // fixed elements.
        figure = figure_builder ? figure_builder(mob, FIGURE_CENTER) : flat_player_figure(mob, FIGURE_CENTER);
        board_.add_fixed(figure);
    }
    const std::array<glm::vec2, 4> craft_at = {{{0.095f, 0.15f}, {0.149f, 0.15f}, {0.095f, 0.096f}, {0.149f, 0.096f}}};
    for (int i = 0; i < 4; ++i) board_.add_cell("craft", i, craft_at[i].x, craft_at[i].y);
    board_.add_label(">", 0.205f, 0.123f, 1.6f, CellBoard::LABEL_COLOR, gui::CENTER);
    board_.add_cell("result", 0, 0.26f, 0.123f);
    hide();
}

Slot InventoryScreen::slot(const CellRef& ref) const {
    const int i = ref.index;
    if (ref.group == "inv") return inv.get(i);
    // Craft or armour indices outside 0 to 3 show an empty slot instead of reading past the
    // arrays.
    if (ref.group == "craft") return i >= 0 && i < 4 ? inv.craft[i] : Slot{};
    if (ref.group == "armor") return i >= 0 && i < 4 ? inv.armor[i] : Slot{};
    if (ref.group == "result") return inv.craft_result;
    // A palette cell shows one item of the block id stored in its index.
    if (ref.group == "palette") return Stack{i, 1, std::nullopt};
    return std::nullopt;
}

void InventoryScreen::show() { board_.show(); }

void InventoryScreen::hide() { board_.hide(); }

void InventoryScreen::input(std::string_view key) {
    const bool left = key == "left mouse down";
    const bool right = key == "right mouse down";
    if (!left && !right) return;
    // A right press passes true and a left press false; with no cell hovered the press is ignored.
    if (const auto ref = board_.hovered_cell()) inv.click(ref->group, ref->index, right);
}

void InventoryScreen::update() {
    // The refresh goes to the board's update as a callback, with slot() supplying each cell's
    // stack.
    board_.update([this] { board_.refresh([this](const CellRef& ref) { return slot(ref); }); });
}

void InventoryScreen::destroy() {
    board_.destroy();
    // The figure's entities were added to the board as fixed elements, so clearing only drops
    // these references.
    figure.clear();
}

}  // namespace tv
