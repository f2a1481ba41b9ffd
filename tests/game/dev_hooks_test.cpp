// The developer variables that start and record a world.

#include "game_fixture.hpp"

#include "dev_hooks.hpp"
#include "util/format.hpp"
#include "net/protocol.hpp"

#include <cmath>
#include <sstream>
#include <string>

namespace tv::gametest {
namespace {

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

TEST(DevEnvTest, TriplesNeedExactlyThreeFiniteNumbers) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"1,2,3", true},  {" 1 , 2 , 3 ", true}, {"1,2", false},   {"1,2,3,4", false},
                 {"1,,3", false},  {"1,2,inf", false},    {"a,b,c", false},  {"1;2;3", false}};
    for (const auto& c : cases) {
        const DevEnv env{{"POS", c.text}};
        EXPECT_EQ(env.triple("POS").has_value(), c.ok) << c.text;
    }
}

TEST(DevEnvTest, ReadsOnlyItsOwnPrefixFromTheEnvironment) {
    ::setenv("TRV426_CUBE", "yes", 1);
    ::setenv("TRV426X_CUBE", "no", 1);
    const DevEnv env = DevEnv::from_environment();
    ::unsetenv("TRV426_CUBE");
    ::unsetenv("TRV426X_CUBE");
    EXPECT_EQ(env.get("CUBE"), "yes");
    EXPECT_FALSE(env.set("X_CUBE"));
}

TEST(DevEnvTest, ScreenshotComesASecondBeforeTheQuit) {
    EXPECT_EQ(shot_delay(std::nullopt), 5.0);
    EXPECT_EQ(shot_delay(3.0), 2.0);
    EXPECT_EQ(shot_delay(1.0), 0.5);
    EXPECT_EQ(shot_delay(0.2), 0.5);
}

class DevHooks : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        settings::help_seen = 1;
        make_game();
    }
};

TEST_F(DevHooks, NoVariableChangesNothing) {
    game->apply_dev_hooks(DevEnv{});
    EXPECT_EQ(game->state, "menu");
    EXPECT_EQ(game->player, nullptr);
    frames(20);
    EXPECT_FALSE(app->quitting());
}

TEST_F(DevHooks, FreezeAloneStartsAFrozenSurvivalWorld) {
    game->apply_dev_hooks(DevEnv{{"FREEZE", "1"}});
    ASSERT_NE(game->player, nullptr);
    EXPECT_EQ(game->state, "playing");
    EXPECT_EQ(game->player->game_mode, "survival");
    EXPECT_TRUE(game->player->freeze_look);
    EXPECT_TRUE(game->player->freeze_move);
    EXPECT_EQ(game->player->pitch, 12.0);
    EXPECT_EQ(game->player->yaw, 35.0);
    EXPECT_TRUE(game->_saveable);
    EXPECT_EQ(game->world_name, "New World");
}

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

TEST_F(DevHooks, PosPlacesAFlyingFrozenPlayer) {
    game->apply_dev_hooks(DevEnv{{"POS", "0.5,101,-20.25"}});
    ASSERT_NE(game->player, nullptr);
    EXPECT_EQ(game->player->pos3, glm::dvec3(0.5, 101.0, -20.25));
    EXPECT_EQ(game->player->prev, game->player->pos3);
    EXPECT_TRUE(game->player->flying);
    EXPECT_TRUE(game->player->freeze_look && game->player->freeze_move);
    EXPECT_EQ(game->player->pitch, 0.0) << "POS alone leaves the look alone";
}

TEST_F(DevHooks, DemoAndCubeBuildBesideTheStartCell) {
    game->apply_dev_hooks(DevEnv{{"DEMO", "1"}, {"CUBE", "1"}, {"POS", "0.5,120,0.5"}});
    ASSERT_NE(game->manager, nullptr);
    const glm::dvec3 s = game->player->spawn_point;  // where auto-start put the player, before POS
    const int x = static_cast<int>(std::trunc(s.x)), y = static_cast<int>(std::trunc(s.y - 1.0)),
              z = static_cast<int>(std::trunc(s.z));
    ChunkManager& m = *game->manager;
    for (int dy = 0; dy < 3; ++dy) EXPECT_EQ(m.get_block(x + 3, y + dy, z), COBBLESTONE) << dy;
    for (int dz = -2; dz <= 2; ++dz) EXPECT_EQ(m.get_block(x + 4, y, z + dz), PLANKS) << dz;
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 2; ++dy)
            for (int dz = 0; dz < 2; ++dz) EXPECT_EQ(m.get_block(x + 4 + dx, y + 16 + dy, z + 1 + dz), COBBLESTONE);
    EXPECT_EQ(m.marked_count(), 0u) << "the build is meshed before the first frame";
}

TEST_F(DevHooks, TimeSetsTheClockAndShotPrintsTheLines) {
    game->apply_dev_hooks(DevEnv{{"FREEZE", "1"}, {"TIME", "18000"}, {"SHOT", (home.path() / "s.png").string()},
                                  {"QUIT_AFTER", "1.5"}});
    EXPECT_EQ(game->daynight->time, 18000.0);
    ::testing::internal::CaptureStdout();
    int n = 0;
    while (!app->quitting() && n < 100) {
        app->step();
        ++n;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, 30) << "quits in the frame that reaches 1.5 s (frame time 0.05 s, the first frame at 0.05)";

    std::istringstream lines(out);
    std::string daynight, capture, extra;
    std::getline(lines, daynight);
    std::getline(lines, capture);
    EXPECT_FALSE(std::getline(lines, extra)) << out;
    EXPECT_EQ(daynight.rfind("DAYNIGHT time=18010 sky=(8, 10, 28) daylight=0.28 is_night=True", 0), 0u) << daynight;
    const glm::dvec3 p = game->player->pos3;  // frozen since the shot
    const std::string pos = "[" + format_real(round_to_places(p.x, 1)) + ", " + format_real(round_to_places(p.y, 1)) +
                            ", " + format_real(round_to_places(p.z, 1)) + "]";
    const std::string head = "CAPTURE state=playing mode=survival pos=" + pos + " chunks=";
    ASSERT_EQ(capture.substr(0, head.size()), head) << capture;
    const int chunks = std::stoi(capture.substr(head.size()));
    EXPECT_GE(chunks, 5) << "the spawn chunk and its neighbours at least";
    EXPECT_LE(static_cast<std::size_t>(chunks), game->manager->chunks().size());
}

TEST_F(DevHooks, CaptureWithoutAWorldCountsTheBackdrop) {
    EXPECT_EQ(game->daynight_line(), std::nullopt);
    EXPECT_EQ(game->capture_line(),
              "CAPTURE state=menu backdrop_chunks=" + std::to_string(game->bd_manager->chunks().size()));
    EXPECT_GT(game->bd_manager->chunks().size(), 0u);
}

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

TEST_F(DevHooks, AWorldThatCannotStartLeavesTheTitleAsItWas) {
    PortBlocker refused(net::PORT);
    if (!refused.held()) GTEST_SKIP() << "port in use by another program";
    game->apply_dev_hooks(DevEnv{{"FREEZE", "1"}, {"JOIN", "127.0.0.1"}});
    EXPECT_EQ(game->state, "menu");
    EXPECT_EQ(game->player, nullptr);
    EXPECT_NE(game->bd_manager, nullptr);
}

}  // namespace
}  // namespace tv::gametest
