/*
 * Implements the inventory's slot bookkeeping and the mouse-cursor rules shared by every container
 * screen. Clicks arrive through click, which routes each slot group to pickup_or_place,
 * take_result or the palette and recomputes the matching crafting result after a grid changes.
 * Stacks are passed through sanitize_stack on the click paths and on load, counts that fall to 0
 * empty their slot through lower, and most changes set dirty. The selected index is wrapped with
 * floor_mod wherever it is read, so a stored value outside 0..8 still names a hotbar slot.
 */
#include "items/inventory.hpp"

#include "items/recipes.hpp"
#include "world/chunk.hpp"

#include <algorithm>

namespace tv {
namespace {

// A shared empty slot, so get can hand back a reference for an index out of range.
const Slot NO_SLOT;

// Only ids with a limit above 1 merge or split; the others can only be swapped.
bool stackable(int id) { return max_stack(id) > 1; }

// Takes n from a filled slot and empties it at 0 or below; the caller must already know the slot
// is filled.
void lower(Slot& s, int n) {
    s->count -= n;
    if (s->count <= 0) s.reset();
}

}  // namespace

const Slot& Inventory::selected_item() const { return slots[floor_mod(selected, HOTBAR_SIZE)]; }

const Slot& Inventory::get(int i) const { return i >= 0 && i < TOTAL ? slots[i] : NO_SLOT; }

void Inventory::select(int i) {
    selected = floor_mod(i, HOTBAR_SIZE);
    dirty = true;
}

void Inventory::scroll(int delta) {
    // Both terms are wrapped before adding, which keeps the sum small whatever delta is.
    selected = floor_mod(floor_mod(selected, HOTBAR_SIZE) + floor_mod(delta, HOTBAR_SIZE), HOTBAR_SIZE);
    dirty = true;
}

int Inventory::add(int id, int count) {
    if (count <= 0) return 0;
    if (!is_holdable(id)) return count;
    const int cap = max_stack(id);
    int remaining = count;
    // First pass: tops up partial stacks of the same id in slot order, skipping stacks already at
    // or over the limit and any with a count below 1.
    if (cap > 1) {
        for (Slot& s : slots) {
            if (!s || s->id != id || s->count < 1 || s->count >= cap) continue;
            const int moved = std::min(cap - s->count, remaining);
            s->count += moved;
            remaining -= moved;
            dirty = true;
            if (remaining == 0) return 0;
        }
    }
    // Second pass: opens new stacks of up to the limit each, so 100 of an id limited to 64 on an
    // empty inventory fills slot 0 with 64 and slot 1 with 36.
    for (Slot& s : slots) {
        if (s) continue;
        const int n = std::min(cap, remaining);
        s = new_stack(id, n);
        remaining -= n;
        dirty = true;
        if (remaining == 0) return 0;
    }
    return remaining;
}

std::optional<int> Inventory::take_one_selected() {
    Slot& s = slots[floor_mod(selected, HOTBAR_SIZE)];
    if (!s) return std::nullopt;
    const int id = s->id;
    lower(s, 1);
    dirty = true;
    return id;
}

void Inventory::wear_selected(int amount, bool tools_only) {
    Slot& s = slots[floor_mod(selected, HOTBAR_SIZE)];
    // Stacks without a durability and negative amounts are left alone; a durability reaching 0 or
    // below removes the stack.
    if (!s || !s->durability || amount < 0) return;
    if (tools_only && !items::tool_info(s->id)) return;
    *s->durability -= amount;
    if (*s->durability <= 0) s.reset();
    dirty = true;
}

void Inventory::damage_selected_tool(int amount) { wear_selected(amount, true); }

void Inventory::damage_selected(int amount) { wear_selected(amount, false); }

int Inventory::armor_points() const {
    int points = 0;
    for (const Slot& s : armor)
        if (s)
            if (const Item* a = items::armor_info(s->id)) points += a->armor_points;
    return points;
}

void Inventory::damage_armor(int amount) {
    if (amount < 0) return;
    // Each armour piece with a durability loses the full amount, not a share of it.
    for (Slot& s : armor) {
        if (!s || !s->durability || !items::armor_info(s->id)) continue;
        *s->durability -= amount;
        if (*s->durability <= 0) s.reset();
        dirty = true;
    }
}

void Inventory::pickup_or_place(std::span<Slot> list, int i, bool right) {
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return;
    Slot& slot = list[i];
    slot = sanitize_stack(slot);
    cursor = sanitize_stack(cursor);
    dirty = true;

    // Left click: when either side is empty they swap; equal stackable ids pour what fits, so
    // cursor 40 onto slot 50 with limit 64 moves 14 and keeps 26, the max with 0 keeping an
    // over-full slot from taking a negative amount; any other pair swaps.
    if (!right) {
        if (!cursor || !slot) {
            std::swap(cursor, slot);
        } else if (cursor->id == slot->id && stackable(slot->id)) {
            const int moved = std::max(0, std::min(max_stack(slot->id) - slot->count, cursor->count));
            slot->count += moved;
            lower(cursor, moved);
        } else {
            std::swap(cursor, slot);
        }
        return;
    }

    // Right click with an empty cursor picks up half, rounded up: a slot of 5 gives 3 to the
    // cursor and keeps 2.
    if (!cursor) {
        if (!slot) return;
        if (stackable(slot->id)) {
            const int half = (slot->count + 1) / 2;
            cursor = Stack{slot->id, half, std::nullopt};
            lower(slot, half);
        } else {
            std::swap(cursor, slot);
        }
    } else if (!slot) {
        if (stackable(cursor->id)) {
            slot = new_stack(cursor->id, 1);
            lower(cursor, 1);
        } else {
            std::swap(cursor, slot);
        }
    } else if (cursor->id == slot->id && stackable(slot->id) && slot->count < max_stack(slot->id)) {
        slot->count += 1;
        lower(cursor, 1);
    }
}

// The whole result moves onto the cursor only when it fits: an empty cursor, or a stackable cursor
// of the same id whose sum stays within the limit; otherwise nothing changes.
void Inventory::take_result(std::span<Slot> grid, Slot& result) {
    if (!result) return;
    const Slot taken = sanitize_stack(new_stack(result->id, result->count));
    if (!taken) return;
    cursor = sanitize_stack(cursor);
    if (!cursor) {
        cursor = taken;
    } else if (cursor->id == taken->id && stackable(taken->id) && cursor->count + taken->count <= max_stack(taken->id)) {
        cursor->count += taken->count;
    } else {
        return;
    }
    // One item leaves each filled cell, whatever the recipe used; result itself is left for the
    // caller to recompute.
    for (Slot& cell : grid)
        if (cell) lower(cell, 1);
}

void Inventory::click(std::string_view group, std::optional<int> index, bool right) {
    if (group == "result" || group == "result3") {
        const bool big = group == "result3";
        take_result(big ? std::span<Slot>(craft3) : std::span<Slot>(craft), big ? craft3_result : craft_result);
        // Recomputed from the grid that now holds one less per cell, so the preview follows what
        // remains.
        big ? recipe3() : recipe();
        dirty = true;
    } else if (group == "palette") {
        // No index clears the cursor; otherwise a left click hands out a full stack of that id and
        // a right click one, both checked.
        if (!index)
            cursor.reset();
        else
            cursor = sanitize_stack(new_stack(*index, right ? 1 : max_stack(*index)));
        dirty = true;
    } else if (!index) {
        return;
    } else if (group == "inv") {
        pickup_or_place(slots, *index, right);
    } else if (group == "armor") {
        pickup_or_place(armor, *index, right);
    } else if (group == "craft") {
        pickup_or_place(craft, *index, right);
        recipe();
    } else if (group == "craft3") {
        pickup_or_place(craft3, *index, right);
        recipe3();
    }
}

bool Inventory::take_output(Slot& output) {
    if (!output) return false;
    dirty = true;
    output = sanitize_stack(output);
    cursor = sanitize_stack(cursor);
    // Checked again because sanitising may have emptied the output. dirty is set even when nothing
    // is taken.
    if (!output) return false;
    if (!cursor) {
        std::swap(cursor, output);
        return true;
    }
    // Unlike take_result this needs no stackable id: a cursor of the same id takes the whole
    // output as long as the sum stays within max_stack.
    if (cursor->id == output->id && cursor->count + output->count <= max_stack(output->id)) {
        cursor->count += output->count;
        output.reset();
        return true;
    }
    return false;
}

void Inventory::recipe() { craft_result = recipes::match(craft, 2, 2); }

void Inventory::recipe3() { craft3_result = recipes::match(craft3, 3, 3); }

void Inventory::return_stack(Slot& s) {
    if (!s) return;
    // A stack with a durability goes whole into the first empty slot, or stays put when there is
    // none, so its wear is kept; other stacks go through add, and what did not fit stays behind
    // with no durability.
    if (s->durability) {
        auto empty = std::find_if(slots.begin(), slots.end(), [](const Slot& x) { return !x.has_value(); });
        if (empty != slots.end()) std::swap(*empty, s);
        return;
    }
    const int left = add(s->id, s->count);
    if (left == 0)
        s.reset();
    else
        s = Stack{s->id, left, std::nullopt};
}

void Inventory::drop_cursor_to_inventory() {
    // The cursor goes back first, so it gets free room before the grid cells.
    return_stack(cursor);
    for (Slot& cell : craft) return_stack(cell);
    for (Slot& cell : craft3) return_stack(cell);
    // Results are only computed from the grids, so they are cleared rather than returned.
    craft_result.reset();
    craft3_result.reset();
    dirty = true;
}

void Inventory::load(std::span<const Slot> saved_slots, std::span<const Slot> saved_armor) {
    // Slots beyond the saved data are emptied and extra saved entries ignored, so a save of any
    // length fits.
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = i < saved_slots.size() ? sanitize_stack(saved_slots[i]) : Slot{};
    for (std::size_t i = 0; i < armor.size(); ++i) armor[i] = i < saved_armor.size() ? sanitize_stack(saved_armor[i]) : Slot{};
    dirty = true;
}

}  // namespace tv
