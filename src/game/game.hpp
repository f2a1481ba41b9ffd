#pragma once
// The game hub: the one controller object. It owns the title menus, the title backdrop, the
// crosshair and the update checker for the whole run and, while a world runs, every object of
// that world. It holds the program's state (one of eight), moves between them, routes
// every key and click to whatever the state gives it to, and advances the running world once a
// frame.
//
// The class is one, its code is spread over several files by topic:
//   game.cpp           construction, the title backdrop, menu steps, worlds, hosting and joining,
//                      container screens, key routing
//   game_world.cpp     building a running world, the frame step, death and respawn, leaving a
//                      world, the debug text
//   game_save.cpp      saving the running world and the exit save
//   game_hooks*.cpp    the developer environment variables: starting and recording a world,
//                      staged scenes and their check lines
//   game_portal.cpp    lighting portals
//   game_blocks.cpp    using blocks (screens, doors, buttons, beds) and changing dimension
//   game_power.cpp     the power network's bookkeeping
//   game_mobs.cpp      mob spawning and removal
//   game_rules.cpp     world rules: block-break yields, loot, arrows, spawn eggs, crops, TNT
//   game_net.cpp       the network side of a running world
// Operations of topics not built yet are not called: every collaborator the controller has no
// object for is skipped. Main thread only.

#include "entities/player_link.hpp"
#include "items/block_entities.hpp"
#include "net/protocol.hpp"
#include "net/update.hpp"
#include "platform/entity.hpp"
#include "platform/texture.hpp"
#include "render/chunk_manager.hpp"
#include "render/daynight.hpp"
#include "rules/portal.hpp"
#include "rules/power.hpp"
#include "util/folder_lock.hpp"
#include "util/ordered_map.hpp"
#include "world/edits_checks.hpp"
#include "world/save.hpp"
#include "world/save_writer.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tv {

class Player;
class BlockInteraction;
class PortalManager;
class Mob;
struct MobTarget;
class MobBody;
class RemoteMob;
class RemotePlayer;
class Projectile;
class ItemEntity;
class Hotbar;
class SurvivalHUD;
class InventoryScreen;
class ContainerScreen;
class CreativeScreen;
class CraftingTableScreen;
class FurnaceScreen;
class ChestScreen;
class Sky;
class Weather;
class DevEnv;
class DevPeer;

namespace ui {
class Screen;
class MainMenu;
class CreateWorldMenu;
class WorldSelectMenu;
class OptionsMenu;
class PauseMenu;
class MultiplayerMenu;
class DeathScreen;
class HelpOverlay;
class ChatBar;
}  // namespace ui

namespace net {
class Client;
class Server;
struct MobRow;
struct StateMsg;
}  // namespace net

// A block cell (x, y, z), ordered so that it can key a map.
using CellPos = std::array<int, 3>;
// A dimension's block entities by cell, walked in the order the table gained them (the order they
// are written to the save).
using FurnaceMap = OrderedMap<CellPos, Furnace>;
using ChestMap = OrderedMap<CellPos, Chest>;

// The open container screen over a running world: the survival inventory screen, one of the
// screens built on the container base (chest, crafting table, furnace, creative), or none.
using GuiScreen = std::variant<std::monostate, InventoryScreen*, ContainerScreen*>;

// The program's state: a title screen (the main menu, the world list, the create screen, the
// options, the multiplayer screen), a running world in play, its pause menu or its death screen.
enum class State { menu, worlds, create, options, multiplayer, playing, pause, dead };

// The state's name as the check lines print it: "menu", "worlds", "create", "options",
// "multiplayer", "playing", "pause" or "dead".
std::string_view state_name(State s);
std::ostream& operator<<(std::ostream& out, State s);

// The day sky: the window background and fog outside a world and by day.
inline constexpr glm::vec3 DAY_SKY{120.0f / 255.0f, 167.0f / 255.0f, 1.0f};

// How a world is started. Every member but `mode` is optional; a new local world needs none.
struct WorldStart {
    static WorldStart new_world(std::string mode) {
        WorldStart w;
        w.mode = std::move(mode);
        return w;
    }
    static WorldStart hosted() {
        WorldStart w;
        w.host = true;
        return w;
    }
    static WorldStart joined(std::string ip) {
        WorldStart w;
        w.join_ip = std::move(ip);
        return w;
    }
    // A world laid from a save record. The game's own ways of opening a saved world go through
    // Game::open_saved_world, which holds the folder before it reads the record.
    static WorldStart loaded(const save::SaveRecord& record, std::string folder) {
        WorldStart w;
        w.mode = record.level.mode;
        w.save = &record;
        w.folder = std::move(folder);
        return w;
    }

    std::string mode = "survival";
    std::optional<std::int64_t> seed;
    bool host = false;
    std::optional<std::string> join_ip;  // given (even empty): a joined world, never saved
    bool starter = false;                // the starter kit
    const save::SaveRecord* save = nullptr;
    std::optional<std::string> name;     // a new world's name; empty counts as none
    bool commands = false;
    std::optional<std::string> folder;   // the folder a loaded world was read from
};

// How opening a saved world came out (Game::open_saved_world).
struct OpenedWorld {
    enum class Outcome {
        started,      // the world runs
        in_use,       // another game holds its folder: nothing in it was touched or read
        unreadable,   // no world there, or one this game cannot open
        not_started,  // read, but the world failed to start (`error` says why)
    };
    Outcome outcome = Outcome::unreadable;
    std::optional<save::SaveRecord> record;  // what was read, when it was
    std::string error;
    bool too_large = false;  // unreadable: a file is larger than this game reads
};

// The rate shown by the debug text: frames / seconds of the last half second or more, to the
// nearest integer, halves to the even neighbour.
struct FpsCounter {
    double seconds = 0.0;
    int frames = 0;
    int rate = 0;

    static constexpr double WINDOW = 0.5;
    void add(double dt);
};

// The five lines of the debug text.
struct DebugInfo {
    std::string mode;  // a mode name, short enough to be held without allocating
    glm::dvec3 feet{0.0};
    int cx = 0, cz = 0;
    std::optional<int> biome;  // none: the chunk or its biome map is missing
    std::size_t loaded_chunks = 0;
    int fps = 0;
    bool on_ground = false;
    bool flying = false;
    bool operator==(const DebugInfo&) const = default;
};
std::string debug_text(const DebugInfo& info);
// The same written into `out` (replacing what it held); no allocation while it has room.
void write_debug_text(const DebugInfo& info, std::string& out);

// What the player is told of the side files `files` of a loaded world that could not be read:
// what each held, that the world opened without it, and where it is now: moved aside to the name
// `kept` gives for it, or left as it is, in `folder`. Empty when there are none.
std::string damaged_notice(const std::vector<std::string>& files, const std::vector<std::pair<std::string, std::string>>& kept,
                           const std::string& folder);
// What the player is told of a loaded world's furnaces and chests whose cell did not hold their
// block: how many were put back, and how many could not be and drop what they hold instead.
// Empty when there are none.
std::string mended_notice(int furnaces_back, int chests_back, int furnaces_dropped, int chests_dropped);

// The address other machines on the local network reach this one at; "127.0.0.1" when the
// system names no outgoing interface.
std::string _lan_ip();

class Game {
public:
    static constexpr const char* TITLE = "Tessarine Vesk 4.2.6 (clone)";
    static constexpr double BACKDROP_TURN = 4.0;     // degrees a second
    static constexpr double BACKDROP_HEIGHT = 12.0;  // blocks above the backdrop's spawn
    static constexpr double BACKDROP_PITCH = 18.0;
    static constexpr std::int64_t SEED_MAX = 2'000'000;
    static constexpr double AUTOSAVE_SECONDS = 30.0;
    static constexpr double CLOCK_START = 1000.0;
    static constexpr double FIRST_SPAWN_ATTEMPT = 3.0;
    static constexpr double JOIN_TIMEOUT = 5.0;
    static constexpr double JOIN_ANGLE_STEP = 2.39996;  // radians per player id
    static constexpr double JOIN_RADIUS = 2.0;
    static constexpr double CLICK_VOLUME = 0.6;
    static constexpr std::array<std::pair<int, int>, 5> STARTER = {
        {{COBBLESTONE, 64}, {PLANKS, 64}, {LOG_OAK, 32}, {SAND, 32}, {DIRT, 32}}};

    // `icons` and `mob` may be null. `update_get` is the update check's fetch (tests pass their own).
    Game(std::shared_ptr<const platform::Texture> terrain, std::shared_ptr<const platform::Texture> icons,
         std::shared_ptr<const platform::Texture> mob, net::HttpGet update_get = net::https_get);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // ---------------------------------------------------------------------------------------
    // Hub, states and menu navigation (game.cpp)

    void _start_backdrop();
    void _stop_backdrop();
    void _hide_menus();
    void goto_menu();
    void open_worlds();
    void open_create();
    void open_multiplayer();
    void open_options();
    void open_options_pause();
    void open_pause();
    void resume();
    void play_world(const save::WorldEntry& world);
    // Opens the saved world in `folder` of the saves folder, from the title side: takes the
    // folder's lock, and only then finishes or clears what an interrupted save left there, reads
    // the world and starts it. Every way the game opens a saved world (the world list, the
    // developer hooks) comes through here. A world that another game holds, or one that cannot be
    // read or started, leaves nothing held.
    //
    // `counted`, a count of the world's edits file (from the list), spares the loading a count of
    // its own when the file is unchanged since.
    OpenedWorld open_saved_world(const std::string& folder, const save::EditsCount* counted = nullptr);
    void delete_world(const save::WorldEntry& world);
    void host_game();
    void join_game(const std::string& ip);
    void _open_gui(GuiScreen screen);
    void _close_gui();
    void toggle_inventory();
    void _close_chat();
    void input(std::string_view key);
    // Typed text (UTF-8) for the text field that has the keys: the world name, the address, the
    // chat bar or the creative search; dropped anywhere else.
    void type_text(std::string_view text);
    // True while one of those fields has the keys; the engine hands text on only then.
    bool text_field_open() const;
    // Opens the update's download in the web browser (nothing when no opener is set).
    void open_download();

    std::shared_ptr<const platform::Texture> tex;
    std::shared_ptr<const platform::Texture> icons_tex;
    std::shared_ptr<const platform::Texture> mob_tex;
    State state = State::menu;
    bool inv_open = false;
    bool show_debug = true;
    // The menu screen of the current state (the death screen in "dead"); none in "playing".
    ui::Screen* state_screen() const;
    // When a click last took the player somewhere (a menu button's action, a right click that
    // opened a container screen), on the App's clock once its action was done: a press of the
    // same run of clicks, or one made while the action ran (a world that took a while to open),
    // presses nothing in the world or on a container screen (menu screens judge clicks
    // themselves, ui::Screen::takes_click).
    double _click_moved_at = -1e300;

    // Fields a running world fills (start_game) and leaving it empties (quit_to_menu).
    std::shared_ptr<ChunkManager> manager;  // the current dimension's
    std::shared_ptr<Player> player;
    std::shared_ptr<BlockInteraction> interaction;
    std::unique_ptr<Hotbar> hotbar;
    std::unique_ptr<InventoryScreen> inv_screen;
    std::shared_ptr<platform::Text> debug;
    std::unique_ptr<CraftingTableScreen> table_screen;
    std::unique_ptr<FurnaceScreen> furnace_screen;  // built when a furnace is first opened
    std::unique_ptr<CreativeScreen> creative_screen;
    std::unique_ptr<ChestScreen> chest_screen;      // built when a chest is first opened
    std::unique_ptr<ui::DeathScreen> death_screen;
    std::unique_ptr<ui::HelpOverlay> help;          // none without the icon atlas
    std::unique_ptr<ui::ChatBar> chat;
    std::unique_ptr<Weather> weather;
    std::unique_ptr<Sky> sky;
    bool allow_commands = false;
    std::shared_ptr<FurnaceMap> furnaces = std::make_shared<FurnaceMap>();  // the current dimension's
    GuiScreen active_gui;
    std::unique_ptr<SurvivalHUD> hud;
    std::unique_ptr<DayNight> daynight;
    std::shared_ptr<PortalManager> portal;
    std::string current_dim = "overworld";
    std::optional<std::string> world_name;
    std::optional<std::string> save_mode;  // the start mode: chooses the death screen, written to the save
    bool _saveable = false;
    bool _discard_world = false;
    double _autosave_t = AUTOSAVE_SECONDS;
    std::map<std::string, ChestMap> dim_chests;
    std::vector<std::shared_ptr<ItemEntity>> items;
    // The current dimension's mobs: simulated ones (Mob) in single play and on a host, the host's
    // mirrored ones (RemoteMob) on a joined game.
    std::vector<std::shared_ptr<MobBody>> mobs;
    std::vector<std::shared_ptr<Projectile>> projectiles;
    std::vector<std::shared_ptr<MobBody>> _mob_pass;  // the mob step's copy of `mobs`, kept for its memory
    std::vector<glm::dvec3> _mob_feet;                // the power step's mob positions, likewise
    double _spawn_t = 0.0;
    std::shared_ptr<net::Client> net;
    std::shared_ptr<net::Server> server;
    // The LAN port a hosted world listens on and a join connects to. 0 hosts on any free port
    // (read back from `server`): the controller's tests do so, so that another program holding
    // the usual port never stands in their way.
    std::uint16_t lan_port = net::PORT;
    std::map<int, std::shared_ptr<RemotePlayer>> remote;  // player id -> avatar
    std::shared_ptr<platform::Text> host_banner;
    // On a joined game whose connection to the host has ended: the line that says so, over the
    // world until the player leaves it.
    std::shared_ptr<platform::Text> host_lost_line;
    std::shared_ptr<platform::Entity> host_lost_back;  // the dark strip behind it
    // Edits from peers applied so far (the welcome's not counted).
    std::uint64_t net_edits_applied = 0;
    std::map<int, glm::dvec3> net_player_pos;
    std::map<int, std::shared_ptr<RemoteMob>> net_mobs;  // network id -> mirrored mob
    int _mob_id = 0;
    double _net_send_t = 0.0;
    double _mob_bcast_t = 0.0;
    FpsCounter _fps;
    DebugInfo _debug_shown;     // what the debug text shows now
    std::string _debug_scratch;  // where a changed debug text is written first

    // The title backdrop: exists exactly while no world runs.
    std::unique_ptr<ChunkManager> bd_manager;
    std::shared_ptr<Player> bd_player;
    double bd_yaw = 0.0;

    std::array<std::shared_ptr<platform::Entity>, 2> cross;
    std::unique_ptr<ui::MainMenu> main_menu;
    std::unique_ptr<ui::CreateWorldMenu> create_menu;
    std::unique_ptr<ui::WorldSelectMenu> world_menu;
    std::unique_ptr<ui::OptionsMenu> options_menu;
    std::unique_ptr<ui::PauseMenu> pause_menu;
    std::unique_ptr<ui::MultiplayerMenu> mp_menu;
    std::unique_ptr<net::UpdateChecker> updater;
    bool _update_shown = false;

    // Opens an address in the web browser; start-up sets it.
    std::function<void(const std::string& url)> open_url;

    // ---------------------------------------------------------------------------------------
    // Running world: build-up, frame step, death, respawn, teardown (game_world.cpp)

    // Builds a world. Throws when joining fails (nothing has changed then) and when anything
    // after that fails (the half-built world is taken down and the title menu shown first).
    void start_game(const WorldStart& how = {});
    void update();
    void quit_to_menu();
    void _on_death();
    void _respawn();
    std::optional<int> _current_biome() const;
    bool _biome_is_cold() const;
    void _update_debug();
    // The debug text's left edge: -0.86 in a 16:9 window, and as far from the left edge in a
    // window of any other shape.
    static float debug_left(float aspect);
    // Once a frame: the texts over a running world (the debug text, the chat bar, the help panel)
    // laid out for the window as it is now.
    void _fit_to_window();
    // Generates the player's chunk and its four edge neighbours now, so that the first steps
    // never fall through terrain that has not streamed in yet.
    void _preload_around_player();
    // Whether the running world's player has died and the death screen is due.
    bool _death_due() const;

    // Said on the chat bar's echo line, once a world, when an edit of a new cell is refused
    // because the world's edited cells are at their cap (what its save holds, or the relay's cap in a
    // hosted or joined world).
    static constexpr const char* EDITS_FULL_LINE =
        "This world is full: only blocks changed before can change again";
    bool _told_edits_full = false;

    // The mode the running world was started in (or loaded with); the player's mode may change.
    std::string start_mode;
    // Every dimension's chunk manager of the running world, in the order they were made.
    std::vector<std::pair<std::string, std::shared_ptr<ChunkManager>>> dimensions;
    std::map<std::string, std::shared_ptr<FurnaceMap>> dim_furnaces;
    std::set<CellPos> crops;
    std::vector<std::pair<CellPos, double>> primed;
    double _crop_t = 0.0;
    // Where the running world's files live (none for a world that is never saved).
    std::optional<std::string> world_folder;
    // One game per world: the lock of the open world's folder, taken before its files are read
    // (or, for a new world, as its folder is made) and let go when the world is left. A world
    // another game holds is neither played nor deleted from the list.
    files::FolderLock world_lock;

    // The running world's player as mobs, arrows and dropped items see it.
    class PlayerHandle final : public PlayerLink {
    public:
        explicit PlayerHandle(Game& game) : game_(game) {}
        glm::dvec3 feet() const override;
        bool creative() const override;
        bool hardcore() const override;
        void damage(int amount) override;
        void push(double dvx, double dvz) override;
        int add_item(int id, int count) override;

    private:
        Game& game_;
    };
    PlayerHandle player_link{*this};

    // ---------------------------------------------------------------------------------------
    // Saving (game_save.cpp)

    // Saves the running world when it may be saved and returns once its files are on disk (and a
    // failure has been said): the start of a world, leaving it, the exit.
    void _save_now();
    // The autosave: takes the snapshot of the running world now and hands it to the writer
    // thread; false when the world may not be saved. Its outcome is taken by a later frame.
    bool _save_in_background();
    // Says the failure of every save that has finished since the last call (once a frame).
    void _take_save_results();
    // Waits until every save handed to the writer is on disk, then takes their results.
    void _finish_saves();
    // The exit hook: saves a running world that is not lost.
    void _save_on_exit();
    // Lays a loaded save onto the freshly built world.
    void _apply_save(const save::SaveRecord& record);
    // Puts one saved furnace or chest into its dimension's tables (a new one, replacing any there).
    void _restore_container(const CellPos& cell, const save::Container& container, FurnaceMap& furnace_table,
                            ChestMap& chest_table);
    // The save of the running world as the save files hold it.
    save::SaveRecord _save_record() const;
    // The same into `into` (the edit logs by their pages, shared with the logs).
    void _save_record(save::SaveRecord& into) const;

    // Says that a save failed: on the error stream and on the chat bar's echo line,
    // "Could not save the world: <reason>".
    void _save_failed(const std::string& reason);

    // Files of the loaded world that were there but could not be read. Before the first save
    // writes over them, each is moved aside to the first free name of "<file>.damaged",
    // "<file>.damaged.2" ... up to DAMAGED_COPIES; while that fails nothing is saved.
    std::vector<std::string> _damaged_files;
    static constexpr int DAMAGED_COPIES = 100;
    // The side files of the loaded world that could not be read, which the world opened without,
    // and where the saves have moved them so far ("edits.json" -> "edits.json.damaged").
    std::vector<std::string> _damaged_read;
    std::vector<std::pair<std::string, std::string>> _kept_aside;
    // Tells the player of them (damaged_notice) across the top of the view, until the world is
    // left; rewritten when a save moves them aside.
    void _tell_damaged();
    // Furnaces and chests of the loaded save whose cell did not hold their block (the edits file
    // was damaged, say): put back with what they hold, or, where the cell holds another furnace
    // or chest block or lies outside the world, left to drop what they hold there once the player
    // is near. Told with the damaged files.
    struct ContainersMended {
        int furnaces_back = 0, chests_back = 0, furnaces_dropped = 0, chests_dropped = 0;
        bool operator==(const ContainersMended&) const = default;
    };
    ContainersMended _containers_mended;
    // Puts back the blocks of the loaded save's furnaces and chests that lack them (above).
    void _mend_containers(const std::vector<save::DimensionContainers>& saved);
    std::shared_ptr<platform::Text> damaged_line;
    std::shared_ptr<platform::Entity> damaged_back;  // the dark strip behind it
    // Once a frame: lays the warnings over the world (the damaged files, the lost host) out for the
    // window as it is, one under the other below the debug text, and shows them only while nothing
    // is open over the world (no container screen, pause or death screen, options or help panel).
    void _place_warnings();

    // ---------------------------------------------------------------------------------------
    // The world list (game.cpp)

    // Lists the saved worlds into the list's rows: what a count of each large edits file said, when
    // the file is the one counted, and the others handed in for counting.
    void _list_worlds();
    // Fills in a listed world what the count of its edits file says, when one of the file as it is
    // now is known or failed to read it (true; the row is then final); else, with `want`, has the
    // file counted.
    bool _apply_count(save::WorldEntry& world, bool want);
    // Each frame of the list: the counts that came in, into their rows, and the rows whose file
    // changed under its count counted again; a Play that waited for its world's count goes on.
    void _take_world_counts();
    // Puts `world` in the place of the listed world of its folder, row included.
    void _show_world(const save::WorldEntry& world);
    // Tells on the list why the world did not open.
    void _tell_not_opened(const save::WorldEntry& world);

    // Counts the edits files of listed worlds that only a count tells of, on a thread of its own,
    // so the list shows at once however large the worlds are.
    std::unique_ptr<save::EditsChecks> _edits_checks = std::make_unique<save::EditsChecks>();
    // The worlds of the list, as far as their counts have come in.
    std::vector<save::WorldEntry> _listed;
    std::uint64_t _counts_seen = 0;  // the finished counts the list has looked at
    // The world whose Play waits for its count; any other screen lets it go.
    std::optional<save::WorldEntry> _play_when_counted;

    // The last snapshot handed to the writer, while the writer still has it.
    std::weak_ptr<const save::SaveRecord> _snapshot;
    // What the world's edits file holds: its stamp as the last save (or the loading) left it, and
    // the versions of the edit logs it holds. Read and written by the save tasks on the writer's
    // thread, one after the other; a new one for every world.
    struct EditsOnDisk {
        using Logs = std::vector<std::pair<std::string, save::CellLog::Version>>;
        std::optional<save::FileStamp> stamp;
        Logs logs;
    };
    std::shared_ptr<EditsOnDisk> _edits_on_disk;
    EditsOnDisk::Logs _edit_log_versions() const;
    // Once a save's edits are laid in: its edits file, as read, holds what the logs hold.
    void _note_loaded_edits(const save::SaveRecord& record);
    // Writes the saves, one after the other, on a thread of its own.
    std::unique_ptr<save::Writer> _writer = std::make_unique<save::Writer>();
    // The reason of the last finished save when it failed.
    std::optional<std::string> _last_save_error;

    // ---------------------------------------------------------------------------------------
    // Portals (game_portal.cpp)

    // The flint-and-steel callback of the block interaction: lights the frame around `place`;
    // false when nothing was lit (or there is no portal watcher).
    bool _ignite_portal(const glm::ivec3& place, const glm::ivec3& normal);

    // ---------------------------------------------------------------------------------------
    // Block use and dimensions (game_blocks.cpp)

    static constexpr double BUTTON_VOLUME = 0.5;   // a button press, with the stone material
    static constexpr double TOGGLE_VOLUME = 0.6;   // a door, gate, trapdoor or lever, with wood
    static constexpr int BED_BLAST_RADIUS = 2;     // a bed used in the nether clears this sphere
    static constexpr int BED_BLAST_DAMAGE = 10;
    static constexpr double WAKE_TIME = 1000.0;    // sleeping through the night wakes here
    static constexpr int SAFE_TOP = 115;           // landing heights looked at, top down
    static constexpr int SAFE_BOTTOM = 7;
    static constexpr glm::vec3 NETHER_BACKGROUND{0.13f, 0.02f, 0.02f};
    static constexpr glm::vec3 NETHER_FOG{0.24f, 0.05f, 0.04f};
    static constexpr float NETHER_DAYLIGHT = 0.6f;

    // The block interaction's right click on a usable block at `pos` of the current dimension.
    void open_block_gui(int block_id, const glm::ivec3& pos);
    // Open the chest or furnace screen on the container at `pos` of the current dimension; the
    // container joins its table on its first opening.
    void open_chest(const glm::ivec3& pos);
    void open_furnace(const glm::ivec3& pos);
    // Flips a door (both halves), fence gate, trapdoor or lever.
    void _toggle_block(int block_id, const glm::ivec3& pos);
    void _use_bed(const glm::ivec3& pos);
    // The chunk manager of dimension `name`, made on first need over the running world's seed
    // (its block-change hook is set only when the player enters). Throws std::logic_error while
    // no world runs.
    std::shared_ptr<ChunkManager> _get_dimension(const std::string& name);
    // Moves the player into dimension `target` with the feet at `dest_pos`; nothing when there is
    // no player or `target` is already the current dimension.
    void switch_dimension(const std::string& target, const glm::dvec3& dest_pos);
    // The feet height of the highest standable cell of column (x, z) between SAFE_TOP and
    // SAFE_BOTTOM (solid below, two air cells), or none.
    static std::optional<int> _safe_spawn(const BlockReader& mgr, int x, int z);
    // The background colour, fog colour and daylight of dimension `dim`.
    void _apply_sky(const std::string& dim);
    // The hooks the portal watcher reaches this controller through.
    PortalHost _portal_host();

    // ---------------------------------------------------------------------------------------
    // Power network (game_power.cpp)

    void _on_block_change(int x, int y, int z, int id);
    void _rebuild_redstone();
    void _redstone_tick(double dt);

    power::PowerNetwork power;

    // ---------------------------------------------------------------------------------------
    // Mob population (game_mobs.cpp)

    static constexpr double SPAWN_INTERVAL = 2.0;        // seconds between spawn attempts
    static constexpr double DESPAWN_DISTANCE = 64.0;     // horizontal blocks from the player
    static constexpr double MOB_BROADCAST_INTERVAL = 0.1;
    static constexpr int GROUND_TOP = 110;               // the standing-room search, top down
    static constexpr int GROUND_BOTTOM = 51;
    static constexpr double WOLF_REACH = 12.0;           // a tame wolf's enemies lie closer than this
    static constexpr double SLIME_SPREAD = 0.4;          // a split slime's children, around the parent
    static constexpr double SLIME_LIFT = 0.2;

    // The population step, once a frame in play: spawn attempts, removal of dead, distant and
    // sunlit mobs (a dead slime splits first), removal of finished arrows.
    void _update_mobs(double dt);
    // One spawn attempt around the local player.
    void _try_spawn();
    // The feet y of the highest standing spot of column (wx, wz), or none.
    std::optional<int> _find_ground(int wx, int wz) const;
    // Makes and registers one mob standing in column (wx, wz), when its chunk is loaded and it
    // has standing room.
    void _spawn_mob(std::string_view kind, int wx, int wz);
    // Wires a new mob and appends it to `mobs`.
    void _register_mob(std::shared_ptr<Mob> m);
    // A tame wolf's enemy: the nearest living hostile mob within reach, or none.
    Mob* _wolf_find_enemy(Mob& wolf);
    // The two smaller children of a dead slime.
    void _split_slime(const Mob& parent);
    // A mob of `kind` at `pos` with the world's loot and arrow callbacks and clock, not registered.
    std::shared_ptr<Mob> _new_mob(std::string_view kind, const glm::dvec3& pos, std::optional<int> size = std::nullopt);

    // ---------------------------------------------------------------------------------------
    // World rules (game_rules.cpp)

    static constexpr double GROWTH_INTERVAL = 2.0;  // seconds between crop passes
    static constexpr double GROWTH_CHANCE = 0.18;   // per growing crop and pass
    static constexpr double SEED_CHANCE = 0.2;      // per grass block broken outside creative
    static constexpr double FUSE_SECONDS = 2.5;
    static constexpr double FUSE_VOLUME = 0.9;
    static constexpr int BLAST_RADIUS = 3;          // cells within this distance of the centre go
    static constexpr double BLAST_REACH = 7.0;      // the player is hurt closer than this
    static constexpr double BLAST_DAMAGE = 20.0;    // at the centre
    static constexpr double BOW_SPEED = 30.0;       // blocks per second along the look
    static constexpr double BOW_LIFT = 2.0;         // blocks per second upward on top
    static constexpr int BOW_DAMAGE = 5;
    static constexpr int MOB_ARROW_DAMAGE = 4;

    // After a block was broken by the player: what a furnace, chest, grass or crop yields.
    void _on_block_break(int block_id, const glm::ivec3& pos);
    // Takes the current dimension's furnace (FURNACE) or chest (CHEST) at `cell` out of its table
    // and drops what it held there, one item per unit, as breaking its block does; a screen
    // showing it closes. False when there is none.
    bool _spill_container(int block_id, const CellPos& cell);
    // Once a frame: every furnace or chest of the current dimension whose cell, in a loaded chunk,
    // no longer holds its block (blown up, changed by a peer or a command) spills as if broken, so
    // that no furnace runs, no chest shadows a new block and nothing is saved without its block.
    void _drop_orphan_containers();
    std::vector<std::pair<int, CellPos>> _orphans;  // the step's finds, kept for their memory
    // One dropped item.
    void _drop_loot(int item_id, const glm::dvec3& pos);
    // One mob-owned arrow.
    void _spawn_arrow(const glm::dvec3& pos, const glm::dvec3& vel);
    // One player-owned arrow from the eye along the unit look direction.
    bool _shoot_bow(const glm::dvec3& origin, const glm::dvec3& direction);  // true: an arrow flies
    // One mob from a spawn egg; an empty kind or no cell spawns nothing.
    bool _spawn_egg(std::string_view kind, std::optional<glm::ivec3> place_pos);  // true: a mob hatched
    // Growth passes over `crops`.
    void _tick_crops(double dt);
    // Burning fuses.
    void _tick_tnt(double dt);
    // Lights the TNT block of a cell: it vanishes now and explodes when its fuse has burnt.
    void _prime_tnt(const glm::ivec3& pos);
    // One explosion centred on the cell holding `pos`.
    void _detonate(const glm::dvec3& pos);

    // ---------------------------------------------------------------------------------------
    // Network (game_net.cpp)

    // The `on_set_block` of every chunk manager of a networked world: the local change goes out.
    void _net_send_edit(int wx, int wy, int wz, int bid, const std::string& dim = "overworld");
    // What a host's mobs may pursue: the own player, then every remote player in this dimension.
    void _mob_targets(std::vector<MobTarget>& out) const;
    // A host mob's damage to player `pid`: the own player takes it here, any other is told.
    void _mob_hurt_player(int pid, int dmg);
    // On a host: the rows of every mob with a network id go out.
    void _broadcast_mobs();
    // The `on_hit` of every mirrored mob: the hit goes to the host.
    void _send_mobhit(int net_id, int dmg);
    // Makes `rows` the complete set of mirrored mobs.
    void _apply_mob_states(const std::vector<net::MobRow>& rows);
    // Creates, moves or removes the avatar of player `pid` after its state `st`. No more than
    // net::MAX_PLAYERS avatars are ever made, whatever ids a host names.
    void _net_update_avatar(int pid, const net::StateMsg& st);
    // Once a frame while a world runs. In "playing" the own state goes out every 0.1 s; in
    // every state (pause, death, options, open screens) every received message is applied.
    void _net_pump(double dt);
    // Applies every message in the client's inbox.
    void _net_receive();
    // On a host, before saving: waits (briefly) until our own client has read everything the
    // relay accepted so far, then applies it, so that no peer edit is missing from the save.
    void _net_catch_up();
    // Ends the network side of the running world: avatars, banner, client and server.
    void _net_teardown();

    static constexpr double NET_SEND_INTERVAL = 0.1;  // seconds between own state messages
    static constexpr double NET_CATCH_UP_LIMIT = 1.0;  // seconds a save waits for the relay at most
    // Peers' edits that keep coming frame after frame (a large fill reaches us over many frames)
    // leave their chunks' meshes behind their blocks: a chunk is remeshed once a frame brings no
    // more edits for it, and at least every this many seconds while a stream into it goes on.
    static constexpr double PEER_REMESH_LAG = 1.0;
    // Remeshes the chunks that trail peers' edits when their time has come (PEER_REMESH_LAG).
    void _net_settle_meshes(double dt);
    // Shows the line that tells a joined player the host has gone, once its connection has ended,
    // and takes the other players' figures and the host's mobs away.
    void _net_watch_host();
    // Destroys and forgets every remote player's avatar and position and every mirrored mob.
    void _net_forget_peers();

    // ---------------------------------------------------------------------------------------
    // Chat commands and game-mode changes (game_commands.cpp)

    static constexpr int FILL_LIMIT = 32768;          // cells a single /fill may write (32 x 32 x 32)
    static constexpr double STORM_SPELL = 9999.0;     // seconds until a commanded storm changes on its own
    static constexpr double CLEAR_SPELL = 120.0;      // the same for commanded clear weather
    // The farthest /tp goes on each axis. The picture is drawn in single precision around the
    // camera, so the seams between chunks widen with the distance from the origin: about one
    // pixel at this distance when the eye is close to the ground, several pixels at 65536, gaps
    // of whole blocks beyond a million.
    static constexpr double TP_LIMIT = 16384.0;

    // Runs one typed line: a "/" and a command with its argument words. Shows the answer on the
    // chat bar's echo line; text without the "/" or with nothing after it does nothing.
    void _run_command(std::string_view text);
    // Runs command `cmd` (lower case) with its argument words as typed; returns the answer. A
    // command that cannot run (no world) throws.
    std::string _dispatch_command(const std::string& cmd, const std::vector<std::string>& args);
    // The block or item id a word names (a registry name in any case, blanks for underscores,
    // or the id in decimal), or none.
    std::optional<int> _resolve_item(std::string_view token) const;
    // Switches the player to "survival", "creative" or "hardcore" with flight and HUD to match;
    // false without a player or for any other mode. The start mode stays as it is.
    bool set_game_mode(const std::string& mode);
    // The pause menu's toggle: creative to survival, anything else to creative; then back to play.
    void toggle_creative_mode();
    // Sets the player's mode, flight and survival HUD; the player must exist.
    void _apply_game_mode(const std::string& mode);

    // ---------------------------------------------------------------------------------------
    // Developer hooks (game_hooks.cpp)

    // Applies the developer variables of `env`, before the first frame.
    void apply_dev_hooks(const DevEnv& env);
    // The line the screenshot hook prints about the state of play.
    std::string capture_line() const;
    // The clock's line, or none without a clock.
    std::optional<std::string> daynight_line() const;

    // The second network player TRV426_FAKEPEER starts; it lives as long as the controller.
    std::shared_ptr<DevPeer> _dev_peer;
    // The main-thread probe of TRV426_NETCOST and TRV426_CMDFILE (game_hooks_net.cpp).
    std::shared_ptr<platform::Entity> _dev_probe;

private:
    void build_world(const WorldStart& how, std::optional<std::int64_t> seed, std::optional<glm::dvec3> spawn_override,
                     std::shared_ptr<net::Client> client);
    // Takes the running world down; `save` as leaving saves it, `to_title` to the title menu
    // over a new backdrop.
    void teardown_world(bool save, bool to_title = true);
    void build_crosshair();
    void set_crosshair(bool on);
    void set_hud_enabled(bool on);
    void run_menu_callback();
    void route_key(std::string_view key);
    void route_playing(std::string_view key);
    ui::ChatBar* visible_chat() const;
    CreativeScreen* open_creative() const;  // the creative screen when it is the open screen
    void sync_text_input() const;
};

}  // namespace tv
