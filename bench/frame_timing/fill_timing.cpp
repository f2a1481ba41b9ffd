// A world filled to the cap of what its save holds by /fill commands, played in the real game under
// a window (run it under Xvfb): not part of the test suite. Built and run by bench/fill_timing.sh
// against a Release build, in a throw-away HOME. Two creative worlds of seed 1737, as a player
// with commands makes them:
//
//   new       a new world: FILLS timed /fills of 32 x 32 x 32 new cells in the sky around the
//             player (y 96..127), each the command's own time (the edits and the remeshing of
//             the chunks it touched) and the frame after it (the uploads); then into the nether
//             and back, each switch with its frame;
//   fill-up   another new world: the player goes (/tp) from place to place, waits for the chunks
//             around to stream in and fills them, 32 x 32 x 32 at a time in two layers (y 32..95),
//             until the world holds TARGET - (FILLS - 1) x 32,768 cells (the frames timed all along);
//   full      back at the start, the same timed /fills as in the new world, the last one from
//             TARGET cells on, then one more that the cap cuts short ("Filled 3728 blocks" and
//             the line that the world is full); then AUTOSAVES autosaves FRAMES_BETWEEN frames
//             apart, every frame timed; into the nether and back as in the new world; and back to
//             the first place filled, whose chunks stream in with their cells;
//   leave     Save and Quit to Title: from the click to the first frame of the title drawn;
//   reopen    Play on the world from the list (its file counted, then read): the cells that come
//             back against those left.
//
// Each round does all of this with worlds of its own. The peak memory reported is the largest
// resident memory from the start of the second world to the title. Figures are wall time, the
// main thread's CPU time beside them; frames and commands over SLOW_MS are listed with the times
// the main thread had to give way to another process.
//
// Usage: fill_timing [asset-root] [rounds = 3] [target = 7000000]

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
#include "ui/chat_bar.hpp"
#include "world/random.hpp"
#include "world/save.hpp"
#include "world/save_writer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tv;
using namespace tv::timing;
namespace fs = std::filesystem;

constexpr std::int64_t SEED = 1737;
constexpr int FILLS = 3;  // timed fills in each world
constexpr int AUTOSAVES = 6;
constexpr int FRAMES_BETWEEN = 90;
constexpr int SIDE = 32;
constexpr std::size_t FILL = static_cast<std::size_t>(SIDE) * SIDE * SIDE;
// The places filled up: PLACES of them along +x, PLACE_STEP blocks apart (past the distance the
// chunks of the last one are kept), each with a square of 4 x 4 fills in two layers.
constexpr int PLACES = 8;
constexpr int PLACE_STEP = 320;
constexpr int LAYERS[] = {32, 64};
constexpr int TIMED_Y = 96;
constexpr double SLOW_MS = 40.0;  // frames and commands past this are listed

struct Series {
    explicit Series(const char* n) : name(n) {}
    const char* name;
    std::vector<double> wall, cpu;
    void add(double w, double c) {
        wall.push_back(w);
        cpu.push_back(c);
    }
};


void print(const Series& s) {
    std::printf("%-36s wall median %8.2f ms  max %8.2f ms   main thread's CPU median %7.2f ms  max %7.2f ms  (%zu)\n", s.name,
                median(s.wall), largest(s.wall), median(s.cpu), largest(s.cpu), s.wall.size());
}

// Times the main thread was made to give way to another process, so far.
long preempted() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nivcsw;
}

// The load average of the machine over the last minute.
double load() {
    std::ifstream in("/proc/loadavg");
    double one = 0.0;
    in >> one;
    return one;
}

// Frames over SLOW_MS, with the times the main thread gave way in each.
struct Slow {
    const char* what;
    double wall, cpu;
    long preempted;
};
std::vector<Slow> slow_frames;

void timed_step(platform::App& app, Series& into) {
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_ms();
    const long p0 = preempted();
    app.step();
    into.add(ms_since(t0), thread_cpu_ms() - c0);
    if (into.wall.back() > SLOW_MS) slow_frames.push_back({into.name, into.wall.back(), into.cpu.back(), preempted() - p0});
}

std::string answer(const Game& game) { return game.chat && game.chat->echo() ? game.chat->echo()->text() : std::string(); }

std::string fill_command(int x, int y, int z, int sx, int sy, int sz) {
    return "/fill " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " + std::to_string(x + sx - 1) +
           " " + std::to_string(y + sy - 1) + " " + std::to_string(z + sz - 1) + " stone";
}

// Runs a command as typed, timed into `command`, and the frame after it into `after`.
std::string timed_command(platform::App& app, Game& game, const std::string& text, Series& command, Series& after) {
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_ms();
    const long p0 = preempted();
    game._run_command(text);
    command.add(ms_since(t0), thread_cpu_ms() - c0);
    if (command.wall.back() > SLOW_MS) slow_frames.push_back({command.name, command.wall.back(), command.cpu.back(), preempted() - p0});
    const std::string said = answer(game);
    timed_step(app, after);
    return said;
}

std::size_t cells(const Game& game) { return game.manager->edit_cells()->used(); }

// A fingerprint of the world's edit logs: every entry in order.
std::uint64_t fingerprint(const Game& game) {
    std::uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](std::int64_t v) {
        h ^= static_cast<std::uint64_t>(v);
        h *= 1099511628211ULL;
    };
    for (const auto& [dim, m] : game.dimensions) {
        mix(static_cast<std::int64_t>(m->edit_log().size()));
        for (const save::BlockEdit& e : m->edit_log()) {
            mix(e.x);
            mix(e.y);
            mix(e.z);
            mix(e.id);
        }
    }
    return h;
}

// The corner of place `p`'s square (the player stands at its middle).
int place_x(int p) { return p * PLACE_STEP; }

// Steps frames (timed into `into`) until every chunk of the square of place `p` is loaded.
bool stream_in(platform::App& app, Game& game, int p, Series& into) {
    for (int frame = 0; frame < 3000; ++frame) {
        bool all = true;
        for (int cx = floor_div(place_x(p) - 64, CHUNK_SIZE); cx <= floor_div(place_x(p) + 63, CHUNK_SIZE) && all; ++cx)
            for (int cz = -4; cz <= 3 && all; ++cz) all = game.manager->chunk(cx, cz) != nullptr;
        if (all) return true;
        timed_step(app, into);
    }
    return false;
}

void go_to(platform::App& app, Game& game, int p, Series& into) {
    game._run_command("/tp " + std::to_string(place_x(p)) + " 120 0");
    game.player->vel = glm::dvec3(0.0);
    timed_step(app, into);
}

// Back at the start place, its chunks streamed in and their meshes built.
bool settle_at_start(platform::App& app, Game& game, Series& into) {
    go_to(app, game, 0, into);
    if (!stream_in(app, game, 0, into)) return false;
    for (int i = 0; i < 240; ++i) timed_step(app, into);
    return true;
}

bool start(platform::App& app, Game& game, const char* name) {
    WorldStart how = WorldStart::new_world("creative");
    how.seed = SEED;
    how.name = name;
    how.commands = true;
    game.start_game(how);
    Player& p = *game.player;
    p.freeze_look = p.freeze_move = true;
    for (int i = 0; i < 240; ++i) app.step();  // the chunks around stream in
    return game.state == State::playing;
}

// The timed fills of a world at its start place, in the sky: FILLS of them, each of new cells.
bool timed_fills(platform::App& app, Game& game, Series& command, Series& after, const char* when) {
    for (int k = 0; k < FILLS; ++k) {
        const std::size_t before = cells(game);
        const std::string said =
            timed_command(app, game, fill_command(-64 + SIDE * k, TIMED_Y, -16, SIDE, SIDE, SIDE), command, after);
        std::printf("%s: fill %d from %zu cells: %.1f ms (CPU %.1f ms), the frame after %.1f ms: \"%s\"\n", when, k + 1, before,
                    command.wall.back(), command.cpu.back(), after.wall.back(), said.c_str());
        if (cells(game) != before + FILL) return false;
    }
    return true;
}

// Into the nether and back, each switch (the call and the frame after it) timed into `into`.
void timed_switches(platform::App& app, Game& game, Series& into) {
    for (const char* dim : {"nether", "overworld"}) {
        const glm::dvec3 at = game.player->pos3;
        const auto t0 = Clock::now();
        const double c0 = thread_cpu_ms();
        const long p0 = preempted();
        game.switch_dimension(dim, at);
        app.step();
        into.add(ms_since(t0), thread_cpu_ms() - c0);
        if (into.wall.back() > SLOW_MS) slow_frames.push_back({into.name, into.wall.back(), into.cpu.back(), preempted() - p0});
        for (int i = 0; i < 60; ++i) app.step();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : platform::executable_dir();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::size_t target = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 7'000'000;
    const std::size_t before_timed = target - (FILLS - 1) * FILL;  // the last timed fill starts at target
    settings::init_options_path(false, fs::temp_directory_path());
    settings::help_seen = 1;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    rng::seed(SEED);
    if (target + FILL > save::MAX_SAVED_CELLS || target < FILLS * FILL) {
        std::fprintf(stderr, "the target must leave room for the timed fills below %zu cells\n", save::MAX_SAVED_CELLS);
        return 2;
    }

    const double load_start = load();
    platform::App app(platform::sdl::make_backend(), platform::WindowConfig{});
    const std::unique_ptr<Game> game_owner = timing::open_game(app, root);
    if (!game_owner) return 1;
    Game& game = *game_owner;

    Series new_fill{"fill of 32,768 new cells, new world"}, new_after{"  the frame after it"}, idle{"frames of the new world"};
    Series stream{"frames streaming in while filling up"}, up_fill{"fills while filling up"}, up_after{"  the frames after them"};
    Series full_fill{"fill of 32,768 new cells, full world"}, full_after{"  the frame after it"}, frames{"other frames of play"},
        autosave_frames{"frames that take an autosave"}, writing_frames{"frames while the writer writes"};
    Series new_switch{"into the nether or back, new world"}, full_switch{"into the nether or back, full world"},
        revisit{"frames streaming filled chunks in"};
    std::vector<double> fill_ups, quits, peaks, titles, opens;
    bool whole = true;
    for (int round = 1; round <= rounds; ++round) {
        const std::string suffix = " " + std::to_string(round);
        // A new world.
        if (!start(app, game, ("Fill New" + suffix).c_str())) return 1;
        if (!settle_at_start(app, game, idle) || !timed_fills(app, game, new_fill, new_after, "new world")) return 1;
        timed_switches(app, game, new_switch);
        game.quit_to_menu();
        for (int i = 0; i < 30; ++i) app.step();

        // The world filled up, place after place.
        reset_peak();
        const auto fill_start = Clock::now();
        const std::string full_name = "Fill Full" + suffix;
        if (!start(app, game, full_name.c_str())) return 1;
        int place = 1;
        while (cells(game) < before_timed) {
            if (place >= PLACES + 1) {
                std::fprintf(stderr, "no room left to fill\n");
                return 1;
            }
            go_to(app, game, place, stream);
            if (!stream_in(app, game, place, stream)) {
                std::fprintf(stderr, "the chunks of place %d did not stream in\n", place);
                return 1;
            }
            for (int i = 0; i < 60; ++i) timed_step(app, stream);  // a second to type the first command
            for (int y : LAYERS)
                for (int i = 0; i < 16 && cells(game) < before_timed; ++i) {
                    const int x = place_x(place) - 64 + SIDE * (i % 4), z = -64 + SIDE * (i / 4);
                    const std::size_t left = before_timed - cells(game);
                    std::string cmd;
                    if (left >= FILL) cmd = fill_command(x, y, z, SIDE, SIDE, SIDE);
                    else if (left >= SIDE * SIDE) cmd = fill_command(x, y, z, SIDE, static_cast<int>(left / (SIDE * SIDE)), SIDE);
                    else if (left >= SIDE) cmd = fill_command(x, y + SIDE - 1, z, SIDE, 1, static_cast<int>(left / SIDE));
                    else cmd = fill_command(x, y + SIDE - 1, z + SIDE - 1, static_cast<int>(left), 1, 1);
                    timed_command(app, game, cmd, up_fill, up_after);
                    if (left < FILL) --i;  // the rest of a part-filled square goes on in its next rows
                }
            ++place;
        }
        if (cells(game) != before_timed) {
            std::fprintf(stderr, "filled %zu cells, not %zu\n", cells(game), before_timed);
            return 1;
        }
        fill_ups.push_back(ms_since(fill_start) / 1e3);

        // Full: the timed fills at the start place, then one the cap cuts short.
        if (!settle_at_start(app, game, stream)) return 1;
        if (!timed_fills(app, game, full_fill, full_after, "full world")) return 1;
        Series cut{"the fill the cap cuts short"}, cut_after{"  the frame after it"};
        const std::string cut_said =
            timed_command(app, game, fill_command(-64 + SIDE * FILLS, TIMED_Y, -16, SIDE, SIDE, SIDE), cut, cut_after);
        for (int i = 0; i < 3; ++i) app.step();
        std::printf("one more fill at %zu cells: \"%s\", then \"%s\"\n", cells(game), cut_said.c_str(), answer(game).c_str());

        for (int k = 0; k < AUTOSAVES; ++k) {
            for (int i = 0; i < FRAMES_BETWEEN; ++i) timed_step(app, game._writer->idle() ? frames : writing_frames);
            game._writer->wait();
            game._autosave_t = 0.0;
            game.manager->set_block(-64, TIMED_Y, -16, 1 + k % 4);  // a cell changed since the last save
            timed_step(app, autosave_frames);
        }

        timed_switches(app, game, full_switch);
        // Back to the first place filled: its chunks stream in with their cells.
        go_to(app, game, 1, revisit);
        if (!stream_in(app, game, 1, revisit)) return 1;
        for (int i = 0; i < 120; ++i) timed_step(app, revisit);

        // Save and Quit, then the world opened again.
        game._writer->wait();
        const std::uint64_t left_print = fingerprint(game);
        const std::size_t left_cells = cells(game);
        const auto quit = Clock::now();
        game.quit_to_menu();
        app.step();
        quits.push_back(ms_since(quit));
        peaks.push_back(status_mb("VmHWM:"));
        for (int i = 0; i < 60; ++i) app.step();
        titles.push_back(status_mb("VmRSS:"));

        game.open_worlds();
        for (int i = 0; i < 3; ++i) app.step();
        const auto listed = std::find_if(game._listed.begin(), game._listed.end(),
                                         [&](const save::WorldEntry& w) { return w.name == full_name; });
        if (listed == game._listed.end()) {
            std::fprintf(stderr, "the list has no \"%s\"\n", full_name.c_str());
            return 1;
        }
        const auto click = Clock::now();
        game.play_world(*listed);
        for (int waited = 0; game.state != State::playing && waited < 100'000; ++waited) app.step();
        app.step();
        opens.push_back(ms_since(click));
        const bool back = game.state == State::playing && cells(game) == left_cells && fingerprint(game) == left_print;
        whole = whole && back;
        std::printf("round %d: filled to %zu cells in %.0f s; Save and Quit %.0f ms; peak %.0f MB; reopened in %.0f ms with %zu "
                    "cells, %s\n",
                    round, left_cells, fill_ups.back(), quits.back(), peaks.back(), opens.back(), cells(game),
                    back ? "every cell as it was" : "NOT AS LEFT");
        std::fflush(stdout);
        game.quit_to_menu();
        for (int i = 0; i < 30; ++i) app.step();
    }

    std::printf("\n%d rounds, each filled to the cap of saves (%zu cells)\n", rounds, save::MAX_SAVED_CELLS);
    print(new_fill);
    print(new_after);
    print(full_fill);
    print(full_after);
    std::printf("%-36s %.2f (wall), %.2f (CPU)\n", "full against new (medians)", median(full_fill.wall) / median(new_fill.wall),
                median(full_fill.cpu) / median(new_fill.cpu));
    print(new_switch);
    print(full_switch);
    print(up_fill);
    print(up_after);
    print(stream);
    print(autosave_frames);
    print(writing_frames);
    print(frames);
    print(revisit);
    std::printf("%-36s median %8.0f ms  max %8.0f ms\n", "Save and Quit", median(quits), largest(quits));
    std::printf("%-36s median %8.0f MB  max %8.0f MB\n", "peak resident memory", median(peaks), largest(peaks));
    std::printf("%-36s median %8.0f MB  max %8.0f MB\n", "title's resident memory after", median(titles), largest(titles));
    std::printf("%-36s median %8.0f ms  max %8.0f ms, %s\n", "reopened (count, then load)", median(opens), largest(opens),
                whole ? "every cell as it was" : "NOT EVERY CELL AS IT WAS");
    std::printf("%-36s %.1f at the start, %.1f at the end (%u cores)\n", "the machine's load", load_start, load(),
                std::thread::hardware_concurrency());
    std::printf("frames and commands over %.0f ms (wall, CPU, times the main thread gave way to another process):\n", SLOW_MS);
    for (const Slow& f : slow_frames) std::printf("  %-36s %6.1f ms  %6.1f ms  %ld\n", f.what, f.wall, f.cpu, f.preempted);
    return whole ? 0 : 1;
}
