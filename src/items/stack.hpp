#pragma once
// The stack: [id, count], or [id, 1, durability] for an item that wears. A slot holds one stack
// or nothing. Stacks read from save files or received from peers enter the game through
// `sanitize_stack`, which rejects or clamps anything that would break the slot rules.

#include "items/registry.hpp"

#include <cstdint>
#include <optional>

namespace tv {

// The stack limit of every block.
inline constexpr int MAX_STACK = 64;

struct Stack {
    int id = 0;
    int count = 0;
    std::optional<int> durability;  // remaining uses of a wearing item

    bool operator==(const Stack&) const = default;
};

using Slot = std::optional<Stack>;

// The stack limit of any id: the item's own limit for item ids (64 when unregistered), 64 for blocks.
constexpr int max_stack(int id) { return id >= ITEM_BASE ? items::max_stack(id) : MAX_STACK; }

// A registered item that wears and never stacks (tools, weapons, armour, bow, flint and steel, hoe).
constexpr bool is_durable_single(int id) {
    const Item* it = items::get(id);
    return it && it->durability > 0 && it->max_stack == 1;
}

// A new stack of `count`; a durable single item is always one unworn piece whatever the count.
constexpr Stack new_stack(int id, int count) {
    if (is_durable_single(id)) return Stack{id, 1, items::get(id)->durability};
    return Stack{id, count, std::nullopt};
}

// An id that can be held: a registered block or a registered item (air is not).
constexpr bool is_holdable(int id) { return blocks::get(id) != nullptr || items::get(id) != nullptr; }

// The checked form of a stack from outside (save files, peers). Nothing for an id that cannot be
// held or a count below 1; the count is clamped to the id's limit; a wearing item keeps its
// durability clamped to 1..its full uses (a missing one means unworn, 0 or less means broken
// and gives nothing); any other stack loses a durability element it should not have.
Slot sanitize_stack(std::int64_t id, std::int64_t count, std::optional<std::int64_t> durability = std::nullopt);

inline Slot sanitize_stack(const Slot& s) {
    if (!s) return std::nullopt;
    return sanitize_stack(s->id, s->count,
                          s->durability ? std::optional<std::int64_t>(*s->durability) : std::nullopt);
}

}  // namespace tv
