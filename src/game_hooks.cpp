// The developer variables that start and record a world: starting one before the first frame,
// freezing or placing its player, a small build next to it, the clock, a screenshot with its
// check lines, and quitting after a while. Applied once at start-up, in this order.

#include "game.hpp"

#include "dev_hooks.hpp"
#include "entities/player.hpp"
#include "platform/app.hpp"
#include "util/format.hpp"

#include <cmath>
#include <exception>

namespace tv {

namespace {

constexpr double DEFAULT_PITCH = 12.0;
constexpr double DEFAULT_YAW = 35.0;
constexpr double DEFAULT_ALT = 7.0;

// The integer part of a coordinate, truncated toward zero; coordinates this far out never occur.
int trunc_cell(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::trunc(std::fmax(-2.0e9, std::fmin(2.0e9, v))));
}

std::string position_text(const glm::dvec3& p) {
    return format_list({format_real(round_to_places(p.x, 1)), format_real(round_to_places(p.y, 1)),
                        format_real(round_to_places(p.z, 1))});
}

}  // namespace

std::optional<std::string> Game::daynight_line() const {
    if (!daynight) return std::nullopt;
    const double t = std::isfinite(daynight->time) ? std::trunc(daynight->time) : 0.0;
    return "DAYNIGHT time=" + std::to_string(static_cast<long long>(t)) + " sky=" +
           format_tuple({format_number(daynight->sky.r), format_number(daynight->sky.g), format_number(daynight->sky.b)}) +
           " daylight=" + format_fixed(daynight->daylight, 2) + " is_night=" + format_bool(daynight->is_night());
}

std::string Game::capture_line() const {
    if (player) {
        return "CAPTURE state=" + state + " mode=" + player->game_mode + " pos=" + position_text(player->pos3) +
               " chunks=" + std::to_string(manager ? manager->chunks().size() : 0);
    }
    return "CAPTURE state=" + state + " backdrop_chunks=" + std::to_string(bd_manager ? bd_manager->chunks().size() : 0);
}

void Game::apply_dev_hooks(const DevEnv& env) {
    platform::App& app = platform::app();

    // Auto-start: any of these five starts a world before the first frame.
    const bool obs = env.set("OBS"), freeze = env.set("FREEZE"), pos = env.set("POS"), demo = env.set("DEMO"),
               cube = env.set("CUBE");
    if (obs || freeze || pos || demo || cube) {
        // Which world: a hosted one, a joined one, or a new local one in the given mode. (A saved
        // world by name joins this list with the restore of saves.) A world that cannot start
        // leaves the title menu as it was.
        try {
            if (env.set("HOST")) start_game(WorldStart::hosted());
            else if (const auto ip = env.get("JOIN")) start_game(WorldStart::joined(*ip));
            else start_game(WorldStart::new_world(env.get("MODE").value_or("survival")));
        } catch (const std::exception&) {
        }
    }

    if (player && manager) {
        const glm::ivec3 start(trunc_cell(player->pos3.x), trunc_cell(player->pos3.y - 1.0), trunc_cell(player->pos3.z));
        if (obs || freeze) {
            player->freeze_look = true;
            player->freeze_move = true;
            player->pitch = env.number("PITCH").value_or(DEFAULT_PITCH);
            player->yaw = env.number("YAW").value_or(DEFAULT_YAW);
        }
        if (obs) {
            player->pos3.y = (player->pos3.y - 1.0) + env.number("ALT").value_or(DEFAULT_ALT);
            player->prev = player->pos3;
            player->flying = true;
        }
        if (pos) {
            if (const auto p = env.triple("POS")) {
                player->pos3 = *p;
                player->prev = *p;
                player->flying = true;
                player->freeze_look = true;
                player->freeze_move = true;
            }
        }
        if (demo || cube) {
            auto batch = manager->defer_remesh();
            if (demo) {
                for (int dy = 0; dy < 3; ++dy) manager->set_block(start.x + 3, start.y + dy, start.z, COBBLESTONE);
                for (int dz = -2; dz <= 2; ++dz) manager->set_block(start.x + 4, start.y, start.z + dz, PLANKS);
            }
            if (cube) {
                for (int dx = 0; dx < 2; ++dx)
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dz = 0; dz < 2; ++dz)
                            manager->set_block(start.x + 4 + dx, start.y + 16 + dy, start.z + 1 + dz, COBBLESTONE);
            }
        }
    }

    if (daynight) {
        if (const auto t = env.number("TIME")) daynight->time = *t;
    }

    const std::optional<double> quit_after = env.number("QUIT_AFTER");
    if (quit_after) app.invoke([] { platform::app().quit(); }, *quit_after);

    if (const auto path = env.get("SHOT")) {
        app.invoke(
            [this, path = *path] {
                if (const auto line = daynight_line()) print_line(*line);
                print_line(capture_line());
                platform::app().screenshot(path);
            },
            shot_delay(quit_after));
    }
}

}  // namespace tv
