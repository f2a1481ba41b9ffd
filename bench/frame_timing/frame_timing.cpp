// Frame timing and resident memory of the real game under a window (run it under Xvfb): not part
// of the test suite. Built and run by bench/frame_timing.sh against a Release build, in a HOME
// that holds the committed world "Fixed Seed" (seed 1737), so every scene is the same each time.
//
// Each round loads that world, waits until the inner 7 x 7 chunks around the player are meshed,
// then times these scenes one after the other:
//   standing   the frozen player looks over the spawn (the saved view);
//   particles  the same view with the particle pool kept full of explosion puffs 3 blocks ahead;
//   turning    the same place, turning at 90 degrees a second;
//   mobs       the saved view with a crowd of 14 standing animals in front;
//   flying     an observer 7 blocks up flies along +x through new terrain, each frame as far as
//              flying speed takes it in 1/60 s (so every machine flies the same path per frame).
// Resident memory is read after "standing" (the world at the default distance). Rounds alternate
// with the scenes, so a busy moment of the machine touches every scene alike; the summary takes
// the best round of each scene.
//
// A frame is timed as one whole App::step(): events, the game's frame step, every entity's
// update, drawing and presenting. Besides wall time, each scene reports the CPU time of the whole
// process per frame (every thread: the game, the chunk worker, the rasteriser's threads), which
// a busy machine disturbs much less. Under valgrind --tool=callgrind --collect-atstart=no, every
// scene is dumped on its own ("standing", ...), for instruction counts of each.
//
// Usage: frame_timing [asset-root] [rounds = 3] [frames per scene = 600]

#include "config.hpp"
#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "game/game.hpp"
#include "game/settings.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "render/chunk_manager.hpp"
#include "render/particles.hpp"
#include "render/shaders.hpp"
#include "render/sound.hpp"
#include "world/random.hpp"
#include "world/save.hpp"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tv;
using Clock = std::chrono::steady_clock;

constexpr const char* WORLD = "Fixed Seed";
constexpr double TURN_DEGREES_PER_SECOND = 90.0;
constexpr double FLY_STEP = tv::Player::FLY_SPEED * tv::TPS / 60.0;  // blocks a frame
constexpr int CROWD = 14;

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

// CPU time of the whole process (every thread: the game, the chunk worker and the rasteriser's
// threads), which a busy machine disturbs far less than wall time.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Summary {
    double median = 0.0, p99 = 0.0, max = 0.0;
    double cpu = 0.0;  // process CPU time per frame, mean
    std::size_t frames = 0;
};

Summary summarise(std::vector<double> ms, double cpu_ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.99), ms.back(), cpu_ms / static_cast<double>(ms.size()), ms.size()};
}

void print_row(const char* what, const Summary& s) {
    std::printf("%-10s frames=%-5zu median=%6.2f ms  p99=%6.2f ms  max=%6.2f ms  cpu=%6.2f ms/frame\n", what, s.frames,
                s.median, s.p99, s.max, s.cpu);
}

// VmRSS, RssAnon and RssFile in MB.
std::array<double, 3> resident_mb() {
    std::array<double, 3> out{};
    std::ifstream in("/proc/self/status");
    std::string key;
    double kb = 0.0;
    std::string unit;
    while (in >> key) {
        if (key == "VmRSS:" || key == "RssAnon:" || key == "RssFile:") {
            in >> kb >> unit;
            out[key == "VmRSS:" ? 0 : key == "RssAnon:" ? 1 : 2] = kb / 1024.0;
        }
    }
    return out;
}

// The height just above the highest block of column (x, z).
double ground_above(const ChunkManager& m, int x, int z) {
    for (int y = WORLD_HEIGHT - 1; y >= 0; --y)
        if (m.get_block(x, y, z) != AIR) return y + 1.0;
    return SEA_LEVEL + 1.0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : platform::executable_dir();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 600;
    settings::init_options_path(false, std::filesystem::temp_directory_path());
    settings::help_seen = 1;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    rng::seed(1737);  // the same particles and mob spawns every run
    const auto record = save::load_world(settings::saves_dir(), WORLD);
    if (!record) {
        std::fprintf(stderr, "no world \"%s\" under %s\n", WORLD, settings::saves_dir().c_str());
        return 1;
    }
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
    app.set_frame_hook([&] { game.update(); });
    set_scene_inputs(1.0f, DAY_SKY);
    for (int i = 0; i < 30; ++i) app.step();  // the title, so the GL objects exist

    std::map<std::string, std::vector<Summary>> by_scene;
    std::vector<int> start_frames;
    std::vector<std::array<double, 3>> rss;
    auto timed = [&](const char* scene, int n, auto&& before_each) {
        std::vector<double> ms;
        ms.reserve(static_cast<std::size_t>(n));
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
        const double cpu0 = process_cpu_ms();
        for (int i = 0; i < n; ++i) {
            before_each();
            ms.push_back(step_ms(app));
        }
        const double cpu = process_cpu_ms() - cpu0;
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(scene);
        by_scene[scene].push_back(summarise(std::move(ms), cpu));
    };

    for (int round = 0; round < rounds; ++round) {
        game.start_game(WorldStart::loaded(*record, save::_slug(WORLD)));
        int n = 0;
        while (inner_meshed(*game.manager, game.player->pos3) < 49 && n < 2000) {
            app.step();
            ++n;
        }
        start_frames.push_back(n);
        Player& p = *game.player;
        p.freeze_look = p.freeze_move = true;
        const double pitch = p.pitch, yaw = p.yaw;
        for (int i = 0; i < 120; ++i) app.step();

        timed("standing", frames, [] {});
        rss.push_back(resident_mb());

        // A full pool: puffs 3 blocks ahead of the eye, topped up before every frame.
        particles::ParticleSystem* ps = particles::system();
        const glm::dvec3 ahead = glm::dvec3(app.camera().position) + 3.0 * glm::dvec3(app.camera().forward());
        timed("particles", frames, [&] {
            if (ps) ps->explosion(ahead, particles::POOL - ps->live_count());
        });
        if (ps) ps->clear();
        app.step();

        timed("turning", frames, [&] { p.yaw += TURN_DEGREES_PER_SECOND / 60.0; });
        p.yaw = yaw;
        p.pitch = pitch;
        app.step();

        // A crowd of standing animals in an arc 5 to 8 blocks in front of the player.
        static constexpr std::array<const char*, 5> KINDS = {"pig", "cow", "sheep", "chicken", "wolf"};
        const double yaw_rad = yaw * 3.14159265358979323846 / 180.0;
        std::vector<std::shared_ptr<Mob>> crowd;
        for (int i = 0; i < CROWD; ++i) {
            const double a = yaw_rad + (i % 7 - 3) * 0.22;
            const double r = 5.0 + (i / 7) * 3.0;
            const int x = static_cast<int>(std::floor(p.pos3.x + std::sin(a) * r));
            const int z = static_cast<int>(std::floor(p.pos3.z + std::cos(a) * r));
            auto m = game._new_mob(KINDS[static_cast<std::size_t>(i) % KINDS.size()],
                                   {x + 0.5, ground_above(*game.manager, x, z), z + 0.5});
            m->speed = 0.0;
            crowd.push_back(m);
            game._register_mob(std::move(m));
        }
        for (int i = 0; i < 20; ++i) app.step();
        timed("mobs", frames, [] {});

        // Flying along +x, 7 blocks up, looking ahead, twice as many frames as the other scenes.
        p.flying = true;
        p.pos3.y += 7.0;
        p.prev = p.pos3;
        p.yaw = 90.0;
        const double x0 = p.pos3.x;
        timed("flying", 2 * frames, [&] {
            p.pos3.x += FLY_STEP;
            p.prev = p.pos3;
        });
        std::printf("round %d: flew %.0f blocks along +x; chunks held %zu\n", round + 1, p.pos3.x - x0,
                    game.manager->chunks().size());
        game.quit_to_menu();
        for (int i = 0; i < 10; ++i) app.step();
    }

    std::printf("start      frames until the inner 7x7 are meshed:");
    for (int n : start_frames) std::printf(" %d", n);
    std::printf("\n");
    for (const char* scene : {"standing", "turning", "flying", "mobs", "particles"}) {
        const auto& all = by_scene[scene];
        for (std::size_t r = 0; r < all.size(); ++r) {
            const std::string label = "  round " + std::to_string(r + 1);
            print_row(label.c_str(), all[r]);
        }
        Summary best = all.front();
        for (const Summary& s : all) {
            best.median = std::min(best.median, s.median);
            best.p99 = std::min(best.p99, s.p99);
            best.max = std::min(best.max, s.max);
            best.cpu = std::min(best.cpu, s.cpu);
        }
        print_row(scene, best);
    }
    if (!by_scene["standing"].empty() && !by_scene["particles"].empty()) {
        double stand = 1e9, parts = 1e9, stand_cpu = 1e9, parts_cpu = 1e9;
        for (const Summary& s : by_scene["standing"]) stand = std::min(stand, s.median), stand_cpu = std::min(stand_cpu, s.cpu);
        for (const Summary& s : by_scene["particles"]) parts = std::min(parts, s.median), parts_cpu = std::min(parts_cpu, s.cpu);
        std::printf("full particle pool: %+.2f ms a frame (best medians), %+.2f ms CPU a frame\n", parts - stand,
                    parts_cpu - stand_cpu);
    }
    for (std::size_t r = 0; r < rss.size(); ++r)
        std::printf("resident   round %zu: %.1f MB (anon %.1f, file %.1f)\n", r + 1, rss[r][0], rss[r][1], rss[r][2]);
    std::fflush(stdout);
    std::_Exit(0);
}
