#include "net/inbox.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace tv::net {
namespace {

using namespace std::chrono_literals;

StateMsg state(int pid, double x) {
    StateMsg s;
    s.pid = pid;
    s.x = x;
    return s;
}

std::string kind(const ServerMessage& m) {
    return std::visit([](const auto& v) { return std::string(typeid(v).name()); }, m);
}

// The policy as a table of what goes in and what comes out of the next take.
TEST(MessageInbox, KeepsTheLatestStatePerPlayerAndMobListDropsChatAndKeepsTheRestInOrder) {
    MessageInbox in;
    in.push(JoinMsg{3});
    in.push(state(3, 1.0));
    in.push(EditMsg{3, Edit{1, 2, 3, 1}, "overworld"});
    in.push(ChatMsg{3, json{{"t", "chat"}}});
    in.push(state(4, 5.0));
    in.push(MobsMsg{1, {}, "overworld"});
    in.push(state(3, 2.0));  // replaces the first state of 3, in its place
    in.push(MobsMsg{1, {MobRow{7, "pig", 0, 0, 0, 0}}, "nether"});
    in.push(LeaveMsg{4});
    EXPECT_EQ(in.size(), 6u);
    const auto got = in.take();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(kind(got[0]), typeid(JoinMsg).name());
    EXPECT_EQ(std::get<StateMsg>(got[1]).x, 2.0);
    EXPECT_EQ(kind(got[2]), typeid(EditMsg).name());
    EXPECT_EQ(std::get<StateMsg>(got[3]).pid, 4);
    EXPECT_EQ(std::get<MobsMsg>(got[4]).dim, "nether");
    EXPECT_EQ(std::get<LeaveMsg>(got[5]).pid, 4);
    EXPECT_EQ(in.size(), 0u);
    EXPECT_EQ(in.weight(), 0u);
}

TEST(MessageInbox, StatesOfMoreIdsThanARelayHoldsAreDropped) {
    MessageInbox in;
    for (int id = 1; id <= 1000; ++id) in.push(state(id, id));
    EXPECT_EQ(in.size(), MAX_PLAYERS);
    in.push(state(1, -1.0));  // a kept id still moves
    EXPECT_EQ(std::get<StateMsg>(in.take().front()).x, -1.0);
}

// Edits are never dropped: a full inbox makes the reader wait until the game takes them.
TEST(MessageInbox, AFullInboxWaitsForTheGameInsteadOfDroppingAnEdit) {
    MessageInbox in;
    DimEditsMsg big{"nether", std::vector<Edit>(MessageInbox::MAX_WEIGHT - 1, Edit{1, 2, 3, 1})};
    ASSERT_TRUE(in.push(big));
    EXPECT_EQ(in.weight(), MessageInbox::MAX_WEIGHT);
    auto pushed = std::async(std::launch::async, [&] { return in.push(EditMsg{2, Edit{4, 5, 6, 1}, "overworld"}); });
    EXPECT_EQ(pushed.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(in.take().size(), 1u);
    EXPECT_TRUE(pushed.get());
    EXPECT_EQ(in.take().size(), 1u);
    // Closing wakes a waiting reader for good.
    ASSERT_TRUE(in.push(big));
    auto blocked = std::async(std::launch::async, [&] { return in.push(LeaveMsg{2}); });
    in.close();
    EXPECT_FALSE(blocked.get());
}

}  // namespace
}  // namespace tv::net
