// The power network's bookkeeping for the running world: every block change of the current
// dimension reaches the network, which runs one pass at its next tick.

#include "game/game.hpp"

#include "entities/mob.hpp"
#include "entities/player.hpp"

#include <vector>

namespace tv {

void Game::_on_block_change(int x, int y, int z, int id) { power.on_block_change(x, y, z, id); }

void Game::_rebuild_redstone() {
    if (manager) power.rebuild(manager->edit_log());
}

void Game::_redstone_tick(double dt) {
    if (!manager || !player) return;
    _mob_feet.clear();
    for (const auto& m : mobs)
        if (m && !m->dead) _mob_feet.push_back(m->pos3);
    auto batch = manager->defer_remesh();  // a circuit switching many lamps: one remesh per chunk
    power.tick(dt, *manager, player->pos3, _mob_feet);
}

}  // namespace tv
