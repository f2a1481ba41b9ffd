// The developer variables: applied once at start-up, in a fixed order, before the first frame.
// This file holds the order itself, starting a world (new, hosted, joined or loaded), placing and
// freezing its player, the title screens, the clock and the other one-line switches, and the
// timed screenshot, particle show and quit. The staged scenes and their checks are in
// game_hooks_scenes.cpp, the inventory, screen, command, weather and network ones in
// game_hooks_play.cpp, the mob and world-rule ones in game_hooks_mobs.cpp.

#include "game/game_hooks.hpp"

#include "entities/player.hpp"
#include "game/settings.hpp"
#include "net/protocol.hpp"
#include "platform/app.hpp"
#include "render/particles.hpp"
#include "render/sky.hpp"
#include "rules/interaction.hpp"
#include "ui/chat_bar.hpp"
#include "ui/title_menus.hpp"
#include "util/format.hpp"
#include "world/chunk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace tv {

namespace {

constexpr double DEFAULT_PITCH = 12.0;
constexpr double DEFAULT_YAW = 35.0;
constexpr double DEFAULT_ALT = 7.0;

constexpr const char* QUIT_CYCLE_NAME = "Quit Cycle Test";
constexpr const char* MENU_FLOW_NAME = "Menu Flow Test";

// Particles of the show: block shards on one side of the point ahead, a blast on the other.
constexpr int SHOW_SHARDS = 24;
constexpr int SHOW_BLAST = 26;
constexpr double SHOW_AHEAD = 3.0;
constexpr double SHOW_SIDE = 0.8;

}  // namespace

namespace hooks {

int trunc_cell(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::trunc(std::fmax(-2.0e9, std::fmin(2.0e9, v))));
}

std::string position_text(const glm::dvec3& p) {
    return format_list({format_real(round_to_places(p.x, 1)), format_real(round_to_places(p.y, 1)),
                        format_real(round_to_places(p.z, 1))});
}

glm::ivec3 Run::player_cell() const {
    const glm::dvec3 p = g.player->pos3;
    return {trunc_cell(p.x), trunc_cell(p.y), trunc_cell(p.z)};
}

void Run::put(int x, int y, int z, int id) const { g.manager->set_block(x, y, z, id); }

int Run::block(const glm::ivec3& c) const { return g.manager->get_block(c.x, c.y, c.z); }

void Run::load_chunks(int cx0, int cz0, int cx1, int cz1) const {
    for (int cx = cx0; cx <= cx1; ++cx)
        for (int cz = cz0; cz <= cz1; ++cz) g.manager->preload(cx, cz);
}

std::string Run::echo() const { return g.chat ? g.chat->echo()->text() : "?"; }

// ---------------------------------------------------------------------------------------------
// Starting a world

void Run::start_world() {
    if (!(env.set("OBS") || env.set("FREEZE") || env.set("POS") || env.set("DEMO") || env.set("CUBE"))) return;
    // One world at a time: a world that runs already is never built over.
    if (g.player || g.manager) return;

    if (const auto name = env.get("LOAD")) {
        // Opened like a world of the list: held first, so that a save another game is still
        // writing into the folder is never finished or cleared away under it.
        const OpenedWorld opened = g.open_saved_world(save::_slug(*name));
        switch (opened.outcome) {
            case OpenedWorld::Outcome::started: break;
            case OpenedWorld::Outcome::in_use:
                std::fprintf(stderr, "TRV426_LOAD: the world \"%s\" is open in another game\n", name->c_str());
                return;
            case OpenedWorld::Outcome::unreadable:
                std::fprintf(stderr, "TRV426_LOAD: no world \"%s\" to load\n", name->c_str());
                return;
            case OpenedWorld::Outcome::not_started:
                std::fprintf(stderr, "TRV426_LOAD: the world \"%s\" did not start: %s\n", name->c_str(), opened.error.c_str());
                return;
        }
        const save::SaveRecord& record = *opened.record;
        if (!has_player()) return;
        const double time = g.daynight ? g.daynight->time : 0.0;
        print_line("LOADTEST name=" + record.level.name.value_or("None") + " pos=" + position_text(g.player->pos3) +
                   " hp=" + std::to_string(g.player->stats.health) +
                   " time=" + std::to_string(round_to_even_int(time)));
        // The saved overworld edits are checked against the overworld, whichever dimension the
        // player was saved in.
        const auto overworld = std::find_if(g.dimensions.begin(), g.dimensions.end(),
                                            [](const auto& d) { return d.first == "overworld"; });
        ChunkManager& world = overworld != g.dimensions.end() ? *overworld->second : *g.manager;
        for (const save::DimensionEdits& dim : record.edits) {
            if (dim.dim != "overworld" || dim.edits.empty()) continue;
            const save::BlockEdit& e = dim.edits.front();
            world.preload(floor_div(e.x, CHUNK_SIZE), floor_div(e.z, CHUNK_SIZE));
            print_line("EDITCHECK cell=(" + std::to_string(e.x) + "," + std::to_string(e.y) + "," +
                       std::to_string(e.z) + ") want=" + std::to_string(e.id) +
                       " got=" + std::to_string(world.get_block(e.x, e.y, e.z)) +
                       " count=" + std::to_string(dim.edits.size()));
            break;
        }
    } else {
        // A world that cannot start (a refused join, a busy port) leaves the title menu as it was.
        try {
            if (env.set("HOST"))
                g.start_game(WorldStart::hosted());
            else if (const auto ip = env.get("JOIN"))
                g.start_game(WorldStart::joined(*ip));
            else
                g.start_game(WorldStart::new_world(env.get("MODE").value_or("survival")));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the world did not start: %s\n", net::excerpt(e.what()).c_str());
            return;
        }
    }

    if (has_player()) {
        const glm::dvec3 p = g.player->pos3;
        start_cell_ = glm::ivec3(trunc_cell(p.x), trunc_cell(p.y - 1.0), trunc_cell(p.z));
    }
}

void Run::stage_player() {
    if (!has_player() || !start_cell_) return;
    Player& p = *g.player;
    const bool obs = env.set("OBS");
    if (obs || env.set("FREEZE")) {
        p.freeze_look = true;
        p.freeze_move = true;
        p.pitch = env.number("PITCH").value_or(DEFAULT_PITCH);
        p.yaw = env.number("YAW").value_or(DEFAULT_YAW);
    }
    if (obs) {
        p.pos3.y = (p.pos3.y - 1.0) + env.number("ALT").value_or(DEFAULT_ALT);
        p.prev = p.pos3;
        p.flying = true;
    }
    if (const auto pos = env.triple("POS")) {
        p.pos3 = *pos;
        p.prev = *pos;
        p.flying = true;
        p.freeze_look = true;
        p.freeze_move = true;
    }
    const bool demo = env.set("DEMO"), cube = env.set("CUBE");
    if (!demo && !cube) return;
    const glm::ivec3 s = *start_cell_;
    auto batch = g.manager->defer_remesh();
    if (demo) {
        for (int dy = 0; dy < 3; ++dy) put(s.x + 3, s.y + dy, s.z, COBBLESTONE);
        for (int dz = -2; dz <= 2; ++dz) put(s.x + 4, s.y, s.z + dz, PLANKS);
    }
    if (cube) {
        for (int dx = 0; dx < 2; ++dx)
            for (int dy = 0; dy < 2; ++dy)
                for (int dz = 0; dz < 2; ++dz) put(s.x + 4 + dx, s.y + 16 + dy, s.z + 1 + dz, COBBLESTONE);
    }
}

// ---------------------------------------------------------------------------------------------
// Title screens

void Run::screen() {
    const auto which = env.get("SCREEN");
    // The title screens belong to the title: over a running world they would start a second
    // world on top of it, so they are left alone then.
    if (!which || g.player || g.manager) return;
    const std::string& v = *which;
    if (v == "create") {
        g.open_create();
    } else if (v == "options") {
        g.open_options();
    } else if (v == "worlds") {
        g.open_worlds();
        print_line("WORLDSOK state=" + std::string(state_name(g.state)) +
                   " worlds=" + std::to_string(g.world_menu->rows().size() / 2));
    } else if (v == "createquit") {
        g.open_worlds();
        g.open_create();
        g.create_menu->set_name(QUIT_CYCLE_NAME);
        g.create_menu->create();
        if (g.player) g.quit_to_menu();
        g.open_worlds();
        const std::vector<save::WorldEntry> listed = save::list_worlds(settings::saves_dir());
        bool found = false;
        for (const save::WorldEntry& w : listed) found = found || w.name == QUIT_CYCLE_NAME;
        print_line("CREATEQUIT listed_after=" + format_bool(found) + " count=" + std::to_string(listed.size()) +
                   " empty_label=" + format_bool(g.world_menu->empty_label()->enabled()));
    } else if (v == "createplay") {
        g.open_worlds();
        g.open_create();
        g.create_menu->set_name(MENU_FLOW_NAME);
        g.create_menu->select("survival");
        g.create_menu->create();
        print_line("CREATEPLAY state=" + std::string(state_name(g.state)) +
                   " mode=" + (g.player ? g.player->game_mode : std::string("None")) + " world=" + g.world_name.value_or("None") + " saveable=" + format_bool(g._saveable));
    }
}

// ---------------------------------------------------------------------------------------------
// One-line switches

void Run::die() {
    if (env.set("DIE") && has_player()) g.player->stats.health = 0;
}

void Run::fake_update() {
    if (const auto version = env.get("FAKEUPDATE"); version && g.updater) g.updater->mark_found(*version);
}

void Run::clock() {
    if (!g.daynight) return;
    if (const auto t = env.number("TIME")) g.daynight->time = *t;
}

// The first autosave comes after this many seconds of play instead of 30 (the later ones every 30).
void Run::autosave() {
    if (const auto t = env.number("AUTOSAVE"); t && g._saveable) g._autosave_t = std::max(0.0, *t);
}

void Run::no_sky() {
    if (!env.set("NOSKY") || !g.sky) return;
    g.sky->destroy();
    g.sky.reset();
}

void Run::crack() {
    if (!env.set("CRACK") || !has_player() || !g.interaction) return;
    const glm::ivec3 c = player_cell();
    const int k = trunc_cell(g.player->pos3.y - 1.0);
    {
        auto batch = g.manager->defer_remesh();
        for (int dy = 0; dy < 3; ++dy) put(c.x + 3, k + dy, c.z, COBBLESTONE);
    }
    g.interaction->show_crack({c.x + 3, k + 1, c.z}, 6);
    g.interaction->active = false;
}

// ---------------------------------------------------------------------------------------------
// Timed work: the quit, the screenshot and the particle show

void Run::schedule() {
    platform::App& app = platform::app();
    const std::optional<double> quit_after = env.number("QUIT_AFTER");
    if (quit_after) app.invoke([] { platform::app().quit(); }, *quit_after);

    const auto path = env.get("SHOT");
    if (!path) return;
    Game* game = &g;
    app.invoke(
        [game, path = *path] {
            if (const auto line = game->daynight_line()) print_line(*line);
            print_line(game->capture_line());
            platform::app().screenshot(path);
        },
        shot_delay(quit_after));

    if (!env.set("PARTICLES")) return;
    app.invoke(
        [game] {
            if (!game->player || !particles::system()) return;
            const platform::Camera& cam = platform::app().camera();
            const glm::dvec3 at = glm::dvec3(cam.position) + glm::dvec3(cam.forward()) * SHOW_AHEAD;
            particles::system()->block_break(at - glm::dvec3(SHOW_SIDE, 0.0, 0.0), GRASS, SHOW_SHARDS);
            particles::system()->explosion(at + glm::dvec3(SHOW_SIDE, 0.0, 0.0), SHOW_BLAST);
        },
        particles_delay(quit_after));
}

}  // namespace hooks

// ---------------------------------------------------------------------------------------------
// The controller's side

std::optional<std::string> Game::daynight_line() const {
    if (!daynight) return std::nullopt;
    const double t = std::isfinite(daynight->time) ? std::trunc(daynight->time) : 0.0;
    return "DAYNIGHT time=" + std::to_string(static_cast<long long>(t)) + " sky=" +
           format_tuple(
               {format_number(daynight->sky.r), format_number(daynight->sky.g), format_number(daynight->sky.b)}) +
           " daylight=" + format_fixed(daynight->daylight, 2) + " is_night=" + format_bool(daynight->is_night());
}

std::string Game::capture_line() const {
    if (player) {
        return "CAPTURE state=" + std::string(state_name(state)) + " mode=" + player->game_mode +
               " pos=" + hooks::position_text(player->pos3) + " chunks=" + std::to_string(manager ? manager->chunks().size() : 0);
    }
    return "CAPTURE state=" + std::string(state_name(state)) +
           " backdrop_chunks=" + std::to_string(bd_manager ? bd_manager->chunks().size() : 0);
}

void Game::apply_dev_hooks(const DevEnv& env) {
    hooks::Run run(*this, env);
    run.start_world();
    run.stage_player();
    run.screen();
    run.inventory();
    run.redstone();
    run.build();
    run.light();
    run.commands();
    run.weather();
    run.mob_test();
    run.hotbar();
    run.show_blocks();
    run.content();
    run.table();
    run.furnace();
    run.mobs();
    run.fake_peer();
    run.drops();
    run.portal();
    run.dimension();
    run.die();
    run.fake_update();
    run.clock();
    run.autosave();
    run.no_sky();
    run.crack();
    run.net_probe();
    run.schedule();
}

}  // namespace tv
