// The one set of options the options file fills reaches everything that reads it: the sound's
// volumes, the world's player (field of view), and the options screen, whose Done writes them back.

#include "game_fixture.hpp"

#include "ui/title_menus.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tv {
namespace {

using gametest::GameTest;

class GameOptions : public GameTest {};

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(GameOptions, TheSoundFollowsTheVolumesAsTheyChange) {
    make_game();
    const struct {
        int sound, music;
        double sound_factor, music_factor;
    } cases[] = {{80, 50, 0.8, 0.5}, {0, 100, 0.0, 1.0}, {40, 0, 0.4, 0.0}};
    for (const auto& c : cases) {
        settings::sound_volume = c.sound;
        settings::music_volume = c.music;
        EXPECT_DOUBLE_EQ(sound::sound_factor(), c.sound_factor) << c.sound;
        EXPECT_DOUBLE_EQ(sound::music_factor(), c.music_factor) << c.music;
    }
}

TEST_F(GameOptions, TheWorldsPlayerTakesTheFieldOfViewAndFollowsItsChanges) {
    settings::fov = 80.0;
    make_game();
    start();
    frames(2);
    EXPECT_FLOAT_EQ(app->camera().fov, 80.0f);
    settings::fov = 70.0;  // as the options screen over the pause menu sets it
    frames(100);
    EXPECT_NEAR(app->camera().fov, 70.0f, 0.1f);
}

TEST_F(GameOptions, TheOptionsScreenShowsTheValuesAndItsDoneWritesTheFile) {
    make_game();
    game->open_options();
    settings::fov = 75.0;
    settings::sound_volume = 30;
    game->options_menu->refresh_labels();
    EXPECT_EQ(game->options_menu->fov_label()->text(), "FOV: 75");
    EXPECT_EQ(game->options_menu->sound_label()->text(), "Sound Volume: 30");
    game->options_menu->done();
    EXPECT_EQ(game->state, State::menu);
    const std::string text = read_file(settings::options_path());
    EXPECT_NE(text.find("fov:75"), std::string::npos) << text;
    EXPECT_NE(text.find("sound_volume:30"), std::string::npos) << text;
}

}  // namespace
}  // namespace tv
