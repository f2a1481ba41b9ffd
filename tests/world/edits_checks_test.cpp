#include "world/edits_checks.hpp"

#include "world/test_reads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tv::save {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether `done` comes true within a minute: time enough on a machine loaded many times over.
bool within_a_minute(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// World folders under a folder of their own, gone at the end.
class Worlds {
public:
    Worlds() {
        static std::atomic<int> next{0};
        root_ = fs::temp_directory_path() / ("tv_edits_checks_" + std::to_string(::getpid()) + "_" + std::to_string(next++));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~Worlds() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    Worlds(const Worlds&) = delete;
    Worlds& operator=(const Worlds&) = delete;

    // The world `name`, its edits file holding `cells` entries: written beside the one there and
    // renamed over it, as a save replaces it.
    fs::path world(const std::string& name, int cells) const {
        const fs::path dir = root_ / name;
        fs::create_directories(dir);
        DimensionEdits overworld{"overworld", {}};
        for (int i = 0; i < cells; ++i) overworld.edits.push_back({i, 64, 0, 1});
        {
            std::ofstream out(dir / "edits.json.new", std::ios::binary | std::ios::trunc);
            out << edits_text({overworld});
        }
        fs::rename(dir / "edits.json.new", dir / "edits.json");
        return dir;
    }

private:
    fs::path root_;
};

// Runs before each count on the counting thread: notes the world and the thread, and holds the
// count there while held.
class Hook {
public:
    void before(const fs::path& dir) {
        std::unique_lock lock(m_);
        counted_.push_back(dir.filename().string());
        threads_.push_back(std::this_thread::get_id());
        cv_.notify_all();
        cv_.wait(lock, [&] { return !held_; });
    }
    void hold() {
        std::lock_guard lock(m_);
        held_ = true;
    }
    void let_go() {
        std::lock_guard lock(m_);
        held_ = false;
        cv_.notify_all();
    }
    // Whether `n` counts have started within a minute.
    bool started(std::size_t n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, 60s, [&] { return counted_.size() >= n; });
    }
    // The worlds whose counts started, in order.
    std::vector<std::string> counted() const {
        std::lock_guard lock(m_);
        return counted_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(m_);
        return threads_;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> counted_;
    std::vector<std::thread::id> threads_;
    bool held_ = false;
};

// Hands the counts of `checks` to a hook that outlives them.
std::shared_ptr<Hook> hooked(EditsChecks& checks) {
    auto hook = std::make_shared<Hook>();
    checks.set_before_count([hook](const fs::path& dir) { hook->before(dir); });
    return hook;
}

// A world is counted on the checks' own thread, and its count is known from then on without
// counting it again, until its file is replaced: then it is unknown, and counted anew when wanted.
TEST(EditsChecks, ACountIsKnownUntilTheFileChanges) {
    const SavedCellsCap cap(4);
    Worlds worlds;
    const fs::path past = worlds.world("past", 5), within = worlds.world("within", 4);
    EditsChecks checks;
    const std::shared_ptr<Hook> hook = hooked(checks);
    EXPECT_FALSE(checks.known(past));
    checks.want(past);
    checks.want(within);
    ASSERT_TRUE(within_a_minute([&] { return checks.known(past) && checks.known(within); }));
    EXPECT_TRUE(checks.known(past)->too_large);
    EXPECT_EQ(checks.known(past)->status, files::ReadStatus::unreadable);
    EXPECT_FALSE(checks.known(within)->too_large);
    EXPECT_EQ(checks.known(within)->status, files::ReadStatus::ok);
    EXPECT_EQ(checks.known(within)->cells, 4u);
    ASSERT_EQ(hook->threads().size(), 2u);
    for (const std::thread::id id : hook->threads()) EXPECT_NE(id, std::this_thread::get_id());

    // Wanted again: known at once, nothing counted.
    checks.want(past);
    checks.want(within, true);
    ASSERT_TRUE(within_a_minute([&] { return checks.idle(); }));
    EXPECT_EQ(hook->counted().size(), 2u);
    EXPECT_EQ(checks.finished(), 2u);

    // Saved again with more cells: the count of the file before is not taken.
    worlds.world("within", 6);
    EXPECT_FALSE(checks.known(within));
    EXPECT_TRUE(checks.known(past));
    checks.want(within);
    ASSERT_TRUE(within_a_minute([&] { return checks.known(within).has_value(); }));
    EXPECT_TRUE(checks.known(within)->too_large);
    EXPECT_EQ(checks.known(within)->cells, 6u);
    EXPECT_EQ(hook->counted(), (std::vector<std::string>{"past", "within", "within"}));

    // Written again in place at the same size (another text: the last entry is no cell now): the
    // same file, the same size, but it changed after its count.
    const FileStamp before = *file_stamp(past / "edits.json");
    const std::string text = edits_text({{"overworld", {{0, 64, 0, 1}, {1, 64, 0, 1}, {2, 64, 0, 1}, {3, 64, 0, 1}, {4, 64, 0, 1}}}});
    std::string fewer = text;
    fewer.replace(fewer.rfind(" 64"), 3, " -6");
    ASSERT_TRUE(within_a_minute([&] {
        std::ofstream(past / "edits.json", std::ios::binary | std::ios::in | std::ios::out) << fewer;
        const FileStamp now = *file_stamp(past / "edits.json");
        return now.modified_ns != before.modified_ns && now.changed_ns != before.changed_ns;
    })) << "the file's times never moved";
    ASSERT_EQ(file_stamp(past / "edits.json")->inode, before.inode);
    ASSERT_EQ(file_stamp(past / "edits.json")->size, before.size);
    EXPECT_FALSE(checks.known(past)) << "the count of the text before is taken";
    checks.want(past);
    ASSERT_TRUE(within_a_minute([&] { return checks.known(past).has_value(); }));
    EXPECT_FALSE(checks.known(past)->too_large);
    EXPECT_EQ(checks.known(past)->cells, 4u);
}

// An edits file that cannot be opened (here a folder of that name) is known by what the folder
// shows of it, as a count of any other file is: wanted again, it is not counted again.
TEST(EditsChecks, AFileThatCannotBeOpenedIsCountedOnce) {
    Worlds worlds;
    const fs::path dir = worlds.world("odd", 1);
    fs::remove(dir / "edits.json");
    fs::create_directory(dir / "edits.json");
    EditsChecks checks;
    const std::shared_ptr<Hook> hook = hooked(checks);
    checks.want(dir);
    ASSERT_TRUE(within_a_minute([&] { return checks.idle() && checks.finished() == 1; }));
    ASSERT_TRUE(checks.known(dir));
    EXPECT_EQ(checks.known(dir)->status, files::ReadStatus::unreadable);
    checks.want(dir);
    checks.want(dir, true);
    ASSERT_TRUE(within_a_minute([&] { return checks.idle(); }));
    EXPECT_EQ(hook->counted().size(), 1u);
}

// Stopping ends the count under way, which then says nothing of its world, and drops the worlds
// waiting; a world wanted again afterwards is counted.
TEST(EditsChecks, StopEndsTheCountUnderWayAndDropsThoseWaiting) {
    Worlds worlds;
    const fs::path a = worlds.world("a", 1), b = worlds.world("b", 2), c = worlds.world("c", 3);
    EditsChecks checks;
    const std::shared_ptr<Hook> hook = hooked(checks);
    hook->hold();
    checks.want(a);
    checks.want(b);
    checks.want(c);
    ASSERT_TRUE(hook->started(1));
    checks.stop();
    hook->let_go();
    ASSERT_TRUE(within_a_minute([&] { return checks.idle(); }));
    EXPECT_EQ(checks.finished(), 1u);
    EXPECT_EQ(hook->counted(), std::vector<std::string>{"a"});
    EXPECT_FALSE(checks.known(a));
    EXPECT_FALSE(checks.known(b));
    EXPECT_FALSE(checks.known(c));

    checks.want(a);
    ASSERT_TRUE(within_a_minute([&] { return checks.known(a).has_value(); }));
    EXPECT_EQ(checks.known(a)->cells, 1u);
}

// A world wanted again while its count is being stopped (Play stops the list's counts, then the
// list opens again) is counted again: the count that was stopped says nothing.
TEST(EditsChecks, AWorldWantedWhileItsCountIsStoppedIsCountedAgain) {
    Worlds worlds;
    const fs::path a = worlds.world("a", 3);
    EditsChecks checks;
    const std::shared_ptr<Hook> hook = hooked(checks);
    hook->hold();
    checks.want(a);
    ASSERT_TRUE(hook->started(1));
    checks.stop();
    checks.want(a);
    hook->let_go();
    ASSERT_TRUE(within_a_minute([&] { return checks.known(a).has_value(); })) << "the world was dropped";
    EXPECT_EQ(checks.known(a)->cells, 3u);
    EXPECT_EQ(hook->counted(), (std::vector<std::string>{"a", "a"}));
}

// A world wanted first is counted next, ahead of those waiting (once, though wanted twice), and
// a world being counted is counted once, however often it is wanted meanwhile.
TEST(EditsChecks, AWorldWantedFirstGoesAheadOfThoseWaiting) {
    Worlds worlds;
    EditsChecks checks;
    const std::shared_ptr<Hook> hook = hooked(checks);
    hook->hold();
    const fs::path a = worlds.world("a", 1);
    checks.want(a);
    ASSERT_TRUE(hook->started(1));
    for (const char* name : {"b", "c", "d"}) checks.want(worlds.world(name, 1));
    checks.want(worlds.world("e", 1), true);
    checks.want(worlds.world("c", 1), true);
    // The world under way, wanted again, is not counted again.
    checks.want(a);
    checks.want(a, true);
    hook->let_go();
    ASSERT_TRUE(within_a_minute([&] { return checks.idle(); }));
    EXPECT_EQ(hook->counted(), (std::vector<std::string>{"a", "c", "e", "b", "d"}));
}

// The checks end their thread whether it waits for work or holds a count under way, with worlds
// waiting behind it.
TEST(EditsChecks, TheEndEndsTheThreadWhileWaitingOrCounting) {
    Worlds worlds;
    const fs::path a = worlds.world("a", 1), b = worlds.world("b", 1);
    for (const bool counting : {false, true}) {
        SCOPED_TRACE(counting ? "a count under way" : "waiting for work");
        auto checks = std::make_unique<EditsChecks>();
        const std::shared_ptr<Hook> hook = hooked(*checks);
        if (counting) {
            hook->hold();
            checks->want(a);
            checks->want(b);
            ASSERT_TRUE(hook->started(1));
        } else {
            checks->want(a);
            ASSERT_TRUE(within_a_minute([&] { return checks->known(a).has_value() && checks->idle(); }));
        }
        auto began = std::make_shared<std::atomic<bool>>(false), ended = std::make_shared<std::atomic<bool>>(false);
        std::thread ender([gone = std::move(checks), began, ended]() mutable {
            began->store(true);
            gone.reset();
            ended->store(true);
        });
        EXPECT_TRUE(within_a_minute([&] { return began->load(); }));
        hook->let_go();
        const bool in_time = within_a_minute([&] { return ended->load(); });
        EXPECT_TRUE(in_time) << "the thread did not end";
        if (in_time)
            ender.join();
        else
            ender.detach();
    }
}

// A world of `blocks` blocks of the lowered block size in its edits file.
fs::path world_of_blocks(const Worlds& worlds, const std::string& name, std::size_t blocks) {
    const fs::path dir = worlds.world(name, static_cast<int>(blocks * 64 / 12));
    EXPECT_GT(fs::file_size(dir / "edits.json"), (blocks - 1) * 64);
    return dir;
}

// Ends `checks` on a thread of its own: whether that was done within a minute. `let_go` then lets
// the count go on, so that the end is never left waiting.
bool ended_in_time(std::unique_ptr<EditsChecks> checks, const std::function<void()>& let_go) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread ender([gone = std::move(checks), ended]() mutable {
        gone.reset();
        ended->store(true);
    });
    const bool in_time = within_a_minute([&] { return ended->load(); });
    let_go();
    ender.join();
    return in_time;
}

// The end stops the count under way: it does not wait for the file to be read to its end.
TEST(EditsChecks, TheEndStopsTheCountUnderWay) {
    const LoweredEditsLimit block(EditsLimit::block, 64);
    Worlds worlds;
    const fs::path dir = world_of_blocks(worlds, "long", 2000);
    testdisk::Reads reads;
    testdisk::Gate gate;
    reads.step = [&](const std::string&, long at) { return gate.hold(at > 0); };
    const save::UseDisk use(reads);
    auto checks = std::make_unique<EditsChecks>();
    checks->want(dir);
    ASSERT_TRUE(gate.reached());
    EXPECT_TRUE(ended_in_time(std::move(checks), [&] { gate.let_go(); })) << "the end waits for the count";
    EXPECT_LE(reads.bytes("edits.json"), 64u);
}

// A count waits for the clock that stamps file times to move past its file's last change before it
// reads: the end stops it there too.
TEST(EditsChecks, TheEndStopsACountWaitingForTheFileClock) {
    Worlds worlds;
    const fs::path dir = worlds.world("fresh", 3);
    testdisk::StandingClock clock(file_stamp(dir / "edits.json").value().changed_ns);
    const save::UseDisk use(clock);
    auto checks = std::make_unique<EditsChecks>();
    checks->want(dir);
    ASSERT_TRUE(clock.looked());
    EXPECT_TRUE(ended_in_time(std::move(checks), [&] { clock.let_go(); })) << "the end waits for the clock";
}

// A count whose file is deleted, replaced by another under its name or changed in place ends
// there: it reads no more of a file that says nothing of the world, says nothing itself, and the
// file as it is now is counted when wanted.
TEST(EditsChecks, ACountEndsWhenItsFileIsGoneOrChanged) {
    const LoweredEditsLimit block(EditsLimit::block, 64);
    enum class Way { deleted, replaced, touched };
    for (const Way way : {Way::deleted, Way::replaced, Way::touched}) {
        SCOPED_TRACE(way == Way::deleted ? "deleted" : way == Way::replaced ? "replaced" : "touched");
        const bool deleted = way == Way::deleted;
        Worlds worlds;
        const fs::path dir = world_of_blocks(worlds, "long", 2000);
        testdisk::Reads reads;
        testdisk::Gate gate;
        reads.step = [&](const std::string&, long at) { return gate.hold(at > 0); };
        const save::UseDisk use(reads);
        EditsChecks checks;
        checks.want(dir);
        ASSERT_TRUE(gate.reached());
        const fs::path edits = dir / "edits.json";
        if (way == Way::deleted) fs::remove_all(dir);
        if (way == Way::replaced) worlds.world("long", 2);
        if (way == Way::touched) fs::last_write_time(edits, fs::last_write_time(edits) + std::chrono::seconds(1));
        EXPECT_TRUE(within_a_minute([&] { return checks.idle() && checks.finished() == 1; })) << "the count goes on";
        gate.let_go();
        ASSERT_TRUE(within_a_minute([&] { return checks.idle(); }));
        EXPECT_LE(reads.bytes("edits.json"), 64u);
        EXPECT_FALSE(checks.known(dir));
        if (!deleted) {
            checks.want(dir);
            ASSERT_TRUE(within_a_minute([&] { return checks.known(dir).has_value(); }));
            EXPECT_EQ(checks.known(dir)->cells, way == Way::replaced ? 2u : 2000u * 64 / 12);
        }
    }
}

// A count whose reading fails (an input/output error the next read does not meet) says nothing
// of the file: it is not known, and it is not made again and again while the file is unchanged;
// the file counted again once it has changed is known.
TEST(EditsChecks, ACountWhoseReadingFailedIsNotKnown) {
    Worlds worlds;
    const fs::path dir = worlds.world("flaky", 3);
    testdisk::Reads reads;
    std::atomic<int> failures{0};
    reads.step = [&](const std::string&, long) { return failures.fetch_add(1) == 0 ? EIO : 0; };
    const save::UseDisk use(reads);
    EditsChecks checks;
    const std::shared_ptr<Hook> hook = hooked(checks);
    checks.want(dir);
    ASSERT_TRUE(within_a_minute([&] { return checks.idle() && checks.finished() == 1; }));
    EXPECT_FALSE(checks.known(dir)) << "a failed count is kept as known";
    EXPECT_TRUE(checks.failed(dir));
    checks.want(dir);
    ASSERT_TRUE(within_a_minute([&] { return checks.idle(); }));
    EXPECT_EQ(hook->counted().size(), 1u);

    worlds.world("flaky", 5);
    EXPECT_FALSE(checks.failed(dir));
    checks.want(dir);
    ASSERT_TRUE(within_a_minute([&] { return checks.known(dir).has_value(); }));
    EXPECT_EQ(checks.known(dir)->cells, 5u);
    EXPECT_FALSE(checks.failed(dir));
}

}  // namespace
}  // namespace tv::save
