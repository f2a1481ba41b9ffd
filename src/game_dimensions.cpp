// Dimensions of a running world: a dimension's chunk manager made on first need, and moving the
// player into another dimension. This is the part of it that loading a save relies on; block use
// and dimension changes replace it with their full form (entities, weather, sky colours, network).

#include "game.hpp"

#include "engine/interaction.hpp"
#include "engine/shaders.hpp"
#include "engine/sky.hpp"
#include "entities/player.hpp"
#include "platform/app.hpp"

namespace tv {

std::shared_ptr<ChunkManager> Game::_get_dimension(const std::string& name) {
    for (const auto& [dim, m] : dimensions)
        if (dim == name) return m;
    if (!manager) return nullptr;
    auto made = std::make_shared<ChunkManager>(manager->seed, tex, name == "nether" ? make_nether_gen : make_world_gen);
    dimensions.emplace_back(name, made);
    return made;
}

void Game::switch_dimension(const std::string& target, const glm::dvec3& dest) {
    if (!player || target == current_dim) return;
    const std::shared_ptr<ChunkManager> next = _get_dimension(target);
    if (!next) return;
    if (manager) manager->set_visible(false);

    current_dim = target;
    manager = next;
    manager->on_block_change = [this](int x, int y, int z, int id) { _on_block_change(x, y, z, id); };
    player->manager = manager.get();
    if (interaction) {
        interaction->manager = manager.get();
        interaction->nether = target == "nether";
    }
    auto& table = dim_furnaces[target];
    if (!table) table = std::make_shared<FurnaceMap>();
    furnaces = table;
    dim_chests.try_emplace(target);

    player->pos3 = dest;
    player->prev = dest;
    player->vel = glm::dvec3(0.0);
    player->_fall_dist = 0.0;

    manager->update(dest.x, dest.z);
    manager->set_visible(true);
    _rebuild_redstone();
    if (sky) sky->set_visible(target == "overworld");

    // The look of the dimension: the nether's own colours, or the clock's sky.
    if (target == "nether") {
        platform::app().set_background({0.13f, 0.02f, 0.02f});
        set_scene_inputs(0.6f, {0.24f, 0.05f, 0.04f});
    } else {
        const glm::vec3 rgb = daynight ? glm::vec3(daynight->sky / 255.0) : DAY_SKY;
        platform::app().set_background(rgb);
        set_scene_inputs(daynight ? static_cast<float>(daynight->daylight) : 1.0f, rgb);
    }
}

}  // namespace tv
