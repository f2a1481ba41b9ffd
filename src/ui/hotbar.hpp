#pragma once
// The hotbar overlay: the nine hotbar slots of the player's inventory along the bottom of the
// screen, with item icons, stack counts and a frame around the selected slot.

#include "items/inventory.hpp"
#include "ui/gui_common.hpp"

#include <array>

namespace tv {

class Hotbar {
public:
    static constexpr float SLOT = 0.07f;   // slot pitch
    static constexpr float ICON = 0.058f;  // slot backing size
    static constexpr float Y = -0.44f;     // row height

    // `texture` is the terrain atlas (the icons).
    Hotbar(Inventory& inventory, gui::TexturePtr texture);
    ~Hotbar();
    Hotbar(const Hotbar&) = delete;
    Hotbar& operator=(const Hotbar&) = delete;

    // Moves the frame to the selected slot; redraws icons and counts when the inventory is
    // dirty or `force` is set, and then clears the dirty flag.
    void refresh(bool force = false);
    // Destroys the backings, counts, icons and frame.
    void destroy();

    Inventory& inv;
    gui::TexturePtr tex;
    std::array<float, Inventory::HOTBAR_SIZE> xs{};
    std::array<gui::EntityPtr, Inventory::HOTBAR_SIZE> bg;
    gui::EntityPtr selector;
    std::array<gui::EntityPtr, Inventory::HOTBAR_SIZE> icons;  // null for an empty slot
    std::array<gui::TextPtr, Inventory::HOTBAR_SIZE> counts;
};

}  // namespace tv
