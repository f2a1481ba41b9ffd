// The world list with worlds that only a count of their edits file tells of: the list shows at
// once and counts on a thread of its own, Play on a world whose count is still under way waits for
// it while the frames go on, and a world past the cap is refused without a byte of it read, held
// or written.

#include "game_fixture.hpp"

#include "ui/title_menus.hpp"
#include "util/file_kinds.hpp"
#include "util/folder_lock.hpp"
#include "util/other_game.hpp"
#include "world/edits_file.hpp"
#include "world/test_reads.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace tv::gametest {
namespace {

constexpr std::size_t CAP = 4;

// Holds every count of the list's checks until let go; notes the worlds whose counts began. The
// state is shared with the hook: the checks' thread, woken by the letting go, still looks at it
// after this has gone.
class HeldCounts {
public:
    explicit HeldCounts(save::EditsChecks& checks) : checks_(checks) {
        checks_.set_before_count([s = s_](const fs::path& dir) {
            std::unique_lock lock(s->m);
            ++s->began;
            s->worlds.push_back(dir.filename().string());
            s->cv.notify_all();
            s->cv.wait(lock, [&] { return s->open || s->allowed > 0; });
            if (!s->open) --s->allowed;
        });
    }
    ~HeldCounts() {
        let_go();
        checks_.set_before_count({});
    }
    HeldCounts(const HeldCounts&) = delete;
    HeldCounts& operator=(const HeldCounts&) = delete;
    void let_go() {
        std::lock_guard lock(s_->m);
        s_->open = true;
        s_->cv.notify_all();
    }
    // Lets `n` more counts go on.
    void allow(int n) {
        std::lock_guard lock(s_->m);
        s_->allowed += n;
        s_->cv.notify_all();
    }
    int began() {
        std::lock_guard lock(s_->m);
        return s_->began;
    }
    // Whether `n` counts have begun within a minute.
    bool began(int n) {
        std::unique_lock lock(s_->m);
        return s_->cv.wait_for(lock, std::chrono::minutes(1), [&] { return s_->began >= n; });
    }
    std::vector<std::string> worlds() {
        std::lock_guard lock(s_->m);
        return s_->worlds;
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        int allowed = 0;
        int began = 0;
        std::vector<std::string> worlds;
    };
    save::EditsChecks& checks_;
    std::shared_ptr<State> s_ = std::make_shared<State>();
};

// Whether `done` comes true within a minute, without running frames.
template <typename Done>
bool within_a_minute(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

class WorldList : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        make_game();
    }

    // A saved world whose edits file holds `entries` entries in the game's own form: more than the
    // size at which only a count tells whether it opens.
    fs::path make_world(const std::string& name, std::size_t entries, std::int64_t last_played) {
        const fs::path dir = saves() / name;
        fs::create_directories(dir);
        std::ofstream(dir / "level.json") << "{\"name\": \"" << name << "\", \"seed\": 7, \"last_played\": " << last_played << "}";
        std::string text = "{\"overworld\": [";
        for (std::size_t i = 0; i < entries; ++i) text += (i ? ", [" : "[") + std::to_string(i) + ", 64, 0, 1]";
        std::ofstream(dir / "edits.json") << text << "]}";
        EXPECT_TRUE(save::edits_need_count(fs::file_size(dir / "edits.json")));
        return dir;
    }

    // Another edits file of `entries` entries put in the place of the world's, as a save or a copy
    // puts it there.
    void replace_edits(const fs::path& dir, std::size_t entries) {
        std::string text = "{\"overworld\": [";
        for (std::size_t i = 0; i < entries; ++i) text += (i ? ", [" : "[") + std::to_string(1000 + i) + ", 64, 0, 1]";
        std::ofstream(dir / "edits.json.new") << text << "]}";
        fs::rename(dir / "edits.json.new", dir / "edits.json");
    }

    std::vector<std::string> row_texts() {
        std::vector<std::string> out;
        const auto& rows = game->world_menu->rows();
        for (std::size_t i = 0; i < rows.size(); i += 2) out.push_back(rows[i]->text());
        return out;
    }

    // Clicks the play button of the row that shows world `name`, as the player does.
    void click_play(const std::string& name) {
        const auto& rows = game->world_menu->rows();
        for (std::size_t i = 0; i < rows.size(); i += 2)
            if (rows[i]->text().starts_with(name + "   ")) {
                click(glm::vec2(rows[i]->bg()->position()));
                return;
            }
        FAIL() << "no row for " << name;
    }

    // Runs frames until `done` holds (at most a minute).
    template <typename Done>
    bool frames_until(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done() && std::chrono::steady_clock::now() < end) {
            app->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    std::map<std::string, std::string> files_of(const fs::path& dir) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }

    save::SavedCellsCap cap_{CAP};
};

TEST_F(WorldList, TheListShowsAtOnceAndAPastTheCapWorldIsRefusedOnceCountedWithNothingRead) {
    const fs::path over = make_world("Over", CAP + 1, 20);
    make_world("Within", CAP, 10);
    const auto before = files_of(over);
    HeldCounts held(*game->_edits_checks);

    game->open_worlds();
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"Over   \u00b7   checking its size\u2026", "Within   \u00b7   checking its size\u2026"}));
    // The frames go on while the counts are held, and a Play of a world still counted waits.
    frames(5);
    click_play("Over");
    frames(5);
    EXPECT_EQ(game->state, State::worlds);
    EXPECT_EQ(game->world_menu->status()->text(), "Checking the size of \"Over\" before it opens\u2026");
    EXPECT_FALSE(files::folder_in_use(over));

    held.let_go();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Over   \u00b7   too large to open"; })) << row_texts()[0];
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "the world \"Over\" is too large to open; it is left as it is\n") << "nothing of it was read";
    EXPECT_EQ(game->state, State::worlds);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_EQ(game->world_menu->status()->text(), "\"Over\" is too large for this game to open.\nIts files are left as they are.");
    EXPECT_EQ(files_of(over), before);
    EXPECT_FALSE(files::folder_in_use(over)) << "a refused world is free to delete";
    ASSERT_TRUE(frames_until([&] { return row_texts()[1] == "Within   \u00b7   survival"; })) << row_texts()[1];
}

TEST_F(WorldList, APlayThatWaitsForItsCountOpensTheWorldOnceTheCountIsIn) {
    make_world("Within", CAP, 10);
    HeldCounts held(*game->_edits_checks);
    game->open_worlds();
    click_play("Within");
    frames(3);
    EXPECT_EQ(game->state, State::worlds);
    held.let_go();
    ASSERT_TRUE(frames_until([&] { return game->state == State::playing; }));
    EXPECT_EQ(game->manager->edit_log().size(), CAP);
}

// A Play that waits is let go by any other screen: the world does not open when its count comes
// in, even on the list opened again.
TEST_F(WorldList, AnotherScreenLetsAWaitingPlayGo) {
    make_world("Within", CAP, 10);
    HeldCounts held(*game->_edits_checks);
    game->open_worlds();
    click_play("Within");
    game->goto_menu();
    frames(3);
    game->open_worlds();
    held.let_go();
    ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Within   \u00b7   survival"; }));
    frames(3);
    EXPECT_EQ(game->state, State::worlds);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_EQ(game->world_menu->status()->text(), "");
}

// A world counted once is known at once the next time the list opens, and counted again only
// once its edits file has changed.
TEST_F(WorldList, ACountIsKeptWhileTheFileIsUnchanged) {
    const fs::path dir = make_world("Over", CAP + 1, 20);
    HeldCounts held(*game->_edits_checks);
    held.let_go();
    game->open_worlds();
    ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Over   \u00b7   too large to open"; }));
    game->goto_menu();
    game->open_worlds();
    EXPECT_EQ(row_texts()[0], "Over   \u00b7   too large to open");
    frames(3);
    EXPECT_EQ(held.began(), 1);

    // Another file in its place, as a save puts it there: four entries, which open.
    std::ofstream(dir / "edits.json.new") << "{\"overworld\": [[1, 64, 1, 1], [2, 64, 2, 1], [3, 64, 3, 1], [4, 64, 4, 1]]}";
    fs::rename(dir / "edits.json.new", dir / "edits.json");
    game->open_worlds();
    EXPECT_EQ(row_texts()[0], "Over   \u00b7   checking its size\u2026");
    ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Over   \u00b7   survival"; }));
    EXPECT_EQ(held.began(), 2);
}

// A world the load itself finds past the cap (no count was handed to it: the developer hook, or a
// file that grew after the list counted it) is refused as well, and holds nothing afterwards: it
// is listed free, and Delete removes it.
TEST_F(WorldList, AWorldTheLoadRefusesIsLeftUnheld) {
    const fs::path dir = make_world("Over", CAP + 1, 20);
    ::testing::internal::CaptureStderr();
    const OpenedWorld opened = game->open_saved_world("Over");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened.outcome, OpenedWorld::Outcome::unreadable);
    EXPECT_FALSE(files::folder_in_use(dir));
    const std::vector<save::WorldEntry> listed = save::list_worlds(saves());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_FALSE(listed[0].in_use);
    game->delete_world(listed[0]);
    EXPECT_FALSE(fs::exists(dir));
}

// The list looks at the finished counts before it hands the worlds in: a count that ends right
// after its world is handed in, before the list has looked, is taken by the next frame.
TEST_F(WorldList, ACountThatEndsAsTheListOpensIsTaken) {
    make_world("Over", CAP + 1, 20);
    save::EditsChecks& checks = *game->_edits_checks;
    HeldCounts held(checks);
    checks.set_handed_in([&](const fs::path&) {
        held.let_go();
        within_a_minute([&] { return checks.finished() == 1; });
    });
    game->open_worlds();
    checks.set_handed_in({});
    ASSERT_EQ(checks.finished(), 1u) << "the count did not end as the world was handed in";
    EXPECT_EQ(row_texts()[0], "Over   \u00b7   checking its size\u2026");
    frames(3);
    EXPECT_EQ(row_texts()[0], "Over   \u00b7   too large to open") << "the count was lost";
}

// Every row shown is counted, and no world beyond them: whether all rows wait for their counts or
// only the last.
TEST_F(WorldList, EveryRowShownIsCountedAndNoOther) {
    for (const int small : {0, 4}) {
        SCOPED_TRACE(small ? "only the last row is counted" : "all rows are counted");
        fs::remove_all(saves());
        // The newest first: `small` worlds that need no count, then those that do.
        for (int i = 0; i < 6; ++i) {
            const std::string name = "W" + std::to_string(i);
            if (i >= 6 - small) {
                save::SaveRecord r;
                r.level.name = name;
                r.level.seed = 7;
                r.level.last_played = 10 + i;
                ASSERT_TRUE(save::save_world(saves(), r));
            } else {
                make_world(name, CAP, 10 + i);
            }
        }
        HeldCounts held(*game->_edits_checks);
        held.let_go();
        game->open_worlds();
        ASSERT_TRUE(frames_until([&] {
            for (const std::string& row : row_texts())
                if (!row.ends_with("survival")) return false;
            return true;
        })) << row_texts().back();
        ASSERT_TRUE(frames_until([&] { return game->_edits_checks->idle(); }));
        frames(3);
        EXPECT_EQ(row_texts().size(), 5u);
        const std::vector<std::string> counted = held.worlds();
        const std::vector<std::string> shown = {"W1", "W2", "W3", "W4", "W5"};
        EXPECT_EQ(std::set<std::string>(counted.begin(), counted.end()),
                  std::set<std::string>(shown.begin(), shown.end() - small));
        EXPECT_EQ(counted.size(), 5u - small);
    }
}

// The world Play waits for is counted next, ahead of the rows waiting for their counts.
TEST_F(WorldList, TheWorldPlayWaitsForIsCountedNext) {
    for (int i = 0; i < 5; ++i) make_world("W" + std::to_string(i), CAP + 1, 10 + i);
    HeldCounts held(*game->_edits_checks);
    game->open_worlds();
    ASSERT_TRUE(held.began(1));
    click_play("W0");
    held.let_go();
    ASSERT_TRUE(frames_until([&] { return game->world_menu->status()->text().find("too large") != std::string::npos; }));
    EXPECT_EQ(held.worlds().at(0), "W4");
    EXPECT_EQ(held.worlds().at(1), "W0");
}

// Starting a world stops the list's counts: the count under way ends there and says nothing,
// and the worlds waiting are dropped. So does Play, which gives its loading the disk alone.
TEST_F(WorldList, StartingAWorldStopsTheListsCounts) {
    for (const bool played : {false, true}) {
        SCOPED_TRACE(played ? "a saved world played" : "a new world");
        const fs::path a = make_world("A", CAP, 20), b = make_world("B", CAP, 15);
        save::SaveRecord small;
        small.level.name = "Small";
        small.level.seed = 3;
        small.level.last_played = 10;
        ASSERT_TRUE(save::save_world(saves(), small));
        {
            HeldCounts held(*game->_edits_checks);
            game->open_worlds();
            ASSERT_TRUE(held.began(1));
            if (played) {
                click_play("Small");
            } else {
                start();
            }
            ASSERT_EQ(game->state, State::playing);
            held.let_go();
            ASSERT_TRUE(within_a_minute([&] { return game->_edits_checks->idle(); }));
            EXPECT_EQ(held.began(), 1);
        }
        EXPECT_FALSE(game->_edits_checks->known(a)) << "the count was not stopped";
        EXPECT_FALSE(game->_edits_checks->known(b));
        game->quit_to_menu();
        for (const char* folder : {"A", "B", "Small", "New_World"}) fs::remove_all(saves() / folder);
    }
}

// Play on a world that does not open says why on the list's status line, on its dark strip.
TEST_F(WorldList, APlayThatDoesNotOpenSaysWhy) {
    struct Row {
        const char* world;
        std::function<void(const fs::path&)> after_listing;
        std::string status;
    };
    std::optional<testfiles::OtherGame> other;
    const Row rows[] = {
        {"Busy", [&](const fs::path& dir) { other.emplace(dir); }, "\"Busy\" is open in another game."},
        {"Later",
         [](const fs::path& dir) { std::ofstream(dir / "level.json") << "{\"version\": 2, \"name\": \"Later\", \"seed\": 7}"; },
         "\"Later\" was saved by a newer version of the game.\nIts files are left as they are."},
        {"Huge",
         [](const fs::path& dir) { std::ofstream(dir / "inventory.json") << "{}" << std::string(save::INVENTORY_FILE_CAP, ' '); },
         "\"Huge\" is too large for this game to open.\nIts files are left as they are."},
        {"Gone",
         [](const fs::path& dir) {
             fs::remove(dir / "level.json");
             fs::remove(dir / "level.json.bak");
         },
         "\"Gone\" could not be opened."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.world);
        save::SaveRecord r;
        r.level.name = row.world;
        r.level.seed = 7;
        r.level.last_played = 10;
        ASSERT_TRUE(save::save_world(saves(), r));
        game->open_worlds();
        row.after_listing(saves() / row.world);
        ::testing::internal::CaptureStderr();
        click_play(row.world);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(game->state, State::worlds);
        EXPECT_EQ(game->player, nullptr);
        EXPECT_EQ(game->world_menu->status()->text(), row.status);
        EXPECT_TRUE(game->world_menu->status_strip()->visible());
        other.reset();
        fs::remove_all(saves() / row.world);
        game->open_worlds();
        EXPECT_EQ(game->world_menu->status()->text(), "") << "the list, read again, keeps the old status";
    }
}

// Play hands the list's count to the loading: a counted file is read once more, to keep it, and
// never counted again.
TEST_F(WorldList, PlayHandsTheListsCountToTheLoading) {
    const fs::path dir = make_world("Within", CAP, 10);
    game->open_worlds();
    ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Within   \u00b7   survival"; }));
    testdisk::Reads reads;
    {
        const save::UseDisk use(reads);
        click_play("Within");
    }
    ASSERT_EQ(game->state, State::playing);
    EXPECT_EQ(game->manager->edit_log().size(), CAP);
    EXPECT_EQ(reads.bytes("/Within/edits.json"), fs::file_size(dir / "edits.json"));
}

// A count whose reading failed once (an input/output error the next read does not meet) is not
// handed to the loading, which reads the file itself: the world opens with every cell.
TEST_F(WorldList, ACountWhoseReadingFailedIsNotHandedToTheLoading) {
    const fs::path dir = make_world("Flaky", CAP, 10);
    {
        testdisk::Reads reads;
        std::atomic<int> count{0};
        reads.step = [&](const std::string&, long) { return count.fetch_add(1) == 0 ? EIO : 0; };
        const save::UseDisk use(reads);
        game->open_worlds();
        ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Flaky   \u00b7   survival"; }));
        ASSERT_TRUE(frames_until([&] { return game->_edits_checks->idle(); }));
    }
    EXPECT_FALSE(game->_edits_checks->known(dir));
    ::testing::internal::CaptureStderr();
    click_play("Flaky");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(game->state, State::playing) << err;
    EXPECT_EQ(game->manager->edit_log().size(), CAP) << err;
    EXPECT_TRUE(game->_damaged_read.empty());
    EXPECT_FALSE(fs::exists(dir / "edits.json.damaged"));
}

// Play goes by the edits file that is there when it is clicked, not by the row's count of the one
// before: a file past the cap is counted on the checks' thread while the list goes on (read once,
// nothing of it on the main thread) and refused with the reason; one within the cap opens.
TEST_F(WorldList, PlayGoesByTheFileThatIsThere) {
    struct Row {
        const char* world;
        std::size_t counted, now;  // entries of the edits file counted, and of the one put in its place
    };
    const Row rows[] = {
        {"Shrunk", CAP + 1, CAP - 1},
        {"Grown", CAP, CAP + 1},
        {"Small", CAP + 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.world);
        const fs::path dir = make_world(row.world, row.counted, 10);
        game->open_worlds();
        const std::string counted_row = std::string(row.world) + "   \u00b7   " + (row.counted > CAP ? "too large to open" : "survival");
        ASSERT_TRUE(frames_until([&] { return row_texts()[0] == counted_row; }));
        replace_edits(dir, row.now);

        testdisk::Reads reads;
        std::set<std::thread::id> readers;
        std::mutex m;
        reads.step = [&](const std::string&, long) {
            std::lock_guard lock(m);
            readers.insert(std::this_thread::get_id());
            return 0;
        };
        ::testing::internal::CaptureStderr();
        {
            const save::UseDisk use(reads);
            HeldCounts held(*game->_edits_checks);
            click_play(row.world);
            if (row.now > CAP) {
                frames(3);
                EXPECT_EQ(game->state, State::worlds);
                EXPECT_EQ(game->world_menu->status()->text(), "Checking the size of \"" + std::string(row.world) + "\" before it opens\u2026");
                EXPECT_EQ(row_texts()[0], std::string(row.world) + "   \u00b7   checking its size\u2026");
            }
            held.let_go();
            ASSERT_TRUE(frames_until([&] {
                return game->state == State::playing || game->world_menu->status()->text().find("too large") != std::string::npos;
            }));
            ASSERT_TRUE(within_a_minute([&] { return game->_edits_checks->idle(); }));
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (row.now <= CAP) {
            ASSERT_EQ(game->state, State::playing) << err;
            EXPECT_EQ(game->manager->edit_log().size(), row.now);
            game->quit_to_menu();
        } else {
            EXPECT_EQ(game->world_menu->status()->text(),
                      "\"" + std::string(row.world) + "\" is too large for this game to open.\nIts files are left as they are.");
            EXPECT_EQ(row_texts()[0], std::string(row.world) + "   \u00b7   too large to open");
            EXPECT_EQ(reads.bytes("/" + std::string(row.world) + "/edits.json"), fs::file_size(dir / "edits.json")) << "read more than once";
            EXPECT_FALSE(readers.contains(std::this_thread::get_id())) << "read on the main thread";
            EXPECT_EQ(err, "the world \"" + std::string(row.world) + "\" is too large to open; it is left as it is\n");
        }
        fs::remove_all(dir);
    }
}

// Where the file clock is coarse, an edits file rewritten in place at the same size within one
// tick of it keeps its stamp: a count that read the text before would stand for the text after.
// A world past the cap rewritten so within the cap is counted by the text its stamp stands for:
// it is listed with its mode, never as too large, and Play opens it.
TEST_F(WorldList, AWorldRewrittenWithinTheCapUnderTheSameStampIsListedAndOpens) {
    const fs::path dir = make_world("Rewritten", CAP + 1, 20);
    const std::string past = testfiles::read_bytes(dir / "edits.json");
    std::string within = "{\"overworld\": [[0, 64, 0, 1], [1, 64, 0, 1], [2, 64, 0, 1], [3, 64, 0, 1]]";
    within += std::string(past.size() - within.size() - 1, ' ') + "}";
    std::ofstream(dir / "edits.json", std::ios::binary | std::ios::in | std::ios::out) << within;
    ASSERT_EQ(testfiles::read_bytes(dir / "edits.json"), within);
    testdisk::StandingClock clock(save::file_stamp(dir / "edits.json").value().changed_ns, 1, past);
    const save::UseDisk use(clock);
    game->open_worlds();
    ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Rewritten   \u00b7   survival"; })) << row_texts()[0];
    click_play("Rewritten");
    ASSERT_TRUE(frames_until([&] { return game->state == State::playing; }));
    EXPECT_EQ(game->manager->edit_log().size(), CAP);
    game->quit_to_menu();
}

// A row whose edits file changed while it was counted is counted again, and ends with the world's
// mode or "too large to open".
TEST_F(WorldList, ARowWhoseFileChangedUnderItsCountIsCountedAgain) {
    const save::LoweredEditsLimit block(save::EditsLimit::block, 64);
    const fs::path dir = make_world("Over", CAP + 1, 20);
    testdisk::Reads reads;
    testdisk::Gate gate;
    reads.step = [&](const std::string&, long at) { return gate.hold(at > 0); };
    const save::UseDisk use(reads);
    game->open_worlds();
    ASSERT_TRUE(gate.reached());
    fs::last_write_time(dir / "edits.json", fs::last_write_time(dir / "edits.json") + std::chrono::seconds(1));
    gate.let_go();
    ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Over   \u00b7   too large to open"; })) << row_texts()[0];
}

// A Play that waits for its count ends in an opening or a refusal, also when the file is replaced
// after the count and before a frame takes it.
TEST_F(WorldList, AWaitingPlayEndsWhenTheFileChangedAfterItsCount) {
    const fs::path dir = make_world("Within", CAP, 10);
    HeldCounts held(*game->_edits_checks);
    game->open_worlds();
    click_play("Within");
    frames(2);
    ASSERT_EQ(game->state, State::worlds);
    held.let_go();
    ASSERT_TRUE(within_a_minute([&] { return game->_edits_checks->finished() == 1; }));
    replace_edits(dir, CAP - 1);
    ASSERT_TRUE(frames_until([&] { return game->state == State::playing; })) << "the Play waits for good";
    EXPECT_EQ(game->manager->edit_log().size(), CAP - 1);
}

// The world a Play waits for stays ahead of the rows waiting for their counts when its file
// changed after its count: it is counted again next.
TEST_F(WorldList, AWaitingPlayStaysAheadWhenItsWorldIsCountedAgain) {
    std::vector<fs::path> dirs;
    for (int i = 0; i < 5; ++i) dirs.push_back(make_world("W" + std::to_string(i), CAP, 10 + i));
    HeldCounts held(*game->_edits_checks);
    game->open_worlds();
    ASSERT_TRUE(held.began(1));
    click_play("W0");
    held.allow(2);
    ASSERT_TRUE(within_a_minute([&] { return game->_edits_checks->finished() == 2; }));
    replace_edits(dirs[0], CAP - 1);
    frames(3);
    held.let_go();
    ASSERT_TRUE(frames_until([&] { return game->state == State::playing; }));
    EXPECT_EQ(game->manager->edit_log().size(), CAP - 1);
    // The counts after the second of W0 are stopped by the world's start, or not yet begun.
    const std::vector<std::string> counted = held.worlds();
    ASSERT_GE(counted.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(counted.begin(), counted.begin() + 4), (std::vector<std::string>{"W4", "W0", "W3", "W0"}));
}

// Play on a world that another game has open stops the list's count of another world; the list,
// opened again, wants that world again, and it is counted.
TEST_F(WorldList, ACountStoppedByAPlayIsMadeAgain) {
    make_world("Big", CAP, 20);
    save::SaveRecord r;
    r.level.name = "Busy";
    r.level.seed = 7;
    r.level.last_played = 10;
    ASSERT_TRUE(save::save_world(saves(), r));
    testfiles::OtherGame other(saves() / "Busy");
    ASSERT_TRUE(other.holds());
    HeldCounts held(*game->_edits_checks);
    game->open_worlds();
    ASSERT_TRUE(held.began(1));
    ::testing::internal::CaptureStderr();
    click_play("Busy");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(game->world_menu->status()->text(), "\"Busy\" is open in another game.");
    held.let_go();
    ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Big   \u00b7   survival"; })) << row_texts()[0];
}

// Deleting a world whose edits file is being counted ends that count: it reads no more of the
// file, and the next row is counted at once.
TEST_F(WorldList, DeletingAWorldEndsItsCount) {
    const save::LoweredEditsLimit block(save::EditsLimit::block, 64);
    make_world("Doomed", 2000, 20);
    make_world("Next", CAP, 10);
    testdisk::Reads reads;
    testdisk::Gate gate;
    reads.step = [&](const std::string& path, long at) { return gate.hold(at > 0 && path.find("/Doomed/") != std::string::npos); };
    const save::UseDisk use(reads);
    game->open_worlds();
    ASSERT_TRUE(gate.reached());
    game->delete_world(game->_listed.at(0));
    EXPECT_FALSE(fs::exists(saves() / "Doomed"));
    const bool counted = frames_until([&] { return row_texts().at(0) == "Next   \u00b7   survival"; });
    gate.let_go();
    EXPECT_TRUE(counted) << "the next row waits for the deleted world's count";
    EXPECT_LE(reads.bytes("/Doomed/edits.json"), 64u);
}

// A file that grows past the cap after the list counted it, as it is opened, is refused by the
// loading, and the list says why.
TEST_F(WorldList, ALoadingThatFindsTheFilePastTheCapSaysSo) {
    const fs::path dir = make_world("Growing", CAP, 10);
    game->open_worlds();
    ASSERT_TRUE(frames_until([&] { return row_texts()[0] == "Growing   \u00b7   survival"; }));
    std::string grown = "{\"overworld\": [";
    for (std::size_t i = 0; i <= CAP; ++i) grown += (i ? ", [" : "[") + std::to_string(i) + ", 64, 0, 1]";
    grown += "]}";
    testdisk::Reads reads;
    // The first read grows the file, on whichever thread reads it.
    std::atomic<bool> written{false};
    reads.step = [&](const std::string&, long) {
        if (!written.exchange(true)) std::ofstream(dir / "edits.json", std::ios::binary | std::ios::in | std::ios::out) << grown;
        return 0;
    };
    ::testing::internal::CaptureStderr();
    {
        const save::UseDisk use(reads);
        click_play("Growing");
    }
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written);
    EXPECT_EQ(game->state, State::worlds);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_EQ(game->world_menu->status()->text(), "\"Growing\" is too large for this game to open.\nIts files are left as they are.");
}

}  // namespace
}  // namespace tv::gametest
