#pragma once
// The survival inventory screen: hotbar and main inventory, four armour cells, the player figure
// and the 2 x 2 crafting grid with its result. It keeps the contract of the container screens
// (built hidden; show, hide, input, update, destroy) on a layout of its own. A world entered in
// creative mode builds it as the palette variant, whose main rows offer 24 blocks instead of
// slots 9..35.

#include "ui/cell_board.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <vector>

namespace tv {

class InventoryScreen {
public:
    static constexpr float S = CellBoard::S;
    static constexpr float G = CellBoard::G;
    static constexpr float ICON = CellBoard::ICON;
    static constexpr glm::vec2 FIGURE_CENTER{-0.13f, 0.06f};
    static constexpr float FIGURE_Z = -0.035f;
    static constexpr float PANEL_W = 0.64f;  // the panel's inner width

    static const std::array<int, 24> PALETTE;

    // Builds the player figure's entities for the mob atlas around `center`; the screen shows,
    // hides and destroys them with its other fixed elements.
    using FigureBuilder =
        std::function<std::vector<gui::EntityPtr>(const gui::TexturePtr& mob_tex, glm::vec2 center)>;

    // The figure drawn by default: six flat quads of the player tiles of the mob atlas.
    static std::vector<gui::EntityPtr> flat_player_figure(const gui::TexturePtr& mob_tex, glm::vec2 center);

    // `creative`: whether the player was in creative mode when the world started. Without
    // `mob_tex` only the figure's backdrop is drawn; `figure` replaces the default figure.
    InventoryScreen(Inventory& inventory, bool creative, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex,
                    gui::TexturePtr mob_tex = nullptr, FigureBuilder figure = {});
    ~InventoryScreen() = default;
    InventoryScreen(const InventoryScreen&) = delete;
    InventoryScreen& operator=(const InventoryScreen&) = delete;

    void show();
    void hide();
    // A left or right press over one of its cells goes straight to the inventory's click.
    void input(std::string_view key);
    void update();
    void destroy();

    bool is_open() const { return board_.is_open(); }
    const CellBoard& board() const { return board_; }
    // The stack a cell shows.
    Slot slot(const CellRef& ref) const;

    Inventory& inv;
    const bool creative;
    gui::TexturePtr mob;
    std::vector<gui::EntityPtr> figure;  // the figure's entities (empty without the mob atlas)

private:
    CellBoard board_;
};

}  // namespace tv
