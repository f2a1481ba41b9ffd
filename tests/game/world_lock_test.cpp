// One game per world: a world that another game has open is listed as such, and is neither played
// nor deleted from the list; a world this game opens is held until it is left.

#include "game_fixture.hpp"

#include "game/dev_hooks.hpp"
#include "ui/chat_bar.hpp"
#include "ui/title_menus.hpp"
#include "util/file_kinds.hpp"
#include "util/other_game.hpp"
#include "world/test_disk.hpp"


namespace tv::gametest {
namespace {

using testfiles::FolderState;
using testfiles::OtherGame;
using testfiles::folder_state;

class WorldLock : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        make_game();
    }

    void saved_world(const std::string& name, std::int64_t last_played) {
        save::SaveRecord r;
        r.level.name = name;
        r.level.seed = 99;
        r.level.last_played = last_played;
        ASSERT_TRUE(save::save_world(saves(), r));
    }

    save::WorldEntry entry(const std::string& name) {
        for (const save::WorldEntry& e : save::list_worlds(saves()))
            if (e.name == name) return e;
        ADD_FAILURE() << "no world " << name;
        return {};
    }

    std::string row_text(std::size_t row) const {
        const auto& rows = game->world_menu->rows();
        return 2 * row < rows.size() ? rows[2 * row]->text() : std::string("(no row)");
    }

    std::string level_text(const std::string& folder) const {
        std::ifstream in(saves() / folder / "level.json", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(WorldLock, AWorldOpenInAnotherGameIsNeitherPlayedNorDeleted) {
    saved_world("Busy", 20);
    saved_world("Free", 10);
    const std::string busy_level = level_text("Busy");
    game->open_worlds();
    const save::WorldEntry busy = entry("Busy");
    EXPECT_EQ(row_text(0), "Busy   \u00b7   survival");

    // Another game opens it while this one shows the list: Play loads nothing, and the list,
    // read again, says why.
    OtherGame other(saves() / "Busy");
    ASSERT_TRUE(other.holds());
    ::testing::internal::CaptureStderr();
    game->play_world(busy);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "the world \"Busy\" is open in another game\n");
    EXPECT_EQ(game->state, State::worlds);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_FALSE(game->world_name);
    EXPECT_NE(game->bd_manager, nullptr) << "the title side stays as it was";
    EXPECT_EQ(row_text(0), "Busy   \u00b7   open in another game");
    EXPECT_EQ(row_text(1), "Free   \u00b7   survival");

    game->delete_world(busy);
    EXPECT_EQ(level_text("Busy"), busy_level) << "deleted under the other game";
    EXPECT_EQ(game->state, State::worlds);
    EXPECT_EQ(row_text(0), "Busy   \u00b7   open in another game");

    // A world started by other means (a developer variable) is refused the same way, before
    // anything changes.
    const std::optional<save::SaveRecord> record = save::load_world(saves(), "Busy");
    ASSERT_TRUE(record);
    EXPECT_THROW(game->start_game(WorldStart::loaded(*record, "Busy")), std::runtime_error);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_NE(game->bd_manager, nullptr);

    // The other game crashes: its world is free again, and this game plays it and holds it.
    other.end(true);
    game->open_worlds();
    EXPECT_EQ(row_text(0), "Busy   \u00b7   survival");
    game->play_world(entry("Busy"));
    ASSERT_EQ(game->state, State::playing);
    EXPECT_EQ(game->world_name, "Busy");
    EXPECT_FALSE(OtherGame(saves() / "Busy").holds());
    EXPECT_TRUE(OtherGame(saves() / "Free").holds()) << "only the open world is held";

    // Left, it is free for the next game.
    game->quit_to_menu();
    EXPECT_TRUE(OtherGame(saves() / "Busy").holds());
}

TEST_F(WorldLock, ANewWorldIsHeldFromItsStartUntilItIsLeft) {
    WorldStart how = WorldStart::new_world("survival");
    how.name = "Fresh";
    game->start_game(how);
    ASSERT_EQ(game->state, State::playing);
    EXPECT_FALSE(OtherGame(saves() / "Fresh").holds());

    // Its folder was this game's own from the start; a second new world of the same name gets
    // another one.
    game->quit_to_menu();
    EXPECT_TRUE(OtherGame(saves() / "Fresh").holds());
    OtherGame other(saves() / "Fresh");
    ASSERT_TRUE(other.holds());
    game->start_game(how);
    EXPECT_EQ(game->world_name, "Fresh (2)");
    EXPECT_FALSE(OtherGame(saves() / "Fresh_2").holds());
    game->quit_to_menu();
}

// A world is saved into the folder this game holds, and only while that folder is where the world
// was opened. Moved or deleted under the running world, it is never made again under the old name
// (where a second game would find it unheld and open it too): the save fails and says so, on the
// running world and on the title after leaving, like any failed save.
TEST_F(WorldLock, ASaveNeverMakesAFolderWhereTheHeldOneWas) {
    const std::string said = "Could not save the world: the world's folder was moved or deleted";
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "moved");
        fs::remove_all(saves());
        WorldStart how = WorldStart::new_world("survival");
        how.name = "Roaming";
        game->start_game(how);
        ASSERT_EQ(game->state, State::playing);
        const fs::path dir = saves() / "Roaming", moved = saves() / "Roamed";
        if (deleted)
            fs::remove_all(dir);
        else
            fs::rename(dir, moved);

        // The next autosave, written on the writer's thread and told by the frame after it.
        ::testing::internal::CaptureStderr();
        backend->set_frame_time(1.0);
        frames(31);
        ASSERT_TRUE(writer_done());
        frames(1);
        EXPECT_EQ(game->chat->echo()->text(), said);
        EXPECT_FALSE(fs::exists(dir)) << "made again under the old name";

        // A second game finds no world under the old name, and the moved one still held.
        EXPECT_FALSE(OtherGame(saves() / "Roaming").holds());
        if (!deleted) {
            EXPECT_FALSE(OtherGame(moved).holds());
            ASSERT_EQ(save::list_worlds(saves()).size(), 1u);
            EXPECT_TRUE(save::list_worlds(saves()).front().in_use);
        }

        // Leaving fails the same way and says so on the title.
        game->quit_to_menu();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, said + "\n" + said + "\n");
        EXPECT_EQ(game->main_menu->notice()->text(), said);
        EXPECT_FALSE(fs::exists(dir));
        if (!deleted) {
            EXPECT_TRUE(OtherGame(moved).holds()) << "let go once left";
        }
    }
}

// The developer variable that loads a world by name holds it first, like the world list: a second
// game started on a world that the first is saving in that very moment (its new files written,
// its commit mark not yet) is refused, and neither clears away nor reads the first one's files.
// The first game's save then goes on and comes back whole.
TEST_F(WorldLock, TheLoadHookLeavesAWorldAnotherGameIsSavingAlone) {
    WorldStart how = WorldStart::new_world("survival");
    how.name = "Held";
    game->start_game(how);
    ASSERT_EQ(game->state, State::playing);
    game->player->set_enabled(false);  // it stays where it is put
    const glm::dvec3 saved_pos{2.5, 90.0, 2.5};
    const Stack saved_stack{PLANKS, 10, std::nullopt};
    // A changed block, so that the autosave writes the edits file too.
    const glm::ivec3 cell(glm::floor(game->player->pos3));
    ASSERT_TRUE(game->manager->set_block(cell.x, 120, cell.z, GLASS));
    game->player->pos3 = saved_pos;
    game->player->inventory.slots[0] = saved_stack;

    // The first game's autosave stops on its writer's thread just before it opens its mark.
    testdisk::TestDisk disk;
    save::UseDisk use(disk);
    testdisk::HeldCall held(disk, std::string("open ") + save::COMMIT_MARK + save::NEW_SUFFIX, [this] {
        if (game) writer_done();
    });
    backend->set_frame_time(1.0);
    frames(30);
    ASSERT_TRUE(held.reached()) << "the autosave never came to its mark";
    const fs::path dir = saves() / "Held";
    const FolderState before = folder_state(dir);
    for (const char* name : {"level.json.new", "inventory.json.new", "edits.json.new"})
        ASSERT_TRUE(before.count(name)) << name << " not written yet";

    // A second game, started with the variable on that world.
    Game second(stand_in_atlas(), stand_in_atlas(), stand_in_atlas(), no_update);
    second.updater->wait(std::chrono::seconds(5));
    second.lan_port = 0;
    const DevEnv env{{"FREEZE", "1"}, {"LOAD", "Held"}};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    second.apply_dev_hooks(env);
    const std::string second_out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(second_out, "");
    EXPECT_EQ(second.player, nullptr);
    EXPECT_EQ(second.manager, nullptr);
    EXPECT_EQ(second.state, State::menu);
    EXPECT_FALSE(second.world_name);
    EXPECT_EQ(second.world_lock.state(), files::FolderLock::State::unlocked) << "the refused attempt holds something";
    EXPECT_EQ(folder_state(dir), before) << "the second game changed the folder";

    // The first game's save goes on, and succeeds.
    held.let_go();
    EXPECT_TRUE(writer_done());
    frames(1);  // takes the save's result
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "TRV426_LOAD: the world \"Held\" is open in another game\n");
    EXPECT_FALSE(game->_last_save_error) << *game->_last_save_error;
    for (const auto& [name, file] : folder_state(dir))
        EXPECT_FALSE(name.ends_with(save::NEW_SUFFIX) || name == save::COMMIT_MARK) << name << " left behind";

    // The first game ends without another save; the second loads the world as that save left it.
    game.reset();
    ::testing::internal::CaptureStdout();
    second.apply_dev_hooks(env);
    const std::string loaded_out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(second.state, State::playing) << loaded_out;
    EXPECT_EQ(second.world_name, "Held");
    EXPECT_EQ(second.player->pos3, saved_pos);
    EXPECT_EQ(second.player->inventory.slots[0], saved_stack);
    EXPECT_TRUE(second.world_lock.held());
}

}  // namespace
}  // namespace tv::gametest
