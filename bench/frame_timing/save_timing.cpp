// A world at the cap of edited cells, played in the real game under a window (run it under Xvfb):
// not part of the test suite. Built and run by bench/save_timing.sh against a Release build, in a
// HOME that holds the committed world "Fixed Seed" (seed 1737), whose edits file the harness
// replaces by one of CELLS entries (by default MAX_SAVED_CELLS, the most the game opens) in the
// game's own form: one 32 x 28 x 32 fill around the player, the rest in fills far out where every
// coordinate is widest, so the file is as large as that many cells make it. Each round, as a
// player would:
//
//   open      the world list shows; the file is dropped from the page cache (the first opening
//             after a start reads it from the disk); then Play on the world, and frames until
//             the first frame of the world is drawn: click to first frame, with the peak resident
//             memory of the process from the click on (VmHWM, reset at the click);
//   play      the chunks around stream in, then AUTOSAVES autosaves FRAMES_BETWEEN frames apart,
//             with a cell of the world changed every frame: the frames that take an autosave's
//             snapshot, the frames while the writer writes, and the others;
//   leave     Save and Quit to Title right after a change (the writer idle), and in another round
//             right after an autosave began (the writer busy): from the click to the first frame
//             of the title drawn;
//   title     the title's resident memory before the click and some frames after leaving.
//
// The peak memory reported is the largest from the click to the title. Figures are wall time;
// the main thread's CPU time is given beside the frames, which a busy machine disturbs less.
//
// Usage: save_timing [asset-root] [rounds = 3] [cells = MAX_SAVED_CELLS]

#include "config.hpp"
#include "entities/player.hpp"
#include "game/game.hpp"
#include "game_in_window.hpp"
#include "measures.hpp"
#include "game/settings.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "render/chunk_manager.hpp"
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

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace tv;
using namespace tv::timing;
namespace fs = std::filesystem;

constexpr const char* WORLD = "Fixed Seed";
constexpr int AUTOSAVES = 6;
constexpr int FRAMES_BETWEEN = 90;
// The fill around the player: x and z -16..15 around the spawn column, y 70..97.
constexpr int NEAR_X = -16, NEAR_Z = -16, NEAR_Y = 70;
constexpr int FILL_X = 32, FILL_Y = 28, FILL_Z = 32;
constexpr std::size_t FILL = static_cast<std::size_t>(FILL_X) * FILL_Y * FILL_Z;

// Writes the edits file of `cells` entries, in the game's own form, without holding it.
bool write_edits(const fs::path& path, std::size_t cells) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<char> buffer(std::size_t{4} << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::fputs("{\"overworld\": [", f);
    for (std::size_t i = 0; i < cells; ++i) {
        const std::size_t fill = i / FILL, cell = i % FILL;
        const int dx = static_cast<int>(cell / (FILL_Y * FILL_Z)), dy = static_cast<int>((cell / FILL_Z) % FILL_Y),
                  dz = static_cast<int>(cell % FILL_Z);
        long x = NEAR_X + dx, z = NEAR_Z + dz;
        if (fill > 0) {
            const long far = static_cast<long>(fill - 1);
            x = -999'000'000L - 64 * (far % 16) - dx;
            z = -999'000'000L - 64 * (far / 16) - dz;
        }
        std::fprintf(f, "%s[%ld, %d, %ld, %d]", i ? ", " : "", x, NEAR_Y + dy, z, 1 + static_cast<int>(cell % 4));
    }
    std::fputs("]}", f);
    const bool ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    return std::fclose(f) == 0 && ok;
}

// Drops the world's files from the page cache, as after a start of the machine.
void drop_cached(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

struct Series {
    std::vector<double> wall, cpu;
    void add(double w, double c) {
        wall.push_back(w);
        cpu.push_back(c);
    }
};


void print(const char* what, const Series& s) {
    std::printf("%-34s wall median %8.2f ms  max %8.2f ms   main thread's CPU median %7.2f ms  max %7.2f ms  (%zu)\n", what,
                median(s.wall), largest(s.wall), median(s.cpu), largest(s.cpu), s.wall.size());
}

// One frame, timed into `into`.
void timed_step(platform::App& app, Series& into) {
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_ms();
    app.step();
    into.add(ms_since(t0), thread_cpu_ms() - c0);
}

// Changes one cell of the fill around the player (a cell edited before, so the cap of play never
// refuses it).
void change_a_cell(Game& game, int k) {
    const int x = NEAR_X + k % FILL_X, y = NEAR_Y + (k / FILL_X) % FILL_Y, z = NEAR_Z + (k / (FILL_X * FILL_Y)) % FILL_Z;
    game.manager->set_block(x, y, z, 1 + (k + 1) % 4);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : platform::executable_dir();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::size_t cells = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : save::MAX_SAVED_CELLS;
    if (cells < FILL) {
        std::fprintf(stderr, "at least %zu cells\n", FILL);
        return 2;
    }
    settings::init_options_path(false, fs::temp_directory_path());
    settings::help_seen = 1;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    rng::seed(1737);
    const fs::path folder = save::world_dir(settings::saves_dir(), WORLD);
    if (!fs::exists(folder / "level.json")) {
        std::fprintf(stderr, "no world \"%s\" under %s\n", WORLD, settings::saves_dir().c_str());
        return 1;
    }
    if (!write_edits(folder / "edits.json", cells)) {
        std::fprintf(stderr, "could not write the edits file\n");
        return 1;
    }
    std::printf("edits.json: %zu cells, %.1f MB (the game opens at most %zu cells, files up to %.0f MB)\n", cells,
                static_cast<double>(fs::file_size(folder / "edits.json")) / 1e6, save::MAX_SAVED_CELLS,
                static_cast<double>(save::EDITS_FILE_CAP) / 1e6);

    platform::App app(platform::sdl::make_backend(), platform::WindowConfig{});
    const std::unique_ptr<Game> game_owner = timing::open_game(app, root);
    if (!game_owner) return 1;
    Game& game = *game_owner;
    for (int i = 0; i < 30; ++i) app.step();
    const double title_start = status_mb("VmRSS:");

    Series frames, autosave_frames, writing_frames, autosave_calls;
    std::vector<double> opens, open_peaks, peaks, quits_idle, quits_busy, title_before, title_after;
    for (int round = 0; round < rounds; ++round) {
        const bool busy_quit = round % 2 == 1;
        drop_cached(folder);
        game.open_worlds();
        for (int i = 0; i < 3; ++i) app.step();
        title_before.push_back(status_mb("VmRSS:"));
        const auto listed = std::find_if(game._listed.begin(), game._listed.end(),
                                         [](const save::WorldEntry& w) { return w.name == WORLD; });
        if (listed == game._listed.end()) {
            std::fprintf(stderr, "the list has no \"%s\"\n", WORLD);
            return 1;
        }

        // The click on Play, and frames until the first one of the world is drawn.
        reset_peak();
        const auto click = Clock::now();
        game.play_world(*listed);
        int waited = 0;
        auto last_frame = Clock::now();
        while (game.state != State::playing) {
            last_frame = Clock::now();
            app.step();
            if (game.state == State::playing) break;
            if (game.state != State::worlds || ++waited > 100'000) {
                std::fprintf(stderr, "the world did not open (state %s)\n", std::string(state_name(game.state)).c_str());
                return 1;
            }
        }
        if (waited == 0) {  // opened within the call: its first frame is the next
            last_frame = Clock::now();
            app.step();
        }
        opens.push_back(ms_since(click));
        open_peaks.push_back(status_mb("VmHWM:"));
        const double before_last = std::chrono::duration<double, std::milli>(last_frame - click).count();
        if (waited > 0)
            std::printf("round %d: click to first frame %.0f ms (%d frames of the list waiting for the count, %.0f ms; the frame "
                        "that opened the world %.0f ms)",
                        round + 1, opens.back(), waited, before_last, ms_since(last_frame));
        else
            std::printf("round %d: click to first frame %.0f ms (opened by the click itself in %.0f ms; the first frame %.0f ms)",
                        round + 1, opens.back(), before_last, ms_since(last_frame));
        std::printf(", %zu cells in play, peak %.0f MB\n", game.manager->edit_log().size(), open_peaks.back());
        std::fflush(stdout);

        Player& p = *game.player;
        p.freeze_look = p.freeze_move = true;
        int change = 0;
        for (int i = 0; i < 240; ++i) app.step();  // the chunks around stream in
        for (int k = 0; k < AUTOSAVES; ++k) {
            for (int i = 0; i < FRAMES_BETWEEN; ++i) {
                change_a_cell(game, change++);
                const bool writing = !game._writer->idle();
                timed_step(app, writing ? writing_frames : frames);
            }
            game._writer->wait();  // the last one is on disk: this one is written at once
            game._autosave_t = 0.0;
            change_a_cell(game, change++);
            timed_step(app, autosave_frames);
        }

        // The autosave's own work on the main thread: the snapshot, handed to the writer.
        for (int k = 0; k < 3; ++k) {
            game._writer->wait();
            change_a_cell(game, change++);
            const auto c0 = Clock::now();
            const double cpu0 = thread_cpu_ms();
            game._save_in_background();
            autosave_calls.add(ms_since(c0), thread_cpu_ms() - cpu0);
        }

        // Save and Quit: after a change, with the writer idle or with an autosave just begun.
        game._writer->wait();
        if (busy_quit) {
            game._autosave_t = 0.0;
            change_a_cell(game, change++);
            app.step();
        }
        change_a_cell(game, change++);
        const auto quit = Clock::now();
        game.quit_to_menu();
        app.step();
        (busy_quit ? quits_busy : quits_idle).push_back(ms_since(quit));
        peaks.push_back(status_mb("VmHWM:"));
        for (int i = 0; i < 120; ++i) app.step();
        title_after.push_back(status_mb("VmRSS:"));
        std::printf("round %d: Save and Quit %s %.0f ms; peak from the click %.0f MB; title resident before %.0f MB, "
                    "after %.0f MB\n",
                    round + 1, busy_quit ? "(an autosave writing)" : "(the writer idle)", (busy_quit ? quits_busy : quits_idle).back(),
                    peaks.back(), title_before.back(), title_after.back());
        std::fflush(stdout);
    }
    std::printf("\n%zu cells, %d rounds; title resident at the start %.0f MB\n", cells, rounds, title_start);
    std::printf("%-34s median %8.0f ms  max %8.0f ms\n", "click to first frame", median(opens), largest(opens));
    std::printf("%-34s median %8.0f MB  max %8.0f MB\n", "peak memory while opening", median(open_peaks), largest(open_peaks));
    std::printf("%-34s median %8.0f MB  max %8.0f MB\n", "peak memory, click to title", median(peaks), largest(peaks));
    print("frames that take an autosave", autosave_frames);
    print("frames while the writer writes", writing_frames);
    print("other frames of play", frames);
    print("the autosave call itself", autosave_calls);
    if (!quits_idle.empty())
        std::printf("%-34s median %8.0f ms  max %8.0f ms\n", "Save and Quit, writer idle", median(quits_idle), largest(quits_idle));
    if (!quits_busy.empty())
        std::printf("%-34s median %8.0f ms  max %8.0f ms\n", "Save and Quit, autosave writing", median(quits_busy),
                    largest(quits_busy));
    std::vector<double> growth;
    for (std::size_t i = 0; i < title_after.size(); ++i) growth.push_back(title_after[i] - title_before[i]);
    std::printf("%-34s median %+8.0f MB  max %+8.0f MB (after leaving, against before the click)\n", "title resident memory",
                median(growth), largest(growth));
    return 0;
}
