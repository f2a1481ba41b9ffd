/*
 * Builds the tile name-to-index table once, from the world tiles and the item registry's tile
 * names, and looks names up in it.
 */
#include "render/atlas.hpp"

#include "items/registry.hpp"

namespace tv::atlas {

const std::unordered_map<std::string, int>& TILE() {
    static const std::unordered_map<std::string, int> table = [] {
        std::unordered_map<std::string, int> t;
        // emplace keeps the first entry for a name, so a world tile wins over an item entry of the
        // same name.
        for (const NamedTile& w : WORLD_TILES) t.emplace(w.name, w.index);
        for (const auto& [name, index] : items::TILE_NAMES()) t.emplace(name, index);
        return t;
    }();
    return table;
}

std::optional<int> tile(std::string_view name) {
    const auto& t = TILE();
    // The table is keyed by std::string, so find needs a string built from the view.
    auto it = t.find(std::string(name));
    if (it == t.end()) return std::nullopt;
    return it->second;
}

}  // namespace tv::atlas
