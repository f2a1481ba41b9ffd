#pragma once
// World saves: a world is stored as its seed plus everything that differs from freshly generated
// terrain, in four small JSON files inside one folder per world under the saves folder:
//   level.json       seed, mode, commands switch, clock, dimension, spawn point and player
//   inventory.json   the 36 inventory slots and the 4 armour slots
//   edits.json       per dimension, the last block id written to every edited cell
//   containers.json  per dimension, the furnaces and chests that hold anything
// and level.json.bak, a copy of the level file that is read when level.json cannot be used.
//
// A save replaces those five files as one: each is written beside its old one as "<name>.new"
// and synced, then a commit mark (COMMIT_MARK) saying which files make the new set is written and
// synced, then the files are renamed into place and the mark is removed. Whatever cuts a save
// short (a crash, a full disk, a failed call), the folder holds one whole save: before the mark
// the old files stand and the new ones are cleared away; once the mark is there, the next save or
// load finishes the renames. The files themselves keep their one format, so a game that knows
// nothing of the mark still reads the last finished save.
//
// Reading never throws and never blocks: only regular files up to a size cap per kind are read,
// an unreadable or damaged file reads as its defaults (one line on the error stream names it),
// and values that make no sense (wrong types, ids out of range, coordinates that are not
// integers, counters out of reach) are dropped or clamped where they are read. A world saved by a
// newer game, or one with a file larger than this game reads (an edits file with more entries than
// MAX_SAVED_CELLS too), is listed but never loaded, so it is never written over.
//
// The module keeps no state; every call works on the files below the saves folder it is given.

#include "config.hpp"
#include "util/files.hpp"
#include "world/block_edit.hpp"
#include "world/cell_log.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv::save {

struct EditsCount;

inline constexpr int SAVE_VERSION = 1;

// The copy of the level file that is kept beside it (written with every save).
inline constexpr const char* LEVEL_BACKUP = "level.json.bak";

// The commit mark of a save under way (see the top of this file), and the suffix of the files it
// writes before they are renamed into place.
inline constexpr const char* COMMIT_MARK = "commit.json";
inline constexpr const char* NEW_SUFFIX = ".new";

// The largest file of each kind that is read. A save never writes a file that reading would
// refuse, so these also bound what is written. The level and inventory files hold well under a
// kilobyte. Containers take some 400 bytes per full chest, so 16 MiB is some 40,000 full chests.
//
// The edits file holds one entry per edited cell. The file is read in one streaming pass that
// keeps nothing but the cells, so its cap is set at what the game still plays smoothly: 256 MiB,
// and at most MAX_SAVED_CELLS entries (7,036,496), which is what fits the cap when every entry is
// the widest a save can write. A world played alone takes new cells up to that many (a hosted or
// joined one up to EDIT_LOG_CELLS); a world of that many cells opens in a few seconds, holds a few
// hundred megabytes and is saved on leaving within a second or two (bench/save_timing.sh,
// bench/fill_timing.sh); a larger one (games before the cap wrote files of any size) is listed
// "too large to open" and left as it is. Whatever a world loads, and whatever play adds to it, is
// written again within the cap and read back whole.
inline constexpr std::size_t LEVEL_FILE_CAP = 1 << 20;
inline constexpr std::size_t INVENTORY_FILE_CAP = 1 << 20;
inline constexpr std::size_t EDITS_FILE_CAP = std::size_t{1} << 28;
inline constexpr std::size_t CONTAINERS_FILE_CAP = std::size_t{16} << 20;

// The longest entry of an edits file with the ", " before it: "[-2147483648, 127, -2147483648, 255]".
inline constexpr std::size_t MAX_EDIT_ENTRY_TEXT = 2 + 1 + 11 + 2 + 3 + 2 + 11 + 2 + 3 + 1;
// The shortest with the "," after it, in any JSON form: "[0,0,0,0],". A file no larger than
// MAX_SAVED_CELLS of these cannot hold more entries than the cap, so listing counts none but larger ones.
inline constexpr std::size_t MIN_EDIT_ENTRY_TEXT = 10;
// Room kept in the edits file's cap for the dimensions' names.
inline constexpr std::size_t EDITS_NAMES_ROOM = std::size_t{1} << 20;
inline constexpr std::size_t MAX_SAVED_CELLS = (EDITS_FILE_CAP - EDITS_NAMES_ROOM) / MAX_EDIT_ENTRY_TEXT;
static_assert(MAX_SAVED_CELLS >= EDIT_LOG_CELLS, "a hosted world at the relay's cap is saved whole");

// Side files nested deeper than this are damaged: the game's own go three levels deep.
inline constexpr int MAX_JSON_DEPTH = 32;

inline constexpr int INVENTORY_SLOTS = 36;
inline constexpr int ARMOR_SLOTS = 4;
inline constexpr int FURNACE_SLOTS = 3;  // input, fuel, output
inline constexpr int CHEST_SLOTS = 27;

// Limits applied to what is read back. Stack counts above the largest stack are cut down to it.
inline constexpr int MAX_STACK_COUNT = 64;
inline constexpr int MAX_STACK_ID = 32767;
inline constexpr int MAX_DURABILITY = 65535;
// Player positions and block cells further out than this are rejected: nothing in play gets
// there, and integer cell arithmetic must stay far from overflow.
inline constexpr double COORD_LIMIT = 1.0e9;
// Every dimension named in an edits file gets a chunk manager (with its own worker thread) when
// the world is loaded, so a damaged file may name no more than this many.
inline constexpr int MAX_DIMENSIONS = 16;
// The longest name of a dimension an edits file may give, in bytes of UTF-8 (the game's own are a
// few letters); a longer one names no dimension that is kept.
inline constexpr std::size_t MAX_DIMENSION_NAME = 4096;

inline constexpr double DEFAULT_TIME = 1000.0;
inline constexpr int DEFAULT_HEALTH = 20;
inline constexpr int DEFAULT_HUNGER = 20;
inline constexpr double DEFAULT_SATURATION = 5.0;
inline constexpr int DEFAULT_OXYGEN = 300;
inline constexpr int MAX_HEALTH = 20;
inline constexpr int MAX_HUNGER = 20;
inline constexpr double MAX_SATURATION = 20.0;
inline constexpr int MAX_OXYGEN = 300;

using Vec3 = std::array<double, 3>;

// One inventory or container stack: [id, count] or, for a durable single item, [id, 1, uses left].
struct Stack {
    int id = 0;
    int count = 0;
    std::optional<int> durability;
    bool operator==(const Stack&) const = default;
};
using Slot = std::optional<Stack>;

struct PlayerData {
    std::optional<Vec3> pos;  // feet position; absent: the player stays where the world put it
    double yaw = 0.0;
    double pitch = 0.0;
    int health = DEFAULT_HEALTH;
    int hunger = DEFAULT_HUNGER;
    double saturation = DEFAULT_SATURATION;
    int oxygen = DEFAULT_OXYGEN;
    bool operator==(const PlayerData&) const = default;
};

struct LevelData {
    std::optional<std::string> name;  // a loaded world without a name is played but never saved
    std::string mode = "survival";    // "survival", "creative" or "hardcore"
    bool allow_commands = false;
    std::int64_t seed = 0;
    double time = DEFAULT_TIME;  // day/night clock in ticks
    std::string current_dim = "overworld";
    std::optional<Vec3> spawn;  // absent: the fresh player's spawn point stays
    PlayerData player;
    // Seconds since 1970-01-01 UTC. Read back as 0 when the file has none; when writing, an empty
    // value means "now".
    std::optional<std::int64_t> last_played;
    bool operator==(const LevelData&) const = default;
};

struct InventoryData {
    std::array<Slot, INVENTORY_SLOTS> slots{};  // 0..8 the hotbar
    std::array<Slot, ARMOR_SLOTS> armor{};
    bool operator==(const InventoryData&) const = default;
};

struct DimensionEdits {
    DimensionEdits() = default;
    DimensionEdits(std::string name, std::vector<BlockEdit> list = {}) : dim(std::move(name)), edits(std::move(list)) {}

    std::string dim;
    std::vector<BlockEdit> edits;  // when writing: a log of edits, collapsed on the way out
    // When writing, in place of `edits` when it holds any: a chunk manager's log, which holds each
    // cell once already and is written as it stands (a save of the game shares its pages, never
    // copies them). Reading leaves it empty.
    CellPages cells;
    bool operator==(const DimensionEdits&) const = default;
};

struct Cell {
    int x = 0, y = 0, z = 0;
    bool operator==(const Cell&) const = default;
};

enum class ContainerKind { furnace, chest };

struct Container {
    Cell cell;
    ContainerKind kind = ContainerKind::furnace;
    std::vector<Slot> slots;  // FURNACE_SLOTS or CHEST_SLOTS entries (read back at exactly that size)
    double cook = 0.0, burn = 0.0, burn_max = 0.0;  // furnaces only, in ticks
    bool operator==(const Container&) const = default;
};

struct DimensionContainers {
    std::string dim;
    // When writing: every furnace and chest of the dimension in the order their tables gained
    // them; empty ones are left out and furnaces are written before chests. Read back in file order.
    std::vector<Container> containers;
    bool operator==(const DimensionContainers&) const = default;
};

// Which file a file is and when it last changed: a file with the same stamp holds the same text,
// but for one rewritten in place at the same size within one tick of a coarse file clock.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modified_ns = 0, changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The edits file a save record's edits were read from (none for a record made otherwise), and the
// digest of those edits as read (edits_digest): while the record's edits still give that digest,
// they are what that very file holds. Where a record was read from is no part of the world it
// holds: records compare equal whatever their sources.
struct EditsSource {
    std::optional<FileStamp> stamp;
    std::uint64_t digest = 0;
    bool operator==(const EditsSource&) const { return true; }
};

// The whole save of one world: what save_world writes and what load_world returns.
struct SaveRecord {
    LevelData level;
    InventoryData inventory;
    std::vector<DimensionEdits> edits;            // dimensions in creation order, "overworld" first
    std::vector<DimensionContainers> containers;  // dimensions in the same order
    // Read back only: the files that were there but could not be read, so that what they hold can
    // be kept aside before a save writes over them ("level.json" when the kept copy was read).
    std::vector<std::string> damaged;
    // Read back only: the edits file the edits were read from, when it loaded. A world started
    // from the record may keep that file as it is (see save_world_in).
    EditsSource edits_source;
    bool operator==(const SaveRecord&) const = default;
};

// One row of the world list.
struct WorldEntry {
    std::string name;
    std::string mode;
    std::int64_t seed = 0;
    std::int64_t last_played = 0;
    std::string folder;
    bool too_new = false;  // saved by a newer game: listed, but never loaded nor written
    bool in_use = false;   // open in another game right now (see util/folder_lock.hpp)
    // A file is larger than this game reads, or the edits file holds more entries than it keeps:
    // listed, never loaded nor written.
    bool too_large = false;
    // The edits file is large enough to hold more entries than this game keeps: only counting them
    // (count_world_edits, which may take seconds) tells whether the world is too large. Listing
    // never counts.
    bool edits_unchecked = false;
    bool operator==(const WorldEntry&) const = default;
};

// --- folders ---

// Folder name of a world name: trimmed, every run of characters other than ASCII letters, digits,
// "_" and "-" made one "_", leading and trailing "_" removed, "world" when nothing is left.
// The result never holds a path separator and is never "." or "..".
std::string _slug(std::string_view name);

// The saves folder joined with _slug(name): always a direct child of saves_dir.
std::filesystem::path world_dir(const std::filesystem::path& saves_dir, std::string_view name);

// The saves folder joined with a folder name taken from a world entry. Empty when the folder name
// is not one plain path component (empty, ".", "..", or holding "/", "\" or a NUL character).
std::optional<std::filesystem::path> folder_dir(const std::filesystem::path& saves_dir, std::string_view folder);

// --- writing ---

// What a save came to: true when every file was replaced; else the reason of the first failure,
// in the system's words ("No space left on device").
struct SaveResult {
    SaveResult() = default;
    SaveResult(std::string why) : error(std::move(why)) {}  // NOLINT: a reason reads as a failed result
    SaveResult(std::string why, std::vector<std::pair<std::string, std::string>> moved)
        : error(std::move(why)), set_aside(std::move(moved)) {}

    std::string error;
    // Files of the folder the save moved aside before it wrote over them (a damaged file kept as
    // "<name>.damaged"): each name and where it went, also when the save then failed.
    std::vector<std::pair<std::string, std::string>> set_aside;
    // After a save that succeeded: the stamp of the world's edits file as the save left it. A
    // later save whose edits are still those may keep that file as it is (save_world_in).
    std::optional<FileStamp> edits_stamp;
    explicit operator bool() const { return error.empty(); }
};

// Writes the files of `world` into world_dir(saves_dir, *world.level.name), creating the folder
// (and syncing its parent). Nothing is written when the record has no name or the folder cannot
// be made. On failure the folder holds the previous save whole (see the top of this file).
SaveResult save_world(const std::filesystem::path& saves_dir, const SaveRecord& world);

// The same into a given world folder, made when missing (a world that was loaded by its folder
// name goes back there).
SaveResult save_world_to(const std::filesystem::path& dir, const SaveRecord& world);

// The same into an open world folder (the one the world's lock holds): every file goes into that
// very folder, and only while its path still names it. A folder that was moved or deleted fails
// the save ("the world's folder was moved or deleted"), and nothing is made in its place.
//
// `keep_edits`, the stamp of the edits file as the last save left it (or of the file the loading
// read, SaveRecord::edits_source), when the world's edits are still what that file holds: the file
// stays as it is while the name in the folder has that stamp (a link has its own), and only the
// other files are written. A world of millions of cells is then saved in the time its small files
// take.
SaveResult save_world_in(const files::Folder& folder, const SaveRecord& world,
                         const std::optional<FileStamp>& keep_edits = std::nullopt);

// A digest of edits lists: their names, their order and every entry of each.
std::uint64_t edits_digest(const std::vector<DimensionEdits>& dims);

// The edit log collapsed to one entry per cell holding the id written last, in the order in which
// the cells were first written.
std::vector<BlockEdit> _dedupe_edits(std::span<const BlockEdit> log);

// --- reading ---

// The save of the world named `name`. A save that was cut short after its commit mark is finished
// first (or, where the folder cannot be written, read as it would be), and what a save left
// before its mark is cleared away. Then its level file, or when that is missing or cannot be used
// (unreadable, damaged, no usable seed) the kept copy LEVEL_BACKUP; nothing when neither gives a
// level, when the level was saved by a newer game, or when a file is larger than its cap (a line
// on the error stream says which).
//
// An edits file that could hold more entries than the cap is counted before any of them is kept,
// unless `counted` is a count of that very file, unchanged since (count_world_edits), that says it
// loads; a file past the cap is then refused at no cost in memory, on the loading's own count.
std::optional<SaveRecord> load_world(const std::filesystem::path& saves_dir, std::string_view name);
// `too_large`, when given, tells whether it was a file larger than this game reads (or an edits
// file past the cap of entries) that left the world unopened.
std::optional<SaveRecord> load_world_from(const std::filesystem::path& dir, const EditsCount* counted = nullptr,
                                          bool* too_large = nullptr);

// Counts the entries of the edits file in the world folder `dir` to tell whether the world is too
// large to open; reads nothing else and changes nothing. Stops early when `stop` is set.
EditsCount count_world_edits(const std::filesystem::path& dir, const std::atomic<bool>* stop = nullptr);

// Every saved world, most recently played first (worlds played at the same second keep the order
// in which the folder listing gave them). Folders without a usable level file or kept copy are
// not listed; a world saved by a newer game is listed with `too_new` set, one that another game
// has open with `in_use`, and one that Play would leave unopened for a file larger than its cap
// with `too_large`. Only the level files are read, so listing takes no time however large the
// worlds are: an edits file whose size could hold more than MAX_SAVED_CELLS entries is marked
// `edits_unchecked`, for the caller to count (count_world_edits).
std::vector<WorldEntry> list_worlds(const std::filesystem::path& saves_dir);
// The entry of the world in the folder `folder` of the saves folder, as list_worlds gives it now;
// none when that is no world.
std::optional<WorldEntry> list_world(const std::filesystem::path& saves_dir, const std::string& folder);

// `base` when no listed world bears that name, else "base (i)" for the smallest free i from 2.
// Compares world names only.
std::string unique_name(const std::filesystem::path& saves_dir, std::string_view base = "New World");

// Like unique_name, but also passes over names whose folder already exists (a damaged world, or a
// world whose name differs only in characters that _slug drops). Use it to name a new world, so
// that it never writes into another world's folder.
//
// Both searches end within NAME_PROBES names. A name whose folder cannot even be looked at (the
// saves folder is unreadable, a link to itself, ...) ends the search at once: every later name
// would meet the same, and a world of that name fails its first save with the reason.
std::string free_name(const std::filesystem::path& saves_dir, std::string_view base = "New World");
inline constexpr int NAME_PROBES = 10'000;

// The folder of a new world, made by this call itself: the world's name (the first of `base`,
// "base (2)", ... that no listed world bears and whose folder this call could make) and its folder
// name. Making the folder is the test of whether a name is free, so a folder that is there, even
// one another game made a moment ago for a world of the same name, is never taken over. When the
// folder cannot be made for any reason but being there, the name stands and `error` says why (the
// world's first save will meet the same and report it); when no name within NAME_PROBES is free,
// `name` is empty.
struct NewWorldFolder {
    std::string name;
    std::string folder;
    std::string error;  // "" when this call made the folder
};
NewWorldFolder make_world_folder(const std::filesystem::path& saves_dir, std::string_view base = "New World");

// Removes the world folder of `name` with all it holds; errors (a missing folder too) are ignored.
void delete_world(const std::filesystem::path& saves_dir, std::string_view name);

// Removes the world folder with this folder name (as a world entry carries it). Returns false when
// the folder name is not a plain folder name (see folder_dir) or removing failed.
bool delete_world_folder(const std::filesystem::path& saves_dir, std::string_view folder);

// --- text form ---

// Wall-clock seconds since 1970-01-01 UTC, truncated.
std::int64_t unix_time_now();

// x rounded to `places` decimal places, exact ties to even, as the nearest double.
double round_places(double x, int places);

// A double as it is written into a save: the shortest text that reads back to the same value,
// always with a decimal point or an exponent ("1000.0", "12.35", "1e+16", "1e-05"); "null" for
// a value that is not finite, which JSON cannot hold.
std::string number_text(double x);

// A JSON value on one line in the save-file form: ", " between members, ": " after keys, every
// character outside printable ASCII as a \u escape (invalid UTF-8 as U+FFFD), integers as
// integers and every other number through number_text.
std::string json_text(const nlohmann::ordered_json& value);

}  // namespace tv::save
