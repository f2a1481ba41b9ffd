// The network side of a running world, over loopback on free ports. Only one Game can exist at a
// time, so the other side of every conversation is a plain client: another player when the game
// hosts, or the host itself (player 1, through a relay the test runs) when the game joins.

#include "game_fixture.hpp"


#include "../net/net_test_util.hpp"
#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "entities/remote_avatar.hpp"
#include "game/settings.hpp"
#include "items/registry.hpp"
#include "net/client.hpp"
#include "net/messages.hpp"
#include "net/server.hpp"
#include "rules/interaction.hpp"
#include "ui/chat_bar.hpp"
#include "ui/help_overlay.hpp"
#include "world/save.hpp"

#include <glm/glm.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tv::gametest {
namespace {

using namespace std::chrono_literals;
using net::testing::Inbox;
using net::testing::only;

constexpr std::int64_t SEED = 4242;
constexpr std::array<double, 3> RELAY_SPAWN{8.5, 100.0, 8.5};

struct NetTest : GameTest {
    std::unique_ptr<net::Server> relay;  // when the game joins
    std::unique_ptr<net::Client> peer;   // the other player (hosting) or the host (joining)
    std::unique_ptr<Inbox> inbox;        // what the peer receives

    // Hosts a new world on a free port; the peer joins it as player 2.
    void host() {
        make_game();
        game->start_game(WorldStart::hosted());
        // The host's population step leaves the mobs of these tests alone: it makes no spawn
        // attempt, and it is night, so their zombies are not sunlit.
        game->_spawn_t = 1e9;
        game->daynight->time = 14000.0;
        hold_player();
        connect_peer(game->server->port());
        ASSERT_EQ(game->net->pid(), 1);
        ASSERT_EQ(peer->pid(), 2);
    }

    // Starts a relay with the peer as its host (player 1); the game joins it with join().
    void open_relay() {
        relay = std::make_unique<net::Server>(SEED, RELAY_SPAWN, 0);
        connect_peer(relay->port());
        ASSERT_EQ(peer->pid(), 1);
        relay->set_host(peer->pid());
    }
    void join() {
        make_game();
        game->lan_port = relay->port();
        game->start_game(WorldStart::joined("127.0.0.1"));
        hold_player();
    }

    void connect_peer(std::uint16_t port) {
        peer = std::make_unique<net::Client>("127.0.0.1", port, net::testing::JOIN_SECONDS);
        inbox = std::make_unique<Inbox>(*peer);
    }

    // Keeps the local player where it is with its stats as they are: no fall, no hunger.
    void hold_player() { game->player->set_enabled(false); }

    // Runs frames until `cond` holds or `limit` passes; the network works on its own threads
    // meanwhile.
    bool play_until(const std::function<bool()>& cond,
                    std::chrono::milliseconds limit = net::testing::PATIENCE) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            app->step();
            if (cond()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return cond();
    }

    // Sends a state from the peer at x = `mark` and plays until the game has seen it: everything
    // the peer sent before has been handled by then.
    void sync(double mark) {
        peer->send(net::make_state(mark, 70.0, 0.0, 0.0, 0.0, "overworld"));
        ASSERT_TRUE(play_until([&] {
            auto it = game->net_player_pos.find(peer->pid());
            return it != game->net_player_pos.end() && it->second.x == mark;
        }));
    }

    // Everything of type T the peer has received, once a state the game sends after it (with a
    // mark of its own) has come through: the relay keeps the order of one connection's messages,
    // so whatever the game sent before is in by then.
    template <class T>
    std::vector<T> received() {
        const double mark = 1000.0 + static_cast<double>(++sent_marks);
        game->net->send(net::make_state(mark, 70.0, 0.0, 0.0, 0.0, game->current_dim));
        bool through = false;
        inbox->wait_until([&] {
            for (const auto& st : only<net::StateMsg>(inbox->got))
                through = through || (st.pid == game->net->pid() && st.x == mark);
            return through;
        });
        EXPECT_TRUE(through) << "the game's mark never reached the peer";
        return only<T>(inbox->got);
    }
    int sent_marks = 0;
    template <class T>
    std::vector<T> wait_for(std::size_t n) {
        inbox->wait_until([&] { return only<T>(inbox->got).size() >= n; });
        return only<T>(inbox->got);
    }

    // A host mob of `kind` standing at `feet`, registered as the population step does on a host.
    std::shared_ptr<Mob> host_mob(const std::string& kind, const glm::dvec3& feet, std::optional<int> net_id) {
        auto m = platform::spawn<Mob>(kind, feet, *game->manager, &game->player_link, game->mob_tex);
        m->set_enabled(false);
        m->net_id = net_id;
        m->get_targets = [g = game.get()](std::vector<MobTarget>& out) { g->_mob_targets(out); };
        m->hurt_player = [g = game.get()](int pid, int dmg) { g->_mob_hurt_player(pid, dmg); };
        game->mobs.push_back(m);
        return m;
    }

    std::vector<int> mirrored_ids() const {
        std::vector<int> ids;
        for (const auto& m : game->mobs) {
            auto* r = dynamic_cast<RemoteMob*>(m.get());
            ids.push_back(r ? r->net_id : -1);
        }
        return ids;
    }

    void TearDown() override {
        game.reset();
        inbox.reset();
        if (peer) peer->close();
        peer.reset();
        if (relay) relay->stop();
        relay.reset();
        GameTest::TearDown();
    }
};

// ---------------------------------------------------------------------------------------------
// Block edits

TEST_F(NetTest, AJoinedWorldStartsFromTheWelcomeAndSendsItsOwnEdits) {
    open_relay();
    // The host has changed a cell near the spawn and one far away, and stands somewhere.
    peer->send(net::make_edit(3, 120, 3, GLASS, "overworld"));
    peer->send(net::make_edit(1000, 70, 1000, PLANKS, "overworld"));
    peer->send(net::make_state(5.0, 70.0, 6.0, 90.0, 10.0, "overworld"));
    // Another player stands in the nether: no avatar for it here.
    net::Client other("127.0.0.1", relay->port(), net::testing::JOIN_SECONDS);
    other.send(net::make_state(1.0, 40.0, 1.0, 0.0, 0.0, "nether"));
    ASSERT_TRUE(net::testing::eventually([&] { return relay->states().size() == 2 && relay->edit_log("overworld").size() == 2; }));

    join();
    ASSERT_EQ(game->net->pid(), 3);
    EXPECT_EQ(game->manager->get_block(3, 120, 3), GLASS);
    EXPECT_EQ(game->manager->get_block(1000, 70, 1000), AIR) << "that chunk is not loaded";
    game->manager->preload(floor_div(1000, CHUNK_SIZE), floor_div(1000, CHUNK_SIZE));
    EXPECT_EQ(game->manager->get_block(1000, 70, 1000), PLANKS) << "held until its chunk loads";

    ASSERT_EQ(game->remote.size(), 1u);
    ASSERT_TRUE(game->remote.count(1));
    EXPECT_EQ(game->remote[1]->target, glm::dvec3(5.0, 70.0, 6.0));
    EXPECT_EQ(game->remote[1]->pos, glm::dvec3(0.0)) << "an avatar glides in from the origin";
    EXPECT_EQ(game->net_player_pos, (std::map<int, glm::dvec3>{{1, {5.0, 70.0, 6.0}}}));

    // Our own change goes out as an overworld edit of player 3; applying the welcome sent nothing.
    ASSERT_TRUE(game->manager->set_block(4, 120, 4, DIRT));
    const auto edits = wait_for<net::EditMsg>(1);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].pid, 3);
    EXPECT_EQ(edits[0].edit, (net::Edit{4, 120, 4, DIRT}));
    EXPECT_EQ(edits[0].dim, "overworld");
    EXPECT_EQ(relay->edit_log("overworld").size(), 3u);
    other.close();
}

TEST_F(NetTest, APeersEditsLandWhereTheyBelongAndAreNeverSentBack) {
    host();
    const int cx = floor_div(static_cast<int>(std::floor(game->player->pos3.x)), CHUNK_SIZE);
    const int cz = floor_div(static_cast<int>(std::floor(game->player->pos3.z)), CHUNK_SIZE);
    const int x = cx * CHUNK_SIZE + 2, z = cz * CHUNK_SIZE + 2;
    ASSERT_TRUE(game->manager->is_loaded(x, z));

    const struct {
        const char* what;
        int x, y, z, bid;
        const char* dim;
        int expect;        // the block afterwards (after loading its chunk)
        bool logged;       // in the overworld's edit log
    } cases[] = {
        {"a loaded cell", x, 120, z, GLASS, "overworld", GLASS, true},
        {"a cell of a chunk not loaded", 2000, 70, 2000, PLANKS, "overworld", PLANKS, true},
        {"an id beyond the block table", x, 121, z, 300, "overworld", AIR, false},
        {"a negative id", x, 122, z, -1, "overworld", AIR, false},
        {"a cell above the world", x, 300, z, STONE, "overworld", AIR, false},
        {"a dimension this world has not made", x, 123, z, STONE, "nether", AIR, false},
        {"a dimension no world has", x, 124, z, STONE, "moon", AIR, false},
    };
    const std::size_t log_before = game->manager->edit_log().size();
    for (const auto& c : cases) peer->send(net::make_edit(c.x, c.y, c.z, c.bid, c.dim));
    sync(11.0);

    std::size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.y < WORLD_HEIGHT) {
            game->manager->preload(floor_div(c.x, CHUNK_SIZE), floor_div(c.z, CHUNK_SIZE));
            EXPECT_EQ(game->manager->get_block(c.x, c.y, c.z), c.expect);
        }
        const auto& log = game->manager->edit_log();
        const bool in_log = std::any_of(log.begin() + static_cast<std::ptrdiff_t>(log_before), log.end(),
                                        [&](const save::BlockEdit& e) { return e.x == c.x && e.y == c.y && e.z == c.z; });
        EXPECT_EQ(in_log, c.logged);
        logged += c.logged;
    }
    EXPECT_EQ(game->manager->edit_log().size(), log_before + logged);

    // The host's own change reaches the peer as player 1's; the peer's changes never came back.
    ASSERT_TRUE(game->manager->set_block(x, 125, z, DIRT));
    const auto edits = wait_for<net::EditMsg>(1);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].pid, 1);
    EXPECT_EQ(edits[0].edit, (net::Edit{x, 125, z, DIRT}));
    EXPECT_EQ(game->server->edit_log("overworld").size(), 3u) << "two from the peer, one from the host";
}

// A world whose log holds more edited cells than one later message may carry is joined whole.
TEST_F(NetTest, AWorldWithMoreEditsThanOneMessageHoldsIsJoinedWhole) {
    open_relay();
    constexpr int CELLS = 60'000;
    const auto cell = [](int i) {  // 64 x 64 columns around the spawn, then far away
        return i < 4096 ? net::Edit{i % 64 - 24, 110, i / 64 - 24, i % 3 ? GLASS : STONE}
                        : net::Edit{-3000 - i % 500, 1 + i % 100, -3000 - i / 500, PLANKS};
    };
    for (int i = 0; i < CELLS; ++i) peer->send(net::make_edit(cell(i).x, cell(i).y, cell(i).z, cell(i).bid, "overworld"));
    // A flood of frames: the relay's count of cells is looked at, not a copy of its whole log.
    ASSERT_TRUE(net::testing::eventually([&] { return relay->log_cells() == static_cast<std::size_t>(CELLS); }, net::testing::FLOOD_PATIENCE));
    ASSERT_EQ(relay->edit_log("overworld").size(), static_cast<std::size_t>(CELLS));

    join();
    ASSERT_GT(net::encode_body(net::to_json(game->net->welcome())).size(), net::MAX_SERVER_FRAME);
    EXPECT_EQ(game->manager->edit_log().size(), static_cast<std::size_t>(CELLS));
    for (int i : {0, 1, 2, 4095}) {
        const net::Edit e = cell(i);
        game->manager->preload(floor_div(e.x, CHUNK_SIZE), floor_div(e.z, CHUNK_SIZE));
        EXPECT_EQ(game->manager->get_block(e.x, e.y, e.z), e.bid) << i;
    }
}

// Peers' edits are drawn with one remesh per touched chunk, whether they all come in one frame or
// stream in over many: each chunk is remeshed once its stream pauses for a frame.
TEST_F(NetTest, PeersEditsAreDrawnWithOneRemeshPerChunkAtOnceOrAsAStream) {
    host();
    ChunkManager& m = *game->manager;
    const int cx = floor_div(static_cast<int>(std::floor(game->player->pos3.x)), CHUNK_SIZE);
    const int cz = floor_div(static_cast<int>(std::floor(game->player->pos3.z)), CHUNK_SIZE);
    ASSERT_TRUE(play_until([&] { return m.meshed_with_neighbours(cx, cz); }));
    // Cells well inside the player's chunk, so that no neighbour is touched.
    const auto cell = [&](int i) { return glm::ivec3(cx * CHUNK_SIZE + 2 + i % 12, 100 + i / 144, cz * CHUNK_SIZE + 2 + (i / 12) % 12); };
    // Sends edits [from, to) and runs one frame once the host's client has them all.
    const auto send_and_step = [&](int from, int to, int bid) {
        const std::uint64_t before = game->net->frames_received();
        for (int i = from; i < to; ++i) peer->send(net::make_edit(cell(i).x, cell(i).y, cell(i).z, bid, "overworld"));
        ASSERT_TRUE(net::testing::eventually([&] { return game->net->frames_received() >= before + (to - from); }));
        app->step();
    };

    struct Case {
        const char* what;
        int frames, per_frame;
    } cases[] = {{"a burst in one frame", 1, 500}, {"a stream over ten frames", 10, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = m.stats().remeshes;
        const auto entity = m.chunk(cx, cz)->entity;
        const int bid = c.frames == 1 ? GLASS : STONE;
        for (int f = 0; f < c.frames; ++f) send_and_step(f * c.per_frame, (f + 1) * c.per_frame, bid);
        for (int i = 0; i < c.frames * c.per_frame; ++i) ASSERT_EQ(m.get_block(cell(i).x, cell(i).y, cell(i).z), bid);
        EXPECT_TRUE(m.chunk(cx, cz)->entity == entity) << "drawn while edits were still coming";
        app->step();  // a frame without edits for the chunk
        EXPECT_EQ(m.lagging_count(), 0u);
        EXPECT_TRUE(m.chunk(cx, cz)->entity != entity);
        EXPECT_EQ(m.stats().remeshes - before, 1u);
    }
}

// A stream of peers' edits that never pauses still has its chunk drawn about every second of
// game time, not only once it ends, and not every frame either. Frames of a twentieth of a
// second, each bringing an edit into the player's chunk, for three seconds.
TEST_F(NetTest, AStreamOfPeersEditsThatNeverPausesIsDrawnAboutEverySecond) {
    host();
    ChunkManager& m = *game->manager;
    const int cx = floor_div(static_cast<int>(std::floor(game->player->pos3.x)), CHUNK_SIZE);
    const int cz = floor_div(static_cast<int>(std::floor(game->player->pos3.z)), CHUNK_SIZE);
    ASSERT_TRUE(play_until([&] { return m.meshed_with_neighbours(cx, cz); }));
    // Each frame below waits for one frame from the relay, which must be its edit: first what the
    // relay sent before (the peer's "join", late on a busy machine) is let in, behind an edit in
    // the middle of a neighbouring chunk, which the relay sends after it.
    const glm::ivec3 settle((cx + 1) * CHUNK_SIZE + 8, 100, cz * CHUNK_SIZE + 8);
    peer->send(net::make_edit(settle.x, settle.y, settle.z, GLASS, "overworld"));
    ASSERT_TRUE(play_until([&] { return m.get_block(settle.x, settle.y, settle.z) == GLASS; }));
    constexpr double FRAME = 0.05;
    constexpr int FRAMES = 60;
    constexpr double LONGEST = 1.25, SHORTEST = 0.5;  // seconds between drawings of the chunk
    backend->set_frame_time(FRAME);

    std::vector<int> drawn;  // the frames after which the chunk had a new mesh
    auto entity = m.chunk(cx, cz)->entity;
    for (int f = 0; f < FRAMES; ++f) {
        // Each edit changes its cell: the column is filled with stone, then glass, then stone.
        const glm::ivec3 c(cx * CHUNK_SIZE + 5, 100 + f % 20, cz * CHUNK_SIZE + 5);
        const int bid = (f / 20) % 2 ? GLASS : STONE;
        const std::uint64_t before = game->net->frames_received();
        peer->send(net::make_edit(c.x, c.y, c.z, bid, "overworld"));
        ASSERT_TRUE(net::testing::eventually([&] { return game->net->frames_received() > before; }));
        app->step();
        ASSERT_EQ(m.get_block(c.x, c.y, c.z), bid) << f;
        if (m.chunk(cx, cz)->entity != entity) {
            drawn.push_back(f);
            entity = m.chunk(cx, cz)->entity;
        }
    }
    SCOPED_TRACE(::testing::PrintToString(drawn));
    int last = -1;
    for (int f : drawn) {
        EXPECT_LE((f - last) * FRAME, LONGEST + 1e-9) << f;
        EXPECT_GE((f - last) * FRAME, SHORTEST) << f;
        last = f;
    }
    EXPECT_LE((FRAMES - 1 - last) * FRAME, LONGEST + 1e-9) << "not drawn for the rest of the stream";
}

// ---------------------------------------------------------------------------------------------
// A host that has gone

TEST_F(NetTest, AJoinedPlayerIsToldTheHostHasGoneUntilLeavingTheWorld) {
    open_relay();
    join();
    frames(3);
    EXPECT_EQ(game->host_lost_line, nullptr);

    relay->stop();  // the host's game has ended
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(play_until([&] { return game->host_lost_line != nullptr; }));
    // A closed connection is told at once, not after the silence of a vanished host: well within
    // the 20 s a player may wait for the line (the time-out alone takes Client::LOST_AFTER).
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 20s);
    const auto line = game->host_lost_line;
    // The reason is the first the client met: its reader finding the stream closed (or reset, when
    // the host's system had not read our last state), or the game's next state send finding the
    // socket gone before the reader ran, as happens on a busy machine. Never the time-out.
    const std::string head = "Lost the connection to the host (";
    const std::string tail = ").\nNothing you do from now on reaches the host's world.";
    const std::string text = line->text();
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    const std::string reason = text.substr(head.size(), text.size() - head.size() - tail.size());
    const std::set<std::string> closed_reasons = {"closed by the server", "Connection reset by peer",
                                                  "could not send: Broken pipe", "could not send: Connection reset by peer"};
    EXPECT_TRUE(closed_reasons.count(reason)) << "reason: " << reason;
    const auto back = game->host_lost_back;
    ASSERT_TRUE(back);
    // It gives way to the help panel the first world opens with, and shows once that is closed.
    if (game->help && game->help->visible()) {
        EXPECT_FALSE(line->enabled());
        game->help->hide();
        frames(1);
    }
    EXPECT_TRUE(line->enabled());
    EXPECT_TRUE(back->enabled());
    EXPECT_GT(line->bounds().y, 0.0f) << "in the upper half, clear of the hotbar";
    EXPECT_LT(back->position().y + back->scale().y / 2, game->debug->bounds().y) << "below the debug text";

    // Every word inside a 640 x 480 window.
    backend->set_window_size({640, 480});
    frames(1);
    const float half = 640.0f / 480.0f / 2.0f;
    EXPECT_GE(line->bounds().x, -half);
    EXPECT_LE(line->bounds().z, half);
    EXPECT_GE(back->position().x - back->scale().x / 2, -half);
    EXPECT_LE(back->position().x + back->scale().x / 2, half);

    // The world keeps running; the line gives way to the pause menu and is back after it.
    EXPECT_EQ(game->state, State::playing);
    game->open_pause();
    frames(2);
    EXPECT_FALSE(line->enabled());
    EXPECT_FALSE(back->enabled());
    game->resume();
    frames(2);
    EXPECT_EQ(game->host_lost_line, line);
    EXPECT_TRUE(line->enabled());
    EXPECT_TRUE(back->enabled());
    EXPECT_FALSE(line->destroyed());

    game->quit_to_menu();
    EXPECT_TRUE(line->destroyed());
    EXPECT_TRUE(back->destroyed()) << "the strip goes with its line";
    EXPECT_EQ(game->host_lost_line, nullptr);
    EXPECT_EQ(game->host_lost_back, nullptr);
}

// Nobody moves the host's figure or its mobs once the connection is gone: they go, and whatever
// was still on its way from the host brings none of them back.
TEST_F(NetTest, ALostConnectionTakesTheOtherPlayersAndTheHostsMobsAway) {
    open_relay();
    join();
    peer->send(net::make_mobs({{4, "zombie", 1.5, 70.0, 2.5, 30.0}, {7, "pig", -3.0, 66.0, 0.5, 0.0}}, "overworld"));
    sync(3.0);
    ASSERT_EQ(game->remote.size(), 1u);
    ASSERT_EQ(mirrored_ids(), (std::vector<int>{4, 7}));
    const auto host_figure = game->remote.begin()->second;
    const auto zombie = game->net_mobs.at(4);

    relay->stop();
    ASSERT_TRUE(play_until([&] { return game->host_lost_line != nullptr; }));
    EXPECT_TRUE(game->remote.empty());
    EXPECT_TRUE(game->net_player_pos.empty());
    EXPECT_TRUE(host_figure->destroyed());
    EXPECT_TRUE(game->net_mobs.empty());
    EXPECT_TRUE(game->mobs.empty());
    EXPECT_TRUE(zombie->destroyed());

    // A state and a mob list the reader had taken in before the end are applied after it.
    net::StateMsg late;
    late.pid = 1;
    late.x = 5.0;
    late.y = 70.0;
    game->_net_update_avatar(1, late);
    game->_apply_mob_states({{9, "cow", 0.0, 70.0, 0.0, 0.0}});
    frames(2);
    EXPECT_TRUE(game->remote.empty());
    EXPECT_TRUE(game->net_player_pos.empty());
    EXPECT_TRUE(game->mobs.empty());
    EXPECT_TRUE(game->net_mobs.empty());
}

// ---------------------------------------------------------------------------------------------
// Player states and avatars

TEST_F(NetTest, PlayerStatesMakeMoveAndRemoveAvatars) {
    host();
    const struct {
        const char* what;
        double x, y, z, yaw;
        const char* dim;
        bool avatar;
        bool same_avatar;  // the one of the step before
    } steps[] = {
        {"first state", 1.0, 70.0, 2.0, 45.0, "overworld", true, false},
        {"moved", 3.0, 71.0, 4.0, 90.0, "overworld", true, true},
        {"went to the nether", 3.0, 40.0, 4.0, 0.0, "nether", false, false},
        {"came back", 5.0, 72.0, 6.0, 180.0, "overworld", true, false},
    };
    std::shared_ptr<RemotePlayer> before;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        peer->send(net::make_state(s.x, s.y, s.z, s.yaw, 0.0, s.dim));
        ASSERT_TRUE(play_until([&] {
            return s.avatar ? game->remote.count(2) && game->remote[2]->target == glm::dvec3(s.x, s.y, s.z)
                            : !game->remote.count(2);
        }));
        if (!s.avatar) {
            EXPECT_FALSE(game->net_player_pos.count(2));
            ASSERT_NE(before, nullptr);
            EXPECT_TRUE(before->destroyed());
            before.reset();
            continue;
        }
        const auto avatar = game->remote[2];
        EXPECT_EQ(avatar->pid, 2);
        EXPECT_EQ(avatar->target_yaw, s.yaw);
        EXPECT_EQ(game->net_player_pos[2], glm::dvec3(s.x, s.y, s.z));
        EXPECT_EQ(avatar == before, s.same_avatar);
        before = avatar;
    }

    // The peer leaves: its avatar and position are forgotten.
    peer->close();
    ASSERT_TRUE(play_until([&] { return game->remote.empty(); }));
    EXPECT_TRUE(before->destroyed());
    EXPECT_TRUE(game->net_player_pos.empty());
}

TEST_F(NetTest, OwnStateGoesOutEveryTenthSecondOfPlayOnly) {
    host();
    // A game's inbox keeps only a player's latest state: a bare connection counts every one.
    net::testing::RawPeer watcher(game->server->port());
    ASSERT_TRUE(watcher.read());  // welcome
    // A player, so that the relay keeps it however long this takes (far away, in the nether).
    watcher.send(net::make_state(500.0, 40.0, 500.0, 0.0, 0.0, "nether"));
    std::vector<net::json> states;
    // The states that reach the watcher before a chat line the game sends now: the relay keeps the
    // order of the game's messages, so these are all the game sent since the last count.
    int marks = 0;
    auto new_states = [&] {
        const std::string mark = "mark " + std::to_string(++marks);
        game->net->send(net::json{{"t", "chat"}, {"text", mark}});
        std::size_t n = 0;
        for (;;) {
            const auto m = watcher.read();
            if (!m) {
                ADD_FAILURE() << "the relay closed the watcher";
                break;
            }
            if ((*m)["t"] == "state") {
                states.push_back(*m);
                ++n;
            }
            if ((*m)["t"] == "chat" && (*m)["text"] == mark) break;
        }
        return n;
    };
    // The first one goes out on the first frame of play.
    app->step();
    ASSERT_EQ(new_states(), 1u);
    EXPECT_EQ(states[0]["pid"], 1);
    EXPECT_EQ(states[0]["dim"], "overworld");
    EXPECT_DOUBLE_EQ(states[0]["x"].get<double>(), game->player->pos3.x);
    EXPECT_DOUBLE_EQ(states[0]["y"].get<double>(), game->player->pos3.y);
    EXPECT_DOUBLE_EQ(states[0]["z"].get<double>(), game->player->pos3.z);

    // Frames of 0.05 s: one state every second frame.
    for (int i = 0; i < 6; ++i) app->step();
    EXPECT_EQ(new_states(), 3u);

    // Paused: nothing goes out (peers see the player stand still).
    game->open_pause();
    for (int i = 0; i < 6; ++i) app->step();
    EXPECT_EQ(new_states(), 0u);
    game->resume();
    app->step();
    app->step();
    EXPECT_EQ(new_states(), 1u);
}

// Whatever screen is over the running world, what peers send is applied at once: their edits
// (so that they reach the world and its save) and their states.
TEST_F(NetTest, ThePeersMessagesAreAppliedInEveryStateOfARunningWorld) {
    host();
    const int cx = floor_div(static_cast<int>(std::floor(game->player->pos3.x)), CHUNK_SIZE);
    const int cz = floor_div(static_cast<int>(std::floor(game->player->pos3.z)), CHUNK_SIZE);
    const int x = cx * CHUNK_SIZE + 3, z = cz * CHUNK_SIZE + 3;
    const struct {
        const char* state;
        std::function<void(Game&)> enter;
    } cases[] = {
        {"pause", [](Game& g) { g.open_pause(); }},
        {"options", [](Game& g) { g.open_pause(); g.open_options_pause(); }},
        {"dead", [](Game& g) { g._on_death(); }},
        {"playing", [](Game& g) { g._open_gui(g.inv_screen.get()); }},  // a screen over play
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        c.enter(*game);
        ASSERT_EQ(state_name(game->state), c.state);
        const int y = 120 + row++;
        peer->send(net::make_edit(x, y, z, GLASS, "overworld"));
        sync(row);
        EXPECT_EQ(game->manager->get_block(x, y, z), GLASS);
        EXPECT_EQ(state_name(game->state), c.state);
        if (game->state == State::dead) game->_respawn();
        else if (game->state == State::playing) game->_close_gui();
        else game->resume();
    }
}

// A host that quits, paused, while its peer's edits are still on their way saves every one
// the relay accepted before the quit.
TEST_F(NetTest, AHostSavesEveryEditItsRelayAcceptedBeforeItQuits) {
    host();
    const int cx = floor_div(static_cast<int>(std::floor(game->player->pos3.x)), CHUNK_SIZE);
    const int cz = floor_div(static_cast<int>(std::floor(game->player->pos3.z)), CHUNK_SIZE);
    game->open_pause();
    std::vector<save::BlockEdit> sent;
    for (int i = 0; i < 200; ++i) {
        const save::BlockEdit e{cx * CHUNK_SIZE + i % 16, 100 + i / 16, cz * CHUNK_SIZE + 5, i % 2 ? GLASS : PLANKS};
        peer->send(net::make_edit(e.x, e.y, e.z, e.id, "overworld"));
        sent.push_back(e);
    }
    // No frame runs between the relay taking them and the quit.
    ASSERT_TRUE(net::testing::eventually([&] { return game->server->edit_log("overworld").size() == sent.size(); }));
    const std::string name = *game->world_name;
    game->quit_to_menu();
    const auto record = save::load_world(settings::saves_dir(), name);
    ASSERT_TRUE(record);
    ASSERT_FALSE(record->edits.empty());
    EXPECT_EQ(record->edits[0].dim, "overworld");
    std::vector<save::BlockEdit> saved = record->edits[0].edits;
    for (const save::BlockEdit& e : sent)
        EXPECT_NE(std::find(saved.begin(), saved.end(), e), saved.end()) << e.x << " " << e.y << " " << e.z;
}

// ---------------------------------------------------------------------------------------------
// Mobs

TEST_F(NetTest, TheHostBroadcastsItsNumberedMobsAndIgnoresMobLists) {
    host();
    auto zombie = host_mob("zombie", {1.234, 70.456, -2.001}, 1);
    zombie->yaw = 12.34;
    host_mob("pig", {5.0, 70.0, 5.0}, std::nullopt);  // no network id: not sent
    auto cow = host_mob("cow", {-7.5, 64.0, 3.0}, 3);
    cow->yaw = -90.0;

    game->_broadcast_mobs();
    const auto lists = wait_for<net::MobsMsg>(1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].pid, 1);
    EXPECT_EQ(lists[0].dim, "overworld");
    ASSERT_EQ(lists[0].rows.size(), 2u);
    const struct {
        int id;
        const char* kind;
        double x, y, z, yaw;
    } want[] = {{1, "zombie", 1.23, 70.46, -2.0, 12.3}, {3, "cow", -7.5, 64.0, 3.0, -90.0}};
    for (std::size_t i = 0; i < 2; ++i) {
        const net::MobRow& r = lists[0].rows[i];
        EXPECT_EQ(r.net_id, want[i].id);
        EXPECT_EQ(r.kind, want[i].kind);
        EXPECT_DOUBLE_EQ(r.x, want[i].x);
        EXPECT_DOUBLE_EQ(r.y, want[i].y);
        EXPECT_DOUBLE_EQ(r.z, want[i].z);
        EXPECT_DOUBLE_EQ(r.yaw, want[i].yaw);
    }

    // A mob list from anyone else changes nothing on the host.
    peer->send(net::make_mobs({{7, "pig", 1.0, 70.0, 1.0, 0.0}}, "overworld"));
    sync(12.0);
    EXPECT_EQ(game->mobs.size(), 3u);
    EXPECT_TRUE(game->net_mobs.empty());
}

TEST_F(NetTest, TheHostsMobListIsTheJoinedGamesCompleteSetOfMirroredMobs) {
    open_relay();
    join();
    const struct {
        const char* what;
        std::vector<net::MobRow> rows;
        const char* dim;
        std::vector<int> ids;  // the mob list afterwards
    } steps[] = {
        {"two new", {{4, "zombie", 1.5, 70.0, 2.5, 30.0}, {7, "pig", -3.0, 66.0, 0.5, 0.0}}, "overworld", {4, 7}},
        {"one moved, one gone, one new", {{7, "pig", -2.0, 66.0, 0.5, 10.0}, {9, "slime", 0.0, 65.0, 0.0, 0.0}}, "overworld", {7, 9}},
        {"the host is in the nether", {{7, "pig", -2.0, 66.0, 0.5, 10.0}}, "nether", {}},
        {"back", {{7, "pig", -1.0, 66.0, 0.5, 10.0}}, "overworld", {7}},
    };
    std::map<int, std::shared_ptr<RemoteMob>> before;
    int mark = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        peer->send(net::make_mobs(s.rows, s.dim));
        sync(++mark);
        EXPECT_EQ(mirrored_ids(), s.ids);
        ASSERT_EQ(game->net_mobs.size(), s.ids.size());
        for (const auto& [id, old] : before) {
            if (!game->net_mobs.count(id)) {
                EXPECT_TRUE(old->destroyed()) << id;
            }
        }
        for (const net::MobRow& r : s.rows) {
            if (!game->net_mobs.count(r.net_id)) continue;
            const auto& m = game->net_mobs.at(r.net_id);
            EXPECT_EQ(m->kind, r.kind);
            EXPECT_EQ(m->target, glm::dvec3(r.x, r.y, r.z));
            EXPECT_EQ(m->target_yaw, r.yaw);
            if (before.count(r.net_id)) {
                EXPECT_EQ(m, before.at(r.net_id)) << "a listed mob is moved, not remade";
            }
        }
        before = game->net_mobs;
    }
    // A new mob starts at the origin and glides to its row; a slime is mirrored at full size,
    // since sizes do not travel.
    game->_apply_mob_states({{9, "slime", 4.0, 65.0, 2.0, 0.0}});
    ASSERT_EQ(game->net_mobs.count(9), 1u);
    const auto slime = game->net_mobs.at(9);
    EXPECT_EQ(slime->pos3, glm::dvec3(0.0));
    EXPECT_DOUBLE_EQ(slime->box_h, 0.8);
    app->step();
    EXPECT_LT(glm::distance(slime->pos3, glm::dvec3(4.0, 65.0, 2.0) * 0.6), 1e-9) << "0.05 s frames cover 0.6 of the gap";
}

TEST_F(NetTest, AHitOnAMirroredMobGoesToTheHostAndChangesNothingHere) {
    open_relay();
    join();
    peer->send(net::make_mobs({{5, "cow", 2.0, 70.0, 2.0, 0.0}}, "overworld"));
    sync(1.0);
    ASSERT_EQ(game->mobs.size(), 1u);
    const glm::dvec3 at = game->mobs[0]->pos3;

    // The hit arrives through the mob list as melee and arrows see it.
    game->mobs[0]->hurt(6, glm::dvec2(1.0, 0.0));
    const auto hits = wait_for<net::MobHitMsg>(1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].pid, 2);
    EXPECT_EQ(hits[0].id, 5);
    EXPECT_EQ(hits[0].dmg, 6.0);
    EXPECT_FALSE(game->mobs[0]->dead);
    EXPECT_EQ(game->mobs[0]->pos3, at);
    EXPECT_EQ(received<net::MobHitMsg>().size(), 1u);
}

TEST_F(NetTest, APeersHitHurtsTheHostsMobWithThatIdWithoutKnockback) {
    host();
    auto first = host_mob("zombie", {3.0, 70.0, 3.0}, 5);
    auto other = host_mob("zombie", {6.0, 70.0, 3.0}, 6);
    const struct {
        int id;
        double dmg;
        int first_health, other_health;
    } cases[] = {
        {5, 3.0, 17, 20},
        {6, 2.5, 17, 18},   // whole points only
        {99, 4.0, 17, 18},  // no such mob
        {5, 0.5, 17, 18},   // less than a point: nothing
        {5, 1000.0, 17 - items::MAX_MELEE_DAMAGE, 18},  // never more than the hardest melee hit
    };
    int mark = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        peer->send(net::make_mobhit(c.id, c.dmg));
        sync(++mark);
        EXPECT_EQ(first->health, c.first_health);
        EXPECT_EQ(other->health, c.other_health);
    }
    EXPECT_EQ(first->knock, glm::dvec2(0.0));
    EXPECT_EQ(first->vel, glm::dvec3(0.0));
}

// ---------------------------------------------------------------------------------------------
// Damage to players

TEST_F(NetTest, AHostMobChasesTheNearestPlayerAndARemoteOneIsToldItsHurt) {
    host();
    const glm::dvec3 me = game->player->pos3;
    const glm::dvec3 them = me + glm::dvec3(10.0, 0.0, 0.0);
    peer->send(net::make_state(them.x, them.y, them.z, 0.0, 0.0, "overworld"));
    ASSERT_TRUE(play_until([&] { return game->net_player_pos.count(2) == 1; }));

    std::vector<MobTarget> targets;
    game->_mob_targets(targets);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].pid, 1);
    EXPECT_EQ(targets[0].pos, me);
    EXPECT_EQ(targets[1].pid, 2);
    EXPECT_EQ(targets[1].pos, them);

    // A zombie next to the remote player bites it: the damage travels, the host is untouched.
    auto zombie = host_mob("zombie", them + glm::dvec3(1.0, 0.0, 0.0), 1);
    zombie->tick();
    const auto hurts = wait_for<net::HurtMsg>(1);
    ASSERT_EQ(hurts.size(), 1u);
    EXPECT_EQ(hurts[0].pid, 2);
    EXPECT_EQ(hurts[0].amount, 4.0);
    EXPECT_EQ(game->player->stats.health, 20);
    EXPECT_EQ(game->player->vel, glm::dvec3(0.0)) << "no knock-back on a host";

    // Damage for the host's own player stays here, and spares it in creative.
    game->_mob_hurt_player(1, 3);
    EXPECT_EQ(game->player->stats.health, 17);
    game->player->game_mode = "creative";
    game->_mob_hurt_player(1, 3);
    EXPECT_EQ(game->player->stats.health, 17);
    EXPECT_EQ(received<net::HurtMsg>().size(), 1u);
}

TEST_F(NetTest, AHurtMessageDamagesOnlyThePlayerItNames) {
    open_relay();
    join();
    ASSERT_EQ(game->net->pid(), 2);
    const struct {
        int pid;
        double amount;
        const char* mode;
        int health;
        bool dead = false;
    } cases[] = {
        {2, 5.0, "survival", 15},
        {3, 5.0, "survival", 20},  // someone else's
        {2, 5.0, "creative", 20},
        {2, 3.7, "hardcore", 17},
        {2, 5.0, "survival", 0, true},  // a dead player takes nothing into its respawn
    };
    int mark = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pid << " " << c.mode);
        game->player->stats.health = c.dead ? 0 : 20;
        game->player->game_mode = c.mode;
        if (c.dead) game->_on_death();
        peer->send(net::make_hurt(c.pid, c.amount));
        sync(++mark);
        EXPECT_EQ(game->player->stats.health, c.health);
    }
}

// A joined game runs no bow shot and no spawn egg (the host simulates arrows and mobs): it tells
// the hand so, and the arrow and the egg stay in the inventory.
TEST_F(NetTest, AJoinedGameShootsAndHatchesNothingAndSpendsNothing) {
    open_relay();
    join();
    EXPECT_FALSE(game->interaction->on_shoot(game->player->pos3, glm::dvec3(1.0, 0.0, 0.0)));
    EXPECT_FALSE(game->interaction->on_spawn("pig", glm::ivec3(2, 70, 2)));
    EXPECT_TRUE(game->projectiles.empty());
    EXPECT_TRUE(game->mobs.empty());
}

// A scripted host on a raw listener: it welcomes the one game that connects (as player 2, with no
// edits and no players), writes what `then` writes, and holds the connection open until it goes
// (then ending it, so that a write the game is not reading ends too).
class ScriptedHost {
public:
    explicit ScriptedHost(std::function<void(int)> then)
        : thread_([this, then = std::move(then)] {
              const int fd = listener_.accept();
              if (fd < 0) return;
              fd_.store(fd);
              // Like a real host it reads what the game sends (and drops it): a game in play sends
              // its state every step, and a peer that never reads would fill the buffers until the
              // game's connection times out and ends.
              std::thread drain([fd] {
                  char buf[1 << 16];
                  while (::recv(fd, buf, sizeof buf, 0) > 0) {
                  }
              });
              try {
                  net::write_all(fd, net::encode_frame(net::json{{"t", "welcome"}, {"pid", 2}, {"seed", SEED},
                                                                {"spawn", {8.5, 100.0, 8.5}}, {"edits", net::json::array()},
                                                                {"players", net::json::object()}}));
                  then(fd);
                  while (!done_.load()) std::this_thread::sleep_for(5ms);
              } catch (const net::NetError&) {
              }
              ::shutdown(fd, SHUT_RDWR);
              drain.join();
              ::close(fd);
          }) {}
    ~ScriptedHost() {
        done_.store(true);
        if (const int fd = fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
        thread_.join();
    }
    std::uint16_t port() const { return listener_.port(); }

private:
    net::testing::RawListener listener_;
    std::atomic<bool> done_{false};
    std::atomic<int> fd_{-1};
    std::thread thread_;
};

// A host that names 20000 players never gets more avatars made than a relay holds players.
TEST_F(NetTest, AHostNamingTwentyThousandPlayersMakesAtMostARelaysWorthOfAvatars) {
    ScriptedHost host([](int fd) {
        for (int id = 10; id < 20'010; ++id)
            net::write_all(fd, net::encode_frame(net::json{{"t", "state"}, {"pid", id}, {"x", id % 50}, {"y", 70}, {"z", 1}}));
    });
    make_game();
    game->lan_port = host.port();
    game->start_game(WorldStart::joined("127.0.0.1"));
    hold_player();
    play_until([&] { return game->net->frames_received() == 1 + 20'000 && game->net->waiting() == 0; },
               net::testing::FLOOD_PATIENCE);
    app->step();
    EXPECT_EQ(game->net->frames_received(), 1u + 20'000u);
    EXPECT_EQ(game->remote.size(), net::MAX_PLAYERS);
    EXPECT_EQ(game->net_player_pos.size(), net::MAX_PLAYERS);
}

// A host that sends far more distinct cells than a world holds: the joined game keeps no more than
// the cap of edited cells, says so once, and still takes the host's edits of cells it holds.
TEST_F(NetTest, AHostSendingMoreCellsThanAWorldHoldsFillsOnlyTheCap) {
    constexpr std::size_t PER_FRAME = 20'000;
    constexpr std::size_t OVER = 40'000;
    // The welcome, the cells, and a last frame that rewrites a held cell.
    const std::size_t frames_sent = 1 + (EDIT_LOG_CELLS + OVER + PER_FRAME - 1) / PER_FRAME + 1;
    const auto far_cell = [](std::size_t i) {
        return net::json::array({200'000 + static_cast<int>(i / 128), static_cast<int>(i % 128), -3, STONE});
    };
    ScriptedHost host([&](int fd) {
        for (std::size_t start = 0; start < EDIT_LOG_CELLS + OVER; start += PER_FRAME) {
            net::json edits = net::json::array();
            for (std::size_t i = start; i < std::min(start + PER_FRAME, EDIT_LOG_CELLS + OVER); ++i) edits.push_back(far_cell(i));
            net::write_all(fd, net::encode_frame(net::json{{"t", "dimedits"}, {"dim", "overworld"}, {"edits", edits}}));
        }
        net::json rewrite = far_cell(0);
        rewrite[3] = GLASS;
        net::write_all(fd, net::encode_frame(net::json{{"t", "dimedits"}, {"dim", "overworld"}, {"edits", {rewrite}}}));
    });
    make_game();
    game->lan_port = host.port();
    game->start_game(WorldStart::joined("127.0.0.1"));
    hold_player();
    // Half a million edits take a while to encode, send and decode on a busy machine (minutes
    // under a thread checker beside other tests).
    const auto end = std::chrono::steady_clock::now() + net::testing::FLOOD_PATIENCE;
    while (!(game->net->frames_received() == frames_sent && game->net->waiting() == 0) && std::chrono::steady_clock::now() < end)
        app->step();
    EXPECT_EQ(game->net->frames_received(), frames_sent);
    app->step();
    const ChunkManager& m = *game->manager;
    EXPECT_EQ(m.edit_log().size(), EDIT_LOG_CELLS);
    EXPECT_EQ(m.edit_cells()->refused(), OVER);
    EXPECT_EQ(m.edit_log().front(), (save::BlockEdit{200'000, 0, -3, GLASS}));
    EXPECT_EQ(game->chat->echo()->text(), Game::EDITS_FULL_LINE);
}

// A hosted or joined world holds no more edited cells than the relay does, though a world played
// alone holds many more: a further cell is refused and the player told so.
void expect_the_relays_cap(Game& game, platform::App& app) {
    const std::size_t cap = net::ServerLimits{}.max_log_cells;
    ASSERT_LT(cap, save::MAX_SAVED_CELLS);
    ChunkManager& m = *game.manager;
    const auto far_cell = [](std::size_t i) { return glm::ivec3(-300'000 - static_cast<int>(i / 128), static_cast<int>(i % 128), 5); };
    std::size_t i = 0;
    for (; m.edit_cells()->used() < cap; ++i) ASSERT_TRUE(m.apply_remote_edit(far_cell(i).x, far_cell(i).y, 5, STONE)) << i;
    EXPECT_FALSE(m.apply_remote_edit(far_cell(i).x, far_cell(i).y, 5, STONE));
    EXPECT_TRUE(m.apply_remote_edit(far_cell(0).x, far_cell(0).y, 5, GLASS)) << "a cell held changes again";
    app.step();
    EXPECT_EQ(game.chat->echo()->text(), Game::EDITS_FULL_LINE);
    EXPECT_EQ(m.edit_log().size(), cap);
}

TEST_F(NetTest, AHostedWorldKeepsTheRelaysCap) {
    host();
    expect_the_relays_cap(*game, *app);
}

TEST_F(NetTest, AJoinedWorldKeepsTheRelaysCap) {
    open_relay();
    join();
    expect_the_relays_cap(*game, *app);
}

// ---------------------------------------------------------------------------------------------
// Leaving

TEST_F(NetTest, LeavingTheWorldEndsEverythingOfTheNetwork) {
    open_relay();
    peer->send(net::make_state(5.0, 70.0, 6.0, 0.0, 0.0, "overworld"));
    ASSERT_TRUE(net::testing::eventually([&] { return relay->states().size() == 1; }));
    join();
    peer->send(net::make_mobs({{1, "zombie", 1.0, 70.0, 1.0, 0.0}, {2, "wolf", 2.0, 70.0, 1.0, 0.0}}, "overworld"));
    sync(1.0);
    ASSERT_EQ(game->remote.size(), 1u);
    ASSERT_EQ(game->net_mobs.size(), 2u);

    const std::shared_ptr<RemotePlayer> avatar = game->remote.begin()->second;
    std::vector<std::shared_ptr<RemoteMob>> mirrored;
    for (const auto& [id, m] : game->net_mobs) mirrored.push_back(m);
    const std::weak_ptr<net::Client> client = game->net;

    game->quit_to_menu();
    EXPECT_TRUE(avatar->destroyed());
    for (const auto& m : mirrored) EXPECT_TRUE(m->destroyed());
    EXPECT_TRUE(game->remote.empty());
    EXPECT_TRUE(game->net_mobs.empty());
    EXPECT_TRUE(game->net_player_pos.empty());
    EXPECT_TRUE(game->mobs.empty());
    EXPECT_EQ(game->net, nullptr);
    EXPECT_TRUE(client.expired());

    const auto leaves = wait_for<net::LeaveMsg>(1);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].pid, 2);
    game.reset();
}

TEST_F(NetTest, LeavingAHostedWorldClosesTheRelayUnderThePeer) {
    host();
    peer->send(net::make_state(5.0, 70.0, 6.0, 0.0, 0.0, "overworld"));
    ASSERT_TRUE(play_until([&] { return game->remote.size() == 1; }));
    const auto avatar = game->remote.begin()->second;

    game->quit_to_menu();
    EXPECT_TRUE(avatar->destroyed());
    EXPECT_EQ(game->server, nullptr);
    EXPECT_TRUE(net::testing::eventually([&] { return !peer->alive(); }));
}

}  // namespace
}  // namespace tv::gametest
