// The game hub: construction, the title backdrop, the menu steps, playing, deleting, hosting and
// joining worlds, the container screens over a running world, and key routing.

#include "game/game.hpp"

#include "entities/player.hpp"
#include "game/settings.hpp"
#include "net/client.hpp"
#include "net/server.hpp"
#include "platform/app.hpp"
#include "render/sky.hpp"
#include "render/sound.hpp"
#include "render/weather.hpp"
#include "rules/interaction.hpp"
#include "rules/portal.hpp"
#include "ui/block_screens.hpp"
#include "ui/chat_bar.hpp"
#include "ui/creative_screen.hpp"
#include "ui/death_screen.hpp"
#include "ui/help_overlay.hpp"
#include "ui/hotbar.hpp"
#include "ui/hud.hpp"
#include "ui/inventory_screen.hpp"
#include "ui/pause_menu.hpp"
#include "ui/title_menus.hpp"
#include "world/random.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <ostream>

namespace tv {

namespace {

platform::App& the_app() { return platform::app(); }

void free_mouse() { the_app().set_mouse_captured(false); }
void capture_mouse() { the_app().set_mouse_captured(true); }

// The operations every kind of open container screen offers.
void gui_show(const GuiScreen& s) {
    if (auto p = std::get_if<InventoryScreen*>(&s)) (*p)->show();
    if (auto p = std::get_if<ContainerScreen*>(&s)) (*p)->show();
}
void gui_hide(const GuiScreen& s) {
    if (auto p = std::get_if<InventoryScreen*>(&s)) (*p)->hide();
    if (auto p = std::get_if<ContainerScreen*>(&s)) (*p)->hide();
}
void gui_input(const GuiScreen& s, std::string_view key) {
    if (auto p = std::get_if<InventoryScreen*>(&s)) (*p)->input(key);
    if (auto p = std::get_if<ContainerScreen*>(&s)) (*p)->input(key);
}

}  // namespace

std::string _lan_ip() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return "127.0.0.1";
    std::string ip = "127.0.0.1";
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    // Connecting a datagram socket sends nothing; it only makes the system pick the interface.
    ::inet_pton(AF_INET, "8.8.8.8", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        char text[INET_ADDRSTRLEN] = {};
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
            ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
            ip = text;
    }
    ::close(fd);
    return ip;
}

std::string_view state_name(State s) {
    switch (s) {
        case State::menu: return "menu";
        case State::worlds: return "worlds";
        case State::create: return "create";
        case State::options: return "options";
        case State::multiplayer: return "multiplayer";
        case State::playing: return "playing";
        case State::pause: return "pause";
        case State::dead: return "dead";
    }
    return "menu";
}

std::ostream& operator<<(std::ostream& out, State s) { return out << state_name(s); }

Game::Game(std::shared_ptr<const platform::Texture> terrain, std::shared_ptr<const platform::Texture> icons,
           std::shared_ptr<const platform::Texture> mob, net::HttpGet update_get)
    : tex(std::move(terrain)), icons_tex(std::move(icons)), mob_tex(std::move(mob)) {
    sound::set_options(&settings::values);  // the volumes follow the options file and the options screen
    build_crosshair();

    main_menu = std::make_unique<ui::MainMenu>(
        tex, [this] { open_worlds(); }, [this] { open_options(); }, [] { the_app().quit(); },
        [this] { open_multiplayer(); });
    create_menu = std::make_unique<ui::CreateWorldMenu>(
        tex,
        [this](const std::string& mode, bool starter, const std::string& name, bool commands) {
            try {
                WorldStart how = WorldStart::new_world(mode);
                how.starter = starter;
                how.name = name;
                how.commands = commands;
                start_game(how);
            } catch (const std::exception&) {
                // The half-built world is gone and the title menu shows again.
            }
        },
        [this] { open_worlds(); });
    world_menu = std::make_unique<ui::WorldSelectMenu>(
        tex, [this](const save::WorldEntry& w) { play_world(w); }, [this] { open_create(); },
        [this](const save::WorldEntry& w) { delete_world(w); }, [this] { goto_menu(); });
    options_menu = std::make_unique<ui::OptionsMenu>(
        tex, settings::values, [this] { goto_menu(); }, [] { settings::save(); });
    pause_menu = std::make_unique<ui::PauseMenu>(
        tex, [this] { resume(); }, [this] { open_options_pause(); }, [this] { quit_to_menu(); },
        [this] { toggle_creative_mode(); });
    mp_menu = std::make_unique<ui::MultiplayerMenu>(
        tex, [this] { host_game(); }, [this](const std::string& ip) { join_game(ip); }, [this] { goto_menu(); });
    _hide_menus();

    main_menu->set_version(net::VERSION);
    updater = std::make_unique<net::UpdateChecker>(net::MANIFEST_URL, net::VERSION, std::move(update_get));
    updater->start();
    _update_shown = false;

    _start_backdrop();
    goto_menu();
}

Game::~Game() {
    // A running world goes without a save: saving is the exit hook's business.
    if (player || manager) teardown_world(false, false);
    _stop_backdrop();
    if (_dev_probe) _dev_probe->destroy();
}

// ---------------------------------------------------------------------------------------------
// Crosshair

void Game::build_crosshair() {
    const auto mesh = platform::quad_mesh({0.0f, 0.0f, 1.0f, 1.0f}, platform::WHITE);
    const std::array<glm::vec2, 2> sizes = {glm::vec2(0.007f, 0.0013f), glm::vec2(0.0013f, 0.007f)};
    // The bars are about one pixel thick: centred on the boundary between two pixel rows they
    // would cover no pixel centre and vanish, so both sit on the centre of the pixel just below
    // and right of the window's middle.
    const int h = the_app().window_size().y;
    const float half_pixel = h > 0 ? 0.5f / static_cast<float>(h) : 0.0f;
    for (std::size_t i = 0; i < cross.size(); ++i) {
        auto e = platform::spawn<platform::Entity>();
        e->set_parent(the_app().overlay());
        e->set_model(mesh);
        e->set_position({half_pixel, -half_pixel, 0.0f});
        e->set_scale(glm::vec3(sizes[i], 1.0f));
        e->set_enabled(false);
        cross[i] = std::move(e);
    }
}

void Game::set_crosshair(bool on) {
    for (auto& e : cross)
        if (e) e->set_enabled(on);
}

void Game::set_hud_enabled(bool on) {
    if (hud) hud->set_enabled(on);
}

// ---------------------------------------------------------------------------------------------
// Title backdrop

void Game::_start_backdrop() {
    const std::int64_t seed = rng::randint(1, SEED_MAX);
    bd_manager = std::make_unique<ChunkManager>(seed, tex);
    const SpawnColumn col = bd_manager->find_spawn();
    bd_player = platform::spawn<Player>(bd_manager.get(), glm::dvec3(col.x, col.y + BACKDROP_HEIGHT, col.z), "creative",
                                         &settings::values);
    bd_player->freeze_move = true;
    bd_player->freeze_look = true;
    bd_player->flying = true;
    bd_player->pitch = BACKDROP_PITCH;
    // Typing in the title menus must never reach it (no flight toggle, no hotbar change).
    bd_player->set_ignore_input(true);
    bd_yaw = 0.0;
    bd_player->yaw = bd_yaw;
}

void Game::_stop_backdrop() {
    if (bd_manager) {
        bd_manager->stop();
        bd_manager->destroy_meshes();
    }
    if (bd_player) bd_player->destroy();
    bd_manager.reset();
    bd_player.reset();
}

// ---------------------------------------------------------------------------------------------
// Menu steps

void Game::_hide_menus() {
    _play_when_counted.reset();
    main_menu->hide();
    main_menu->clear_notice();  // a notice stays only until another screen opens
    create_menu->hide();
    options_menu->hide();
    pause_menu->hide();
    mp_menu->hide();
    world_menu->hide();
}

void Game::goto_menu() {
    _hide_menus();
    main_menu->show();
    state = State::menu;
    free_mouse();
}

void Game::open_worlds() {
    _hide_menus();
    world_menu->show();
    _list_worlds();
    state = State::worlds;
    free_mouse();
}

void Game::_list_worlds() {
    // Listing reads the level files only; the edits files that only a count tells of are counted
    // on the checks' thread, and their rows say so until the count is in. The finished counts are
    // looked at before any world is handed in: one that ends from then on is taken by a frame.
    _listed = save::list_worlds(settings::saves_dir());
    _counts_seen = _edits_checks->finished();
    for (std::size_t i = 0; i < _listed.size(); ++i) _apply_count(_listed[i], i < ui::WorldSelectMenu::ROWS);
    world_menu->refresh(_listed);
}

bool Game::_apply_count(save::WorldEntry& world, bool want) {
    if (!world.edits_unchecked) return false;
    const std::optional<std::filesystem::path> dir = save::folder_dir(settings::saves_dir(), world.folder);
    if (!dir) return false;
    if (const std::optional<save::EditsCount> count = _edits_checks->known(*dir)) {
        world.edits_unchecked = false;
        world.too_large = count->too_large;
        return true;
    }
    // A count that could not read the file tells nothing against opening it: the loading reads it.
    if (_edits_checks->failed(*dir)) {
        world.edits_unchecked = false;
        return true;
    }
    if (want) _edits_checks->want(*dir);
    return false;
}

void Game::_take_world_counts() {
    const std::uint64_t finished = _edits_checks->finished();
    if (finished == _counts_seen) return;
    _counts_seen = finished;
    // A row whose count ended with its file changed (or stopped) is counted again.
    for (std::size_t i = 0; i < _listed.size(); ++i)
        if (_apply_count(_listed[i], i < ui::WorldSelectMenu::ROWS)) world_menu->update_row(_listed[i]);
    if (!_play_when_counted) return;
    const std::optional<std::filesystem::path> dir = save::folder_dir(settings::saves_dir(), _play_when_counted->folder);
    if (dir && !_edits_checks->known(*dir) && !_edits_checks->failed(*dir)) {
        // Its file changed since: the Play waits for the count of the file that is there.
        _edits_checks->want(*dir, true);
        return;
    }
    const save::WorldEntry counted = *_play_when_counted;
    _play_when_counted.reset();
    play_world(counted);
}

void Game::_show_world(const save::WorldEntry& world) {
    for (save::WorldEntry& listed : _listed)
        if (listed.folder == world.folder) listed = world;
    world_menu->update_row(world);
}

void Game::_tell_not_opened(const save::WorldEntry& world) {
    const std::string name = "\"" + world.name + "\"";
    if (world.in_use) {
        world_menu->set_status(name + " is open in another game.");
    } else if (world.too_new) {
        world_menu->set_status(name + " was saved by a newer version of the game.\nIts files are left as they are.");
    } else if (world.too_large) {
        world_menu->set_status(name + " is too large for this game to open.\nIts files are left as they are.");
    } else {
        world_menu->set_status(name + " could not be opened.");
    }
}

void Game::open_create() {
    _hide_menus();
    // The first free default name whose folder is free as well, so a new world never lands in
    // the folder of another.
    create_menu->set_name(save::free_name(settings::saves_dir()));
    create_menu->show();
    state = State::create;
    free_mouse();
}

void Game::open_multiplayer() {
    _hide_menus();
    mp_menu->set_status("");
    mp_menu->show();
    state = State::multiplayer;
    free_mouse();
}

void Game::open_options() {
    _hide_menus();
    options_menu->set_back([this] { goto_menu(); });
    options_menu->show();
    state = State::options;
    free_mouse();
}

void Game::open_options_pause() {
    _hide_menus();
    options_menu->set_back([this] { open_pause(); });
    options_menu->show();
    state = State::options;
    free_mouse();
}

void Game::open_pause() {
    _hide_menus();
    pause_menu->show();
    pause_menu->set_commands(allow_commands);
    if (player) player->gui_open = true;
    state = State::pause;
    free_mouse();
}

void Game::resume() {
    _hide_menus();
    if (player) player->gui_open = false;
    state = State::playing;
    capture_mouse();
}

// ---------------------------------------------------------------------------------------------
// Worlds, hosting, joining

void Game::play_world(const save::WorldEntry& listed) {
    _play_when_counted.reset();
    // The row may be older than the world's files (replaced, touched or counted since): Play goes
    // by the files as they are now, and the row shows what it found.
    std::optional<save::WorldEntry> now = save::list_world(settings::saves_dir(), listed.folder);
    if (!now) {
        open_worlds();
        _tell_not_opened(listed);
        return;
    }
    save::WorldEntry& world = *now;
    _apply_count(world, false);
    _show_world(world);
    // What is known to be too large is refused at once: nothing of it is read or held.
    if (world.too_large) {
        std::fprintf(stderr, "the world \"%s\" is too large to open; it is left as it is\n", world.name.c_str());
        _tell_not_opened(world);
        return;
    }
    const std::optional<std::filesystem::path> dir = save::folder_dir(settings::saves_dir(), world.folder);
    if (world.edits_unchecked && dir) {
        // Its count is still to come: the world opens, or is refused, once the count is in; the
        // list goes on showing meanwhile.
        _edits_checks->want(*dir, true);
        _play_when_counted = world;
        world_menu->set_status("Checking the size of \"" + world.name + "\" before it opens\u2026");
        return;
    }
    const std::optional<save::EditsCount> count = dir ? _edits_checks->known(*dir) : std::nullopt;
    const OpenedWorld opened = open_saved_world(world.folder, count ? &*count : nullptr);
    if (opened.outcome == OpenedWorld::Outcome::in_use)
        std::fprintf(stderr, "the world \"%s\" is open in another game\n", world.name.c_str());
    // Unreadable, or open in another game: the list is read again and says which. A world that
    // failed to start is gone again and the title menu shows.
    if (opened.outcome == OpenedWorld::Outcome::in_use || opened.outcome == OpenedWorld::Outcome::unreadable) {
        open_worlds();
        save::WorldEntry told = world;
        for (const save::WorldEntry& listed_now : _listed)
            if (listed_now.folder == world.folder) told = listed_now;
        // The loading found what the list had not counted (a file changed as it was opened).
        told.too_large = told.too_large || opened.too_large;
        _tell_not_opened(told);
    }
}

OpenedWorld Game::open_saved_world(const std::string& folder, const save::EditsCount* counted) {
    // The loading has the disk to itself: no list's count goes on beside it.
    _edits_checks->stop();
    OpenedWorld out;
    const std::optional<std::filesystem::path> dir = save::folder_dir(settings::saves_dir(), folder);
    if (!dir) return out;
    // The lock comes before anything in the folder is finished, cleared or read: what another
    // game is still writing there is never touched.
    files::FolderLock lock = files::FolderLock::take(*dir);
    if (lock.in_use()) {
        out.outcome = OpenedWorld::Outcome::in_use;
        return out;
    }
    out.record = save::load_world_from(*dir, counted, &out.too_large);
    if (!out.record) return out;  // the lock goes with it
    world_lock = std::move(lock);
    try {
        start_game(WorldStart::loaded(*out.record, folder));
    } catch (const std::exception& e) {
        // The half-built world is gone again, and its lock with it.
        world_lock.release();
        out.outcome = OpenedWorld::Outcome::not_started;
        out.error = e.what();
        return out;
    }
    out.outcome = OpenedWorld::Outcome::started;
    return out;
}

void Game::delete_world(const save::WorldEntry& world) {
    // Held while the folder goes, so that no game opens it half deleted; a world that another
    // game has open stays (the list, read again, shows it in use).
    if (const auto dir = save::folder_dir(settings::saves_dir(), world.folder)) {
        const files::FolderLock lock = files::FolderLock::take(*dir);
        if (!lock.in_use()) save::delete_world_folder(settings::saves_dir(), world.folder);
    }
    open_worlds();
}

void Game::host_game() {
    try {
        start_game(WorldStart::hosted());
    } catch (const std::exception& e) {
        // Nothing was saved yet; the world is gone again. Back to the LAN menu with the reason.
        open_multiplayer();
        mp_menu->set_status("Could not host: " + net::excerpt(e.what()));
    }
}

void Game::join_game(const std::string& ip) {
    if (ip.empty()) {
        mp_menu->set_status("Could not connect: no address");
        return;
    }
    mp_menu->set_status("Connecting to " + ip + " ...");
    try {
        start_game(WorldStart::joined(ip));
    } catch (const std::exception& e) {
        // A failed connection changes nothing; a failure after it has taken the world down again.
        // The menu comes back either way, after a wait the window could not show: the rest of a
        // double click on "Join Game" must not try again.
        open_multiplayer();
        // The text may quote what the host sent: only a short excerpt reaches the screen.
        mp_menu->set_status("Could not connect: " + net::excerpt(e.what()));
    }
}

void Game::open_download() {
    if (!updater || !updater->available() || !open_url) return;
    const std::string url = updater->download_url();
    if (net::is_safe_download_url(url)) open_url(url);
}

// ---------------------------------------------------------------------------------------------
// Container screens and the chat bar

void Game::_open_gui(GuiScreen screen) {
    if (std::holds_alternative<std::monostate>(screen)) return;
    active_gui = screen;
    inv_open = true;
    gui_show(active_gui);
    if (help) help->hide();  // its panel would cover the screen
    if (player) player->gui_open = true;
    set_crosshair(false);
    set_hud_enabled(false);
    free_mouse();
}

void Game::_close_gui() {
    gui_hide(active_gui);
    active_gui = std::monostate{};
    inv_open = false;
    if (player) player->gui_open = false;
    set_crosshair(true);
    if (player && !player->creative()) set_hud_enabled(true);
    capture_mouse();
}

void Game::toggle_inventory() {
    if (inv_open) {
        _close_gui();
        return;
    }
    if (!player) return;
    if (player->creative()) {
        if (creative_screen) _open_gui(static_cast<ContainerScreen*>(creative_screen.get()));
    } else if (inv_screen) {
        _open_gui(inv_screen.get());
    }
}

void Game::_close_chat() {
    if (chat) chat->hide();
    if (player) player->gui_open = false;
}

ui::ChatBar* Game::visible_chat() const { return chat && chat->visible() ? chat.get() : nullptr; }

CreativeScreen* Game::open_creative() const {
    const auto* open = std::get_if<ContainerScreen*>(&active_gui);
    return inv_open && open && creative_screen && *open == creative_screen.get() ? creative_screen.get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Key routing

ui::Screen* Game::state_screen() const {
    switch (state) {
        case State::menu: return main_menu.get();
        case State::worlds: return world_menu.get();
        case State::create: return create_menu.get();
        case State::options: return options_menu.get();
        case State::multiplayer: return mp_menu.get();
        case State::pause: return pause_menu.get();
        case State::dead: return death_screen.get();
        case State::playing: return nullptr;
    }
    return nullptr;
}

void Game::run_menu_callback() {
    // A click meant for what was there before the screen came up presses nothing on it.
    const ui::Screen* screen = state_screen();
    if (!screen || !screen->takes_click(the_app().press_run_start())) {
        the_app().drop_press();
        return;
    }
    // A copy: the action may destroy the very button it came from.
    const std::function<void()> cb = ui::hovered_menu_callback();
    if (!cb) return;
    sound::play("click", CLICK_VOLUME);
    cb();
    _click_moved_at = the_app().now();
}

void Game::route_playing(std::string_view key) {
    // The rest of a double click (or of any run of clicks) whose click took the player here
    // presses nothing here: it neither mines nor hits nor takes from a slot.
    if (key.ends_with(" mouse down") && the_app().press_run_start() <= _click_moved_at) {
        the_app().drop_press();
        return;
    }
    // An open container screen takes everything.
    if (inv_open) {
        CreativeScreen* creative_open = open_creative();
        if (key == "escape") {
            _close_gui();
        } else if (key == "e" && !creative_open) {
            _close_gui();
        } else if (key == "left mouse down" || key == "right mouse down") {
            gui_input(active_gui, key);
        } else if (creative_open) {
            creative_open->type_char(key);
        }
        return;
    }
    if (ui::ChatBar* bar = visible_chat()) {
        if (key == "enter" || key == "return") {
            const std::string line = bar->input();
            _run_command(line);
            _close_chat();
        } else if (key == "escape") {
            _close_chat();
        } else {
            bar->type_char(key);
        }
        return;
    }
    if (allow_commands && chat && (key == "/" || key == "slash" || key == "t")) {
        chat->open("/");
        if (player) player->gui_open = true;
        return;
    }
    if (key == "h" && help) {
        help->toggle();
        return;
    }
    if (help && help->visible() && key == "escape") {
        help->hide();
        return;
    }
    if (key == "escape") {
        open_pause();
    } else if (key == "e") {
        toggle_inventory();
    } else if (key == "f3") {
        show_debug = !show_debug;
        if (debug) debug->set_enabled(show_debug);
    } else if (interaction) {
        interaction->input(key);
        // A right click that opened a block's screen (a chest, say): the rest of its run stays
        // off the screen's slots.
        if (inv_open && key.ends_with(" mouse down")) _click_moved_at = the_app().now();
    }
}

void Game::input(std::string_view key) {
    route_key(key);
    // A key that opened a field turns text input on while it is being handled, so the engine
    // keeps that key's own character out of the field.
    sync_text_input();
}

void Game::type_text(std::string_view text) {
    if (state == State::create) {
        create_menu->type_text(text);
    } else if (state == State::multiplayer) {
        mp_menu->type_text(text);
    } else if (state == State::playing) {
        if (CreativeScreen* c = open_creative()) c->type_text(text);
        else if (ui::ChatBar* bar = inv_open ? nullptr : visible_chat()) bar->type_text(text);
    }
}

bool Game::text_field_open() const {
    if (state == State::create || state == State::multiplayer) return true;
    return state == State::playing && (open_creative() || (!inv_open && visible_chat()));
}

void Game::sync_text_input() const { the_app().set_text_input(text_field_open()); }

void Game::route_key(std::string_view key) {
    const bool menu_state = state != State::playing;  // every other state shows a menu
    if (menu_state && key == "left mouse down") {
        run_menu_callback();
        return;
    }
    if (state == State::menu && key == "u" && updater && updater->available()) {
        open_download();
        return;
    }
    if (state == State::menu) {
        if (key == "escape") main_menu->clear_notice();
        return;
    }
    if (state == State::multiplayer) {
        if (key == "escape") goto_menu();
        else mp_menu->type_char(key);
        return;
    }
    if (state == State::playing) {
        route_playing(key);
        return;
    }
    if (state == State::pause) {
        if (key == "escape") resume();
        return;
    }
    if (state == State::worlds) {
        if (key == "escape") goto_menu();
        return;
    }
    if (state == State::create) {
        if (key == "escape") open_worlds();
        else create_menu->type_char(key);
        return;
    }
    if (state == State::options) {
        if (key == "escape") options_menu->done();
        return;
    }
}

}  // namespace tv
