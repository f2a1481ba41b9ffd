#pragma once
// The player's inventory and the cursor mechanics of every container screen: the 36 slots
// (0..8 the hotbar), four armour slots, the 2 x 2 and 3 x 3 crafting grids with their results,
// the stack held by the mouse and the selected hotbar slot. Main thread only.

#include "items/stack.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tv {

class Inventory {
public:
    static constexpr int HOTBAR_SIZE = 9;
    static constexpr int MAIN_SIZE = 27;
    static constexpr int TOTAL = 36;

    std::array<Slot, TOTAL> slots{};
    std::array<Slot, 4> armor{};  // helmet, chestplate, leggings, boots (by position only)
    std::array<Slot, 4> craft{};  // 2 x 2, row-major
    Slot craft_result;            // [id, count] of the 2 x 2 grid
    std::array<Slot, 9> craft3{}; // 3 x 3, row-major
    Slot craft3_result;
    Slot cursor;
    int selected = 0;
    bool dirty = true;

    const Slot& selected_item() const;
    // The stack in slots[i]; an empty slot for an index outside 0..35.
    const Slot& get(int i) const;

    void select(int i);
    void scroll(int delta);

    // Adds `count` of `id`: first tops up stacks of the same id (stackable ids only), then fills
    // empty slots, hotbar first. Returns what did not fit. Ids that cannot be held never fit;
    // a count of 0 or less changes nothing and returns 0.
    int add(int id, int count = 1);

    // Takes one from the selected stack; returns its id, or nothing when the slot was empty.
    std::optional<int> take_one_selected();

    // Wears the selected stack when it is a tool or weapon with a durability; it breaks at 0.
    void damage_selected_tool(int amount = 1);
    // Wears the selected stack when it has a durability, whatever it is.
    void damage_selected(int amount = 1);

    // Armour points of the armour items in the four armour slots, whichever slot they sit in.
    int armor_points() const;
    void damage_armor(int amount = 1);

    // Cursor mechanics on slot i of any slot list: slots, armour, a grid, a chest's or a
    // furnace's slots. Both stacks are checked on entry, so a list restored from outside can
    // never move items the wrong way.
    void pickup_or_place(std::span<Slot> list, int i, bool right = false);

    // A click on a cell of the slot groups "inv", "armor", "craft", "result", "craft3",
    // "result3" and "palette" (where the index is the id to hand out). Other groups do nothing.
    void click(std::string_view group, std::optional<int> index = std::nullopt, bool right = false);

    // Take a whole output stack (the furnace output) onto the cursor: an empty cursor takes it;
    // a cursor of the same id takes it when both fit within the limit. Returns whether taken.
    bool take_output(Slot& output);

    void recipe();   // recompute craft_result
    void recipe3();  // recompute craft3_result

    // Returns the cursor and both grids to the slots when a screen closes; what does not fit
    // stays where it was. Both results are cleared.
    void drop_cursor_to_inventory();

    // Replaces slots and armour with checked copies of stacks read from a save.
    void load(std::span<const Slot> saved_slots, std::span<const Slot> saved_armor);

private:
    void take_result(std::span<Slot> grid, Slot& result);
    void wear_selected(int amount, bool tools_only);
    void return_stack(Slot& s);
};

}  // namespace tv
