// Saving and loading a world that holds the cap of edited cells, in the real game under a window
// (run it under Xvfb): not part of the test suite. Built and run by bench/save_timing.sh against a
// Release build, in a HOME that holds the committed world "Fixed Seed" (seed 1737).
//
//   load      the world's edits file is replaced by one at the cap (EDIT_LOG_CELLS far-away cells
//             with wide coordinates, the largest file the game writes), then the world is opened
//             as the world list's Play opens it: reading its files, building the world, laying
//             the edits in, the start save. Timed, with the process's peak resident memory
//             (VmHWM, reset just before) and its resident memory before;
//   autosave  frames of the standing player with an autosave every 60th frame: the autosave
//             frames against the others, and the main-thread time of the autosave call itself;
//   waiting   for comparison, a save that waits for its files as every autosave did before the
//             writer thread (the exit and leaving still do).
//
// Usage: save_timing [asset-root] [rounds = 3]

#include "../edits_at_cap.hpp"

#include "config.hpp"
#include "entities/player.hpp"
#include "game/game.hpp"
#include "game_in_window.hpp"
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
#include "world/save_writer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tv;
using Clock = std::chrono::steady_clock;

constexpr const char* WORLD = "Fixed Seed";
constexpr int AUTOSAVES = 10;
constexpr int FRAMES_BETWEEN = 60;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// CPU time of the calling thread, which a busy machine disturbs far less than wall time.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A field of /proc/self/status in MB ("VmHWM:", "VmRSS:").
double status_mb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string k, unit;
    double kb = 0.0;
    while (in >> k) {
        if (k == key) {
            in >> kb >> unit;
            return kb / 1024.0;
        }
    }
    return 0.0;
}

// Makes the peak resident memory start again from the present one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Row {
    double median = 0.0, max = 0.0;
};

Row row(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : platform::executable_dir();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    settings::init_options_path(false, std::filesystem::temp_directory_path());
    settings::help_seen = 1;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    rng::seed(1737);
    const std::filesystem::path folder = save::world_dir(settings::saves_dir(), WORLD);
    {
        std::optional<save::SaveRecord> record = save::load_world_from(folder);
        if (!record) {
            std::fprintf(stderr, "no world \"%s\" under %s\n", WORLD, settings::saves_dir().c_str());
            return 1;
        }
        record->edits = {{"overworld", bench::edits_at_cap()}};
        if (const save::SaveResult r = save::save_world_to(folder, *record); !r) {
            std::fprintf(stderr, "could not write the world at the cap: %s\n", r.error.c_str());
            return 1;
        }
    }
    std::printf("edits.json at the cap: %zu cells, %.1f MB\n", EDIT_LOG_CELLS,
                static_cast<double>(std::filesystem::file_size(folder / "edits.json")) / 1e6);

    platform::App app(platform::sdl::make_backend(), platform::WindowConfig{});
    const std::unique_ptr<Game> game_owner = timing::open_game(app, root);
    if (!game_owner) return 1;
    Game& game = *game_owner;

    std::vector<double> frames, autosave_frames, autosave_calls, waiting_saves;
    std::vector<double> frames_cpu, autosave_frames_cpu, autosave_calls_cpu;  // the main thread's CPU time
    for (int round = 0; round < rounds; ++round) {
        const double rss_before = status_mb("VmRSS:");
        reset_peak();
        const auto t0 = Clock::now();
        const double cpu0 = thread_cpu_ms();
        std::optional<save::SaveRecord> record = save::load_world_from(folder);
        if (!record) return 1;
        const double read_ms = ms_since(t0);
        game.start_game(WorldStart::loaded(*record, save::_slug(WORLD)));
        record.reset();
        const double load_ms = ms_since(t0), load_cpu = thread_cpu_ms() - cpu0;
        std::printf("round %d: load %.0f ms (files read in %.0f ms), main thread's CPU %.0f ms, %zu cells; resident before %.0f MB, "
                    "peak during %.0f MB\n",
                    round + 1, load_ms, read_ms, load_cpu, game.manager->edit_log().size(), rss_before, status_mb("VmHWM:"));

        Player& p = *game.player;
        p.freeze_look = p.freeze_move = true;
        for (int i = 0; i < 240; ++i) app.step();  // the chunks around stream in
        for (int k = 0; k < AUTOSAVES; ++k) {
            for (int i = 0; i < FRAMES_BETWEEN; ++i) {
                const auto f0 = Clock::now();
                const double c0 = thread_cpu_ms();
                app.step();
                frames.push_back(ms_since(f0));
                frames_cpu.push_back(thread_cpu_ms() - c0);
            }
            game._writer->wait();  // the last one is on disk: this one writes at once
            game._autosave_t = 0.0;
            const auto f0 = Clock::now();
            const double c0 = thread_cpu_ms();
            app.step();
            autosave_frames.push_back(ms_since(f0));
            autosave_frames_cpu.push_back(thread_cpu_ms() - c0);
        }
        game._finish_saves();
        for (int k = 0; k < 3; ++k) {
            const auto c0 = Clock::now();
            const double cpu0 = thread_cpu_ms();
            game._save_in_background();
            autosave_calls.push_back(ms_since(c0));
            autosave_calls_cpu.push_back(thread_cpu_ms() - cpu0);
            game._finish_saves();
            const auto w0 = Clock::now();
            game._save_now();
            waiting_saves.push_back(ms_since(w0));
        }
        game.quit_to_menu();
        for (int i = 0; i < 10; ++i) app.step();
    }
    const auto print = [](const char* what, const std::vector<double>& wall, const std::vector<double>& cpu) {
        const Row w = row(wall);
        std::printf("%-26s wall median %7.2f ms  max %7.2f ms", what, w.median, w.max);
        if (!cpu.empty()) {
            const Row c = row(cpu);
            std::printf("   main thread's CPU median %6.2f ms  max %6.2f ms", c.median, c.max);
        }
        std::printf("  (%zu)\n", wall.size());
    };
    print("frames without a save", frames, frames_cpu);
    print("frames with an autosave", autosave_frames, autosave_frames_cpu);
    print("the autosave call itself", autosave_calls, autosave_calls_cpu);
    print("a save waiting for disk", waiting_saves, {});
    return 0;
}
