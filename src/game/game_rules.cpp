// World rules beyond a block's own drop: what breaking a furnace, chest, grass or crop yields, how
// loot and arrows enter the world, spawn eggs, wheat growth, and lit TNT with its explosions.
//
// These run on the peer where the action happens; their block changes are ordinary edits and
// travel like any other. Bow shots and spawn eggs do nothing on a joined client, which mirrors
// the host's mobs and arrows instead.

#include "game/game.hpp"

#include "entities/item_entity.hpp"
#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "entities/projectile.hpp"
#include "render/particles.hpp"
#include "render/sound.hpp"
#include "ui/block_screens.hpp"
#include "world/random.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include <glm/geometric.hpp>

namespace tv {

namespace {

bool joined_client(const Game& g) { return g.net && !g.server; }

CellPos cell_of(const glm::ivec3& p) { return {p.x, p.y, p.z}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Breaking, loot and arrows

void Game::_on_block_break(int block_id, const glm::ivec3& pos) {
    const CellPos cell = cell_of(pos);

    if (block_id == FURNACE || block_id == CHEST) {
        _spill_container(block_id, cell);
        return;
    }

    if (block_id == GRASS) {
        if (!player_link.creative() && rng::random() < SEED_CHANCE)
            _drop_loot(WHEAT_SEEDS, glm::dvec3(pos.x + 0.5, pos.y + 0.6, pos.z + 0.5));
        return;
    }

    if (blocks::crop_stage(block_id) >= 0) {
        crops.erase(cell);
        _drop_loot(WHEAT_SEEDS, glm::dvec3(pos.x + 0.5, pos.y + 0.3, pos.z + 0.5));
        if (block_id == WHEAT_3) {
            _drop_loot(WHEAT, glm::dvec3(pos.x + 0.5, pos.y + 0.4, pos.z + 0.5));
            _drop_loot(WHEAT_SEEDS, glm::dvec3(pos.x + 0.5, pos.y + 0.5, pos.z + 0.5));
        }
    }
}

bool Game::_spill_container(int block_id, const CellPos& cell) {
    const auto spill = [this](std::span<const Slot> slots, const glm::dvec3& at) {
        for (const Slot& s : slots)
            if (s)
                for (int i = 0; i < s->count; ++i) _drop_loot(s->id, at);
    };
    const auto [x, y, z] = cell;

    if (block_id == FURNACE) {
        if (!furnaces) return false;
        const auto it = furnaces->find(cell);
        if (it == furnaces->end()) return false;
        const Furnace furnace = it->second;
        // No screen keeps showing a furnace that is gone.
        if (furnace_screen && furnace_screen->furnace == &it->second) {
            if (inv_open && std::get_if<ContainerScreen*>(&active_gui) &&
                std::get<ContainerScreen*>(active_gui) == furnace_screen.get())
                _close_gui();
            furnace_screen->furnace = nullptr;
        }
        furnaces->erase(it);
        spill(furnace.slots, glm::dvec3(x + 0.5, y + 0.25, z + 0.5));
        return true;
    }

    if (block_id == CHEST) {
        const auto dim = dim_chests.find(current_dim);
        if (dim == dim_chests.end()) return false;
        const auto it = dim->second.find(cell);
        if (it == dim->second.end()) return false;
        const Chest chest = it->second;
        if (chest_screen && chest_screen->chest == &it->second) {
            if (inv_open && std::get_if<ContainerScreen*>(&active_gui) &&
                std::get<ContainerScreen*>(active_gui) == chest_screen.get())
                _close_gui();
            chest_screen->chest = nullptr;
        }
        dim->second.erase(it);
        spill(chest.slots, glm::dvec3(x + 0.5, y + 0.5, z + 0.5));
        return true;
    }
    return false;
}

void Game::_drop_orphan_containers() {
    if (!manager) return;
    // A cell in a chunk that is not loaded is left for when it is: its block is not known here.
    const auto gone = [this](const CellPos& cell, int block_id) {
        const auto [x, y, z] = cell;
        const ChunkKey k = chunk_key_of(x, z);
        return manager->chunk(k.cx, k.cz) != nullptr && manager->get_block(x, y, z) != block_id;
    };
    _orphans.clear();
    if (furnaces)
        for (const auto& [cell, furnace] : *furnaces)
            if (gone(cell, FURNACE)) _orphans.push_back({FURNACE, cell});
    if (const auto dim = dim_chests.find(current_dim); dim != dim_chests.end())
        for (const auto& [cell, chest] : dim->second)
            if (gone(cell, CHEST)) _orphans.push_back({CHEST, cell});
    for (const auto& [block_id, cell] : _orphans) _spill_container(block_id, cell);
}

void Game::_drop_loot(int item_id, const glm::dvec3& pos) {
    items.push_back(platform::spawn<ItemEntity>(item_id, pos, &player_link, tex));
}

void Game::_spawn_arrow(const glm::dvec3& pos, const glm::dvec3& vel) {
    if (!manager) return;
    projectiles.push_back(platform::spawn<Projectile>(pos, vel, *manager, &player_link, mob_tex, Projectile::DoneFn{},
                                                      Projectile::Owner::mob, nullptr, MOB_ARROW_DAMAGE));
}

bool Game::_shoot_bow(const glm::dvec3& origin, const glm::dvec3& direction) {
    if (joined_client(*this) || !manager) return false;
    const glm::dvec3 vel = direction * BOW_SPEED + glm::dvec3(0.0, BOW_LIFT, 0.0);
    projectiles.push_back(platform::spawn<Projectile>(origin, vel, *manager, &player_link, mob_tex, Projectile::DoneFn{},
                                                      Projectile::Owner::player, &mobs, BOW_DAMAGE));
    return true;
}

bool Game::_spawn_egg(std::string_view kind, std::optional<glm::ivec3> place_pos) {
    if (kind.empty() || !place_pos || joined_client(*this) || !manager) return false;
    // An egg naming no kind we know (an edited save) hatches nothing.
    if (!is_mob_kind(kind)) return false;
    _register_mob(_new_mob(kind, glm::dvec3(place_pos->x + 0.5, place_pos->y, place_pos->z + 0.5)));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Crops

void Game::_tick_crops(double dt) {
    if (current_dim != "overworld" || crops.empty() || !manager) return;
    _crop_t -= dt;
    if (_crop_t > 0.0) return;
    _crop_t = GROWTH_INTERVAL;

    const std::set<CellPos> snapshot = crops;
    auto batch = manager->defer_remesh();  // a field grows with one remesh per chunk
    for (const CellPos& c : snapshot) {
        const int stage = blocks::crop_stage(manager->get_block(c[0], c[1], c[2]));
        if (stage < 0 || CROP_STAGES[static_cast<std::size_t>(stage)] == WHEAT_3) {
            crops.erase(c);
            continue;
        }
        if (rng::random() < GROWTH_CHANCE)
            manager->set_block(c[0], c[1], c[2], CROP_STAGES[static_cast<std::size_t>(stage) + 1]);
    }
}

// ---------------------------------------------------------------------------------------------
// TNT

void Game::_prime_tnt(const glm::ivec3& pos) {
    primed.emplace_back(cell_of(pos), FUSE_SECONDS);
    sound::play("fuse", FUSE_VOLUME);
    if (manager) manager->set_block(pos.x, pos.y, pos.z, AIR);
}

void Game::_tick_tnt(double dt) {
    if (primed.empty()) return;
    // Fuses lit by this frame's explosions are appended behind the ones counted here and start
    // burning next frame.
    std::vector<std::pair<CellPos, double>> burning;
    std::vector<CellPos> due;
    for (auto& [cell, left] : primed) {
        left -= dt;
        if (left <= 0.0) due.push_back(cell);
        else burning.emplace_back(cell, left);
    }
    primed = std::move(burning);
    for (const CellPos& c : due) _detonate(glm::dvec3(c[0], c[1], c[2]));
}

void Game::_detonate(const glm::dvec3& pos) {
    if (!manager) return;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(pos[i]) || std::fabs(pos[i]) > save::COORD_LIMIT) return;
    const glm::ivec3 c(static_cast<int>(pos.x), static_cast<int>(pos.y), static_cast<int>(pos.z));
    const glm::dvec3 centre = glm::dvec3(c) + glm::dvec3(0.5);

    sound::play("explode", 1.0);
    particles::explosion(centre);

    {
        // Every chunk the blast touches is remeshed once, when the blast is done.
        auto batch = manager->defer_remesh();
        for (int dx = -BLAST_RADIUS; dx <= BLAST_RADIUS; ++dx)
            for (int dy = -BLAST_RADIUS; dy <= BLAST_RADIUS; ++dy)
                for (int dz = -BLAST_RADIUS; dz <= BLAST_RADIUS; ++dz) {
                    if (dx * dx + dy * dy + dz * dz > BLAST_RADIUS * BLAST_RADIUS) continue;
                    const glm::ivec3 p = c + glm::ivec3(dx, dy, dz);
                    const int id = manager->get_block(p.x, p.y, p.z);
                    if (id == AIR || id < 0 || id >= 256 || HARDNESS[static_cast<std::size_t>(id)] < 0.0) continue;
                    if (id == TNT) _prime_tnt(p);
                    else manager->set_block(p.x, p.y, p.z, AIR);
                }
    }

    if (player && !player->creative()) {
        const double d = glm::length(player->pos3 - centre);
        if (d < BLAST_REACH)
            player->stats.damage(static_cast<int>(std::max(1.0, (1.0 - d / BLAST_REACH) * BLAST_DAMAGE)));
    }
}

}  // namespace tv
