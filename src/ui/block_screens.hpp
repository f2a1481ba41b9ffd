#pragma once
// The screens of the chest, crafting-table and furnace blocks. The chest and furnace screens show
// a block entity and can be pointed at another one of the same kind when it is opened: set
// `chest` or `furnace` before `show`.

#include "items/block_entities.hpp"
#include "ui/container_screen.hpp"

namespace tv {

class ChestScreen final : public ContainerScreen {
public:
    static constexpr std::array<float, 3> ROWS_Y = {0.16f, 0.106f, 0.052f};

    ChestScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex, Chest* chest);

    Chest* chest;  // the chest shown; may be null (shows nothing, takes nothing)

protected:
    void build_extra(const std::array<float, COLUMNS>& cols) override;
    Slot slot_special(std::string_view group, int index) const override;
    void click(std::string_view group, int index, bool right) override;
};

class CraftingTableScreen final : public ContainerScreen {
public:
    CraftingTableScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex);

protected:
    void build_extra(const std::array<float, COLUMNS>& cols) override;
    Slot slot_special(std::string_view group, int index) const override;
};

class FurnaceScreen final : public ContainerScreen {
public:
    static constexpr float IN_X = -0.05f;
    static constexpr float IN_Y = 0.14f;
    static constexpr float FUEL_Y = 0.02f;
    static constexpr float OUT_X = 0.17f;
    static constexpr float ARROW_X = 0.06f;
    static constexpr float FLAME_Y = 0.08f;
    static constexpr float FLAME_SIZE = 0.03f;
    static constexpr float ARROW_LEN = 0.06f;
    static constexpr float ARROW_H = 0.04f;
    static constexpr float GAUGE_Z = -0.03f;
    static constexpr float GAUGE_MIN = 0.001f;

    FurnaceScreen(Inventory& inventory, gui::TexturePtr terrain_tex, gui::TexturePtr icons_tex, Furnace* furnace);

    // Redraws every frame (the furnace changes on its own), then sizes the two gauges.
    void update() override;

    Furnace* furnace;  // the furnace shown; may be null
    gui::EntityPtr flame_gauge;
    gui::EntityPtr arrow_gauge;

protected:
    void build_extra(const std::array<float, COLUMNS>& cols) override;
    Slot slot_special(std::string_view group, int index) const override;
    void click(std::string_view group, int index, bool right) override;
};

}  // namespace tv
