// The world list with worlds that only a count of their edits file tells of: the list shows at
// once and counts on a thread of its own, Play on a world whose count is still under way waits for
// it while the frames go on, and a world past the cap is refused without a byte of it read, held
// or written.

#include "game_fixture.hpp"

#include "ui/title_menus.hpp"
#include "util/folder_lock.hpp"
#include "world/edits_file.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace tv::gametest {
namespace {

constexpr std::size_t CAP = 4;

// Holds every count of the list's checks until let go; counts how many began.
class HeldCounts {
public:
    explicit HeldCounts(save::EditsChecks& checks) : checks_(checks) {
        checks_.set_before_count([this](const fs::path&) {
            std::unique_lock lock(m_);
            ++began_;
            cv_.notify_all();
            cv_.wait(lock, [&] { return open_; });
        });
    }
    ~HeldCounts() {
        let_go();
        checks_.set_before_count({});
    }
    void let_go() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    int began() {
        std::lock_guard lock(m_);
        return began_;
    }

private:
    save::EditsChecks& checks_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    int began_ = 0;
};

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

TEST_F(WorldList, AnotherScreenLetsAWaitingPlayGo) {
    make_world("Within", CAP, 10);
    HeldCounts held(*game->_edits_checks);
    game->open_worlds();
    click_play("Within");
    game->goto_menu();
    held.let_go();
    ASSERT_TRUE(frames_until([&] { return game->_edits_checks->idle(); }));
    frames(3);
    EXPECT_EQ(game->state, State::menu);
    EXPECT_EQ(game->player, nullptr);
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

}  // namespace
}  // namespace tv::gametest
