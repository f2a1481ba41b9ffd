// Hostile peers against a real relay on a free port, and hostile hosts against a client: each case
// is an attack seen in play, with what the game must keep (its players, its memory, its time).

#include "net/client.hpp"
#include "net/server.hpp"

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "net_test_util.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace tv::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::eventually;
using testing::Inbox;
using testing::JOIN_SECONDS;
using testing::only;
using testing::RawListener;
using testing::RawPeer;

constexpr std::array<double, 3> SPAWN{0.5, 70.0, 0.5};

// Resident memory of this process in bytes.
std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Limits under which a connection that has not sent a "state" yet, or does not read what the
// relay sends it, stays as long as any case runs, however slowly a busy machine runs it: a
// flooder that pauses between writes is not idle, and one that never reads is not cut off for
// that (the chats it sends come back to it).
ServerLimits patient() {
    ServerLimits l;
    l.first_state = std::chrono::hours(1);
    l.send_timeout = std::chrono::hours(1);
    return l;
}

// Limits with the rate limits lifted, for floods that must reach the relay's other defences fast.
ServerLimits unthrottled() {
    ServerLimits l = patient();
    l.edit_burst = l.edit_rate = 1e9;
    l.message_burst = l.message_rate = 1e9;
    return l;
}

// A relay with the host's own game connected and named.
struct Hosted {
    explicit Hosted(ServerLimits limits = patient()) : server(7, SPAWN, 0, limits), host("127.0.0.1", server.port(), JOIN_SECONDS) {
        server.set_host(host.pid());
    }
    Server server;
    Client host;
};

// Reads a raw peer's welcome and returns its player id.
int welcomed(RawPeer& p) {
    auto w = p.read();
    if (!w || (*w)["t"] != "welcome") throw std::runtime_error("no welcome");
    return (*w)["pid"];
}

// Waits until everything `c` has been sent so far has reached its inbox.
bool caught_up(const Server& s, const Client& c) {
    return eventually([&] { return s.backlog(c.pid()) == 0 && c.frames_received() == s.frames_queued(c.pid()); },
                      testing::FLOOD_PATIENCE);
}

// ---------------------------------------------------------------------------------------------
// The cases

// 80 connections from one address take their welcome and idle. They hold no more than that
// address's places, and a newcomer from another address gets in at once and plays.
void idle_flood_and_a_newcomer() {
    ServerLimits limits = patient();  // the idle ones stay for the whole case
    Hosted h(limits);
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 80; ++i) idle.push_back(std::make_unique<RawPeer>(h.server.port()));
    ASSERT_TRUE(eventually([&] { return h.server.open_connections() == limits.max_per_address; }));

    RawPeer newcomer(h.server.port(), "127.0.0.1", "127.0.0.2");
    const int pid = welcomed(newcomer);
    EXPECT_EQ(h.server.open_connections(), limits.max_per_address + 1) << "the idle ones are still held";
    newcomer.send(make_state(1, 70, 1, 0, 0, "overworld"));
    ASSERT_TRUE(eventually([&] { return h.server.states().count(pid) == 1; }));
    EXPECT_TRUE(h.host.alive());
}

// 80 connections from ten addresses take their welcome and idle. However many addresses they come
// from, they fill the pending places only: a player already in keeps its place, and a game from an
// address of its own still gets in, taking the place of an idle one, and plays.
void idle_flood_from_many_addresses() {
    ServerLimits limits;
    limits.first_state = 300s;  // the idle ones stay for the whole case, however slow the machine
    Hosted h(limits);
    RawPeer player(h.server.port(), "127.0.0.1", "127.0.0.2");
    const int player_pid = welcomed(player);
    player.send(make_state(1, 70, 1, 0, 0, "overworld"));
    ASSERT_TRUE(eventually([&] { return h.server.states().count(player_pid) == 1; }));

    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int a = 0; a < 10; ++a)
        for (std::size_t i = 0; i < limits.max_per_address; ++i)
            idle.push_back(std::make_unique<RawPeer>(h.server.port(), "127.0.0.1", "127.0.0." + std::to_string(10 + a)));
    // The host's game, the player and one idle connection per pending place.
    const std::size_t held = 2 + limits.max_pending;
    ASSERT_TRUE(eventually([&] { return h.server.open_connections() == held; }, 30s))
        << h.server.open_connections() << " connections open";

    RawPeer newcomer(h.server.port(), "127.0.0.1", "127.0.0.3");
    const int pid = welcomed(newcomer);
    newcomer.send(make_state(2, 70, 2, 0, 0, "overworld"));
    ASSERT_TRUE(eventually([&] { return h.server.states().count(pid) == 1; }));
    // It took an idle connection's place, not a player's.
    EXPECT_TRUE(eventually([&] { return h.server.open_connections() == held; }));
    EXPECT_EQ(h.server.states().size(), 2u);
    EXPECT_EQ(h.server.states().count(player_pid), 1u);
    EXPECT_TRUE(h.host.alive());
}

// A game has joined and is still loading its world (it has sent no "state" yet) when connections
// from many addresses, one each, fill the other pending places. Then each of those addresses
// connects again. Each then holds as many pending places as the joiner's address: on a tie a
// newcomer takes no one's place and is closed at once, so the joiner stays, and plays once loaded.
void pending_places_tied_across_many_addresses() {
    ServerLimits limits = patient();
    limits.max_pending = 6;
    Hosted h(limits);
    RawPeer joiner(h.server.port(), "127.0.0.1", "127.0.0.2");
    const int joiner_pid = welcomed(joiner);
    std::vector<std::unique_ptr<RawPeer>> idle;
    auto from = [](std::size_t i) { return "127.0.0." + std::to_string(10 + i); };
    for (std::size_t i = 0; i + 1 < limits.max_pending; ++i) {
        idle.push_back(std::make_unique<RawPeer>(h.server.port(), "127.0.0.1", from(i)));
        welcomed(*idle.back());
    }
    const std::size_t held = 1 + limits.max_pending;  // the host's game and the pending ones
    ASSERT_EQ(h.server.open_connections(), held);
    for (std::size_t i = 0; i + 1 < limits.max_pending; ++i) {
        RawPeer again(h.server.port(), "127.0.0.1", from(i));
        auto m = again.read();
        EXPECT_FALSE(m) << "a second connection from " << from(i) << " got " << m->dump().substr(0, 80);
    }
    EXPECT_EQ(h.server.open_connections(), held);
    const auto ids = h.server.client_ids();
    ASSERT_TRUE(std::find(ids.begin(), ids.end(), joiner_pid) != ids.end()) << "the joiner was let go";
    joiner.send(make_state(1, 70, 1, 0, 0, "overworld"));
    EXPECT_TRUE(eventually([&] { return h.server.states().count(joiner_pid) == 1; }));
    EXPECT_TRUE(h.host.alive());
}

// Connections that never send a "state" are closed at their first-state deadline, while the
// host's own connection, which has sent no state either, and a player that has, stay.
void idle_connections_end_at_their_deadline() {
    ServerLimits limits;
    limits.first_state = 1s;
    Hosted h(limits);
    RawPeer player(h.server.port());
    const int pid = welcomed(player);
    player.send(make_state(1, 70, 1, 0, 0, "overworld"));
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 5; ++i) idle.push_back(std::make_unique<RawPeer>(h.server.port()));

    std::size_t ended = 0;
    for (auto& p : idle) ended += p->sees_end() ? 1 : 0;
    EXPECT_EQ(ended, idle.size());
    EXPECT_TRUE(eventually([&] { return h.server.open_connections() == 2; }));
    EXPECT_TRUE(h.host.alive());
    EXPECT_EQ(h.server.client_ids(), (std::vector<int>{h.host.pid(), pid}));
}

// A second connection from this machine forges the host's messages: a deadly "hurt" for a player
// and a mob list. Neither reaches anyone; its "mobhit" does, capped at the hardest melee hit.
void forged_host_messages() {
    Hosted h;
    Client victim("127.0.0.1", h.server.port(), JOIN_SECONDS);
    RawPeer forger(h.server.port());
    welcomed(forger);
    forger.send(make_hurt(victim.pid(), 1000.0));
    forger.send(make_hurt(h.host.pid(), 1000.0));
    forger.send(make_mobs({MobRow{1, "creeper", 0, 70, 0, 0}}, "overworld"));
    forger.send(make_mobhit(3, 1000.0));
    // The mobhit reaching the host shows the forger's earlier messages were handled.
    Inbox hi{h.host};
    auto hits = only<MobHitMsg>(hi.wait_until([&] { return !only<MobHitMsg>(hi.got).empty(); }));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].dmg, items::MAX_MELEE_DAMAGE);
    EXPECT_TRUE(only<HurtMsg>(hi.got).empty());
    // The host's own hurt goes through. The relay queued anything of the forger's for the victim
    // before it: the victim has all of it once this one is in.
    h.host.send(make_hurt(victim.pid(), 2.0));
    Inbox vi{victim};
    vi.wait_until([&] { return !only<HurtMsg>(vi.got).empty(); });
    auto hurts = only<HurtMsg>(vi.got);
    ASSERT_EQ(hurts.size(), 1u);
    EXPECT_EQ(hurts[0].amount, 2.0);
    EXPECT_TRUE(only<MobsMsg>(vi.got).empty());
}

// One peer floods chats and states at a host that does not poll (paused, say). Chats over the
// relay's limit go nowhere, the rest are not kept by the host's client, states collapse to the
// latest: the host's memory and inbox stay small and its connection lives.
void chat_flood_at_a_host_that_does_not_poll() {
    Hosted h(unthrottled());
    RawPeer flooder(h.server.port());
    const int pid = welcomed(flooder);
    const std::size_t before = resident_bytes();
    const json huge = {{"t", "chat"}, {"text", std::string(900'000, 'x')}};
    const json small = {{"t", "chat"}, {"text", std::string(3'000, 'y')}};
    for (int i = 0; i < 100; ++i) flooder.send(huge);  // 90 MB
    for (int i = 0; i < 5000; ++i) {
        flooder.send(small);  // 15 MB relayed
        flooder.send(make_state(i, 70, 0, 0, 0, "overworld"));
    }
    flooder.send(make_edit(5, 64, 5, STONE, "overworld"));
    ASSERT_TRUE(eventually([&] { return h.server.edit_log("overworld").size() == 1; }, testing::FLOOD_PATIENCE));
    ASSERT_TRUE(caught_up(h.server, h.host));
    EXPECT_TRUE(h.host.alive());
    EXPECT_LE(h.host.waiting(), 3u);  // the join, the latest state, the edit
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer's allocator keeps freed blocks aside, so only a plain build measures this.)
    EXPECT_LT(resident_bytes(), before + (64u << 20));
#else
    (void)before;
#endif
    auto got = h.host.poll();
    auto states = only<StateMsg>(got);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].x, 4999.0);
    EXPECT_EQ(only<EditMsg>(got).size(), 1u);
    EXPECT_EQ(h.server.states().count(pid), 1u) << "a flood of allowed messages is no reason to cut the peer";
}

// One peer rewrites one cell 200000 times: the log keeps one entry, the latest.
void edit_flood_of_one_cell() {
    Hosted h(unthrottled());
    RawPeer flooder(h.server.port());
    welcomed(flooder);
    constexpr int N = 200'000;
    for (int i = 1; i <= N; ++i) flooder.send(make_edit(3, 64, 3, i == N ? GLASS : (i % 2 ? STONE : DIRT), "overworld"));
    ASSERT_TRUE(eventually([&] {
        auto log = h.server.edit_log("overworld");
        return log.size() == 1 && log[0].bid == GLASS;
    }, testing::FLOOD_PATIENCE));
    EXPECT_EQ(h.server.log_cells(), 1u);
    Client newcomer("127.0.0.1", h.server.port(), JOIN_SECONDS);
    EXPECT_EQ(newcomer.welcome().edits, (std::vector<Edit>{{3, 64, 3, GLASS}}));
}

// One peer writes far more distinct cells than the relay keeps: the logs stop at the cell limit,
// edits of further cells go nowhere (so every peer and every welcome agree), rewrites of kept
// cells still pass, and a newcomer's welcome holds exactly the kept cells.
void edit_flood_of_many_cells() {
    ServerLimits limits = unthrottled();
    limits.max_log_cells = 5000;
    Hosted h(limits);
    RawPeer flooder(h.server.port());
    welcomed(flooder);
    for (int i = 0; i < 20'000; ++i) flooder.send(make_edit(i, 64, -i, STONE, i % 2 ? "nether" : "overworld"));
    flooder.send(make_edit(0, 64, 0, DIRT, "overworld"));  // a kept cell, rewritten
    ASSERT_TRUE(eventually([&] {
        auto log = h.server.edit_log("overworld");
        return !log.empty() && log.back() == Edit{0, 64, 0, DIRT};
    }, testing::FLOOD_PATIENCE));
    EXPECT_EQ(h.server.log_cells(), 5000u);
    EXPECT_EQ(h.server.edit_log("overworld").size() + h.server.edit_log("nether").size(), 5000u);
    ASSERT_TRUE(caught_up(h.server, h.host));
    std::size_t relayed = 0;
    for (const auto& m : h.host.poll()) relayed += std::holds_alternative<EditMsg>(m) ? 1 : 0;
    EXPECT_EQ(relayed, 5001u);
    Client newcomer("127.0.0.1", h.server.port(), JOIN_SECONDS);
    EXPECT_EQ(newcomer.welcome().edits, h.server.edit_log("overworld"));
}

// A peer sending edits faster than its rate is slowed down, never cut off and never loses one:
// at no moment has the relay taken more than the burst plus the rate times the time since.
void edit_flood_is_slowed_not_dropped() {
    ServerLimits limits = patient();
    limits.edit_burst = 100;
    limits.edit_rate = 1000;
    Hosted h(limits);
    RawPeer flooder(h.server.port());
    welcomed(flooder);
    constexpr std::size_t N = 600;
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < N; ++i) flooder.send(make_edit(static_cast<int>(i), 64, 0, STONE, "overworld"));
    bool within = true;
    ASSERT_TRUE(eventually([&] {
        const std::size_t n = h.server.log_cells();
        const double allowed = limits.edit_burst + limits.edit_rate * std::chrono::duration<double>(Clock::now() - t0).count();
        if (static_cast<double>(n) > allowed + 1) within = false;
        return n == N;
    }));
    EXPECT_TRUE(within) << "the relay took edits faster than the bucket allows";
    EXPECT_EQ(h.server.client_ids().size(), 2u);
}

// A player's connection that never reads, with a receive window so small that a few MB fill every
// buffer between it and the relay; it sends whatever it is given.
struct DeafPeer {
    DeafPeer(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a = testing::ipv4("127.0.0.1", port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect failed");
    }
    ~DeafPeer() { ::close(fd); }
    int fd = -1;
};

// Players that read slowly take a welcome and ask twice for the overworld's log, which is large:
// they share one copy for the welcomes and one for the answers, however many they are. Once the
// log has changed, the newcomer's welcome needs a new copy that the budget cannot hold beside the
// old ones: the players still holding the oldest copy, the slowest readers, are let go, and the
// newcomer is welcomed within a game's join time.
void slow_readers_share_log_copies() {
    constexpr int CELLS = 200'000;
    // Every entry is 28 bytes of text with its comma: [-10000000,100,-10000000,1],
    const std::size_t copy_max = CELLS * 28u + 4096;
    ServerLimits limits = unthrottled();
    limits.max_log_copies = Server::log_copy_estimate(CELLS) + copy_max * 3 / 2;  // one copy and a new one
    Server server(7, SPAWN, 0, limits);
    RawPeer filler(server.port());
    const int filler_pid = welcomed(filler);
    filler.send(make_state(1, 70, 1, 0, 0, "overworld"));
    std::string edits;
    for (int i = 0; i < CELLS; ++i)
        edits += encode_frame(make_edit(-10'000'000 - i, 100 + i % 28, -10'000'000 - i, STONE, "overworld"));
    filler.write(edits);
    ASSERT_TRUE(eventually([&] { return server.log_cells() == CELLS; }, 300s));

    std::vector<std::unique_ptr<DeafPeer>> slow;
    for (int i = 0; i < 6; ++i) {
        const std::size_t before = server.client_ids().size();
        slow.push_back(std::make_unique<DeafPeer>(server.port()));
        ASSERT_TRUE(eventually([&] { return server.client_ids().size() == before + 1; }));
        const int pid = server.client_ids().back();
        for (const json& m : {make_state(2, 70, 2, 0, 0, "overworld"), make_enter_dim("overworld"), make_enter_dim("overworld")})
            send_msg(slow.back()->fd, m);
        auto gone = [&] {
            const auto ids = server.client_ids();
            return std::find(ids.begin(), ids.end(), pid) == ids.end();
        };
        ASSERT_TRUE(eventually([&] { return server.frames_handled(pid) == 3 || gone(); }, 60s));
        ASSERT_FALSE(gone()) << "slow reader " << i << " was let go";
    }
    EXPECT_LE(server.log_copy_bytes(), 2 * copy_max) << "the slow readers do not share their copies";

    filler.send(make_edit(-10'000'000, 100, -10'000'000, DIRT, "overworld"));
    ASSERT_TRUE(eventually([&] { return server.frames_handled(filler_pid) == CELLS + 2u; }, 60s));
    std::unique_ptr<Client> newcomer;
    ASSERT_NO_THROW(newcomer = std::make_unique<Client>("127.0.0.1", server.port(), 5.0));
    EXPECT_EQ(newcomer->welcome().edits.size(), static_cast<std::size_t>(CELLS));
    EXPECT_EQ(newcomer->welcome().edits.back(), (Edit{-10'000'000, 100, -10'000'000, DIRT}));
    EXPECT_TRUE(eventually([&] { return server.client_ids() == std::vector<int>{filler_pid, newcomer->pid()}; }));
    EXPECT_LE(server.log_copy_bytes(), limits.max_log_copies);
}

// A relay with the default limits can never build a welcome near the client's limit: the
// longest edit entry times the cell limit, plus every player's state, stays under half of it.
void welcome_stays_far_below_the_clients_limit() {
    const std::size_t entry = edit_entry(Edit{-CELL_LIMIT, 127, -CELL_LIMIT, 255}).dump().size() + 1;
    const json st = to_json(StateMsg{2147483647, -POS_LIMIT, 255.123456789, -POS_LIMIT, -123.456789, 89.999999, "overworld"});
    const std::size_t players = MAX_PLAYERS * (st.dump().size() + 16);
    EXPECT_LT(ServerLimits{}.max_log_cells * entry + players, MAX_WELCOME_FRAME / 2);
}

// ---------------------------------------------------------------------------------------------
// Hostile hosts

// A hand-driven host: accepts one connection and runs `script` on it.
struct FakeHost {
    RawListener listener;
    std::atomic<bool> stop{false};
    std::thread thread;

    explicit FakeHost(std::function<void(int fd, const std::atomic<bool>& stop)> script) {
        thread = std::thread([this, script = std::move(script)] {
            int fd = listener.accept();
            if (fd < 0) return;
            try {
                script(fd, stop);
            } catch (const NetError&) {
                // the client went away
            }
            ::close(fd);
        });
    }
    ~FakeHost() {
        stop.store(true);
        ::shutdown(listener.fd(), SHUT_RDWR);
        thread.join();
    }
};

json welcome_msg() {
    return {{"t", "welcome"}, {"pid", 2}, {"seed", 5}, {"spawn", {0.5, 70.0, 0.5}}, {"edits", json::array()}, {"players", json::object()}};
}

// Waits until the client is gone or the test ends.
void hold(int fd, const std::atomic<bool>& stop) {
    char b;
    while (!stop.load()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && ::recv(fd, &b, 1, 0) <= 0) return;
    }
}

// A host that trickles its welcome, one byte every half second, keeps the join no longer than
// the connection's time-out: the welcome has a deadline, not a wait per read (which would take
// the whole welcome, after a minute and more).
void trickling_welcome() {
    FakeHost fake([](int fd, const std::atomic<bool>& stop) {
        const std::string bytes = encode_frame(welcome_msg());
        for (char c : bytes) {
            write_all(fd, std::string_view(&c, 1));
            for (int i = 0; i < 50 && !stop.load(); ++i) std::this_thread::sleep_for(10ms);
            if (stop.load()) return;
        }
        hold(fd, stop);
    });
    const auto t0 = Clock::now();
    try {
        Client c("127.0.0.1", fake.listener.port(), 1.0);
        FAIL() << "the trickled welcome was taken";
    } catch (const NetError& e) {
        EXPECT_STREQ(e.what(), "timed out");
    }
    EXPECT_LT(Clock::now() - t0, 30s);
}

// A host that names 20000 players, in its welcome and in states after it: the client keeps at
// most a relay's worth of them.
void twenty_thousand_ids() {
    FakeHost fake([](int fd, const std::atomic<bool>& stop) {
        json w = welcome_msg();
        for (int id = 10; id < 20'010; ++id)
            w["players"][std::to_string(id)] = json{{"t", "state"}, {"pid", id}, {"x", 1}, {"y", 70}, {"z", 1}};
        write_all(fd, encode_frame(w));
        for (int id = 10; id < 20'010; ++id)
            write_all(fd, encode_frame(json{{"t", "state"}, {"pid", id}, {"x", 1}, {"y", 70}, {"z", 1}}));
        write_all(fd, encode_frame(json{{"t", "leave"}, {"pid", 3}}));
        hold(fd, stop);
    });
    Client c("127.0.0.1", fake.listener.port(), JOIN_SECONDS);
    EXPECT_EQ(c.welcome().players.size(), MAX_PLAYERS);
    // The game does not poll meanwhile: everything waits in the inbox.
    ASSERT_TRUE(eventually([&] { return c.frames_received() == 1 + 20'000 + 1; }, testing::FLOOD_PATIENCE));
    const std::vector<ServerMessage> got = c.poll();
    EXPECT_EQ(only<LeaveMsg>(got).size(), 1u);
    std::set<int> ids;
    for (const auto& s : only<StateMsg>(got)) ids.insert(s.pid);
    EXPECT_LE(ids.size(), MAX_PLAYERS);
    EXPECT_GE(ids.size(), 1u);
}

// Frames larger than anything a relay sends: a 2 MiB chat after the welcome ends the connection;
// a welcome over the welcome limit fails the join.
void oversize_frames_from_a_host() {
    {
        FakeHost fake([](int fd, const std::atomic<bool>& stop) {
            write_all(fd, encode_frame(welcome_msg()));
            write_all(fd, encode_frame(json{{"t", "chat"}, {"pid", 1}, {"text", std::string(2u << 20, 'z')}}));
            hold(fd, stop);
        });
        Client c("127.0.0.1", fake.listener.port(), JOIN_SECONDS);
        EXPECT_TRUE(eventually([&] { return !c.alive(); }));
        EXPECT_TRUE(c.poll().empty());
    }
    {
        FakeHost fake([](int fd, const std::atomic<bool>& stop) {
            write_all(fd, encode_header(static_cast<std::uint32_t>(MAX_WELCOME_FRAME + 1)));
            hold(fd, stop);
        });
        try {
            Client c("127.0.0.1", fake.listener.port(), JOIN_SECONDS);
            FAIL() << "an oversize welcome was taken";
        } catch (const FrameError&) {
        }
    }
}

struct Hostile {
    const char* name;
    void (*run)();
};

const Hostile CASES[] = {
    {"IdleFloodFromOneAddressAndANewcomer", idle_flood_and_a_newcomer},
    {"IdleFloodFromManyAddressesFillsOnlyThePendingPlaces", idle_flood_from_many_addresses},
    {"PendingPlacesTiedAcrossManyAddressesKeepALoadingJoiner", pending_places_tied_across_many_addresses},
    {"IdleConnectionsEndAtTheirDeadline", idle_connections_end_at_their_deadline},
    {"ForgedHurtAndMobsFromASecondLocalConnection", forged_host_messages},
    {"ChatFloodAtAHostThatDoesNotPoll", chat_flood_at_a_host_that_does_not_poll},
    {"EditFloodOfOneCell", edit_flood_of_one_cell},
    {"EditFloodOfManyCells", edit_flood_of_many_cells},
    {"EditFloodIsSlowedNotDropped", edit_flood_is_slowed_not_dropped},
    {"SlowReadersShareLogCopiesAndTheSlowestGoAtTheBudget", slow_readers_share_log_copies},
    {"WelcomeStaysFarBelowTheClientsLimit", welcome_stays_far_below_the_clients_limit},
    {"TricklingWelcomeFailsWithinTheTimeout", trickling_welcome},
    {"TwentyThousandIdsFromAHost", twenty_thousand_ids},
    {"OversizeFramesFromAHost", oversize_frames_from_a_host},
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

class HostileCase : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileCase, LeavesTheGamePlayable) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Net, HostileCase, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Hostile>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tv::net
