// The debug text: the frame-rate counter, the five lines, the player's chunk and biome.

#include "game_fixture.hpp"

#include "world/biome.hpp"

#include <vector>

namespace tv::gametest {
namespace {

TEST(FpsCounter, RateOverHalfSecondWindowsRoundedHalfToEven) {
    const struct {
        std::vector<double> frames;
        int rate;
    } cases[] = {
        {{0.4, 0.4}, 2},               // 2 / 0.8 = 2.5
        {{0.1, 0.1, 0.1, 0.1, 0.1}, 10},
        {{0.2, 0.2}, 0},               // the first half second has not passed
        {{0.3, 0.3}, 3},               // 3.33
        {{0.4, 0.4, 0.4}, 2},          // the third frame starts a new window
        {{0.25, 0.25, 0.25, 0.25}, 4},
        {{1.0 / 60, 0.45, 0.05}, 6},   // 3 / 0.5167 = 5.8
        {{2.0}, 0},                    // 0.5 -> halves to 0
        {{0.4, 0.4, 0.2, 0.2, 0.2}, 5},
    };
    for (const auto& c : cases) {
        FpsCounter f;
        for (double dt : c.frames) f.add(dt);
        EXPECT_EQ(f.rate, c.rate) << ::testing::PrintToString(c.frames);
    }
}

TEST(DebugText, FiveLinesInTheirFixedForm) {
    DebugInfo info;
    info.mode = "survival";
    info.feet = {-0.5, 70.0, 15.99};
    info.cx = -1;
    info.cz = 0;
    info.biome = biome::PLAINS;
    info.loaded_chunks = 81;
    info.fps = 60;
    info.on_ground = true;
    info.flying = false;
    EXPECT_EQ(debug_text(info),
              "Tessarine Vesk 4.2.6 (clone)   [survival]\n"
              "XYZ: -0.50 / 70.00 / 15.99\n"
              "chunk: -1, 0   biome: Plains\n"
              "loaded chunks: 81   FPS: 60\n"
              "on_ground: True   flying: False");

    info.biome.reset();
    info.feet = {-0.001, 0.005, 1e6};
    info.mode = "creative";
    info.flying = true;
    const std::string t = debug_text(info);
    EXPECT_NE(t.find("[creative]"), std::string::npos);
    EXPECT_NE(t.find("XYZ: -0.00 / 0.01 / 1000000.00\n"), std::string::npos) << t;
    EXPECT_NE(t.find("biome: ?\n"), std::string::npos);
    EXPECT_NE(t.find("flying: True"), std::string::npos);

    info.biome = 0;  // every nether column
    EXPECT_NE(debug_text(info).find("biome: Ocean\n"), std::string::npos);
}

using DebugInWorld = GameTest;

TEST_F(DebugInWorld, ChunkAndBiomeTakeTheFloorOfThePosition) {
    settings::help_seen = 1;
    make_game();
    start();
    game->manager->preload(-1, 0);
    game->player->pos3 = {-0.5, 70.0, 15.99};
    game->_update_debug();
    const Chunk* c = game->manager->chunk(-1, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(game->_current_biome());
    EXPECT_EQ(*game->_current_biome(), c->biome_at(15, 15));
    const std::string& t = game->debug->text();
    EXPECT_NE(t.find("XYZ: -0.50 / 70.00 / 15.99\n"), std::string::npos) << t;
    EXPECT_NE(t.find(std::string("chunk: -1, 0   biome: ") + biome::name(c->biome_at(15, 15)) + "\n"), std::string::npos)
        << t;
    EXPECT_NE(t.find("loaded chunks: " + std::to_string(game->manager->chunks().size()) + "   FPS: "), std::string::npos);

    // Straight after a jump into chunks nothing has loaded yet.
    game->player->pos3 = {5000.5, 80.0, -7000.5};
    game->_update_debug();
    EXPECT_FALSE(game->_current_biome());
    EXPECT_NE(game->debug->text().find("chunk: 312, -438   biome: ?\n"), std::string::npos) << game->debug->text();
}

TEST_F(DebugInWorld, HiddenTextKeepsItsLastWordsWhileTheRateRunsOn) {
    settings::help_seen = 1;
    make_game();
    start();
    EXPECT_EQ(game->debug->text(), "") << "empty until the first frame writes it";
    frames(12);  // 0.6 s at 0.05 s a frame
    EXPECT_EQ(game->_fps.rate, 20);
    EXPECT_NE(game->debug->text().find("FPS: 20"), std::string::npos);
    game->input("f3");
    const std::string frozen = game->debug->text();
    backend->set_frame_time(0.1);
    frames(11);  // what is left of the current window, then one whole window of five frames
    EXPECT_EQ(game->_fps.rate, 10);
    EXPECT_EQ(game->debug->text(), frozen);
    EXPECT_FALSE(game->debug->enabled());
}

}  // namespace
}  // namespace tv::gametest
