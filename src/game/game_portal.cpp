// Lighting portals: the block interaction's flint and steel reaches the portal watcher here.

#include "game/game.hpp"

#include "rules/portal.hpp"

namespace tv {

bool Game::_ignite_portal(const glm::ivec3& place, const glm::ivec3& normal) {
    (void)normal;
    if (!portal) return false;
    return portal->ignite(place);
}

}  // namespace tv
