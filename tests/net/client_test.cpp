#include "net/client.hpp"

#include "blocks/block_registry.hpp"
#include "net/server.hpp"
#include "net_test_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

namespace tv::net {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Inbox;
using testing::JOIN_SECONDS;
using testing::only;
using testing::RawListener;

std::string frame_of(const json& m) { return encode_frame(m); }

const json WELCOME = {{"t", "welcome"}, {"pid", 2}, {"seed", 99}, {"spawn", {1.0, 70.0, 2.0}},
                      {"edits", json::array()}, {"players", json::object()}};

// A hand-driven server: accepts one connection, writes `bytes`, then closes it or keeps it open
// until the test ends.
struct FakeServer {
    RawListener listener;
    std::promise<void> release;
    std::thread thread;

    FakeServer(std::string bytes, bool close_after) {
        auto released = release.get_future().share();
        thread = std::thread([this, bytes, close_after, released] {
            int fd = listener.accept();
            if (fd < 0) return;
            try {
                if (!bytes.empty()) write_all(fd, bytes);
            } catch (const NetError&) {
                // the client hung up first
            }
            if (!close_after) released.wait();
            ::close(fd);
        });
    }
    ~FakeServer() {
        release.set_value();
        ::shutdown(listener.fd(), SHUT_RDWR);
        thread.join();
    }
};

std::string connect_error(std::uint16_t port, double timeout) {
    try {
        Client c("127.0.0.1", port, timeout);
    } catch (const NetError& e) {
        return e.what();
    }
    return "connected";
}

// A refused connection ends the join with the system's text, long before the time-out.
TEST(Client, NothingListeningFailsAtOnce) {
    std::uint16_t port;
    {
        RawListener l;  // take a free port, then let it go
        port = l.port();
    }
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(connect_error(port, 120.0), "Connection refused");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 60s) << "the join waited for its time-out";
}

// A name is looked up (on a thread of its own, so a slow resolver cannot hold the join past its
// time-out); a numeric address needs no lookup.
TEST(Client, ANameIsLookedUpAndANumericAddressIsReadAtOnce) {
    Server server(7, {0.5, 70.0, 0.5}, 0);
    EXPECT_NO_THROW(Client("localhost", server.port(), 5.0));
    EXPECT_NO_THROW(Client("127.0.0.1", server.port(), 5.0));
    try {
        Client("no-such-host.invalid", server.port(), 5.0);
        ADD_FAILURE() << "a name that does not resolve connected";
    } catch (const NetError& e) {
        EXPECT_STRNE(e.what(), "");
    }
    server.stop();
}

// A server that accepts and says nothing holds the join for its time-out, not for ever.
TEST(Client, SilentServerTimesOut) {
    FakeServer fake("", false);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(connect_error(fake.listener.port(), 0.3), "timed out");
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 30s);
}

TEST(Client, FirstMessageMustBeAUsableWelcome) {
    struct Case {
        const char* name;
        std::string bytes;
        bool close_after;
        std::string error;  // empty: the decoder's own text
    };
    json bad_seed = WELCOME;
    bad_seed["seed"] = "99";
    const Case cases[] = {
        {"a state first", frame_of({{"t", "state"}, {"pid", 1}, {"x", 0}, {"y", 0}, {"z", 0}}), false, "no welcome from server"},
        {"closed at once", "", true, "no welcome from server"},
        {"closed inside the welcome", frame_of(WELCOME).substr(0, 12), true, "no welcome from server"},
        {"welcome with a text seed", frame_of(bad_seed), false, "bad welcome from server"},
        {"welcome without spawn", frame_of(json{{"t", "welcome"}, {"pid", 2}, {"seed", 1}}), false, "bad welcome from server"},
        {"undecodable body", encode_header(4) + "{{{{", false, ""},
    };
    for (const Case& c : cases) {
        FakeServer fake(c.bytes, c.close_after);
        std::string err = connect_error(fake.listener.port(), JOIN_SECONDS);
        if (c.error.empty()) {
            EXPECT_NE(err, "connected") << c.name;
            EXPECT_NE(err, "no welcome from server") << c.name;
        } else {
            EXPECT_EQ(err, c.error) << c.name;
        }
    }
}

// A world with many edited cells has a welcome far larger than any later message may be.
TEST(Client, AWelcomeLargerThanAnyOtherMessageIsTakenWhole) {
    json big = WELCOME;
    json& edits = big["edits"];
    constexpr int CELLS = 160'000;  // about 2.5 MiB of welcome
    const auto cell = [](int i) { return Edit{i % 1000 - 500, 1 + i % 120, i / 1000 - 60, i % 2 ? STONE : GLASS}; };
    for (int i = 0; i < CELLS; ++i) edits.push_back(edit_entry(cell(i)));
    const std::string bytes = frame_of(big);
    ASSERT_GT(bytes.size(), 2 * MAX_SERVER_FRAME);
    FakeServer fake(bytes, false);
    Client c("127.0.0.1", fake.listener.port(), 10.0);
    ASSERT_EQ(c.welcome().edits.size(), static_cast<std::size_t>(CELLS));
    EXPECT_EQ(c.welcome().edits.front(), cell(0));
    EXPECT_EQ(c.welcome().edits.back(), cell(CELLS - 1));
    EXPECT_TRUE(c.alive());
}

// A welcome that cannot be decoded is refused with a short line of our own making: the decoder
// quotes the text it stopped in (the whole of a long string), and none of that may come along.
TEST(Client, AnUndecodableWelcomeIsRefusedInAShortLine) {
    const std::string filler_12m(12u << 20, 'a'), filler_1m(1u << 20, 'b');
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"12 MiB string with a control character", "{\"t\":\"welcome\",\"x\":\"" + filler_12m + "\x01\"}"},
        {"1 MiB string with a control character", "{\"t\":\"welcome\",\"x\":\"" + filler_1m + "\x02" + filler_1m + "\"}"},
        {"invalid UTF-8 in a long string", "{\"t\":\"welcome\",\"x\":\"" + filler_1m + "\xff\xfe\"}"},
        {"a long number cut short", "{\"t\":\"welcome\",\"x\":1" + std::string(1u << 20, '0') + "e"},
        // The decoder's text for this one quotes the number: only the excerpt keeps it short.
        {"a number too large for a double", "{\"t\":\"welcome\",\"x\":1" + std::string(2000, '0') + "}"},
    };
    for (const Case& c : cases) {
        FakeServer fake(encode_header(static_cast<std::uint32_t>(c.body.size())) + c.body, false);
        const std::string err = connect_error(fake.listener.port(), 10.0);
        EXPECT_EQ(err.rfind("bad welcome from server: ", 0), 0u) << c.name << ": " << err.substr(0, 200);
        EXPECT_LE(err.size(), 160u) << c.name;
        EXPECT_TRUE(std::all_of(err.begin(), err.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; })) << c.name;
        EXPECT_EQ(err.find("aaaa"), std::string::npos) << c.name;
        EXPECT_EQ(err.find("bbbb"), std::string::npos) << c.name;
    }
}

// The reason a connection ended, for the line that tells the player. It is the first reason: what
// comes after the end (a send dropped on the ended connection, our own close when the world is
// left) never replaces it.
TEST(Client, AnEndedConnectionSaysWhyItEnded) {
    struct Case {
        const char* name;
        std::string after_welcome;  // bytes sent after the welcome
        bool reset;                 // the server resets the connection instead of closing it
        bool close_here;            // we close it ourselves
        std::string reason;
    } cases[] = {
        {"the server closed it", "", false, false, "closed by the server"},
        {"the server reset it", "", true, false, "Connection reset by peer"},
        {"an undecodable message", encode_header(3) + "{{{", false, false, "bad message from server"},
        {"closed here", "", false, true, "closed here"},
    };
    for (const Case& c : cases) {
        RawListener listener;
        std::promise<void> release;
        auto released = release.get_future().share();
        std::thread server([&, released] {
            const int fd = listener.accept();
            if (fd < 0) return;
            write_all(fd, frame_of(WELCOME) + c.after_welcome);
            // A reset that came before the client had read the welcome would take the welcome with
            // it: the server resets (or lets go) only once the client is running.
            if (c.close_here || c.reset) released.wait();
            if (c.reset) {
                linger hard{1, 0};  // closing sends a reset
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            ::close(fd);
        });
        // However the case ends, the server is let go and joined.
        struct Finish {
            std::promise<void>& release;
            std::thread& server;
            bool released = false;
            void let_go() {
                if (!released) release.set_value();
                released = true;
            }
            ~Finish() {
                let_go();
                server.join();
            }
        } finish{release, server};
        Client client("127.0.0.1", listener.port(), 5.0);
        if (c.close_here) client.close();
        if (c.reset) finish.let_go();
        ASSERT_TRUE(eventually([&] { return !client.alive(); })) << c.name;
        EXPECT_EQ(client.end_reason(), c.reason) << c.name;
        client.send(make_state(0, 0, 0, 0, 0, "overworld"));
        client.close();
        EXPECT_EQ(client.end_reason(), c.reason) << c.name << ", after a send and our close";
    }
}

TEST(Client, ReaderKeepsValidMessagesInOrderAndDropsTheRest) {
    std::string bytes = frame_of(WELCOME);
    bytes += frame_of({{"t", "join"}, {"pid", 3}});
    bytes += frame_of({{"t", "edit"}, {"pid", 3}, {"x", 1}, {"y", 2}, {"z", 3}, {"bid", 999}});  // dropped
    bytes += frame_of({{"t", "mystery"}, {"pid", 3}});                                            // dropped
    bytes += frame_of({{"t", "edit"}, {"pid", 3}, {"x", 1}, {"y", 2}, {"z", 3}, {"bid", STONE}});
    bytes += frame_of({{"t", "leave"}, {"pid", 3}});
    FakeServer fake(bytes, true);
    Client c("127.0.0.1", fake.listener.port(), JOIN_SECONDS);
    EXPECT_EQ(c.pid(), 2);
    EXPECT_EQ(c.seed(), 99);
    // The server closed after these: the reader ends and the connection is no longer alive.
    ASSERT_TRUE(eventually([&] { return !c.alive(); }));
    auto got = c.poll();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::get<JoinMsg>(got[0]).pid, 3);
    EXPECT_EQ(std::get<EditMsg>(got[1]).edit, (Edit{1, 2, 3, STONE}));
    EXPECT_EQ(std::get<LeaveMsg>(got[2]).pid, 3);
    EXPECT_EQ(c.dropped(), 2u);
    EXPECT_TRUE(c.poll().empty());
    c.send(make_state(0, 0, 0, 0, 0, "overworld"));  // dropped quietly
}

TEST(Client, PollIsImmediateAndKeepsArrivalOrder) {
    Server server(5, {0, 70, 0}, 0);
    Client host("127.0.0.1", server.port(), JOIN_SECONDS);
    Client peer("127.0.0.1", server.port(), JOIN_SECONDS);
    Inbox joins{host};
    joins.wait_for(1);  // the peer's join

    // Nothing is on its way: a poll that waited for a message would wait until the peer below
    // sends one.
    auto polled = std::async(std::launch::async, [&] { return host.poll(); });
    const bool returned = polled.wait_for(testing::PATIENCE) == std::future_status::ready;
    if (!returned) peer.send(make_state(0, 70, 0, 0, 0, "overworld"));
    ASSERT_TRUE(returned) << "poll waited for a message";
    EXPECT_TRUE(polled.get().empty());

    peer.send(make_edit(1, 64, 1, STONE, "overworld"));
    peer.send(make_edit(2, 64, 2, DIRT, "overworld"));
    Inbox in{host};
    auto edits = only<EditMsg>(in.wait_for(2));
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].edit.bid, STONE);
    EXPECT_EQ(edits[1].edit.bid, DIRT);
}

TEST(Client, ServerStopEndsTheReaderAndCloseIsIdempotent) {
    auto server = std::make_unique<Server>(5, std::array<double, 3>{0, 70, 0}, 0);
    Client c("127.0.0.1", server->port(), JOIN_SECONDS);
    EXPECT_TRUE(c.alive());
    server.reset();
    EXPECT_TRUE(eventually([&] { return !c.alive(); }));
    EXPECT_TRUE(c.poll().empty());
    c.close();
    c.close();
    EXPECT_FALSE(c.running());
    c.send(make_state(0, 0, 0, 0, 0, "overworld"));
}

}  // namespace
}  // namespace tv::net
