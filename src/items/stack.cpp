/*
 * Turns an untrusted id, count and durability into a stack that obeys the slot rules, or nothing.
 * For example, id 270 (wood pickaxe) with count 5 and durability 100 becomes one pickaxe at 59
 * uses.
 */
#include "items/stack.hpp"

#include <algorithm>
#include <limits>

namespace tv {

Slot sanitize_stack(std::int64_t id, std::int64_t count, std::optional<std::int64_t> durability) {
    // Ids outside int are rejected before the narrowing cast, so they cannot wrap onto a valid id.
    if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()) return std::nullopt;
    const int item_id = static_cast<int>(id);
    if (!is_holdable(item_id) || count < 1) return std::nullopt;
    const int n = static_cast<int>(std::min<std::int64_t>(count, max_stack(item_id)));
    if (!is_durable_single(item_id)) return Stack{item_id, n, std::nullopt};
    const int full = items::get(item_id)->durability;
    if (!durability) return Stack{item_id, 1, full};
    if (*durability < 1) return std::nullopt;
    return Stack{item_id, 1, static_cast<int>(std::min<std::int64_t>(*durability, full))};
}

}  // namespace tv
