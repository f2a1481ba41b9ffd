#include "world/save_writer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tv::save {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds a task on the writer's thread until released.
class Gate {
public:
    void pass() {
        std::unique_lock lock(m_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
    }
    bool wait_entered() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, 60s, [&] { return entered_; });
    }
    void release() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

std::vector<Writer::Finished> all_finished(Writer& w) {
    std::vector<Writer::Finished> out;
    while (auto f = w.take_finished()) out.push_back(std::move(*f));
    return out;
}

struct SaveWriterTest : ::testing::Test {
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tv_writer_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Saves of one world handed in while one is being written: they run one at a time in the order
// they came, the ones still waiting give way to the newest, and the files end up holding the newest.
TEST_F(SaveWriterTest, SavesRunOneAtATimeInOrderAndTheNewestIsWhatStays) {
    Writer w;
    Gate gate;
    std::mutex m;
    std::vector<std::int64_t> ran;
    std::atomic<int> running{0}, most{0};
    const auto save_of = [&](std::int64_t seed, Gate* hold) {
        return [&, seed, hold]() -> SaveResult {
            most = std::max(most.load(), ++running);
            if (hold) hold->pass();
            SaveRecord r;
            r.level.name = "W";
            r.level.seed = seed;
            const SaveResult result = save_world_to(dir_, r);
            {
                std::lock_guard lock(m);
                ran.push_back(seed);
            }
            --running;
            return result;
        };
    };
    EXPECT_TRUE(w.idle());
    EXPECT_EQ(w.submit(save_of(1, &gate)), 1u);
    ASSERT_TRUE(gate.wait_entered());
    EXPECT_FALSE(w.idle());
    EXPECT_EQ(w.submit(save_of(2, nullptr)), 2u);
    EXPECT_EQ(w.submit(save_of(3, nullptr)), 3u);
    EXPECT_FALSE(w.take_finished()) << "nothing has finished yet";
    gate.release();
    w.wait();
    EXPECT_TRUE(w.idle());
    EXPECT_EQ(ran, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(most.load(), 1);
    const std::vector<Writer::Finished> done = all_finished(w);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].number, 1u);
    EXPECT_EQ(done[1].number, 3u);
    EXPECT_TRUE(done[0].result && done[1].result);
    EXPECT_EQ(load_world_from(dir_)->level.seed, 3);
    EXPECT_EQ(w.submitted(), 3u);
}

// A failed save is reported with its reason, an exception as its text; the next save still runs.
TEST_F(SaveWriterTest, FailuresComeBackWithTheirReasons) {
    Writer w;
    const struct {
        const char* what;
        Writer::Task task;
        std::string error;
    } cases[] = {
        {"a failed write", [] { return SaveResult{"edits.json: No space left on device"}; }, "edits.json: No space left on device"},
        {"an exception", []() -> SaveResult { throw std::runtime_error("out of memory"); }, "out of memory"},
        {"an exception without text", []() -> SaveResult { throw std::runtime_error(""); }, "unknown error"},
        {"anything else thrown", []() -> SaveResult { throw 7; }, "unknown error"},
        {"a good save after them", [] { return SaveResult{}; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t n = w.submit(c.task);
        w.wait();
        const std::vector<Writer::Finished> done = all_finished(w);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].number, n);
        EXPECT_EQ(done[0].result.error, c.error);
    }
}

// Ending the writer finishes the save under way and the one waiting: none is lost.
TEST_F(SaveWriterTest, EndingTheWriterFinishesWhatWasHandedIn) {
    Gate gate;
    std::atomic<int> ran{0};
    std::thread opener;
    {
        Writer w;
        w.submit([&] {
            gate.pass();
            ++ran;
            return SaveResult{};
        });
        ASSERT_TRUE(gate.wait_entered());  // under way: the next one waits behind it
        w.submit([&] {
            ++ran;
            return SaveResult{};
        });
        opener = std::thread([&] { gate.release(); });
    }
    opener.join();
    EXPECT_EQ(ran.load(), 2);
}

}  // namespace
}  // namespace tv::save
