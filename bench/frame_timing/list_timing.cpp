// The world list and Play with very large worlds in the saves folder, in the real game under a
// window (run it under Xvfb): not part of the test suite. Built and run by bench/list_timing.sh
// against a Release build, in a throw-away HOME whose saves folder it fills (once; later runs in
// the same HOME use the files again) with:
//   Huge      MAX_SAVED_CELLS changed cells in the game's own form (some 200 MB): at the cap;
//   Hostile   an edits file of another form, the longest the game reads (EDITS_FILE_CAP): members
//             of twenty names given again and again, lists of entries with blanks, values
//             nested 30 deep: valid, and within the cap once decoded;
//   Over      MAX_SAVED_CELLS + 1 entries in the game's own form (some 200 MB): past the cap.
// Then, each timed frame by frame as one whole App::step() (the call that opens the list or
// plays a world counted with the frame it happens in):
//   cold      the list opens with nothing of those files known yet, and shows until every count
//             is in: the longest frame, how long the counts took;
//   again     the list opens once more (the counts are known);
//   play      Play on "Over", which the list knows is past the cap: the frame of the click and
//             the next second, the process's peak resident memory over what it was on the list;
//   waiting   the files touched so that they are counted anew, the list opened and Play clicked
//             on "Over" at once: frames until the count is in and the world refused, and the peak;
//   replaced  with the list open and every count in, "Over"'s edits file replaced (a copy renamed
//             onto it, as an editor or a copy does) and Play clicked on its row, which still says
//             what the count of the file before said: frames until the world is refused, the
//             bytes the game read meanwhile and on which thread, and the status line;
//   touched   "Over"'s file touched while the list counts it: frames until its row is final;
//   deleted   a copy of "Over" as the newest world "Doomed", counted first: deleted from the list
//             once its count has read 100 MB; how long until the count ends, what it read after
//             the delete, and how long until the next row ("Huge", touched) is counted.
// Every timed step reports the bytes the process read over it (rchar of /proc/self/io).
// Usage: list_timing [asset-root]

#include "game/game.hpp"
#include "game_in_window.hpp"
#include "game/settings.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "ui/title_menus.hpp"
#include "world/edits_file.hpp"
#include "world/save.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace tv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double status_mb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string k, unit;
    double kb = 0.0;
    while (in >> k)
        if (k == key) {
            in >> kb >> unit;
            return kb / 1024.0;
        }
    return 0.0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The bytes this process (or only its main thread) has read so far, in MB.
double read_mb(bool main_thread = false) {
    std::ifstream in(main_thread ? "/proc/self/task/" + std::to_string(::getpid()) + "/io" : std::string("/proc/self/io"));
    std::string k;
    double bytes = 0.0;
    while (in >> k)
        if (k == "rchar:") {
            in >> bytes;
            return bytes / 1e6;
        }
    return 0.0;
}

std::string mb_text(double mb) { return std::to_string(static_cast<long>(mb + 0.5)) + " MB"; }

// Writes a file of pieces handed out by `next` (false when it is done) through a large buffer.
void write_file(const fs::path& path, const std::function<bool(std::string&)>& next) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string buf;
    bool more = true;
    while (more) {
        buf.clear();
        while (buf.size() < (std::size_t{8} << 20) && (more = next(buf))) {
        }
        out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    }
}

void write_level(const fs::path& dir, const std::string& name, int last_played) {
    fs::create_directories(dir);
    std::ofstream(dir / "level.json") << "{\"version\": 1, \"name\": \"" << name << "\", \"mode\": \"survival\", \"seed\": 5, "
                                      << "\"last_played\": " << last_played << "}";
}

// An edits file of `cells` entries in the game's own form, cells far apart as a /fill leaves them.
void own_form(const fs::path& path, std::size_t cells) {
    std::size_t i = 0;
    bool opened = false;
    write_file(path, [&](std::string& out) {
        if (!opened) {
            out += "{\"overworld\": [";
            opened = true;
        }
        if (i == cells) {
            out += "]}";
            return false;
        }
        out += i ? ", [" : "[";
        out += std::to_string(100000 + static_cast<long>(i % 20000));
        out += ", ";
        out += std::to_string(i % 128);
        out += ", ";
        out += std::to_string(-100000 - static_cast<long>(i / 20000));
        out += ", 1]";
        ++i;
        return true;
    });
}

// The hostile file: EDITS_FILE_CAP bytes exactly, valid, of twenty names given again and again.
void hostile(const fs::path& path) {
    const std::size_t size = save::EDITS_FILE_CAP;
    std::size_t total = 0, member = 0;
    const std::string deep = std::string(30, '[') + std::string(30, ']');
    write_file(path, [&](std::string& out) {
        if (total == 0) {
            out += "{";
            total = 1;
        }
        const std::string m = (member ? ",\n  \"d" : "\n  \"d") + std::to_string(member % 20) +
                              "\" : [ [1, 64, 2, 3] ,\t[4, 64, 5, 6], " + deep + ", \"x\\u00e9\", true, null ]";
        if (total + m.size() + 1 > size) {
            out += std::string(size - total - 1, ' ');  // blanks up to the size, then the end
            out += "}";
            return false;
        }
        out += m;
        total += m.size();
        ++member;
        return true;
    });
}

bool counts_in(Game& game) {
    for (const save::WorldEntry& e : game._listed)
        if (e.edits_unchecked) return false;
    return true;
}

struct Frames {
    double first = 0.0, longest = 0.0;
    int count = 0;
    double seconds = 0.0;
};

// Steps frames until `done` holds (at most `limit` seconds), the first one after `act`.
Frames run_frames(platform::App& app, const std::function<void()>& act, const std::function<bool()>& done, double limit) {
    Frames f;
    const auto t0 = Clock::now();
    for (;;) {
        const auto f0 = Clock::now();
        if (f.count == 0 && act) act();
        app.step();
        const double ms = ms_since(f0);
        if (f.count == 0) f.first = ms;
        f.longest = std::max(f.longest, ms);
        ++f.count;
        if ((done && done()) || ms_since(t0) > limit * 1000.0) break;
    }
    f.seconds = ms_since(t0) / 1000.0;
    return f;
}

save::WorldEntry listed(Game& game, const std::string& name) {
    for (const save::WorldEntry& e : game._listed)
        if (e.name == name) return e;
    std::fprintf(stderr, "no world %s listed\n", name.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : platform::executable_dir();
    settings::init_options_path(false, fs::temp_directory_path());
    settings::help_seen = 1;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    const fs::path saves = settings::saves_dir();
    const auto made = [&](const char* folder, const std::function<void(const fs::path&)>& make, int last_played) {
        const fs::path dir = saves / folder;
        if (!fs::exists(dir / "edits.json")) {
            const auto t0 = Clock::now();
            write_level(dir, folder, last_played);
            make(dir / "edits.json");
            std::printf("made %s: %.0f MB in %.1f s\n", folder, static_cast<double>(fs::file_size(dir / "edits.json")) / 1e6,
                        ms_since(t0) / 1000.0);
        }
    };
    made("Huge", [](const fs::path& p) { own_form(p, save::MAX_SAVED_CELLS); }, 30);
    made("Hostile", hostile, 20);
    made("Over", [](const fs::path& p) { own_form(p, save::MAX_SAVED_CELLS + 1); }, 10);
    std::fflush(stdout);

    platform::App app(platform::sdl::make_backend(), platform::WindowConfig{});
    const std::unique_ptr<Game> owner = timing::open_game(app, root);
    if (!owner) return 1;
    Game& game = *owner;
    const auto report = [](const char* what, const Frames& f, const std::string& more = "") {
        std::printf("%-8s first frame %7.1f ms  longest %7.1f ms  over %d frames, %.1f s%s\n", what, f.first, f.longest, f.count,
                    f.seconds, more.c_str());
        std::fflush(stdout);
    };
    const auto rows = [&] {
        std::string out;
        for (std::size_t i = 0; i < game.world_menu->rows().size(); i += 2) out += "\n           " + game.world_menu->rows()[i]->text();
        return out;
    };

    report("cold", run_frames(app, [&] { game.open_worlds(); }, [&] { return counts_in(game); }, 120.0), rows());
    game.goto_menu();
    report("again", run_frames(app, [&] { game.open_worlds(); }, [] { return false; }, 1.0), rows());

    double before = status_mb("VmRSS:");
    reset_peak();
    const double play_read0 = read_mb();
    Frames play = run_frames(app, [&] { game.play_world(listed(game, "Over")); }, [] { return false; }, 1.0);
    report("play", play,
           "  peak " + std::to_string(static_cast<int>(status_mb("VmHWM:") - before)) + " MB over the list's " +
               std::to_string(static_cast<int>(before)) + " MB, read " +
               std::to_string(static_cast<long>((read_mb() - play_read0) * 1000.0)) + " kB\n           status: " +
               game.world_menu->status()->text());

    // Touched: counted anew. Play at once waits for the count.
    for (const char* w : {"Huge", "Hostile", "Over"}) fs::last_write_time(saves / w / "edits.json", fs::file_time_type::clock::now());
    game.goto_menu();
    for (int i = 0; i < 5; ++i) app.step();
    before = status_mb("VmRSS:");
    reset_peak();
    const Frames waiting = run_frames(
        app,
        [&] {
            game.open_worlds();
            game.play_world(listed(game, "Over"));
        },
        [&] { return !listed(game, "Over").edits_unchecked; }, 120.0);
    report("waiting", waiting,
           "  peak " + std::to_string(static_cast<int>(status_mb("VmHWM:") - before)) + " MB over the list's " +
               std::to_string(static_cast<int>(before)) + " MB\n           status: " + game.world_menu->status()->text() + rows());
    if (game.state != State::worlds) return 1;

    // Replaced: a copy of the file past the cap renamed onto "Over"'s, after a count of the file
    // before it. Play on the row as it stands.
    const fs::path over = saves / "Over" / "edits.json";
    const fs::path copy = saves.parent_path() / "over_copy.json";
    game.goto_menu();
    run_frames(app, [&] { game.open_worlds(); }, [&] { return counts_in(game); }, 120.0);
    fs::copy_file(over, copy, fs::copy_options::overwrite_existing);
    const save::WorldEntry row = listed(game, "Over");
    fs::rename(copy, over);
    double read0 = read_mb();
    const double main_read0 = read_mb(true);
    const Frames replaced = run_frames(
        app, [&] { game.play_world(row); },
        [&] { return game.world_menu->status()->text().find("too large") != std::string::npos || game.state != State::worlds; },
        120.0);
    report("replaced", replaced,
           "  read " + mb_text(read_mb() - read0) + ", on the main thread " + mb_text(read_mb(true) - main_read0) +
               " (the file: " + mb_text(static_cast<double>(fs::file_size(over)) / 1e6) + ")\n           status: " + game.world_menu->status()->text() + rows());
    if (game.state != State::worlds) return 1;

    // Touched while the list counts it.
    fs::last_write_time(over, fs::file_time_type::clock::now());
    game.goto_menu();
    read0 = read_mb();
    bool touched = false;
    const Frames touch = run_frames(
        app, [&] { game.open_worlds(); },
        [&] {
            if (!touched && read_mb() - read0 > 100.0) {
                fs::last_write_time(over, fs::file_time_type::clock::now());
                touched = true;
            }
            return touched && !listed(game, "Over").edits_unchecked;
        },
        120.0);
    report("touched", touch, std::string(touched ? "" : "  (never touched)") + "  read " + mb_text(read_mb() - read0) + rows());

    // Deleted while it is counted: "Doomed" is the newest world, so counted first; "Huge" is
    // counted after it.
    const fs::path doomed = saves / "Doomed";
    write_level(doomed, "Doomed", 40);
    fs::copy_file(over, doomed / "edits.json", fs::copy_options::overwrite_existing);
    fs::last_write_time(saves / "Huge" / "edits.json", fs::file_time_type::clock::now());
    game.goto_menu();
    for (int i = 0; i < 5; ++i) app.step();
    read0 = read_mb();
    run_frames(app, [&] { game.open_worlds(); }, [&] { return read_mb() - read0 > 100.0; }, 120.0);
    const std::uint64_t ended_before = game._edits_checks->finished();
    const auto t_delete = Clock::now();
    const double read_at_delete = read_mb();
    double count_ended_ms = -1.0, read_after_delete = 0.0;
    const Frames deleted = run_frames(
        app, [&] { game.delete_world(listed(game, "Doomed")); },
        [&] {
            if (count_ended_ms < 0.0 && game._edits_checks->finished() != ended_before) {
                count_ended_ms = ms_since(t_delete);
                read_after_delete = read_mb() - read_at_delete;
            }
            return !listed(game, "Huge").edits_unchecked;
        },
        120.0);
    report("deleted", deleted,
           "\n           the count ended " + std::to_string(static_cast<int>(count_ended_ms)) + " ms after the delete, having read " +
               mb_text(read_after_delete) + " more;" + " \"Huge\" counted " +
               std::to_string(static_cast<int>(deleted.seconds * 1000.0)) + " ms after the delete" + rows());
    return game.state == State::worlds ? 0 : 1;
}
