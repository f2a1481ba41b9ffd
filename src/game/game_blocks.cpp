// Using blocks with a right click (crafting tables, furnaces, chests, beds, buttons, doors and the
// other toggling blocks), and the dimensions: each one's chunk manager, moving the player from one
// to the other, finding a landing height and setting the look of a dimension.

#include "game/game.hpp"

#include "entities/item_entity.hpp"
#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "entities/projectile.hpp"
#include "net/client.hpp"
#include "net/messages.hpp"
#include "platform/app.hpp"
#include "render/shaders.hpp"
#include "render/sky.hpp"
#include "render/sound.hpp"
#include "render/weather.hpp"
#include "rules/interaction.hpp"
#include "rules/portal.hpp"
#include "ui/block_screens.hpp"

#include <stdexcept>

namespace tv {

namespace {

CellPos cell_key(const glm::ivec3& p) { return {p.x, p.y, p.z}; }

bool is_door(int id) { return id == DOOR_CLOSED || id == DOOR_OPEN; }

// Destroys every entity of `list` and empties it; one that fails to go is left to the scene.
template <class T>
void destroy_all(std::vector<std::shared_ptr<T>>& list) {
    for (auto& e : list) {
        if (!e) continue;
        try {
            e->destroy();
        } catch (...) {
        }
    }
    list.clear();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Using blocks

void Game::open_block_gui(int block_id, const glm::ivec3& pos) {
    if (!manager || !player) return;
    switch (block_id) {
        case CRAFTING_TABLE:
            if (table_screen) _open_gui(static_cast<ContainerScreen*>(table_screen.get()));
            return;
        case FURNACE: open_furnace(pos); return;
        case CHEST: open_chest(pos); return;
        case BED: _use_bed(pos); return;
        case BUTTON_OFF:
        case BUTTON_ON:
            // Pressing a lit button starts its second again (the power network times it).
            manager->set_block(pos.x, pos.y, pos.z, BUTTON_ON);
            sound::play_block(STONE, "dig", BUTTON_VOLUME);
            return;
        default:
            if (blocks::toggle(block_id)) _toggle_block(block_id, pos);
            return;
    }
}

void Game::_toggle_block(int block_id, const glm::ivec3& pos) {
    if (!manager) return;
    const std::optional<int> other = blocks::toggle(block_id);
    if (!other) return;
    manager->set_block(pos.x, pos.y, pos.z, *other);
    sound::play_block(PLANKS, "dig", TOGGLE_VOLUME);
    if (!is_door(block_id)) return;
    // The other half of a door flips with it: each half flips to its own partner, so halves that
    // were out of step stay out of step.
    for (const int dy : {1, -1}) {
        const int y = pos.y + dy;
        const int id = manager->get_block(pos.x, y, pos.z);
        if (is_door(id)) manager->set_block(pos.x, y, pos.z, *blocks::toggle(id));
    }
}

void Game::open_chest(const glm::ivec3& pos) {
    if (!player) return;
    ChestMap& table = dim_chests[current_dim];
    Chest& chest = table[cell_key(pos)];
    if (!chest_screen)
        chest_screen = std::make_unique<ChestScreen>(player->inventory, tex, icons_tex, &chest);
    else
        chest_screen->chest = &chest;
    _open_gui(static_cast<ContainerScreen*>(chest_screen.get()));
}

void Game::open_furnace(const glm::ivec3& pos) {
    if (!player) return;
    if (!furnaces) furnaces = std::make_shared<FurnaceMap>();
    if (!dim_furnaces.count(current_dim)) dim_furnaces[current_dim] = furnaces;
    Furnace& furnace = (*furnaces)[cell_key(pos)];
    if (!furnace_screen)
        furnace_screen = std::make_unique<FurnaceScreen>(player->inventory, tex, icons_tex, &furnace);
    else
        furnace_screen->furnace = &furnace;
    _open_gui(static_cast<ContainerScreen*>(furnace_screen.get()));
}

void Game::_use_bed(const glm::ivec3& pos) {
    if (!manager || !player) return;
    if (current_dim == "nether") {
        // The bed blows up: everything breakable within the sphere goes, without drops.
        constexpr int r = BED_BLAST_RADIUS;
        {
            auto batch = manager->defer_remesh();
            for (int dx = -r; dx <= r; ++dx)
                for (int dy = -r; dy <= r; ++dy)
                    for (int dz = -r; dz <= r; ++dz) {
                        if (dx * dx + dy * dy + dz * dz > r * r) continue;
                        const int x = pos.x + dx, y = pos.y + dy, z = pos.z + dz;
                        const int id = manager->get_block(x, y, z);
                        if (id == AIR || id < 0 || id > 255 || HARDNESS[id] < 0.0) continue;
                        manager->set_block(x, y, z, AIR);
                    }
        }
        if (!player->creative()) player->stats.damage(BED_BLAST_DAMAGE);
        return;
    }
    player->spawn_point = player->pos3;
    if (daynight && daynight->is_night()) daynight->time = WAKE_TIME;
}

// ---------------------------------------------------------------------------------------------
// Dimensions

std::shared_ptr<ChunkManager> Game::_get_dimension(const std::string& name) {
    for (const auto& [dim, m] : dimensions)
        if (dim == name) return m;
    if (!manager) throw std::logic_error("no running world to add the dimension \"" + name + "\" to");
    auto made = std::make_shared<ChunkManager>(manager->seed, tex,
                                               name == portal::NETHER ? GeneratorFactory(make_nether_gen)
                                                                      : GeneratorFactory(make_world_gen),
                                               manager->edit_cells());
    if (net) {
        made->on_set_block = [this, name](int x, int y, int z, int id) {
            _net_send_edit(x, y, z, id, name);
        };
    }
    dimensions.emplace_back(name, made);
    return made;
}

void Game::switch_dimension(const std::string& target, const glm::dvec3& dest_pos) {
    if (!player || target == current_dim) return;
    const std::shared_ptr<ChunkManager> next = _get_dimension(target);

    // Nothing of the old dimension's life comes along, and nothing is dropped.
    destroy_all(items);
    destroy_all(mobs);
    destroy_all(projectiles);
    net_mobs.clear();

    if (weather) weather->clear_weather();

    if (manager) {
        manager->set_visible(false);
        // Changes to a dimension nobody stands in are no business of the power network, which
        // tracks the current one only; the hook comes back when the player does.
        manager->on_block_change = nullptr;
    }

    current_dim = target;
    manager = next;
    manager->on_block_change = [this](int x, int y, int z, int id) { _on_block_change(x, y, z, id); };
    player->manager = manager.get();
    if (interaction) {
        interaction->manager = manager.get();
        interaction->nether = target == portal::NETHER;
    }
    auto& table = dim_furnaces[target];
    if (!table) table = std::make_shared<FurnaceMap>();
    furnaces = table;
    dim_chests.try_emplace(target);

    player->pos3 = dest_pos;
    player->prev = dest_pos;
    player->vel = glm::dvec3(0.0);
    player->_fall_dist = 0.0;

    manager->update(dest_pos.x, dest_pos.z);
    manager->set_visible(true);

    _rebuild_redstone();

    if (sky) sky->set_visible(target == portal::OVERWORLD);
    _apply_sky(target);

    // A joined client asks the host for the edits of the dimension it now stands in.
    if (net && !server) net->send(net::make_enter_dim(target));
}

std::optional<int> Game::_safe_spawn(const BlockReader& mgr, int x, int z) {
    const auto solid = [](int id) { return id >= 0 && id < 256 && IS_SOLID[id]; };
    for (int y = SAFE_TOP; y >= SAFE_BOTTOM; --y)
        if (solid(mgr.get_block(x, y - 1, z)) && mgr.get_block(x, y, z) == AIR && mgr.get_block(x, y + 1, z) == AIR)
            return y;
    return std::nullopt;
}

void Game::_apply_sky(const std::string& dim) {
    glm::vec3 background = NETHER_BACKGROUND;
    glm::vec3 fog = NETHER_FOG;
    float light = NETHER_DAYLIGHT;
    if (dim != portal::NETHER) {
        background = daynight ? glm::vec3(daynight->sky / 255.0) : DAY_SKY;
        fog = background;
        light = daynight ? static_cast<float>(daynight->daylight) : 1.0f;
    }
    if (platform::App* a = platform::App::current()) a->set_background(background);
    set_scene_inputs(light, fog);
}

PortalHost Game::_portal_host() {
    PortalHost h;
    h.player_feet = [this]() -> std::optional<glm::dvec3> {
        if (!player) return std::nullopt;
        return player->pos3;
    };
    h.current_dim = [this] { return current_dim; };
    h.get_dimension = [this](const std::string& dim) -> BlockWorld& { return *_get_dimension(dim); };
    h.preload = [this](const std::string& dim, int cx, int cz) { _get_dimension(dim)->preload(cx, cz); };
    h.safe_spawn = [](const BlockWorld& mgr, int x, int z) { return _safe_spawn(mgr, x, z); };
    h.switch_dimension = [this](const std::string& target, const glm::dvec3& dest) { switch_dimension(target, dest); };
    return h;
}

}  // namespace tv
