// The network side of a running world.

#include "game.hpp"

#include "net/client.hpp"
#include "net/server.hpp"

namespace tv {

void Game::_net_teardown() {
    for (auto& [pid, avatar] : remote)
        if (avatar) avatar->destroy();
    remote.clear();
    net_player_pos.clear();
    // Mirrored mobs are in the mob list too, which destroys them.
    net_mobs.clear();
    if (host_banner) host_banner->destroy();
    host_banner.reset();
    if (net) net->close();
    net.reset();
    if (server) server->stop();
    server.reset();
}

}  // namespace tv
