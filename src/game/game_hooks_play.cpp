// Developer hooks that work on the player and the running world rather than on blocks: stocked
// inventories and hotbars, the crafting table and furnace screens, the chat commands and keys,
// forced weather, and a second network player.

#include "game/game_hooks.hpp"

#include "entities/player.hpp"
#include "items/block_entities.hpp"
#include "items/registry.hpp"
#include "items/stack.hpp"
#include "net/client.hpp"
#include "net/protocol.hpp"
#include "net/server.hpp"
#include "platform/app.hpp"
#include "render/weather.hpp"
#include "ui/block_screens.hpp"
#include "ui/chat_bar.hpp"
#include "ui/pause_menu.hpp"
#include "util/format.hpp"
#include "world/chunk.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace tv::hooks {

namespace {

constexpr double FORCED_SPELL = 9999.0;  // seconds the forced weather lasts
constexpr int WEATHER_STEPS = 40;
constexpr double WEATHER_STEP = 0.05;
constexpr int FURNACE_TICKS = 6;
constexpr double FURNACE_TICK = 1.0;

// The clock as an integer, truncated.
std::string clock_int(const Game& g) {
    const double t = g.daynight ? g.daynight->time : 0.0;
    return std::to_string(static_cast<long long>(std::isfinite(t) ? std::trunc(t) : 0.0));
}

int held_count(const Inventory& inv, int id) {
    int n = 0;
    for (const Slot& s : inv.slots)
        if (s && s->id == id) n += s->count;
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// INV, HOTBAR, TABLE, FURNACE

void Run::inventory() {
    if (!env.set("INV") || !has_player()) return;
    Inventory& inv = g.player->inventory;
    static constexpr std::array<std::pair<int, int>, 7> STOCK = {
        {{STONE, 30}, {IRON_ORE, 12}, {STICK, 8}, {COAL, 16}, {IRON_INGOT, 5}, {DIAMOND, 3}, {RAW_PORK, 4}}};
    for (const auto& [id, count] : STOCK) inv.add(id, count);
    inv.slots[10] = new_stack(items::tool_id(PICKAXE, WOOD), 1);
    inv.slots[11] = new_stack(items::tool_id(SWORD, IRON), 1);
    inv.slots[12] = new_stack(items::tool_id(SHOVEL, DIAMOND_TIER), 1);
    inv.dirty = true;
    g.toggle_inventory();
}

void Run::hotbar() {
    if (!env.set("HOTBAR") || !has_player()) return;
    static constexpr std::array<std::pair<int, int>, Inventory::HOTBAR_SIZE> ROW = {{{DIRT, 10},
                                                                                     {STONE, 10},
                                                                                     {COBBLESTONE, 10},
                                                                                     {PLANKS, 10},
                                                                                     {SAND, 10},
                                                                                     {LOG_OAK, 10},
                                                                                     {GLASS, 10},
                                                                                     {items::tool_id(PICKAXE, WOOD), 1},
                                                                                     {DIAMOND, 1}}};
    Inventory& inv = g.player->inventory;
    for (std::size_t i = 0; i < ROW.size(); ++i) inv.slots[i] = new_stack(ROW[i].first, ROW[i].second);
    inv.dirty = true;
}

void Run::table() {
    if (!env.set("TABLE") || !has_player()) return;
    // An open screen hands its grids back when it closes, so it goes before the grid is laid.
    close_open_screen(g);
    Inventory& inv = g.player->inventory;
    inv.add(PLANKS, 20);
    inv.add(STICK, 8);
    inv.add(IRON_INGOT, 6);
    // A pickaxe's pattern: planks across the top, sticks down the middle.
    for (int i : {0, 1, 2}) inv.craft3[static_cast<std::size_t>(i)] = new_stack(PLANKS, 1);
    for (int i : {4, 7}) inv.craft3[static_cast<std::size_t>(i)] = new_stack(STICK, 1);
    inv.recipe3();
    if (g.table_screen) g._open_gui(static_cast<ContainerScreen*>(g.table_screen.get()));
}

void Run::furnace() {
    if (!env.set("FURNACE") || !has_player()) return;
    const glm::ivec3 b = player_cell() + glm::ivec3(3, 0, 0);
    put(b, FURNACE);
    close_open_screen(g);
    g.open_furnace(b);
    if (!g.furnaces) return;
    Furnace& f = (*g.furnaces)[{b.x, b.y, b.z}];
    f.slots[0] = new_stack(IRON_ORE, 5);
    f.slots[1] = new_stack(COAL, 2);
    for (int i = 0; i < FURNACE_TICKS; ++i) f.tick(FURNACE_TICK);
}

// ---------------------------------------------------------------------------------------------
// CMDTEST: every command once, then the chat bar driven by keys, then the pause menu's toggle

void Run::commands() {
    if (!env.set("CMDTEST") || !has_player()) return;
    g.allow_commands = true;

    g._run_command("/give diamond 5");
    print_line("CMD give: " + echo() + " | count: " + std::to_string(held_count(g.player->inventory, DIAMOND)));
    g._run_command("/gamemode creative");
    print_line("CMD gamemode: " + echo() + " | mode: " + g.player->game_mode);
    g._run_command("/time night");
    print_line("CMD time: " + echo() + " | t: " + clock_int(g));
    g._run_command("/tp 100 70 -50");
    const glm::dvec3 p = g.player->pos3;
    print_line("CMD tp: " + echo() + " | pos: " +
               format_list({std::to_string(round_to_even_int(p.x)), std::to_string(round_to_even_int(p.y)),
                            std::to_string(round_to_even_int(p.z))}));

    const glm::ivec3 a = player_cell() + glm::ivec3(5, 0, 0);
    const glm::ivec3 b = player_cell() + glm::ivec3(7, 0, 2);
    g.manager->preload(floor_div(a.x, CHUNK_SIZE), floor_div(a.z, CHUNK_SIZE));
    g._run_command("/fill " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(a.z) + " " +
                   std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(b.z) + " stone");
    print_line("CMD fill: " + echo() + " | block: " + std::to_string(block(a)));
    g._run_command("/nope");
    print_line("CMD bad: " + echo());
    g._run_command("/help");
    print_line("CMD help: " + echo());

    close_open_screen(g);
    g.state = State::playing;
    g.input("/");
    g.type_text("time day");
    const auto bar_open = [this] { return format_bool(g.chat && g.chat->visible()); };
    print_line("CMD chat_open: " + bar_open() + " | typed: '" + (g.chat ? g.chat->input() : std::string()) + "'");
    g.input("enter");
    print_line("CMD after_enter open: " + bar_open() + " | time: " + clock_int(g));

    // The toggle only ever shows on the pause menu, so the menu is up while it is switched.
    if (!g.pause_menu) return;
    g.open_pause();
    const auto toggle_shown = [this] { return format_bool(g.pause_menu->creative_button().bg()->enabled()); };
    g.pause_menu->set_commands(false);
    print_line("CMD creative_btn (cmds OFF): " + toggle_shown());
    g.pause_menu->set_commands(true);
    print_line("CMD creative_btn (cmds ON): " + toggle_shown());
    g.resume();
}

// ---------------------------------------------------------------------------------------------
// WEATHER: a storm forced on and run for two seconds

void Run::weather() {
    const auto value = env.get("WEATHER");
    if (!value || !has_player() || !g.weather) return;
    const WeatherChoice choice = weather_choice(*value);
    Weather& w = *g.weather;
    w.set_state(choice.state, choice.snow);
    w._timer = FORCED_SPELL;
    const glm::dvec3 camera(platform::app().camera().position);
    for (int i = 0; i < WEATHER_STEPS; ++i)
        w.update(WEATHER_STEP, g.player->pos3, g.daynight.get(), choice.snow, camera);
    int shown = 0;
    for (const auto& d : w.drops)
        if (d && d->enabled()) ++shown;
    print_line("WEATHERTEST state=" + std::to_string(w.state) + " snow=" + format_bool(w.snow) +
               " active_drops=" + std::to_string(shown));
}

// ---------------------------------------------------------------------------------------------
// FAKEPEER: a second player on this machine's server; PEEREDITS: the glass it builds once the
// host stands still

void Run::fake_peer() {
    if (!env.set("FAKEPEER") || !g.net) return;
    const std::uint16_t port = g.server ? g.server->port() : g.lan_port;
    const glm::dvec3 at = g.player ? g.player->pos3 : glm::dvec3(0.0);
    const int edits = static_cast<int>(std::clamp(env.number("PEEREDITS").value_or(0.0), 0.0, 4096.0));
    // The peer joins once the relay has taken in every edit this game has sent (the arena, say),
    // so its welcome holds them all however busy the machine is.
    if (g.server && g.net) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (g.net->alive() && g.server->frames_handled(g.net->pid()) < g.net->frames_sent() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g._dev_peer = std::make_shared<DevPeer>("127.0.0.1", port, at, edits);
}

}  // namespace tv::hooks
