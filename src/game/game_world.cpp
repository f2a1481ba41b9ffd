// The running world: building it in its fixed order, the frame step, death and respawn, the debug
// text, and taking everything down again on the way back to the title menu.

#include "game/game.hpp"

#include "entities/item_entity.hpp"
#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "entities/projectile.hpp"
#include "game/settings.hpp"
#include "net/client.hpp"
#include "net/server.hpp"
#include "platform/app.hpp"
#include "render/particles.hpp"
#include "render/shaders.hpp"
#include "render/sky.hpp"
#include "render/sound.hpp"
#include "render/weather.hpp"
#include "rules/interaction.hpp"
#include "rules/portal.hpp"
#include "ui/block_screens.hpp"
#include "ui/chat_bar.hpp"
#include "ui/creative_screen.hpp"
#include "ui/death_screen.hpp"
#include "ui/gui_common.hpp"
#include "ui/help_overlay.hpp"
#include "ui/hotbar.hpp"
#include "ui/hud.hpp"
#include "ui/inventory_screen.hpp"
#include "ui/pause_menu.hpp"
#include "ui/title_menus.hpp"
#include "util/format.hpp"
#include "world/biome.hpp"
#include "world/edits_file.hpp"
#include "world/random.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tv {

namespace {

platform::App& the_app() { return platform::app(); }

bool known_mode(std::string_view m) { return m == "survival" || m == "creative" || m == "hardcore"; }

// The chunk coordinate of a world coordinate; none where the player cannot be (not finite, or
// far beyond anything reachable).
std::optional<int> chunk_coord(double v) {
    if (!std::isfinite(v) || std::fabs(v) > save::COORD_LIMIT) return std::nullopt;
    return static_cast<int>(std::floor(v / CHUNK_SIZE));
}

// Hands the memory freed so far back to the system, every thread's heap alike.
void hand_back_memory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The player as the world's other entities see it

glm::dvec3 Game::PlayerHandle::feet() const { return game_.player ? game_.player->pos3 : glm::dvec3(0.0); }
bool Game::PlayerHandle::creative() const { return game_.player && game_.player->creative(); }
bool Game::PlayerHandle::hardcore() const { return game_.player && game_.player->game_mode == "hardcore"; }
void Game::PlayerHandle::damage(int amount) {
    if (game_.player) game_.player->stats.damage(amount);
}
void Game::PlayerHandle::push(double dvx, double dvz) {
    if (!game_.player) return;
    game_.player->vel.x += dvx;
    game_.player->vel.z += dvz;
}
int Game::PlayerHandle::add_item(int id, int count) { return game_.player ? game_.player->inventory.add(id, count) : count; }

// ---------------------------------------------------------------------------------------------
// Build-up

void Game::start_game(const WorldStart& how) {
    // A world of any kind has the disk to itself: no count of the world list goes on beside it.
    _edits_checks->stop();
    // Everything up to the connection is worked out first: a failed join changes nothing.
    std::string mode = known_mode(how.mode) ? how.mode : "survival";
    std::optional<std::int64_t> seed = how.seed;
    bool commands = how.commands;
    if (how.save) {
        const save::LevelData& level = how.save->level;
        seed = level.seed;
        if (known_mode(level.mode)) mode = level.mode;
        commands = level.allow_commands;
    }

    std::shared_ptr<net::Client> client;
    if (how.join_ip && !how.join_ip->empty())
        client = std::make_shared<net::Client>(*how.join_ip, lan_port, JOIN_TIMEOUT);

    // The name and folder of a world that is saved, and the lock of that folder: a world that
    // another game has open is refused here, before anything has changed.
    const bool saveable = !how.join_ip.has_value();
    std::optional<std::string> name, folder;
    std::optional<std::filesystem::path> made_dir;  // a new world's folder, made just now
    if (saveable) {
        const std::filesystem::path saves = settings::saves_dir();
        if (how.save) {
            const std::optional<std::string>& saved_name = how.save->level.name;
            folder = how.folder ? how.folder : (saved_name ? std::optional(save::_slug(*saved_name)) : std::nullopt);
            // A level without a usable name is saved again under its folder's name.
            name = saved_name ? saved_name : folder;
            const std::optional<std::filesystem::path> dir = folder ? save::folder_dir(saves, *folder) : std::nullopt;
            // The world list took the lock before it read the files; anyone else takes it now.
            if (dir && !(world_lock.held() && world_lock.path() == *dir)) world_lock = files::FolderLock::take(*dir);
            if (world_lock.in_use()) {
                world_lock.release();
                throw std::runtime_error("the world is open in another game");
            }
        } else {
            // A new world never takes a name whose folder another world already uses: its folder
            // is made here, by this game, and held from now on.
            const std::string base = how.name && !how.name->empty() ? *how.name : "New World";
            const save::NewWorldFolder made = save::make_world_folder(saves, base);
            if (made.name.empty()) throw std::runtime_error("no folder for a new world: " + made.error);
            name = made.name;
            folder = made.folder;
            world_lock.release();
            // A folder that could not be made fails the first save, which says why.
            if (made.error.empty()) {
                made_dir = saves / made.folder;
                world_lock = files::FolderLock::take(*made_dir);
            }
        }
        if (!world_lock.held() && !world_lock.reason().empty())
            std::fprintf(stderr, "%s: could not lock the world's folder (%s); another game could open it too\n",
                         world_lock.path().c_str(), world_lock.reason().c_str());
    }

    net.reset();
    server.reset();
    remote.clear();
    allow_commands = commands;
    _saveable = saveable;
    _discard_world = false;
    _told_edits_full = false;
    start_mode = mode;
    if (_saveable) {
        world_name = name;
        world_folder = folder;
        save_mode = mode;
    } else {
        world_lock.release();
        world_name.reset();
        world_folder.reset();
        save_mode.reset();
    }
    std::optional<glm::dvec3> spawn_override;
    if (client) {
        seed = client->seed();
        const auto& s = client->spawn();
        spawn_override = glm::dvec3(s[0], s[1], s[2]);
    }

    // From here on the title side is gone; a failure takes the half-built world down again.
    try {
        build_world(how, seed, spawn_override, std::move(client));
    } catch (...) {
        _saveable = false;
        // A new world that never came to be leaves no empty folder behind.
        if (made_dir) ::rmdir(made_dir->c_str());
        teardown_world(false);
        throw;
    }
}

void Game::build_world(const WorldStart& how, std::optional<std::int64_t> seed, std::optional<glm::dvec3> spawn_override,
                       std::shared_ptr<net::Client> client) {
    _hide_menus();
    _stop_backdrop();
    if (!seed) seed = rng::randint(1, SEED_MAX);

    // A world played alone takes new cells up to what its save holds. A hosted or joined one holds
    // what the relay's logs hold, so that every peer's world is the same and the host's memory
    // keeps its bound.
    const bool networked = how.host || client != nullptr;
    const std::size_t cap = networked ? net::ServerLimits{}.max_log_cells : save::saved_cells_cap();
    manager = std::make_shared<ChunkManager>(*seed, tex, make_world_gen, std::make_shared<EditCells>(cap));
    dimensions = {{"overworld", manager}};
    net = std::move(client);

    glm::dvec3 spawn(0.0);
    if (spawn_override && net) {
        const double a = net->pid() * JOIN_ANGLE_STEP;
        spawn = *spawn_override + glm::dvec3(JOIN_RADIUS * std::cos(a), 2.0, JOIN_RADIUS * std::sin(a));
    } else {
        const SpawnColumn col = manager->find_spawn();
        spawn = glm::dvec3(col.x, col.y + 1.0, col.z);
    }

    player = platform::spawn<Player>(manager.get(), spawn, start_mode, &settings::values);
    player->spawn_point = spawn;
    player->on_step = [](int block, double volume) { sound::play_block(block, "step", volume); };

    if (how.starter)
        for (const auto& [id, count] : STARTER) player->inventory.add(id, count);

    if (how.host) {
        server = std::make_shared<net::Server>(*seed, std::array<double, 3>{spawn.x, spawn.y, spawn.z}, lan_port);
        net = std::make_shared<net::Client>("127.0.0.1", server->port(), JOIN_TIMEOUT);
        // Only this connection may speak for the host's mobs.
        server->set_host(net->pid());
        host_banner = gui::label("Hosting \u2014 others join at  " + _lan_ip(), {0.0f, 0.46f, -0.1f}, gui::CENTER, 1.0f,
                                 gui::rgb255(255, 240, 120));
    }

    if (net) {
        manager->on_set_block = [this](int x, int y, int z, int id) { _net_send_edit(x, y, z, id, "overworld"); };
        {
            auto batch = manager->defer_remesh();
            for (const auto& e : net->welcome().edits) manager->apply_remote_edit(e.x, e.y, e.z, e.bid);
        }
        for (const net::StateMsg& st : net->welcome().players) _net_update_avatar(st.pid, st);
    }

    furnaces = std::make_shared<FurnaceMap>();
    dim_furnaces = {{"overworld", furnaces}};
    dim_chests = {{"overworld", ChestMap{}}};
    current_dim = "overworld";

    mobs.clear();
    projectiles.clear();
    net_mobs.clear();
    _mob_id = 0;
    _mob_bcast_t = 0.0;
    _spawn_t = FIRST_SPAWN_ATTEMPT;
    crops.clear();
    primed.clear();
    _crop_t = 0.0;
    power = power::PowerNetwork{};

    manager->on_block_change = [this](int x, int y, int z, int id) { _on_block_change(x, y, z, id); };

    interaction = std::make_shared<BlockInteraction>(manager.get(), *player);
    interaction->on_drop = [this](int item_id, const glm::dvec3& at) { _drop_loot(item_id, at); };
    interaction->on_use = [this](int bid, const glm::ivec3& cell) { open_block_gui(bid, cell); };
    interaction->on_ignite = [this](const glm::ivec3& place, const glm::ivec3& normal) {
        return _ignite_portal(place, normal);
    };
    interaction->on_plant = [this](const glm::ivec3& cell) { crops.insert({cell.x, cell.y, cell.z}); };
    interaction->on_break = [this](int bid, const glm::ivec3& cell) { _on_block_break(bid, cell); };
    interaction->on_spawn = [this](const std::string& kind, const glm::ivec3& cell) { return _spawn_egg(kind, cell); };
    interaction->on_shoot = [this](const glm::dvec3& eye, const glm::dvec3& dir) { return _shoot_bow(eye, dir); };
    interaction->on_prime_tnt = [this](const glm::ivec3& cell) { _prime_tnt(cell); };
    interaction->mobs = &mobs;

    portal = std::make_shared<PortalManager>(_portal_host());

    hotbar = std::make_unique<Hotbar>(player->inventory, tex);
    inv_screen = std::make_unique<InventoryScreen>(player->inventory, start_mode == "creative", tex, icons_tex, mob_tex);
    creative_screen = std::make_unique<CreativeScreen>(player->inventory, tex, icons_tex);
    table_screen = std::make_unique<CraftingTableScreen>(player->inventory, tex, icons_tex);

    death_screen = std::make_unique<ui::DeathScreen>(tex, start_mode, [this] { _respawn(); }, [this] { quit_to_menu(); });
    death_screen->hide();

    debug = gui::label("", {debug_left(the_app().aspect()), 0.46f, 0.0f}, gui::TOP_LEFT, 0.9f, gui::rgb255(0, 0, 0));
    debug->set_enabled(show_debug);

    daynight = std::make_unique<DayNight>(CLOCK_START);

    if (how.save) _apply_save(*how.save);
    // Whatever put the player where it stands (a save, the welcome), its ground is there now.
    _preload_around_player();

    if (start_mode != "creative" && icons_tex) hud = std::make_unique<SurvivalHUD>(player->stats, icons_tex);
    if (icons_tex) help = std::make_unique<ui::HelpOverlay>(icons_tex);

    chat = std::make_unique<ui::ChatBar>();
    weather = std::make_unique<Weather>(tex);
    sky = std::make_unique<Sky>(tex, *daynight);
    if (current_dim == "nether") sky->set_visible(false);

    set_crosshair(true);
    inv_open = false;
    _autosave_t = AUTOSAVE_SECONDS;

    if (_saveable) _save_now();

    state = State::playing;
    the_app().set_mouse_captured(true);
    // Files of the save that could not be read, and where the save has just moved them.
    _tell_damaged();

    if (help && settings::help_seen == 0) {
        help->show();
        settings::help_seen = 1;
        settings::save();
    }
}

void Game::_preload_around_player() {
    if (!manager || !player) return;
    const auto cx = chunk_coord(player->pos3.x);
    const auto cz = chunk_coord(player->pos3.z);
    if (!cx || !cz) return;
    static constexpr std::array<std::array<int, 2>, 5> AROUND = {{{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    for (const auto& [dx, dz] : AROUND) manager->preload(*cx + dx, *cz + dz);
}

// ---------------------------------------------------------------------------------------------
// The frame step

void Game::update() {
    const double dt = the_app().dt();
    // Whatever this frame opened or closed over the world, and the window as it is now, the texts
    // over the world and the warnings are laid out for it before it is drawn.
    struct LayOut {
        Game& game;
        ~LayOut() {
            game._fit_to_window();
            game._place_warnings();
        }
    } lay_out{*this};
    sync_text_input();  // fields opened or closed by anything but a key
    _take_save_results();

    if (bd_manager && bd_player) {
        bd_yaw += BACKDROP_TURN * dt;
        bd_player->yaw = bd_yaw;
        bd_manager->update(bd_player->pos3.x, bd_player->pos3.z);
    }

    if (state == State::menu) main_menu->update();
    else if (state == State::create) create_menu->update();
    else if (state == State::options) options_menu->update();
    else if (state == State::pause) pause_menu->update();
    else if (state == State::dead && death_screen) death_screen->update();
    else if (state == State::multiplayer) mp_menu->update();
    else if (state == State::worlds) {
        world_menu->update();
        _take_world_counts();
    }

    if (!_update_shown && updater && updater->available()) {
        main_menu->show_update(updater->latest().value_or(""));
        _update_shown = true;
    }

    // The network is pumped whatever screen is over a running world, so that peer edits reach it
    // (and its save) and the inbox is drained; the own state goes out only in play.
    if (player && state != State::playing) _net_pump(dt);
    // Before the furnaces tick and anything is saved: no furnace or chest outlives its block.
    if (player) _drop_orphan_containers();
    if (state != State::playing || !player) return;

    const glm::dvec3 camera(the_app().camera().position);
    manager->update(player->pos3.x, player->pos3.z);
    if (current_dim == "overworld") {
        if (daynight) daynight->update(dt);
        if (weather) weather->update(dt, player->pos3, daynight.get(), _biome_is_cold(), camera);
        if (sky) sky->update(dt, camera);
    }
    if (portal) portal->update(dt);
    for (auto& [cell, furnace] : *furnaces) furnace.tick(dt);
    _update_mobs(dt);
    _net_pump(dt);
    _tick_crops(dt);
    _tick_tnt(dt);
    _redstone_tick(dt);
    particles::update(dt, camera);
    sound::music_tick(dt);
    if (chat) chat->update(dt);
    // Once a world: an edit of a new cell was refused because the world holds all it can.
    if (!_told_edits_full && manager && manager->edit_cells()->refused() > 0) {
        _told_edits_full = true;
        if (chat) chat->set_echo(EDITS_FULL_LINE);
    }

    if (_saveable) {
        _autosave_t -= dt;
        if (_autosave_t <= 0.0) {
            _autosave_t = AUTOSAVE_SECONDS;
            // The snapshot only: the files are written on the writer's thread. Containers that lost
            // their blocks in this frame's steps go first.
            _drop_orphan_containers();
            _save_in_background();
        }
    }

    if (inv_open) {
        if (auto p = std::get_if<InventoryScreen*>(&active_gui)) (*p)->update();
        if (auto p = std::get_if<ContainerScreen*>(&active_gui)) (*p)->update();
    } else {
        if (interaction) interaction->update(dt);
        if (hotbar) hotbar->refresh();
        if (hud) hud->refresh();
    }

    if (_death_due()) _on_death();

    _update_debug();
}

bool Game::_death_due() const {
    if (!player || !player->stats.dead()) return false;
    // A survival HUD exists, or would exist if the icon atlas had loaded: a missing atlas must
    // not make the player immortal.
    return hud != nullptr || (!icons_tex && !player->creative());
}

// ---------------------------------------------------------------------------------------------
// Death and respawn

void Game::_on_death() {
    if (inv_open) _close_gui();
    // A chat bar or help panel left open would keep taking keys after a respawn.
    _close_chat();
    if (help) help->hide();
    if (start_mode == "hardcore") _discard_world = true;
    state = State::dead;
    if (player) player->gui_open = true;
    if (death_screen) death_screen->show();
    set_crosshair(false);
    set_hud_enabled(false);
    the_app().set_mouse_captured(false);
}

void Game::_respawn() {
    if (player) {
        player->stats.reset();
        player->pos3 = player->spawn_point;
        player->prev = player->pos3;
        player->vel = glm::dvec3(0.0);
        player->_fall_dist = 0.0;
        _preload_around_player();
    }
    if (death_screen) death_screen->hide();
    if (player) player->gui_open = false;
    state = State::playing;
    set_crosshair(true);
    if (player && !player->creative()) set_hud_enabled(true);
    the_app().set_mouse_captured(true);
}

// ---------------------------------------------------------------------------------------------
// Teardown

void Game::quit_to_menu() { teardown_world(true); }

void Game::teardown_world(bool save, bool to_title) {
    // Why the world could not be saved on the way out, told on the title side.
    std::optional<std::string> not_saved;
    if (save && _saveable && world_name) {
        if (_discard_world) {
            // No save of it may still be writing into the folder.
            _finish_saves();
            if (world_folder) save::delete_world_folder(settings::saves_dir(), *world_folder);
        } else {
            _save_now();
            not_saved = _last_save_error;
        }
    }
    // Nothing of this world is left writing once it is gone, and its snapshot's memory goes too.
    _finish_saves();
    _snapshot.reset();
    _edits_on_disk.reset();
    _saveable = false;
    world_lock.release();
    world_name.reset();
    world_folder.reset();
    _damaged_files.clear();
    _damaged_read.clear();
    _kept_aside.clear();
    _containers_mended = {};
    _tell_damaged();
    save_mode.reset();
    inv_open = false;
    active_gui = std::monostate{};

    particles::clear();
    _net_teardown();

    for (auto& [name, m] : dimensions) {
        m->stop();
        m->destroy_meshes();
    }
    dimensions.clear();
    dim_furnaces.clear();
    current_dim = "overworld";
    portal.reset();

    for (auto& e : items)
        if (e) e->destroy();
    for (auto& e : mobs)
        if (e) e->destroy();
    for (auto& e : projectiles)
        if (e) e->destroy();
    items.clear();
    mobs.clear();
    projectiles.clear();

    if (interaction) interaction->destroy();
    if (hotbar) hotbar->destroy();

    if (inv_screen) inv_screen->destroy();
    if (creative_screen) creative_screen->destroy();
    if (table_screen) table_screen->destroy();
    if (furnace_screen) furnace_screen->destroy();
    if (chest_screen) chest_screen->destroy();
    if (death_screen) death_screen->destroy();
    if (help) help->destroy();
    if (chat) chat->destroy();
    if (weather) weather->destroy();
    if (sky) sky->destroy();

    allow_commands = false;
    furnaces = std::make_shared<FurnaceMap>();

    if (hud) hud->destroy();
    if (debug) debug->destroy();
    if (player) player->destroy();

    manager.reset();
    player.reset();
    interaction.reset();
    hotbar.reset();
    inv_screen.reset();
    debug.reset();
    hud.reset();
    table_screen.reset();
    furnace_screen.reset();
    death_screen.reset();
    creative_screen.reset();
    help.reset();
    chest_screen.reset();
    chat.reset();
    weather.reset();
    sky.reset();
    daynight.reset();
    // The world's memory goes back to the system: the allocator keeps what was freed for later
    // otherwise, and a world of millions of edited cells would leave the title holding it.
    hand_back_memory();

    set_scene_inputs(1.0f, DAY_SKY);
    the_app().set_background(DAY_SKY);
    set_crosshair(false);

    if (!to_title) return;
    _start_backdrop();
    goto_menu();
    if (not_saved) main_menu->show_notice("Could not save the world: " + *not_saved);
}

// ---------------------------------------------------------------------------------------------
// Biome and debug text

std::optional<int> Game::_current_biome() const {
    if (!manager || !player) return std::nullopt;
    const auto cx = chunk_coord(player->pos3.x);
    const auto cz = chunk_coord(player->pos3.z);
    if (!cx || !cz) return std::nullopt;
    const Chunk* c = manager->chunk(*cx, *cz);
    if (!c) return std::nullopt;
    const int lx = static_cast<int>(std::floor(player->pos3.x)) - CHUNK_SIZE * *cx;
    const int lz = static_cast<int>(std::floor(player->pos3.z)) - CHUNK_SIZE * *cz;
    return c->biome_at(lx, lz);
}

bool Game::_biome_is_cold() const {
    const auto b = _current_biome();
    return b && biome::is_cold(*b);
}

void FpsCounter::add(double dt) {
    seconds += dt;
    frames += 1;
    if (seconds >= WINDOW) {
        rate = static_cast<int>(round_to_even_int(frames / seconds));
        seconds = 0.0;
        frames = 0;
    }
}

namespace {
void append_int(std::string& out, long long v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}
}  // namespace

std::string debug_text(const DebugInfo& info) {
    std::string out;
    write_debug_text(info, out);
    return out;
}

void write_debug_text(const DebugInfo& info, std::string& out) {
    const char* biome_name = info.biome ? biome::name(*info.biome) : nullptr;
    out.clear();
    out.append(Game::TITLE).append("   [").append(info.mode).append("]\nXYZ: ");
    append_fixed(out, info.feet.x, 2);
    out.append(" / ");
    append_fixed(out, info.feet.y, 2);
    out.append(" / ");
    append_fixed(out, info.feet.z, 2);
    out.append("\nchunk: ");
    append_int(out, info.cx);
    out.append(", ");
    append_int(out, info.cz);
    out.append("   biome: ").append(biome_name ? biome_name : "?").append("\nloaded chunks: ");
    append_int(out, static_cast<long long>(info.loaded_chunks));
    out.append("   FPS: ");
    append_int(out, info.fps);
    out.append("\non_ground: ").append(info.on_ground ? "True" : "False");
    out.append("   flying: ").append(info.flying ? "True" : "False");
}

float Game::debug_left(float aspect) {
    constexpr float WIDE = 16.0f / 9.0f;
    return -0.86f + (WIDE - aspect) / 2.0f;
}

void Game::_fit_to_window() {
    if (debug)
        if (const float left = debug_left(the_app().aspect()); debug->position().x != left)
            debug->set_position({left, debug->position().y, debug->position().z});
    if (chat) chat->fit();
    if (help) help->fit();
}

// The label is rebuilt only when its text changes: most frames show the same five lines.
void Game::_update_debug() {
    _fps.add(the_app().dt());
    if (!show_debug || !debug || !player) return;
    DebugInfo info;
    info.mode = player->game_mode;
    info.feet = player->pos3;
    info.cx = chunk_coord(player->pos3.x).value_or(0);
    info.cz = chunk_coord(player->pos3.z).value_or(0);
    info.biome = _current_biome();
    info.loaded_chunks = manager ? manager->chunks().size() : 0;
    info.fps = _fps.rate;
    info.on_ground = player->on_ground;
    info.flying = player->flying;
    if (info == _debug_shown && !debug->text().empty()) return;
    _debug_shown = info;
    write_debug_text(info, _debug_scratch);
    if (_debug_scratch != debug->text()) debug->set_text(_debug_scratch);
}

}  // namespace tv
