#include "engine/atlas.hpp"

namespace tv::atlas {

const std::unordered_map<std::string, int>& TILE() {
    static const std::unordered_map<std::string, int> table = [] {
        std::unordered_map<std::string, int> t;
        for (const NamedTile& w : WORLD_TILES) t.emplace(w.name, w.index);
        // Item tiles ("item_<name>") are merged in here once the item registry exists.
        return t;
    }();
    return table;
}

std::optional<int> tile(std::string_view name) {
    const auto& t = TILE();
    auto it = t.find(std::string(name));
    if (it == t.end()) return std::nullopt;
    return it->second;
}

}  // namespace tv::atlas
