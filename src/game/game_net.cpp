// The network side of a running world. A world is played alone (no client, no server), hosted
// (a relay server and our own client connected to it) or joined (a client only). Only the host
// simulates mobs: it sends their rows ten times a second, and a joined game mirrors them as
// RemoteMobs whose hits go back to the host. Every peer sends its own player's state ten times a
// second and every block change it makes; what arrives is applied here, once a frame.
//
// The message layer has already checked every field a peer sent; what is left here is what only
// the running world can judge: the dimension a message is for, whether a mob with that network
// id exists, and who the damage is meant for. Main thread only.

#include "game/game.hpp"

#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "entities/remote_avatar.hpp"
#include "items/registry.hpp"
#include "net/client.hpp"
#include "net/messages.hpp"
#include "net/server.hpp"
#include "platform/app.hpp"
#include "platform/mesh.hpp"
#include "ui/gui_common.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <set>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace tv {

namespace {

// The dimensions this frame's peer edits went to, each inside a lag scope while they are applied
// (see ChunkManager::lag_remesh): a burst of edits then costs no remesh per edit, and a stream of
// them no remesh per frame.
class PeerEdits {
public:
    explicit PeerEdits(Game& g) : g_(g) {}

    // The manager of `dim`, made on first need, inside its lag scope; nullptr for a dimension this
    // game does not know.
    ChunkManager* enter(const std::string& dim) {
        for (std::size_t i = 0; i < dims_.size(); ++i)
            if (dims_[i] == dim) return managers_[i].get();
        if (!net::is_known_dim(dim) || !g_.manager) return nullptr;
        std::shared_ptr<ChunkManager> m = g_._get_dimension(dim);
        dims_.push_back(dim);
        managers_.push_back(m);
        scopes_.push_back(m->lag_remesh());
        return m.get();
    }
private:
    Game& g_;
    std::vector<std::string> dims_;
    std::vector<std::shared_ptr<ChunkManager>> managers_;  // kept alive until the scopes end
    std::vector<ChunkManager::LagScope> scopes_;
};

// A damage amount as it travels, as the whole points the game deals in; 0 for nothing.
int whole_damage(double amount) { return amount >= 1.0 ? static_cast<int>(amount) : 0; }

// The relay must let a whole /fill through at once, or the fill would trickle out to the peers.
static_assert(Game::FILL_LIMIT <= net::ServerLimits{}.edit_burst, "a whole /fill passes the relay at once");

}  // namespace

// ---------------------------------------------------------------------------------------------
// What goes out

void Game::_net_send_edit(int wx, int wy, int wz, int bid, const std::string& dim) {
    if (net) net->send(net::make_edit(wx, wy, wz, bid, dim));
}

void Game::_send_mobhit(int net_id, int dmg) {
    if (net) net->send(net::make_mobhit(net_id, dmg));
}

void Game::_broadcast_mobs() {
    if (!net || !server) return;
    std::vector<net::MobRow> rows;
    rows.reserve(mobs.size());
    for (const auto& body : mobs) {
        const Mob* m = body ? as_mob(body.get()) : nullptr;
        if (!m || !m->net_id) continue;
        rows.push_back({*m->net_id, m->kind, m->pos3.x, m->pos3.y, m->pos3.z, m->yaw});
    }
    net->send(net::make_mobs(rows, current_dim));
}

// ---------------------------------------------------------------------------------------------
// Host mobs and the players they chase

void Game::_mob_targets(std::vector<MobTarget>& out) const {
    if (player) out.push_back({net ? net->pid() : 0, player->pos3});
    for (const auto& [pid, pos] : net_player_pos) out.push_back({pid, pos});
}

void Game::_mob_hurt_player(int pid, int dmg) {
    const int own = net ? net->pid() : 0;
    if (pid == own) {
        if (player && !player->creative()) player->stats.damage(dmg);
        return;
    }
    if (net && dmg > 0) net->send(net::make_hurt(pid, dmg));
}

// ---------------------------------------------------------------------------------------------
// Remote players and mirrored mobs

void Game::_net_update_avatar(int pid, const net::StateMsg& st) {
    // Once the host has gone, what was still on its way from it moves nobody.
    if (!net || pid == net->pid() || host_lost_line) return;
    if (st.dim != current_dim) {
        net_player_pos.erase(pid);
        if (auto it = remote.find(pid); it != remote.end()) {
            if (it->second) it->second->destroy();
            remote.erase(it);
        }
        return;
    }
    if (!remote.count(pid) && remote.size() >= net::MAX_PLAYERS) return;
    net_player_pos[pid] = glm::dvec3(st.x, st.y, st.z);
    auto& avatar = remote[pid];
    if (!avatar) avatar = platform::spawn<RemotePlayer>(mob_tex, pid);
    avatar->set_state(st.x, st.y, st.z, st.yaw);
}

void Game::_apply_mob_states(const std::vector<net::MobRow>& rows) {
    if (host_lost_line) return;  // the host's mobs went with it
    std::set<int> seen;
    for (const net::MobRow& r : rows) {
        seen.insert(r.net_id);
        auto it = net_mobs.find(r.net_id);
        if (it == net_mobs.end()) {
            std::shared_ptr<RemoteMob> m;
            try {
                m = platform::spawn<RemoteMob>(r.kind, mob_tex, r.net_id,
                                               [this](int id, int dmg) { _send_mobhit(id, dmg); });
            } catch (const std::exception&) {
                continue;  // a kind without a model: nothing to show
            }
            it = net_mobs.emplace(r.net_id, m).first;
            mobs.push_back(m);
        }
        it->second->set_state(r.x, r.y, r.z, r.yaw);
    }
    for (auto it = net_mobs.begin(); it != net_mobs.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        const std::shared_ptr<RemoteMob> gone = it->second;
        it = net_mobs.erase(it);
        std::erase_if(mobs, [&](const std::shared_ptr<MobBody>& m) { return m == gone; });
        if (gone) gone->destroy();
    }
}

// ---------------------------------------------------------------------------------------------
// The pump

void Game::_net_pump(double dt) {
    if (!net) return;

    // Peers see a paused or dead player stand still.
    if (state == State::playing) {
        _net_send_t -= dt;
        if (_net_send_t <= 0.0) {
            _net_send_t = NET_SEND_INTERVAL;
            if (player)
                net->send(net::make_state(player->pos3.x, player->pos3.y, player->pos3.z, player->yaw, player->pitch,
                                          current_dim));
        }
    }
    _net_receive();
    _net_settle_meshes(dt);
    _net_watch_host();
}

void Game::_net_watch_host() {
    // The host's own connection runs over this machine's loopback to its own relay; its world is
    // saved here whatever happens to the connection.
    if (!net || server || host_lost_line || net->alive()) return;
    gui::Warning w = gui::warning("Lost the connection to the host (" + net->end_reason() +
                                      ").\nNothing you do from now on reaches the host's world.",
                                  gui::WARNING_TOP);
    host_lost_line = std::move(w.line);
    host_lost_back = std::move(w.back);
    _place_warnings();
    // Nobody moves the others' figures any more, nor the host's mobs: they go, rather than stand
    // frozen where they were last seen.
    _net_forget_peers();
}

void Game::_net_forget_peers() {
    for (auto& [pid, avatar] : remote)
        if (avatar) avatar->destroy();
    remote.clear();
    net_player_pos.clear();
    for (auto& [id, mirrored] : net_mobs) {
        std::erase_if(mobs, [&](const std::shared_ptr<MobBody>& m) { return m == mirrored; });
        if (mirrored) mirrored->destroy();
    }
    net_mobs.clear();
}

void Game::_net_catch_up() {
    if (!net || !server) return;
    const std::uint64_t accepted = server->frames_queued(net->pid());
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(NET_CATCH_UP_LIMIT);
    while (net->alive() && net->frames_received() < accepted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    _net_receive();
}

void Game::_net_receive() {
    if (!net) return;
    const bool hosting = server != nullptr;
    PeerEdits edits(*this);
    for (net::ServerMessage& msg : net->poll()) {
        std::visit(
            [&](auto& m) {
                using T = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<T, net::StateMsg>) {
                    _net_update_avatar(m.pid, m);
                } else if constexpr (std::is_same_v<T, net::EditMsg>) {
                    if (ChunkManager* dm = edits.enter(m.dim)) {
                        dm->apply_remote_edit(m.edit.x, m.edit.y, m.edit.z, m.edit.bid);
                        ++net_edits_applied;
                    }
                } else if constexpr (std::is_same_v<T, net::DimEditsMsg>) {
                    if (ChunkManager* dm = edits.enter(m.dim)) {
                        for (const net::Edit& e : m.edits) dm->apply_remote_edit(e.x, e.y, e.z, e.bid);
                        net_edits_applied += m.edits.size();
                    }
                } else if constexpr (std::is_same_v<T, net::LeaveMsg>) {
                    net_player_pos.erase(m.pid);
                    if (auto it = remote.find(m.pid); it != remote.end()) {
                        if (it->second) it->second->destroy();
                        remote.erase(it);
                    }
                } else if constexpr (std::is_same_v<T, net::MobsMsg>) {
                    if (hosting) return;
                    if (m.dim == current_dim) _apply_mob_states(m.rows);
                    else _apply_mob_states({});
                } else if constexpr (std::is_same_v<T, net::MobHitMsg>) {
                    if (!hosting) return;
                    const int dmg = std::min(whole_damage(m.dmg), items::MAX_MELEE_DAMAGE);
                    if (dmg <= 0) return;
                    for (const auto& body : mobs) {
                        Mob* mob = body ? as_mob(body.get()) : nullptr;
                        if (mob && mob->net_id == m.id) {
                            mob->hurt(dmg);
                            break;
                        }
                    }
                } else if constexpr (std::is_same_v<T, net::HurtMsg>) {
                    // A dead player takes nothing more: it would carry over to the respawn.
                    if (m.pid != net->pid() || !player || player->creative() || state == State::dead) return;
                    const int amount = whole_damage(m.amount);
                    if (amount > 0) player->stats.damage(amount);
                }
                // Joins and chat change nothing here.
            },
            msg);
    }
}

void Game::_net_settle_meshes(double dt) {
    // A chunk whose mesh trails peers' edits catches up once a frame brings no more edits for it,
    // and every PEER_REMESH_LAG seconds while a stream into it goes on.
    for (const auto& [dim, m] : dimensions)
        if (m) m->settle_lagging(dt, PEER_REMESH_LAG);
}

// ---------------------------------------------------------------------------------------------
// Teardown

void Game::_net_teardown() {
    for (auto& [pid, avatar] : remote)
        if (avatar) avatar->destroy();
    remote.clear();
    net_player_pos.clear();
    // Mirrored mobs are in the mob list too, which destroys them.
    net_mobs.clear();
    if (host_banner) host_banner->destroy();
    host_banner.reset();
    if (host_lost_line) host_lost_line->destroy();
    host_lost_line.reset();
    if (host_lost_back) host_lost_back->destroy();
    host_lost_back.reset();

    if (net) net->close();
    net.reset();
    if (server) server->stop();
    server.reset();
}

}  // namespace tv
