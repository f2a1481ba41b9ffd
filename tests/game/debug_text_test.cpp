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

// The text keeps its place in a 16:9 window and, in a window of any other shape, the same distance
// from the left edge, following the window as it changes; every line stays inside.
TEST_F(DebugInWorld, TheTextStaysInsideWindowsOfEveryShape) {
    settings::help_seen = 1;
    make_game();
    start();
    const struct {
        glm::ivec2 size;
        float left;
    } windows[] = {{{1280, 720}, -0.86f}, {{640, 480}, -0.86f + (16.0f / 9.0f - 4.0f / 3.0f) / 2.0f},
                   {{800, 600}, -0.86f + (16.0f / 9.0f - 4.0f / 3.0f) / 2.0f}, {{480, 640}, -0.86f + (16.0f / 9.0f - 0.75f) / 2.0f},
                   {{1920, 800}, -0.86f + (16.0f / 9.0f - 2.4f) / 2.0f}, {{1920, 1080}, -0.86f}};
    for (const auto& w : windows) {
        SCOPED_TRACE(::testing::PrintToString(w.size.x) + " x " + ::testing::PrintToString(w.size.y));
        backend->set_window_size(w.size);
        frames(1);
        const float half = static_cast<float>(w.size.x) / static_cast<float>(w.size.y) / 2.0f;
        const glm::vec4 b = game->debug->bounds();
        EXPECT_NEAR(b.x, w.left, 1e-5f);
        EXPECT_NEAR(b.x + half, -0.86f + 8.0f / 9.0f, 1e-5f) << "as far from the left edge as in a 16:9 window";
        EXPECT_LE(b.z, half);
        EXPECT_FLOAT_EQ(b.w, 0.46f);
    }
}

}  // namespace
}  // namespace tv::gametest
