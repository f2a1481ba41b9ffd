/*
 * Builds, on first use, a map from "item_" plus each item's name to its atlas tile, taken from
 * ITEMS.
 */
#include "items/registry.hpp"

namespace tv::items {

const std::unordered_map<std::string, int>& TILE_NAMES() {
    // A function-local static is initialised once, on the first call, and C++ makes that
    // initialisation thread-safe. Names in ITEMS are distinct, so emplace never meets a key
    // already present.
    static const std::unordered_map<std::string, int> table = [] {
        std::unordered_map<std::string, int> t;
        for (const Item& it : ITEMS) t.emplace(std::string("item_") + it.name, it.tile);
        return t;
    }();
    return table;
}

}  // namespace tv::items
