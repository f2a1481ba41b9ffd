#include "net/server.hpp"

#include "blocks/block_registry.hpp"
#include "net/client.hpp"
#include "net_test_util.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <set>
#include <thread>

namespace tv::net {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Inbox;
using testing::JOIN_SECONDS;
using testing::only;
using testing::RawPeer;

constexpr std::array<double, 3> SPAWN{8.5, 71.0, -3.5};

// Connections here send a "state" only where a case needs one: the relay keeps the others too,
// however slowly a busy machine runs the case.
ServerLimits patient() {
    ServerLimits l;
    l.first_state = std::chrono::hours(1);
    return l;
}

struct ServerTest : ::testing::Test {
    Server server{424242, SPAWN, 0, patient()};
    std::unique_ptr<Client> join() { return std::make_unique<Client>("127.0.0.1", server.port(), JOIN_SECONDS); }
};

TEST_F(ServerTest, GivesIdsInOrderNeverReusedAndWelcomesWithSeedAndSpawn) {
    auto host = join();
    auto second = join();
    EXPECT_EQ(host->pid(), 1);
    EXPECT_EQ(second->pid(), 2);
    EXPECT_EQ(second->seed(), 424242);
    EXPECT_EQ(second->spawn(), SPAWN);
    EXPECT_TRUE(second->welcome().edits.empty());
    EXPECT_TRUE(second->welcome().players.empty());  // nobody has sent a state yet

    Inbox hi{*host};
    EXPECT_EQ(only<JoinMsg>(hi.wait_for(1)).at(0).pid, 2);

    second->close();
    auto leaves = only<LeaveMsg>(hi.wait_for(2));
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].pid, 2);
    EXPECT_TRUE(eventually([&] { return server.client_ids() == std::vector<int>{1}; }));

    auto third = join();
    EXPECT_EQ(third->pid(), 3);
}

TEST_F(ServerTest, WelcomeHoldsOverworldEditsAndStatesOfConnectedPlayersOnly) {
    auto host = join();
    auto peer = join();
    host->send(make_edit(1, 64, 1, STONE, "overworld"));
    host->send(make_edit(2, 64, 2, COBBLESTONE, "nether"));
    host->send(make_state(1.0, 70.0, 2.0, 45.0, 0.0, "overworld"));
    // The peer sends a state and leaves; the newcomer must not see it.
    peer->send(make_state(5.0, 70.0, 5.0, 0.0, 0.0, "overworld"));
    ASSERT_TRUE(eventually([&] { return server.states().size() == 2; }));
    peer->close();
    ASSERT_TRUE(eventually([&] { return server.states().size() == 1; }));

    auto newcomer = join();
    const Welcome& w = newcomer->welcome();
    EXPECT_EQ(w.edits, (std::vector<Edit>{{1, 64, 1, STONE}}));
    ASSERT_EQ(w.players.size(), 1u);
    EXPECT_EQ(w.players[0].pid, 1);
    EXPECT_EQ(w.players[0].yaw, 45.0);

    // Nether edits come on request; a dimension without edits answers with an empty list.
    newcomer->send(make_enter_dim("nether"));
    Inbox in{*newcomer};
    auto d = only<DimEditsMsg>(in.wait_for(1));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].dim, "nether");
    EXPECT_EQ(d[0].edits, (std::vector<Edit>{{2, 64, 2, COBBLESTONE}}));
}

TEST_F(ServerTest, RelaysEachTypeToTheRightConnections) {
    auto a = join();
    server.set_host(a->pid());
    auto b = join();
    auto c = join();
    Inbox ia{*a}, ib{*b}, ic{*c};
    // Let the join notices settle first: a sees 2 and 3 join, b sees 3.
    ia.wait_for(2);
    ib.wait_for(1);
    ia.got.clear();
    ib.got.clear();
    // Games keep no chat; a bare connection shows what the relay sends of it.
    RawPeer watcher(server.port());
    ASSERT_TRUE(watcher.read());  // welcome
    for (auto* in : {&ia, &ib, &ic}) in->wait_until([&] { return !only<JoinMsg>(in->got).empty(); });
    for (auto* in : {&ia, &ib, &ic}) in->got.clear();

    b->send(make_state(1, 70, 1, 10, 0, "overworld"));
    b->send(make_edit(3, 64, 3, DIRT, "overworld"));
    b->send(make_mobhit(9, 2.0));
    b->send(json{{"t", "chat"}, {"text", "hi"}, {"pid", 77}});
    a->send(make_mobs({MobRow{1, "pig", 1, 70, 1, 0}}, "overworld"));
    a->send(make_hurt(2, 3.0));
    // Types a peer may not send to the relay are dropped without ending the connection.
    for (const char* t : {"welcome", "join", "leave", "dimedits", "teleport"}) b->send(json{{"t", t}, {"pid", 1}});

    // Last, each sender hits a mob of its own id: the relay keeps one connection's messages in
    // order, so once an inbox holds the marks of everyone who may write to it, it holds all they
    // sent before, whatever should not have come included.
    a->send(make_mobhit(1001, 1.0));
    b->send(make_mobhit(1002, 1.0));
    auto marked = [](Inbox& in, std::set<int> ids) {
        in.wait_until([&] {
            for (const auto& h : only<MobHitMsg>(in.got)) ids.erase(h.id);
            return ids.empty();
        });
        std::erase_if(in.got, [](const ServerMessage& m) {
            const auto* h = std::get_if<MobHitMsg>(&m);
            return h && h->id > 1000;
        });
    };
    marked(ia, {1002});
    marked(ib, {1001});
    marked(ic, {1001, 1002});
    // The chat reaches every connection, its sender's too, naming the real sender.
    std::optional<json> chat;
    while (!chat) {
        auto m = watcher.read();
        ASSERT_TRUE(m);
        if ((*m)["t"] == "chat") chat = m;
    }
    EXPECT_EQ((*chat)["pid"], 2);
    EXPECT_EQ((*chat)["text"], "hi");
    for (auto* in : {&ia, &ib, &ic}) EXPECT_TRUE(only<ChatMsg>(in->got).empty()) << "a game keeps no chat";
    // a: b's state, edit and mobhit.
    EXPECT_EQ(only<StateMsg>(ia.got).size(), 1u);
    EXPECT_EQ(only<EditMsg>(ia.got).size(), 1u);
    EXPECT_EQ(only<MobHitMsg>(ia.got).size(), 1u);
    EXPECT_EQ(only<MobsMsg>(ia.got).size(), 0u);   // not back to its sender
    // b: a's mobs and the hurt aimed at it.
    EXPECT_EQ(only<StateMsg>(ib.got).size(), 0u);
    EXPECT_EQ(only<MobsMsg>(ib.got).size(), 1u);
    // c: everything but a's and b's own; the hurt still names player 2.
    auto hurts = only<HurtMsg>(ic.got);
    ASSERT_EQ(hurts.size(), 1u);
    EXPECT_EQ(hurts[0].pid, 2);
    EXPECT_EQ(only<HurtMsg>(ib.got).size(), 1u);
    EXPECT_EQ(only<HurtMsg>(ia.got).size(), 0u);
    auto states = only<StateMsg>(ic.got);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].pid, 2);
    EXPECT_EQ(only<EditMsg>(ic.got).size(), 1u);
    EXPECT_EQ(only<MobHitMsg>(ic.got).size(), 1u);
    for (auto* in : {&ia, &ib, &ic}) EXPECT_EQ(only<JoinMsg>(in->got).size() + only<LeaveMsg>(in->got).size(), 0u);
    EXPECT_TRUE(b->alive());
    EXPECT_EQ(server.client_ids(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ServerTest, EditForANewDimensionStartsItsLog) {
    auto a = join();
    RawPeer raw(server.port());
    ASSERT_TRUE(raw.read());  // welcome
    raw.send(make_edit(4, 10, 4, STONE, "end"));
    ASSERT_TRUE(eventually([&] { return server.edit_log("end").size() == 1; }));
    raw.send(make_enter_dim("end"));
    raw.send(make_enter_dim("aether"));
    std::vector<json> replies;
    while (replies.size() < 2) {
        auto m = raw.read();
        ASSERT_TRUE(m);
        if (m->value("t", "") == "dimedits") replies.push_back(*m);
    }
    EXPECT_EQ(replies[0]["edits"], json::array({json::array({4, 10, 4, STONE})}));
    EXPECT_EQ(replies[1]["dim"], "aether");
    EXPECT_EQ(replies[1]["edits"], json::array());
    // A game has no "end": its client drops that edit instead of acting on it.
    EXPECT_TRUE(eventually([&] { return a->dropped() == 1; }));
    EXPECT_TRUE(only<EditMsg>(a->poll()).empty());
}

std::string frame_of_text(const std::string& body) {
    return encode_header(static_cast<std::uint32_t>(body.size())) + body;
}

TEST_F(ServerTest, UndecodableInputEndsOnlyThatConnection) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"length over the limit", encode_header(static_cast<std::uint32_t>(MAX_PEER_FRAME + 1)) + "{}"},
        {"length near 4 GiB", encode_header(0xffffffffu)},
        {"empty body", encode_header(0)},
        {"not JSON", frame_of_text("{nope")},
        {"a JSON list", frame_of_text("[1,2]")},
        {"no type", frame_of_text(R"({"x":1})")},
        {"type not text", frame_of_text(R"({"t":7})")},
        {"deep nesting", frame_of_text(R"({"t":"chat","a":)" + std::string(100, '[') + std::string(100, ']') + "}")},
        {"edit without a block", frame_of_text(R"({"t":"edit","x":1,"y":2,"z":3})")},
        {"edit without y", frame_of_text(R"({"t":"edit","x":1,"z":3,"bid":1})")},
    };
    auto a = join();
    auto b = join();
    Inbox ia{*a}, ib{*b};
    for (const Case& c : cases) {
        {
            RawPeer raw(server.port());
            ASSERT_TRUE(raw.read()) << c.name;  // its welcome
            raw.write(c.bytes);
            EXPECT_TRUE(raw.sees_end()) << c.name;
        }
        EXPECT_TRUE(eventually([&] { return server.client_ids() == std::vector<int>{1, 2}; })) << c.name;
    }
    // Every bad peer came and went; the two good ones still talk.
    EXPECT_TRUE(eventually([&] {
        for (auto& m : a->poll()) ia.got.push_back(std::move(m));
        return only<LeaveMsg>(ia.got).size() == std::size(cases);
    }));
    a->send(make_edit(0, 70, 0, DIRT, "overworld"));
    auto edits = only<EditMsg>(ib.wait_until([&] { return !only<EditMsg>(ib.got).empty(); }));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].pid, 1);
    EXPECT_EQ(server.edit_log("overworld").size(), 1u);
}

// A message that decodes but carries wrong values is dropped: not stored, not relayed, not
// answered, and the peer keeps its connection.
TEST_F(ServerTest, WrongValuesAreDroppedAndTheConnectionLives) {
    const char* cases[] = {
        R"({"t":"state","x":"1","y":2,"z":3})",
        R"({"t":"state","x":1,"y":2})",
        R"({"t":"state","x":1e300,"y":70,"z":0})",
        R"({"t":"state","x":1,"y":70,"z":0,"dim":"../saves"})",
        R"({"t":"edit","x":1,"y":2,"z":3,"bid":999})",
        R"({"t":"edit","x":1,"y":2,"z":3,"bid":255})",
        R"({"t":"edit","x":1e40,"y":2,"z":3,"bid":1})",
        R"({"t":"edit","x":1,"y":500,"z":3,"bid":1})",
        R"({"t":"edit","x":1,"y":2,"z":3,"bid":1,"dim":"../../x"})",
        R"({"t":"edit","x":true,"y":2,"z":3,"bid":1})",
        R"({"t":"mobhit","id":1,"dmg":-1})",
        R"({"t":"mobhit","dmg":2})",
        R"({"t":"hurt","amount":2})",
        R"({"t":"hurt","pid":1,"amount":1e9})",
        R"({"t":"mobs","dim":"overworld"})",
        R"({"t":"enter_dim","dim":5})",
    };
    auto b = join();
    Inbox ib{*b};
    int marker = 0;
    for (const char* bad : cases) {
        RawPeer raw(server.port());
        auto welcome = raw.read();
        ASSERT_TRUE(welcome) << bad;
        int pid = (*welcome)["pid"];
        raw.write(frame_of_text(bad));
        raw.send(make_edit(++marker, 64, 0, STONE, "overworld"));
        raw.send(json{{"t", "chat"}, {"n", marker}});
        raw.send(make_state(marker, 70, 0, 0, 0, "overworld"));
        // The raw peer hears its own chat back, and no answer to anything before it.
        for (;;) {
            auto m = raw.read();
            ASSERT_TRUE(m) << bad << ": the connection ended";
            ASSERT_NE((*m)["t"], "dimedits") << bad;
            if ((*m)["t"] == "chat") break;
        }
        // b saw exactly the peer's join, its marker edit and its state (a game keeps no chat).
        ib.wait_until([&] { return only<StateMsg>(ib.got).size() == static_cast<std::size_t>(marker); });
        std::vector<std::string> kinds;
        for (const auto& m : ib.got) {
            std::visit([&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                int from = 0;
                if constexpr (!std::is_same_v<T, DimEditsMsg>) from = v.pid;
                if (from == pid) kinds.push_back(typeid(T).name());
            }, m);
        }
        EXPECT_EQ(kinds, (std::vector<std::string>{typeid(JoinMsg).name(), typeid(EditMsg).name(), typeid(StateMsg).name()}))
            << bad;
    }
    EXPECT_EQ(server.edit_log("overworld").size(), std::size(cases));  // the markers alone
    EXPECT_EQ(server.dimensions(), (std::vector<std::string>{"nether", "overworld"}));
    // Only the markers' states were kept, and each went with its peer.
    EXPECT_TRUE(eventually([&] { return server.states().empty(); }));
}

// Edits that arrive while players keep joining reach every newcomer exactly once, inside its
// welcome or relayed after it, and in order.
TEST(Server, EditsDuringJoinsReachEachNewcomerExactlyOnce) {
    ServerLimits limits = patient();
    limits.max_per_address = 16;  // nine games on this machine
    Server server(424242, SPAWN, 0, limits);
    auto join = [&] { return std::make_unique<Client>("127.0.0.1", server.port(), JOIN_SECONDS); };
    auto editor = join();
    constexpr int N = 400;
    std::vector<Edit> all;
    for (int i = 0; i < N; ++i) all.push_back(Edit{i, 64, -i, STONE});
    std::atomic<bool> go{false};
    std::thread sender([&] {
        while (!go.load()) std::this_thread::yield();
        for (const Edit& e : all) {
            editor->send(make_edit(e.x, e.y, e.z, e.bid, "overworld"));
            if (e.x % 16 == 0) std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::unique_ptr<Client>> newcomers;
    go.store(true);
    for (int i = 0; i < 8; ++i) {
        newcomers.push_back(join());
        std::this_thread::sleep_for(3ms);
    }
    sender.join();
    // A last edit after all of them: once a newcomer has it, it has every relayed edit before it.
    const Edit last{-1, 64, 1, DIRT};
    editor->send(make_edit(last.x, last.y, last.z, last.bid, "overworld"));
    for (auto& n : newcomers) {
        std::vector<Edit> seen = n->welcome().edits;
        Inbox in{*n};
        in.wait_until([&] {
            const auto edits = only<EditMsg>(in.got);
            return !edits.empty() && edits.back().edit == last;
        });
        for (const auto& e : only<EditMsg>(in.got))
            if (!(e.edit == last)) seen.push_back(e.edit);
        EXPECT_EQ(seen, all) << "newcomer " << n->pid() << " had " << n->welcome().edits.size() << " in its welcome";
    }
}

// A player asks for a dimension's log while another keeps rewriting that dimension's cells. The
// answer and the edits relayed around it, applied in the order they arrive, must leave the asker
// with the relay's own log: an edit relayed after the log was copied but before the copy was
// queued would reach the asker first and then be undone by the older copy.
TEST(Server, AnsweredLogIsNeverOlderThanTheEditsRelayedBeforeIt) {
    ServerLimits limits;
    limits.edit_burst = limits.edit_rate = 1e9;
    limits.message_burst = limits.message_rate = 1e9;
    Server server(424242, SPAWN, 0, limits);
    RawPeer editor(server.port());
    ASSERT_TRUE(editor.read());
    RawPeer asker(server.port());
    ASSERT_TRUE(asker.read());
    const int editor_pid = server.client_ids().front();
    // Players both, so that no first-state deadline ends them however slow the machine.
    editor.send(make_state(0, 70, 0, 0, 0, "overworld"));
    asker.send(make_state(0, 70, 0, 0, 0, "overworld"));

    constexpr int CELLS = 50'000;
    auto pass = [](int bid) {
        std::string bytes;
        for (int i = 0; i < CELLS; ++i) bytes += encode_frame(make_edit(i % 250, 64, i / 250, bid, "nether"));
        return bytes;
    };
    // The asker's view of the nether, built from what reaches it in arrival order.
    std::map<std::tuple<int, int, int>, int> view;
    std::atomic<bool> marker_seen{false}, fence_seen{false};
    const Edit marker{-1, 64, -1, DIRT};
    std::thread reader([&] {
        try {
            while (!(marker_seen.load() && fence_seen.load())) {
                auto m = asker.read(60s);
                if (!m) return;
                const std::string t = m->value("t", "");
                if (t == "edit") {
                    auto e = parse_edit(*m);
                    if (!e || e->dim != "nether") continue;
                    view[{e->edit.x, e->edit.y, e->edit.z}] = e->edit.bid;
                    if (e->edit == marker) marker_seen.store(true);
                } else if (t == "dimedits") {
                    auto d = parse_dimedits(*m);
                    if (!d || d->dim != "nether") continue;
                    for (const Edit& e : d->edits) view[{e.x, e.y, e.z}] = e.bid;
                } else if (t == "chat") {
                    fence_seen.store(true);
                }
            }
        } catch (const NetError&) {
        }
    });

    std::thread rewriter;
    // However the test ends, its threads end with it.
    struct Ender {
        std::vector<std::pair<RawPeer*, std::thread*>> parts;
        ~Ender() {
            for (auto [peer, thread] : parts) {
                ::shutdown(peer->fd(), SHUT_RDWR);
                if (thread->joinable()) thread->join();
            }
        }
    } ender{{{&asker, &reader}, {&editor, &rewriter}}};

    editor.write(pass(STONE));
    ASSERT_TRUE(eventually([&] { return server.log_cells() == CELLS; }, 60s));
    rewriter = std::thread([&] {
        try {
            editor.write(pass(GLASS));
        } catch (const NetError&) {
        }
    });
    // Ask once the rewriting pass is under way, then fence the answer with a chat of our own,
    // which the relay queues for us after the answer.
    ASSERT_TRUE(eventually([&] { return server.frames_handled(editor_pid) > CELLS + 1001; }, 60s));
    asker.send(make_enter_dim("nether"));
    asker.send(json{{"t", "chat"}, {"fence", 1}});
    rewriter.join();
    editor.send(make_edit(marker.x, marker.y, marker.z, marker.bid, "nether"));
    reader.join();
    ASSERT_TRUE(marker_seen.load() && fence_seen.load()) << "the asker did not hear everything";

    std::map<std::tuple<int, int, int>, int> relay;
    for (const Edit& e : server.edit_log("nether")) relay[{e.x, e.y, e.z}] = e.bid;
    ASSERT_EQ(relay.size(), view.size());
    std::size_t undone = 0;
    for (const auto& [cell, bid] : relay) undone += view[cell] != bid ? 1 : 0;
    EXPECT_EQ(undone, 0u) << "cells whose newer edit the older log copy undid at the asker";
}

// A relay whose copy-step hook runs a case's `during` once, in the first step that copies a log
// after `arm`, and a player that edits. The hook runs right after that step has released the
// relay's lock and before the copy is encoded, so what `during` does comes at the worst moment a
// busy relay could let it: after the copy, while the copy is still held by the peer it is for.
struct CopyStepRig {
    // Declared before the server, which calls the hook until it has stopped.
    std::function<void(int pid)> during;
    std::atomic<bool> armed{false};
    std::atomic<bool> ran{false};
    Server server{424242, SPAWN, 0, patient()};
    RawPeer editor{server.port()};
    int editor_pid = 0;

    CopyStepRig() {
        if (auto w = editor.read()) editor_pid = (*w)["pid"];
        server.set_copy_step_hook([this](int pid) {
            if (!armed.exchange(false)) return;
            during(pid);
            ran.store(true);
        });
    }
    void arm(std::function<void(int pid)> f) {
        during = std::move(f);
        armed.store(true);
    }
    // Sends `e` from the editor; true once the relay has logged and relayed it.
    bool edit(const Edit& e, const std::string& dim) {
        const std::uint64_t before = server.frames_handled(editor_pid);
        editor.send(make_edit(e.x, e.y, e.z, e.bid, dim));
        return eventually([&] { return server.frames_handled(editor_pid) == before + 1; });
    }
};

// The edits of a log copy as a peer receives it: a welcome's (the overworld's) or a "dimedits".
std::optional<std::vector<Edit>> copy_edits(const json& m) {
    const std::string t = m.value("t", "");
    if (t == "welcome") {
        auto w = parse_welcome(m);
        if (w) return w->edits;
    } else if (t == "dimedits") {
        auto d = parse_dimedits(m);
        if (d) return d->edits;
    }
    return std::nullopt;
}

// The next log copy `p` receives, skipping other messages; none when the connection ends first.
std::optional<std::vector<Edit>> next_copy(RawPeer& p) {
    while (auto m = p.read())
        if (auto edits = copy_edits(*m)) return edits;
    return std::nullopt;
}

// How the copy of a log reaches a peer: its welcome (the overworld's) or its answer to "enter_dim".
struct CopyKind {
    const char* name;
    const char* dim;
    bool welcome;
};
const CopyKind COPY_KINDS[] = {
    {"a welcome", "overworld", true},
    {"an answer to enter_dim", "nether", false},
};

// An edit logged right after a peer's log copy was taken (a welcome, an answer to "enter_dim")
// reaches that peer after the copy. Queued before it, the edit would be undone by the older copy
// when it arrives: the peer would keep a block every other player sees changed.
TEST(Server, AnEditLoggedRightAfterALogCopyReachesThatPeerAfterTheCopy) {
    const Edit first{1, 64, 1, STONE}, second{2, 64, 2, STONE};
    const Edit rewrite{1, 64, 1, GLASS};  // of a cell in the copy
    for (const CopyKind& k : COPY_KINDS) {
        SCOPED_TRACE(k.name);
        CopyStepRig rig;
        ASSERT_TRUE(rig.edit(first, k.dim) && rig.edit(second, k.dim));
        auto during = [&](int) { EXPECT_TRUE(rig.edit(rewrite, k.dim)); };
        std::unique_ptr<RawPeer> asker;
        if (k.welcome) {
            rig.arm(during);
            asker = std::make_unique<RawPeer>(rig.server.port());
        } else {
            asker = std::make_unique<RawPeer>(rig.server.port());
            ASSERT_TRUE(asker->read());  // its welcome
            rig.arm(during);
            asker->send(make_enter_dim(k.dim));
        }
        // What reaches the asker of the dimension, in order, until it has the copy and the edit.
        std::vector<std::string> order;
        std::map<std::tuple<int, int, int>, int> view;
        while (order.size() < 2) {
            auto m = asker->read();
            ASSERT_TRUE(m) << "the connection ended";
            if (auto edits = copy_edits(*m); edits && (k.welcome || (*m)["dim"] == k.dim)) {
                order.push_back("copy");
                EXPECT_EQ(*edits, (std::vector<Edit>{first, second})) << "the copy was taken before the edit";
                for (const Edit& e : *edits) view[{e.x, e.y, e.z}] = e.bid;
            } else if (auto e = parse_edit(*m); e && (*m)["t"] == "edit" && e->dim == k.dim) {
                order.push_back("edit");
                view[{e->edit.x, e->edit.y, e->edit.z}] = e->edit.bid;
            }
        }
        EXPECT_TRUE(rig.ran.load());
        EXPECT_EQ(order, (std::vector<std::string>{"copy", "edit"}));
        std::map<std::tuple<int, int, int>, int> relay;
        for (const Edit& e : rig.server.edit_log(k.dim)) relay[{e.x, e.y, e.z}] = e.bid;
        EXPECT_EQ(view, relay) << "the asker's blocks differ from everyone else's";
    }
}

// A copy of a log is shared by every peer asking while the log has not changed. One peer still
// holds its copy (not yet encoded, let alone written) when an edit is logged and a second peer
// asks for the same log: the second must get a new copy with the edit, not the first one's,
// which would leave it without that edit for good (it was relayed before the second peer asked).
TEST(Server, ALogCopyStillHeldIsNotHandedOutOnceTheLogHasChanged) {
    const Edit first{1, 64, 1, STONE}, second{2, 64, 2, STONE};
    const Edit later{3, 64, 3, DIRT};
    for (const CopyKind& k : COPY_KINDS) {
        SCOPED_TRACE(k.name);
        CopyStepRig rig;
        ASSERT_TRUE(rig.edit(first, k.dim) && rig.edit(second, k.dim));
        std::unique_ptr<RawPeer> holder, asker;
        if (k.welcome) {
            // The second joiner comes while the first one's welcome is held.
            rig.arm([&](int) {
                EXPECT_TRUE(rig.edit(later, k.dim));
                asker = std::make_unique<RawPeer>(rig.server.port());
                EXPECT_TRUE(eventually([&] { return rig.server.client_ids().size() == 3; })) << "no second welcome";
            });
            holder = std::make_unique<RawPeer>(rig.server.port());
        } else {
            holder = std::make_unique<RawPeer>(rig.server.port());
            asker = std::make_unique<RawPeer>(rig.server.port());
            ASSERT_TRUE(holder->read() && asker->read());  // their welcomes
            const int asker_pid = rig.server.client_ids().back();
            rig.arm([&, asker_pid](int) {
                EXPECT_TRUE(rig.edit(later, k.dim));
                asker->send(make_enter_dim(k.dim));
                EXPECT_TRUE(eventually([&] { return rig.server.frames_handled(asker_pid) == 1; })) << "no second answer";
            });
            holder->send(make_enter_dim(k.dim));
        }
        ASSERT_TRUE(eventually([&] { return rig.ran.load(); }));
        EXPECT_EQ(next_copy(*holder), (std::vector<Edit>{first, second}));
        EXPECT_EQ(next_copy(*asker), (std::vector<Edit>{first, second, later}));
        EXPECT_EQ(rig.server.edit_log(k.dim), (std::vector<Edit>{first, second, later}));
    }
}

// Every player's place is taken and a newcomer sends its first "state". It takes the place of the
// player that has sent nothing for the longest time, when that is past the silence limit: that
// player's connection is closed and the others hear it leave. Otherwise the newcomer is closed.
// The host's own game, silent longest here, is never let go, and nobody is while a place is free.
TEST(Server, ANewcomerTakesThePlaceOfThePlayerSilentLongest) {
    struct Case {
        const char* name;
        std::chrono::milliseconds silence_limit;
        std::size_t players;  // before the newcomer, the host's game included
        bool newcomer_plays;
        bool one_let_go;
    };
    const Case cases[] = {
        {"full, everyone silent past the limit", 0ms, Server::MAX_CONNECTIONS, true, true},
        {"full, everyone heard from within the limit", std::chrono::hours(1), Server::MAX_CONNECTIONS, false, false},
        {"a place free", 0ms, Server::MAX_CONNECTIONS - 1, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ServerLimits limits;
        limits.silence_limit = k.silence_limit;
        Server server(424242, SPAWN, 0, limits);
        Client host("127.0.0.1", server.port(), 3.0);
        server.set_host(host.pid());
        host.send(make_state(0, 70, 0, 0, 0, "overworld"));
        ASSERT_TRUE(eventually([&] { return server.states().size() == 1; }));
        // The other players, eight to an address, each seated before the next one comes.
        std::vector<std::unique_ptr<RawPeer>> peers;
        std::vector<int> pids;
        for (std::size_t i = 1; i < k.players; ++i) {
            peers.push_back(std::make_unique<RawPeer>(server.port(), "127.0.0.1", "127.0.0." + std::to_string(2 + i / 8)));
            auto w = peers.back()->read();
            ASSERT_TRUE(w && (*w)["t"] == "welcome");
            pids.push_back((*w)["pid"]);
            peers.back()->send(make_state(static_cast<double>(i), 70, 0, 0, 0, "overworld"));
            ASSERT_TRUE(eventually([&] { return server.states().count(pids.back()) == 1; }));
        }
        // The first of them speaks again: the second is now the one silent longest.
        peers[0]->send(json{{"t", "chat"}, {"text", "still here"}});
        ASSERT_TRUE(eventually([&] { return server.frames_handled(pids[0]) == 2; }));

        RawPeer newcomer(server.port(), "127.0.0.1", "127.0.0.100");
        auto w = newcomer.read();
        ASSERT_TRUE(w && (*w)["t"] == "welcome");
        const int pid = (*w)["pid"];
        newcomer.send(make_state(5, 70, 5, 0, 0, "overworld"));
        if (k.newcomer_plays) {
            EXPECT_TRUE(eventually([&] { return server.states().count(pid) == 1; }));
        } else {
            EXPECT_TRUE(newcomer.sees_end());
            EXPECT_EQ(server.states().count(pid), 0u);
        }
        std::vector<int> expected{host.pid()};
        for (std::size_t i = 0; i < pids.size(); ++i)
            if (!(k.one_let_go && i == 1)) expected.push_back(pids[i]);
        if (k.newcomer_plays) expected.push_back(pid);
        EXPECT_TRUE(eventually([&] { return server.client_ids() == expected; }));
        EXPECT_EQ(server.states().size(), expected.size());
        if (k.one_let_go) {
            EXPECT_TRUE(peers[1]->sees_end());
            Inbox in{host};
            auto leaves = only<LeaveMsg>(in.wait_until([&] { return !only<LeaveMsg>(in.got).empty(); }));
            ASSERT_EQ(leaves.size(), 1u);
            EXPECT_EQ(leaves[0].pid, pids[1]);
        }
        EXPECT_TRUE(host.alive());
    }
}

// Once the relay has handled as many frames as a game has sent, all of them are in: a newcomer's
// welcome then holds every edit that game made, however far behind the relay was reading.
TEST_F(ServerTest, FramesHandledCatchUpWithFramesSent) {
    auto host = join();
    EXPECT_EQ(server.frames_handled(host->pid()), 0u);
    EXPECT_EQ(server.frames_handled(99), 0u);  // no such connection
    constexpr int N = 500;
    for (int i = 0; i < N; ++i) host->send(make_edit(i, 64, 7, STONE, "overworld"));
    host->send(make_state(1.0, 70.0, 2.0, 45.0, 0.0, "overworld"));
    EXPECT_EQ(host->frames_sent(), N + 1u);
    ASSERT_TRUE(eventually([&] { return server.frames_handled(host->pid()) == host->frames_sent(); }));
    auto newcomer = join();
    EXPECT_EQ(newcomer->welcome().edits.size(), static_cast<std::size_t>(N));
    EXPECT_EQ(server.frames_handled(host->pid()), host->frames_sent()) << "nothing more was read than sent";
}

// A peer that stops reading neither holds up the relay nor grows the server without bound: it is
// cut off once its backlog passes the limit, and the relay goes on for everyone else. (The send
// time-out and the first-state deadline are an hour here, so only the backlog limit can free the
// relay.)
TEST(Server, PeerThatNeverReadsIsCutOffWithoutHoldingUpTheRelay) {
    Server::Limits limits;
    limits.max_backlog = 1u << 20;
    limits.send_timeout = std::chrono::hours(1);
    limits.first_state = std::chrono::hours(1);
    Server server(1, SPAWN, 0, limits);
    Client host("127.0.0.1", server.port(), JOIN_SECONDS);
    server.set_host(host.pid());
    int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(silent, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr = testing::ipv4("127.0.0.1", server.port());
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(eventually([&] { return server.client_ids().size() == 2; }));

    std::vector<MobRow> rows;
    for (int i = 0; i < static_cast<int>(MAX_MOB_ROWS); ++i) rows.push_back(MobRow{i, "zombie", i * 1.5, 70.25, -i * 0.75, 90.5});
    const json mobs = make_mobs(rows, "overworld");  // about 45 KB: 200 of them outrun every buffer
    for (int i = 0; i < 200; ++i) host.send(mobs);
    EXPECT_TRUE(eventually([&] { return server.client_ids() == std::vector<int>{1}; }, testing::FLOOD_PATIENCE));
    EXPECT_TRUE(host.alive());
    // The relay read on meanwhile: it takes in every frame the host sent.
    EXPECT_TRUE(eventually([&] { return server.frames_handled(host.pid()) == host.frames_sent(); },
                           testing::FLOOD_PATIENCE));

    // A player who joins now gets what the host sends next. (It joins only after the mob lists:
    // those relayed to it would outrun this test's small backlog limit whenever the machine is
    // too busy for it to read as fast as the relay writes.)
    Client later("127.0.0.1", server.port(), JOIN_SECONDS);
    host.send(make_edit(1, 64, 1, STONE, "overworld"));
    Inbox in{later};
    auto edits = only<EditMsg>(in.wait_until([&] { return !only<EditMsg>(in.got).empty(); }));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].pid, 1);
    EXPECT_TRUE(later.alive());
    ::close(silent);
}

TEST_F(ServerTest, StopEndsEveryConnectionAndFreesThePort) {
    auto a = join();
    auto b = join();
    std::uint16_t port = server.port();
    server.stop();
    server.stop();  // twice is harmless
    EXPECT_TRUE(eventually([&] { return !a->alive() && !b->alive(); }));
    EXPECT_TRUE(server.client_ids().empty());
    a->send(make_state(0, 0, 0, 0, 0, "overworld"));  // dropped, never thrown
    EXPECT_THROW(Client("127.0.0.1", port, 1.0), NetError);
    // The port can be hosted again at once.
    Server again(1, SPAWN, port);
    EXPECT_EQ(again.port(), port);
}

TEST(Server, BusyPortFailsTheConstructor) {
    Server first(1, SPAWN, 0);
    try {
        Server second(1, SPAWN, first.port());
        FAIL() << "a second server bound the same port";
    } catch (const NetError& e) {
        EXPECT_STREQ(e.what(), "Address already in use");
    }
}

}  // namespace
}  // namespace tv::net
