// Frame timing of the real game under a window (run it under Xvfb): not part of the test suite.
// Built and run by bench/frame_timing.sh against a Release build.
//
//   start    frames from start_game until the inner 7 x 7 chunks around the player are meshed
//            (over several new worlds);
//   standing frame times while a frozen player stands in a loaded world;
//   flying   frame times while an observer flies along +x through new terrain at flying speed.
//
// A frame is timed as one whole App::step(): events, the game's frame step, every entity's
// update, drawing and presenting; "update" lines time the game's frame step alone.

#include "config.hpp"
#include "engine/chunk_manager.hpp"
#include "engine/particles.hpp"
#include "engine/shaders.hpp"
#include "engine/sound.hpp"
#include "entities/player.hpp"
#include "game.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "settings.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace tv;
using Clock = std::chrono::steady_clock;

int inner_meshed(const ChunkManager& m, const glm::dvec3& p) {
    const int cx = static_cast<int>(std::floor(p.x / CHUNK_SIZE)), cz = static_cast<int>(std::floor(p.z / CHUNK_SIZE));
    int n = 0;
    for (int dx = -3; dx <= 3; ++dx)
        for (int dz = -3; dz <= 3; ++dz) n += m.is_meshed(cx + dx, cz + dz);
    return n;
}

double step_ms(platform::App& app) {
    const auto t0 = Clock::now();
    app.step();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))]; };
    std::printf("%-9s frames=%zu median=%.2f ms p99=%.2f ms max=%.2f ms\n", what, ms.size(), at(0.5), at(0.99), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : platform::executable_dir();
    const int worlds = argc > 2 ? std::atoi(argv[2]) : 5;
    settings::init_options_path(false, std::filesystem::temp_directory_path());
    settings::help_seen = 1;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    platform::App app(platform::sdl::make_backend(), platform::WindowConfig{});
    platform::set_asset_folder(root);
    auto terrain = platform::Texture::load(root / "assets/textures/terrain.png");
    if (!terrain) {
        std::fprintf(stderr, "no terrain atlas under %s\n", root.c_str());
        return 1;
    }
    auto icons = platform::Texture::load(root / "assets/textures/icons.png");
    auto mob = platform::Texture::load(root / "assets/textures/mob.png");
    sound::init(root, &app.audio());
    particles::init(terrain);
    Game game(terrain, icons, mob, [](const std::string&, const std::string&, std::chrono::milliseconds) {
        return std::optional<std::string>();
    });
    // The game's own frame step, timed apart from the rest of the frame.
    std::vector<double> hook_ms;
    app.set_frame_hook([&] {
        const auto t0 = Clock::now();
        game.update();
        hook_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    });
    set_scene_inputs(1.0f, DAY_SKY);
    for (int i = 0; i < 30; ++i) app.step();  // the title, so the GL objects exist

    // Frames until the inner 7 x 7 are meshed, over several new worlds.
    std::vector<int> start_frames;
    for (int w = 0; w < worlds; ++w) {
        game.start_game(WorldStart::new_world("creative"));
        int n = 0;
        while (inner_meshed(*game.manager, game.player->pos3) < 49 && n < 1000) {
            app.step();
            ++n;
        }
        start_frames.push_back(n);
        if (w + 1 < worlds) game.quit_to_menu();
    }
    std::printf("start     frames until the inner 7x7 are meshed:");
    for (int n : start_frames) std::printf(" %d", n);
    std::printf("\n");

    // Standing: frozen in the loaded world.
    Player& p = *game.player;
    p.freeze_look = p.freeze_move = true;
    p.flying = true;
    p.pitch = 12.0;
    p.yaw = 35.0;
    for (int i = 0; i < 120; ++i) app.step();
    std::vector<double> standing;
    hook_ms.clear();
    for (int i = 0; i < 1200; ++i) standing.push_back(step_ms(app));
    report("standing", standing);
    report("  update", hook_ms);

    // Flying along +x at flying speed (0.6 blocks a tick), 7 blocks up, looking ahead.
    p.pos3.y += 7.0;
    p.prev = p.pos3;
    p.yaw = 90.0;
    std::vector<double> flying;
    hook_ms.clear();
    const auto t_end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < t_end) {
        const double ms = step_ms(app);
        flying.push_back(ms);
        p.pos3.x += Player::FLY_SPEED * TPS * app.dt();
        p.prev = p.pos3;
    }
    report("flying", flying);
    report("  update", hook_ms);
    std::printf("flown     %.0f blocks along +x; chunks held %zu\n", p.pos3.x - p.spawn_point.x, game.manager->chunks().size());
    std::fflush(stdout);
    std::_Exit(0);
}
