// The developer variables that start and record a world.

#include "game_fixture.hpp"

#include "game/dev_hooks.hpp"
#include "net/protocol.hpp"
#include "render/weather.hpp"
#include "ui/title_menus.hpp"
#include "util/format.hpp"
#include "world/save.hpp"

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tv::gametest {
namespace {

// set() treats an empty value like a missing one, and get() gives nullopt for both. number()
// accepts " -20.5 " despite the spaces around it, but rejects words.
TEST(DevEnvTest, SetMeansPresentAndNotEmpty) {
    const DevEnv env{{"FREEZE", "1"}, {"OBS", ""}, {"PITCH", " -20.5 "}, {"YAW", "north"}, {"POS", "0.5,101,-3"}};
    EXPECT_TRUE(env.set("FREEZE"));
    EXPECT_FALSE(env.set("OBS"));
    EXPECT_FALSE(env.set("CUBE"));
    EXPECT_EQ(env.get("FREEZE"), "1");
    EXPECT_EQ(env.get("OBS"), std::nullopt);
    EXPECT_EQ(env.number("PITCH"), -20.5);
    EXPECT_EQ(env.number("YAW"), std::nullopt);
    EXPECT_EQ(env.triple("POS"), glm::dvec3(0.5, 101.0, -3.0));
}

// Each text is put under POS, and ok says whether triple() must accept it. Two or four parts, an
// empty part, an infinity, letters and a semicolon separator are all rejected. Spaces around the
// parts are allowed.
TEST(DevEnvTest, TriplesNeedExactlyThreeFiniteNumbers) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"1,2,3", true},  {" 1 , 2 , 3 ", true}, {"1,2", false},   {"1,2,3,4", false},
                 {"1,,3", false},  {"1,2,inf", false},    {"a,b,c", false},  {"1;2;3", false}};
    // The text is streamed with a failure, so the message names the case that broke.
    for (const auto& c : cases) {
        const DevEnv env{{"POS", c.text}};
        EXPECT_EQ(env.triple("POS").has_value(), c.ok) << c.text;
    }
}

// Only names starting with TRV426_ are taken, with that prefix removed, so TRV426X_CUBE must not
// come through as X_CUBE.
TEST(DevEnvTest, ReadsOnlyItsOwnPrefixFromTheEnvironment) {
    ::setenv("TRV426_CUBE", "yes", 1);
    ::setenv("TRV426X_CUBE", "no", 1);
    // Both variables are unset before the checks, so the checks see only what from_environment
    // read, and nothing leaks into later tests.
    const DevEnv env = DevEnv::from_environment();
    ::unsetenv("TRV426_CUBE");
    ::unsetenv("TRV426X_CUBE");
    EXPECT_EQ(env.get("CUBE"), "yes");
    EXPECT_FALSE(env.set("X_CUBE"));
}

// With no quit time the shot comes at 5 s. Otherwise it comes one second before the quit (3 gives
// 2), but never sooner than 0.5 s: 1 gives 0.5, and so does 0.2.
TEST(DevEnvTest, ScreenshotComesASecondBeforeTheQuit) {
    EXPECT_EQ(shot_delay(std::nullopt), 5.0);
    EXPECT_EQ(shot_delay(3.0), 2.0);
    EXPECT_EQ(shot_delay(1.0), 0.5);
    EXPECT_EQ(shot_delay(0.2), 0.5);
}

// The particle show comes 0.3 s before the shot. With no quit time that is 5 − 0.3 = 4.7, and a
// quit at 2 puts the shot at 1 and the show at 0.7. A quit at 1 puts the shot at 0.5, yet the show
// stays at 0.3 rather than 0.2. DOUBLE_EQ absorbs the rounding in 5 − 0.3 and 1 − 0.3.
TEST(DevEnvTest, ParticleShowComesBeforeTheScreenshot) {
    EXPECT_DOUBLE_EQ(particles_delay(std::nullopt), 4.7);
    EXPECT_DOUBLE_EQ(particles_delay(2.0), 0.7);
    EXPECT_EQ(particles_delay(1.0), 0.3);
}

// A value without a comma gives the seven default kinds. A value with a comma is split on commas,
// and each part is trimmed of spaces and tabs. Empty parts are kept, so "," gives two empty kinds.
TEST(DevEnvTest, MobKindsFromTheValue) {
    const std::vector<std::string> defaults = {"pig", "cow", "sheep", "chicken", "zombie", "skeleton", "creeper"};
    const struct {
        const char* value;
        std::vector<std::string> kinds;
    } cases[] = {
        {"1", defaults},
        {"pig", defaults},  // no comma: the defaults, not a pig alone
        {"wolf slime", defaults},
        {"pig,cow", {"pig", "cow"}},
        {" wolf ,\tslime ", {"wolf", "slime"}},
        {"pig,", {"pig", ""}},
        {",", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(mob_kinds(c.value), c.kinds) << c.value;
}

// Only the exact lowercase words count. "snow" is rain with the flag set. Anything else, including
// "Thunder", "clear" and "1", falls back to rain without the flag.
TEST(DevEnvTest, WeatherFromTheValue) {
    const struct {
        const char* value;
        WeatherChoice want;
    } cases[] = {
        {"rain", {weather::RAIN, false}},    {"thunder", {weather::THUNDER, false}}, {"snow", {weather::RAIN, true}},
        {"clear", {weather::RAIN, false}},   {"Thunder", {weather::RAIN, false}},    {"1", {weather::RAIN, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(weather_choice(c.value), c.want) << c.value;
}

class DevHooks : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        settings::help_seen = 1;
        make_game();
    }
};

// The lines the hooks of `env` print.
std::vector<std::string> hook_lines(Game& game, const DevEnv& env) {
    ::testing::internal::CaptureStdout();
    // Stdout is captured around this call only, so lines printed in later frames are not returned.
    game.apply_dev_hooks(env);
    std::istringstream in(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    // getline drops the last newline and gives no trailing empty line, so a hook that prints
    // nothing yields an empty vector.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// With no variables set, the title stays up with no player, and 20 frames pass without the app
// quitting.
TEST_F(DevHooks, NoVariableChangesNothing) {
    game->apply_dev_hooks(DevEnv{});
    EXPECT_EQ(game->state, State::menu);
    EXPECT_EQ(game->player, nullptr);
    frames(20);
    EXPECT_FALSE(app->quitting());
}

// FREEZE alone auto-starts a new local world. It stages the look at pitch 12 and yaw 35 and
// freezes both look and movement.
TEST_F(DevHooks, FreezeAloneStartsAFrozenSurvivalWorld) {
    game->apply_dev_hooks(DevEnv{{"FREEZE", "1"}});
    ASSERT_NE(game->player, nullptr);
    EXPECT_EQ(game->state, State::playing);
    EXPECT_EQ(game->player->game_mode, "survival");
    EXPECT_TRUE(game->player->freeze_look);
    EXPECT_TRUE(game->player->freeze_move);
    EXPECT_EQ(game->player->pitch, 12.0);
    EXPECT_EQ(game->player->yaw, 35.0);
    EXPECT_TRUE(game->_saveable);
    EXPECT_EQ(game->world_name, "New World");
}

// ALT 20 puts the player 19 above the spawn point. prev gets the same point, so the move is a
// placement rather than a step from the spawn.
TEST_F(DevHooks, ObserverWithModePitchYawAndHeight) {
    game->apply_dev_hooks(DevEnv{{"OBS", "1"}, {"MODE", "creative"}, {"PITCH", "30"}, {"YAW", "-90"}, {"ALT", "20"}});
    ASSERT_NE(game->player, nullptr);
    const glm::dvec3 spawn = game->player->spawn_point;
    EXPECT_EQ(game->player->game_mode, "creative");
    EXPECT_EQ(game->player->pitch, 30.0);
    EXPECT_EQ(game->player->yaw, -90.0);
    EXPECT_EQ(game->player->pos3, spawn + glm::dvec3(0.0, 19.0, 0.0));
    EXPECT_EQ(game->player->prev, game->player->pos3);
    EXPECT_TRUE(game->player->flying);
}

// POS sets the exact position and freezes the player as FREEZE does. It does not set the look:
// pitch stays 0 here, whereas FREEZE sets 12.
TEST_F(DevHooks, PosPlacesAFlyingFrozenPlayer) {
    game->apply_dev_hooks(DevEnv{{"POS", "0.5,101,-20.25"}});
    ASSERT_NE(game->player, nullptr);
    EXPECT_EQ(game->player->pos3, glm::dvec3(0.5, 101.0, -20.25));
    EXPECT_EQ(game->player->prev, game->player->pos3);
    EXPECT_TRUE(game->player->flying);
    EXPECT_TRUE(game->player->freeze_look && game->player->freeze_move);
    EXPECT_EQ(game->player->pitch, 0.0) << "POS alone leaves the look alone";
}

// The build is laid out from the spawn cell, not from POS. For example, a spawn of (0.5, 65, 0.5)
// gives cell (0, 64, 0). That puts a three-high cobblestone column at x+3, a five-long plank row
// at x+4 along z, and a 2×2×2 cobblestone cube 16 above at x+4, z+1.
TEST_F(DevHooks, DemoAndCubeBuildBesideTheStartCell) {
    game->apply_dev_hooks(DevEnv{{"DEMO", "1"}, {"CUBE", "1"}, {"POS", "0.5,120,0.5"}});
    ASSERT_NE(game->manager, nullptr);
    const glm::dvec3 s = game->player->spawn_point;  // where auto-start put the player, before POS
    // std::trunc rounds toward zero, so for a negative spawn coordinate this differs from floor.
    const int x = static_cast<int>(std::trunc(s.x)), y = static_cast<int>(std::trunc(s.y - 1.0)),
              z = static_cast<int>(std::trunc(s.z));
    ChunkManager& m = *game->manager;
    for (int dy = 0; dy < 3; ++dy) EXPECT_EQ(m.get_block(x + 3, y + dy, z), COBBLESTONE) << dy;
    for (int dz = -2; dz <= 2; ++dz) EXPECT_EQ(m.get_block(x + 4, y, z + dz), PLANKS) << dz;
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 2; ++dy)
            for (int dz = 0; dz < 2; ++dz) EXPECT_EQ(m.get_block(x + 4 + dx, y + 16 + dy, z + 1 + dz), COBBLESTONE);
    // No chunk is left waiting for a remesh once the hooks return.
    EXPECT_EQ(m.marked_count(), 0u) << "the build is meshed before the first frame";
}

// TIME takes effect at once, before any frame. QUIT_AFTER 1.5 puts the shot at 0.5 s, as
// shot_delay gives.
TEST_F(DevHooks, TimeSetsTheClockAndShotPrintsTheLines) {
    game->apply_dev_hooks(DevEnv{{"FREEZE", "1"}, {"TIME", "18000"}, {"SHOT", (home.path() / "s.png").string()},
                                  {"QUIT_AFTER", "1.5"}});
    EXPECT_EQ(game->daynight->time, 18000.0);
    ::testing::internal::CaptureStdout();
    int n = 0;
    // The cap of 100 frames turns a hook that never quits into a failed count instead of a hang.
    while (!app->quitting() && n < 100) {
        app->step();
        ++n;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The headless backend steps 0.05 s a frame, so frame k ends at 0.05·k, and k = 30 is the
    // first to reach 1.5.
    EXPECT_EQ(n, 30) << "quits in the frame that reaches 1.5 s (frame time 0.05 s, the first frame at 0.05)";

    std::istringstream lines(out);
    std::string daynight, capture, extra;
    std::getline(lines, daynight);
    std::getline(lines, capture);
    // Exactly two lines must be printed during the whole run.
    EXPECT_FALSE(std::getline(lines, extra)) << out;
    // rfind with position 0 is a prefix test: the line must start with this text. By the shot, the
    // clock has run from 18000 to 18010.
    EXPECT_EQ(daynight.rfind("DAYNIGHT time=18010 sky=(8, 10, 28) daylight=0.28 is_night=True", 0), 0u) << daynight;
    // The player is frozen, so the position now is the position at the shot.
    const glm::dvec3 p = game->player->pos3;  // frozen since the shot
    const std::string pos = "[" + format_real(round_to_places(p.x, 1)) + ", " + format_real(round_to_places(p.y, 1)) +
                            ", " + format_real(round_to_places(p.z, 1)) + "]";
    const std::string head = "CAPTURE state=playing mode=survival pos=" + pos + " chunks=";
    ASSERT_EQ(capture.substr(0, head.size()), head) << capture;
    const int chunks = std::stoi(capture.substr(head.size()));
    // The count must be at least the spawn chunk and its four neighbours, and at most what the
    // manager holds.
    EXPECT_GE(chunks, 5) << "the spawn chunk and its neighbours at least";
    EXPECT_LE(static_cast<std::size_t>(chunks), game->manager->chunks().size());
}

// On the title there is no world clock, so there is no DAYNIGHT line. CAPTURE counts the backdrop
// manager's chunks instead.
TEST_F(DevHooks, CaptureWithoutAWorldCountsTheBackdrop) {
    EXPECT_EQ(game->daynight_line(), std::nullopt);
    EXPECT_EQ(game->capture_line(),
              "CAPTURE state=menu backdrop_chunks=" + std::to_string(game->bd_manager->chunks().size()));
    EXPECT_GT(game->bd_manager->chunks().size(), 0u);
}

// update(0.0) recomputes the sky for the new time without advancing it. 1000.5 prints as 1000. The
// dusk line is built from the live sky and daylight, so it tests the format rather than the colour
// curve.
TEST_F(DevHooks, DaynightLineByDayAndAtDusk) {
    game->apply_dev_hooks(DevEnv{{"FREEZE", "1"}});
    game->daynight->time = 1000.5;
    game->daynight->update(0.0);
    EXPECT_EQ(game->daynight_line(), "DAYNIGHT time=1000 sky=(120, 167, 255) daylight=1.00 is_night=False");
    game->daynight->time = 12500.0;
    game->daynight->update(0.0);
    const auto dusk = game->daynight_line();
    ASSERT_TRUE(dusk);
    const glm::dvec3 sky = game->daynight->sky;
    EXPECT_EQ(*dusk, "DAYNIGHT time=12500 sky=(" + format_number(sky.r) + ", " + format_number(sky.g) + ", " +
                         format_number(sky.b) + ") daylight=" + format_fixed(game->daynight->daylight, 2) +
                         " is_night=False");
}

// Before sound::init there are no clips, the sample flag is off and the particle pool is empty.
TEST_F(DevHooks, SoundCheckCountsClipsAndThePool) {
    EXPECT_EQ(sndcheck_line(), "SNDCHECK clips=0 sample=False particles_pool=0");
    const fs::path audio = home.path() / "assets" / "audio";
    fs::create_directories(audio);
    for (const char* name : {"dig_stone", "dig_wood", "click"}) {
        // Each clip is 64 samples of one constant level, which is enough for a valid WAV.
        const auto bytes = art::encode_wav(std::vector<std::int16_t>(64, 1000), art::SAMPLE_RATE);
        std::ofstream(audio / (std::string(name) + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(sound::init(home.path()));
    particles::init(stand_in_atlas());
    // Three files give three clips. particles::init fills the pool to 90.
    EXPECT_EQ(sndcheck_line(), "SNDCHECK clips=3 sample=True particles_pool=90");
    // Without dig_stone the sample flag turns False while two clips remain, so the flag reports on
    // that clip. Re-running sound::init rescans the folder, and the pool stays at 90.
    fs::remove(audio / "dig_stone.wav");
    ASSERT_TRUE(sound::init(home.path()));
    EXPECT_EQ(sndcheck_line(), "SNDCHECK clips=2 sample=False particles_pool=90");
}

// The cases run in order against one saves folder. createquit makes "Quit Cycle Test" and returns
// to the list with one world, and createplay starts "Menu Flow Test". The capitalised "Worlds" is
// not recognised and leaves the title as it was.
TEST_F(DevHooks, TitleScreens) {
    const struct {
        const char* value;
        std::string state;
        std::vector<std::string> lines;
    } cases[] = {
        {"options", "options", {}},
        {"create", "create", {}},
        {"worlds", "worlds", {"WORLDSOK state=worlds worlds=0"}},
        {"createquit", "worlds", {"CREATEQUIT listed_after=True count=1 empty_label=False"}},
        {"worlds", "worlds", {"WORLDSOK state=worlds worlds=1"}},
        {"createplay", "playing", {"CREATEPLAY state=playing mode=survival world=Menu Flow Test saveable=True"}},
        {"Worlds", "menu", {}},
    };
    // One saves folder throughout: each case sees the worlds the ones before it made.
    game.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // A fresh Game for each case starts from the title menu.
        make_game();
        EXPECT_EQ(hook_lines(*game, DevEnv{{"SCREEN", c.value}}), c.lines);
        EXPECT_EQ(state_name(game->state), c.state);
        game.reset();
    }
    // Exactly the two worlds made by createquit and createplay are left.
    std::set<std::string> names;
    for (const save::WorldEntry& w : save::list_worlds(saves())) names.insert(w.name);
    EXPECT_EQ(names, (std::set<std::string>{"Menu Flow Test", "Quit Cycle Test"}));
}

// Seven worlds are saved, yet worlds=5, so the line counts shown rows, not saved worlds.
TEST_F(DevHooks, ManyWorldsShowFiveRows) {
    for (int i = 0; i < 7; ++i) {
        save::SaveRecord r;
        r.level.name = "World " + std::to_string(i);
        r.level.seed = i + 1;
        ASSERT_TRUE(save::save_world(saves(), r));
    }
    EXPECT_EQ(hook_lines(*game, DevEnv{{"SCREEN", "worlds"}}),
              std::vector<std::string>{"WORLDSOK state=worlds worlds=5"});
}

// With a world running, no SCREEN value prints or changes state, and only the world start() made
// is saved.
TEST_F(DevHooks, TitleScreensStayAwayFromARunningWorld) {
    start();
    for (const char* v : {"worlds", "createquit", "createplay", "options"}) {
        EXPECT_TRUE(hook_lines(*game, DevEnv{{"SCREEN", v}}).empty()) << v;
        EXPECT_EQ(game->state, State::playing) << v;
    }
    EXPECT_EQ(save::list_worlds(saves()).size(), 1u);
}

// The first run plays 10 frames and quits to the menu, which saves "New World" with eight
// overworld edits and the player's position.
TEST_F(DevHooks, LoadTheWorldAnEarlierRunMade) {
    game->apply_dev_hooks(DevEnv{{"FREEZE", "1"}, {"DEMO", "1"}});
    frames(10);
    game->quit_to_menu();
    const auto saved = save::load_world(saves(), "New World");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->edits.at(0).dim, "overworld");
    const std::vector<save::BlockEdit>& edits = saved->edits[0].edits;
    ASSERT_EQ(edits.size(), 8u);
    const auto& pos = saved->level.player.pos;
    ASSERT_TRUE(pos);

    // The same Game, now back at the title, runs the hooks again to load that save.
    const std::vector<std::string> lines = hook_lines(*game, DevEnv{{"FREEZE", "1"}, {"LOAD", "New World"}});
    const save::BlockEdit& e = edits.front();
    // The position is rounded to one place and the time is rounded half to even, matching how
    // LOADTEST prints them.
    const std::string saved_pos = format_list({format_real(round_to_places((*pos)[0], 1)),
                                               format_real(round_to_places((*pos)[1], 1)),
                                               format_real(round_to_places((*pos)[2], 1))});
    const std::string cell = std::to_string(e.x) + "," + std::to_string(e.y) + "," + std::to_string(e.z);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "LOADTEST name=New World pos=" + saved_pos +
                             " hp=20 time=" + std::to_string(round_to_even_int(saved->level.time)),
                         "EDITCHECK cell=(" + cell + ") want=" + std::to_string(e.id) + " got=" + std::to_string(e.id) +
                             " count=8"}));
    EXPECT_EQ(game->world_name, "New World");
    EXPECT_TRUE(game->player->freeze_look) << "the loaded world is staged like any other";
    EXPECT_EQ(save::list_worlds(saves()).size(), 1u) << "no new world was made";
}

// The world is saved while in the nether, yet EDITCHECK still checks the first overworld edit,
// while the loaded world resumes in the nether.
TEST_F(DevHooks, TheLoadCheckLooksAtTheOverworldWhereverThePlayerWasSaved) {
    game->apply_dev_hooks(DevEnv{{"FREEZE", "1"}, {"DEMO", "1"}});
    frames(2);
    game->switch_dimension("nether", game->player->pos3);
    game->quit_to_menu();
    const auto saved = save::load_world(saves(), "New World");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->level.current_dim, "nether");
    const save::BlockEdit& e = saved->edits.at(0).edits.at(0);

    const std::vector<std::string> lines = hook_lines(*game, DevEnv{{"FREEZE", "1"}, {"LOAD", "New World"}});
    ASSERT_EQ(game->current_dim, "nether");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "EDITCHECK cell=(" + std::to_string(e.x) + "," + std::to_string(e.y) + "," + std::to_string(e.z) +
                            ") want=" + std::to_string(e.id) + " got=" + std::to_string(e.id) + " count=8");
}

// stderr is captured only to keep the error out of the test log. Even with FREEZE and DEMO,
// nothing starts and no folder is made for the name.
TEST_F(DevHooks, LoadOfAWorldThatIsNotThereStartsNothing) {
    ::testing::internal::CaptureStderr();
    const auto lines = hook_lines(*game, DevEnv{{"FREEZE", "1"}, {"LOAD", "Nowhere"}, {"DEMO", "1"}});
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(game->state, State::menu);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_FALSE(fs::exists(saves() / "Nowhere"));
}

// The banner with the given version is enabled after a single frame.
TEST_F(DevHooks, FakeUpdateShowsTheBannerOnTheFirstFrame) {
    game->apply_dev_hooks(DevEnv{{"FAKEUPDATE", "9.9.9"}});
    frames(1);
    EXPECT_TRUE(game->main_menu->update_banner()->enabled());
    EXPECT_NE(game->main_menu->update_banner()->text().find("9.9.9"), std::string::npos);
}

TEST_F(DevHooks, AWorldThatCannotStartLeavesTheTitleAsItWas) {
    // A bound port that is not listening refuses connections, so JOIN fails with "Connection
    // refused".
    PortBlocker refused(/*listen=*/false);
    ASSERT_NE(refused.port(), 0);
    game->lan_port = refused.port();
    ::testing::internal::CaptureStderr();
    game->apply_dev_hooks(DevEnv{{"FREEZE", "1"}, {"JOIN", "127.0.0.1"}});
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Connection refused"), std::string::npos);
    // The failed start leaves the title menu and its backdrop in place, with no player.
    EXPECT_EQ(game->state, State::menu);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_NE(game->bd_manager, nullptr);
}

}  // namespace
}  // namespace tv::gametest
