// Developer hooks that measure a running world from the inside, for the end-to-end checks of
// networked play:
//
//   CMDFILE=path  every frame, once the file exists, its lines are done in order and the file is
//                 removed: a line starting with "/" runs as a typed chat command in a running
//                 world (commands allowed), then "CMDFILE ran=<commands> answer=<the last answer>"
//                 is printed; "status" prints "STATUS state=<state> lost=<the lost-host line's
//                 first line, or None> lan=<the LAN menu's status line> avatars=<other players'
//                 figures> mobs=<the host's mobs mirrored here>"; "shot <path>" takes a
//                 screenshot after this frame and prints "SHOT <path>" once it is written.
//   NETCOST=n     a probe of the main thread. Once the world has streamed in and 120 frames have
//                 passed it prints "NETREADY at=<x>,<y>,<z>" (the player's cell). Then it times
//                 the main thread's CPU time in two windows:
//                   "PEERCOST": from the first frame that applies edits from peers until n of
//                   them have been applied and every chunk has caught up with them (again for
//                   each further n);
//                   "CMDCOST": the frames of the commands of CMDFILE (the next command file
//                   waits until a window has closed);
//                 each with the frames it spanned, "step_ms" (the controller's frame steps and
//                 the commands, beyond what the steps of idle frames cost: the work itself),
//                 "cost_ms" (whole frames, drawing and uploads included, beyond what the idle
//                 frames before cost) and "cost_after_ms" (the same beside the idle frames after:
//                 what the window built may cost every frame to draw), the chunks remeshed, and
//                 the resident memory at the start, at its highest and at the end.
//
// The probe is an entity of its own, so it runs every frame after the controller's step; it
// times that step by taking over the frame hook (which start-up sets to the step).

#include "game/game_hooks.hpp"

#include "entities/player.hpp"
#include "platform/app.hpp"
#include "ui/chat_bar.hpp"
#include "ui/title_menus.hpp"
#include "util/format.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tv::hooks {

namespace {

constexpr std::size_t BASELINE_FRAMES = 120;
constexpr int TAIL_FRAMES = 3;  // frames a window runs on after its work: uploads, let-go meshes
constexpr std::size_t AFTER_FRAMES = 60;  // idle frames measured after a window

double thread_cpu_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string fixed1(double v) { return format_fixed(v, 1); }

class CostProbe : public platform::Entity {
public:
    CostProbe(Game& g, std::optional<std::string> cmd_file, std::optional<long> peer_edits)
        : g_(g), cmd_file_(std::move(cmd_file)), peer_edits_(peer_edits), last_cpu_(thread_cpu_ms()) {}

    // The controller's step of this frame; the frame hook calls it.
    void time_step(const std::function<void()>& step) {
        const double t0 = thread_cpu_ms();
        step();
        step_ms_ += thread_cpu_ms() - t0;
    }

    void update(double) override {
        const double now = thread_cpu_ms();
        const Frame frame{now - last_cpu_, step_ms_};
        last_cpu_ = now;
        step_ms_ = 0.0;
        if (window_) {
            advance(frame);
        } else {
            baseline_.push_back(frame);
            if (baseline_.size() > BASELINE_FRAMES) baseline_.erase(baseline_.begin());
            ++frames_;
            if (peer_edits_) watch_peers();
        }
        if (!window_) run_commands();  // its run counts in the next frame, with that frame's draw
    }

private:
    struct Frame {
        double whole_ms;  // the main thread's CPU time from the probe's last run to this one
        double step_ms;   // of which the controller's step (and commands run by the probe)
    };

    struct Window {
        const char* tag;
        std::function<bool()> done;
        Frame idle;  // an idle frame: the medians of the frames before
        double cpu_ms = 0.0, step_ms = 0.0;
        int frames = 0;
        std::vector<double> after;  // the frames after the window
        int tail = -1;  // frames left after the work was done; -1 while it goes on, -2 once done
        std::size_t remeshes_before = 0;
        double rss_start = 0.0, rss_peak = 0.0;
    };

    std::size_t remeshes() const {
        std::size_t n = 0;
        for (const auto& [dim, m] : g_.dimensions)
            if (m) n += m->stats().remeshes;
        return n;
    }

    bool meshes_caught_up() const {
        for (const auto& [dim, m] : g_.dimensions)
            if (m && (m->lagging_count() > 0 || m->marked_count() > 0)) return false;
        return true;
    }

    static double median(std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }

    void open(const char* tag, std::function<bool()> done) {
        std::vector<double> whole, step;
        for (const Frame& f : baseline_) {
            whole.push_back(f.whole_ms);
            step.push_back(f.step_ms);
        }
        Window w{tag, std::move(done), Frame{median(whole), median(step)}, 0.0, 0.0, 0, {}};
        w.remeshes_before = remeshes();
        w.rss_start = w.rss_peak = resident_mb();
        window_ = std::move(w);
    }

    void advance(const Frame& frame) {
        Window& w = *window_;
        if (w.tail < -1) {  // done: measuring the idle frames after it
            w.after.push_back(frame.whole_ms);
            if (w.after.size() < AFTER_FRAMES) return;
            print_line(report_ + " cost_after_ms=" + fixed1(w.cpu_ms - median(w.after) * w.frames));
            window_.reset();
            return;
        }
        w.cpu_ms += frame.whole_ms;
        w.step_ms += frame.step_ms;
        if (std::getenv("TRV426_PROBEDEBUG")) std::fprintf(stderr, "%s frame %.2f step %.2f remeshes %zu\n", w.tag, frame.whole_ms, frame.step_ms, remeshes());
        ++w.frames;
        w.rss_peak = std::max(w.rss_peak, resident_mb());
        if (w.tail < 0 && w.done()) w.tail = TAIL_FRAMES;
        if (w.tail >= 0 && w.tail-- == 0) {
            const double rss_end = resident_mb();
            w.tail = -2;
            report_ = (std::string(w.tag) + " frames=" + std::to_string(w.frames) +
                       " step_ms=" + fixed1(w.step_ms - w.idle.step_ms * w.frames) +
                       " cost_ms=" + fixed1(w.cpu_ms - w.idle.whole_ms * w.frames) + " idle_frame_ms=" +
                       format_fixed(w.idle.whole_ms, 2) + " idle_step_ms=" + format_fixed(w.idle.step_ms, 2) +
                       " remeshes=" + std::to_string(remeshes() - w.remeshes_before) + " rss_start_mb=" +
                       fixed1(w.rss_start) + " rss_peak_mb=" + fixed1(w.rss_peak) + " rss_end_mb=" + fixed1(rss_end));
        }
    }

    void watch_peers() {
        if (!g_.manager || !g_.player) return;
        if (!ready_ && frames_ >= BASELINE_FRAMES && g_.manager->requested_gen().empty() &&
            g_.manager->mesh_requests_pending() == 0) {
            ready_ = true;
            const glm::ivec3 c(trunc_cell(g_.player->pos3.x), trunc_cell(g_.player->pos3.y), trunc_cell(g_.player->pos3.z));
            print_line("NETREADY at=" + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z));
            applied_seen_ = g_.net_edits_applied;
        }
        if (!ready_ || g_.net_edits_applied <= applied_seen_) return;
        // The frame just measured applied the first of them: it opens the window and counts in it.
        const std::uint64_t until = applied_seen_ + static_cast<std::uint64_t>(*peer_edits_);
        applied_seen_ = until;
        const Frame first = baseline_.back();
        baseline_.pop_back();
        open("PEERCOST", [this, until] { return g_.net_edits_applied >= until && meshes_caught_up(); });
        advance(first);
    }

    void run_commands() {
        if (!cmd_file_) return;
        std::error_code ec;
        if (!std::filesystem::exists(*cmd_file_, ec)) return;
        std::ifstream in(*cmd_file_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        in.close();
        std::filesystem::remove(*cmd_file_, ec);
        std::vector<std::string> commands;
        for (const std::string& line : lines) {
            if (line.front() == '/') {
                commands.push_back(line);
            } else if (line == "status") {
                print_status();
            } else if (line.rfind("shot ", 0) == 0) {
                const std::string path = line.substr(5);
                platform::app().screenshot(path, [path](bool ok) { print_line((ok ? "SHOT " : "SHOTFAILED ") + path); });
            }
        }
        if (commands.empty() || !g_.manager) return;
        g_.allow_commands = true;
        if (peer_edits_) open("CMDCOST", [] { return true; });
        time_step([&] {
            for (const std::string& line : commands) g_._run_command(line);
        });
        const std::string answer = g_.chat && g_.chat->echo() ? g_.chat->echo()->text() : "";
        print_line("CMDFILE ran=" + std::to_string(commands.size()) + " answer=" + answer);
    }

    void print_status() const {
        std::string lost = "None";
        if (g_.host_lost_line) lost = g_.host_lost_line->text().substr(0, g_.host_lost_line->text().find('\n'));
        const std::string lan = g_.mp_menu ? g_.mp_menu->status()->text() : "";
        print_line("STATUS state=" + std::string(state_name(g_.state)) + " lost=" + lost + " lan=" + lan +
                   " avatars=" + std::to_string(g_.remote.size()) + " mobs=" + std::to_string(g_.net_mobs.size()));
    }

    Game& g_;
    std::optional<std::string> cmd_file_;
    std::optional<long> peer_edits_;
    double last_cpu_;
    double step_ms_ = 0.0;
    std::vector<Frame> baseline_;
    std::size_t frames_ = 0;
    bool ready_ = false;
    std::uint64_t applied_seen_ = 0;  // peer edits applied before the next window
    std::optional<Window> window_;
    std::string report_;
};

}  // namespace

void Run::net_probe() {
    const auto cmd_file = env.get("CMDFILE");
    const auto peer_edits = env.number("NETCOST");
    if (!cmd_file && !peer_edits) return;
    std::optional<long> edits;
    if (peer_edits && *peer_edits >= 1.0) edits = static_cast<long>(*peer_edits);
    auto probe = platform::spawn<CostProbe>(g, cmd_file, edits);
    Game* game = &g;
    platform::app().set_frame_hook([game, probe] { probe->time_step([game] { game->update(); }); });
    g._dev_probe = probe;
}

}  // namespace tv::hooks
