#include "world/save.hpp"

#include "world/edits_file.hpp"
#include "world/save_commit.hpp"

#include "util/files.hpp"
#include "util/folder_lock.hpp"
#include "util/format.hpp"

#include "config.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <system_error>
#include <unordered_set>

#include <sys/stat.h>

namespace tv::save {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// ---------------------------------------------------------------------------------------------
// Text form

void append_hex4(std::string& out, unsigned v) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(v >> shift) & 0xf];
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i. A byte that does not
// start a well-formed sequence (overlong forms, surrogates and values past U+10FFFF included) is
// taken alone and gives U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0, min = 0;
    if ((b0 & 0xe0) == 0xc0) {
        len = 2, cp = b0 & 0x1f, min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        len = 3, cp = b0 & 0x0f, min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xfffd;
    }
    if (i + len > s.size()) {
        ++i;
        return 0xfffd;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        cp = (cp << 6) | (b & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        ++i;
        return 0xfffd;
    }
    i += len;
    return cp;
}

void append_string(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = next_code_point(s, i);
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        if (cp >= 0x20 && cp < 0x7f) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            append_hex4(out, static_cast<unsigned>(cp));
        } else {
            const char32_t v = cp - 0x10000;
            append_hex4(out, static_cast<unsigned>(0xd800 + (v >> 10)));
            append_hex4(out, static_cast<unsigned>(0xdc00 + (v & 0x3ff)));
        }
    }
    out += '"';
}

void append_value(std::string& out, const json& v) {
    switch (v.type()) {
        case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
        case json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
        case json::value_t::number_float: out += number_text(v.get<double>()); return;
        case json::value_t::string: append_string(out, v.get_ref<const std::string&>()); return;
        case json::value_t::array: {
            out += '[';
            bool first = true;
            for (const json& e : v) {
                if (!first) out += ", ";
                first = false;
                append_value(out, e);
            }
            out += ']';
            return;
        }
        case json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, e] : v.items()) {
                if (!first) out += ", ";
                first = false;
                append_string(out, key);
                out += ": ";
                append_value(out, e);
            }
            out += '}';
            return;
        }
        default: out += "null"; return;  // null, and the binary/discarded kinds we never build
    }
}

// ---------------------------------------------------------------------------------------------
// Files

// A file decoded as JSON: `value` is an object exactly when `status` is ok. A file that is there
// but cannot be read, is not valid UTF-8 JSON, is nested deeper than MAX_JSON_DEPTH, or whose top
// level is anything but an object is unreadable (and reported once); `too_large` tells the one
// that is only larger than its cap.
struct JsonFile {
    files::ReadStatus status = files::ReadStatus::missing;
    json value;
    bool too_large = false;
};

// Follows the decoder's events without keeping anything, to find text nested deeper than a
// limit before a tree is built of it: a few megabytes of "[[[[" would be gigabytes as a tree.
class DepthCheck {
public:
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool key(json::string_t&) { return true; }
    bool start_object(std::size_t) { return open(); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
    bool too_deep() const { return too_deep_; }

private:
    bool open() {
        too_deep_ = ++depth_ > MAX_JSON_DEPTH;
        return !too_deep_;
    }
    bool close() {
        --depth_;
        return true;
    }
    int depth_ = 0;
    bool too_deep_ = false;
};

JsonFile _read_json(const fs::path& path, std::size_t cap) {
    files::FileText file = files::read_capped(path, cap);
    if (file.status != files::ReadStatus::ok) return {file.status, {}, file.too_large};
    const char* problem = nullptr;
    try {
        DepthCheck depth;
        if (!json::sax_parse(file.text, &depth) && depth.too_deep()) {
            problem = "nested too deeply";
        } else {
            json value = json::parse(file.text, nullptr, /*allow_exceptions=*/false);
            if (value.is_object()) return {files::ReadStatus::ok, std::move(value), false};
            problem = value.is_discarded() ? "not valid JSON" : "not a JSON object";
        }
    } catch (const std::exception&) {
        problem = "could not be decoded";
    }
    files::report_unreadable(path, problem);
    return {files::ReadStatus::unreadable, {}, false};
}

// ---------------------------------------------------------------------------------------------
// Building the four values

json stack_json(const Slot& slot) {
    if (!slot) return nullptr;
    json s = json::array();
    s.push_back(slot->id);
    s.push_back(slot->count);
    if (slot->durability) s.push_back(*slot->durability);
    return s;
}

template <typename Slots>
json slots_json(const Slots& slots, std::size_t size) {
    json list = json::array();
    for (std::size_t i = 0; i < size; ++i) list.push_back(i < slots.size() ? stack_json(slots[i]) : json(nullptr));
    return list;
}

json vec3_json(const std::optional<Vec3>& v, int places) {
    json list = json::array();
    if (v)
        for (double c : *v) list.push_back(round_places(c, places));
    return list;
}

json level_json(const LevelData& level) {
    json o = json::object();
    o["version"] = SAVE_VERSION;
    if (level.name) o["name"] = *level.name;
    o["mode"] = level.mode;
    o["allow_commands"] = level.allow_commands;
    o["seed"] = level.seed;
    o["time"] = round_places(level.time, 1);
    o["current_dim"] = level.current_dim;
    o["spawn"] = vec3_json(level.spawn, 2);
    json p = json::object();
    p["pos"] = vec3_json(level.player.pos, 3);
    p["yaw"] = round_places(level.player.yaw, 2);
    p["pitch"] = round_places(level.player.pitch, 2);
    p["health"] = level.player.health;
    p["hunger"] = level.player.hunger;
    p["saturation"] = level.player.saturation;
    p["oxygen"] = level.player.oxygen;
    o["player"] = std::move(p);
    o["last_played"] = level.last_played ? *level.last_played : unix_time_now();
    return o;
}

json inventory_json(const InventoryData& inv) {
    json o = json::object();
    o["slots"] = slots_json(inv.slots, INVENTORY_SLOTS);
    o["armor"] = slots_json(inv.armor, ARMOR_SLOTS);
    return o;
}

std::size_t slot_count(ContainerKind kind) {
    return kind == ContainerKind::furnace ? FURNACE_SLOTS : CHEST_SLOTS;
}

bool has_items(const Container& c) {
    const std::size_t n = std::min(c.slots.size(), slot_count(c.kind));
    return std::any_of(c.slots.begin(), c.slots.begin() + static_cast<std::ptrdiff_t>(n), [](const Slot& s) { return s.has_value(); });
}

json container_json(const Container& c) {
    json o = json::object();
    o["slots"] = slots_json(c.slots, slot_count(c.kind));
    if (c.kind == ContainerKind::furnace) {
        o["kind"] = "furnace";
        o["cook"] = c.cook;
        o["burn"] = c.burn;
        o["burn_max"] = c.burn_max;
    } else {
        o["kind"] = "chest";
    }
    return o;
}

std::string cell_key(const Cell& c) {
    return std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z);
}

json containers_json(const std::vector<DimensionContainers>& dims) {
    json o = json::object();
    for (const DimensionContainers& d : dims) {
        json table = json::object();
        for (ContainerKind kind : {ContainerKind::furnace, ContainerKind::chest})
            for (const Container& c : d.containers)
                if (c.kind == kind && has_items(c)) table[cell_key(c.cell)] = container_json(c);
        if (!table.empty()) o[d.dim] = std::move(table);
    }
    return o;
}

// ---------------------------------------------------------------------------------------------
// Reading values back

std::optional<std::int64_t> as_int(const json& v) {
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

std::optional<double> as_number(const json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

const json* member(const json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

std::optional<double> number_member(const json& o, const char* key) {
    const json* v = member(o, key);
    return v ? as_number(*v) : std::nullopt;
}

// A whole-number field held as an int: any finite number, clamped into 0..max, truncated.
int int_stat(const json& o, const char* key, int fallback, int max) {
    const std::optional<double> v = number_member(o, key);
    if (!v) return fallback;
    return static_cast<int>(std::clamp(*v, 0.0, static_cast<double>(max)));
}

// Three finite numbers within the coordinate limit; anything else (an empty list too) is absent.
std::optional<Vec3> vec3_member(const json& o, const char* key) {
    const json* v = member(o, key);
    if (!v || !v->is_array() || v->size() != 3) return std::nullopt;
    Vec3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<double> c = as_number((*v)[i]);
        if (!c || std::fabs(*c) > COORD_LIMIT) return std::nullopt;
        out[i] = *c;
    }
    return out;
}

Slot read_stack(const json& v) {
    if (!v.is_array() || v.size() < 2) return std::nullopt;
    const std::optional<std::int64_t> id = as_int(v[0]);
    const std::optional<std::int64_t> count = as_int(v[1]);
    if (!id || !count || *id < 1 || *id > MAX_STACK_ID || *count < 1) return std::nullopt;
    Stack s{static_cast<int>(*id), static_cast<int>(std::min<std::int64_t>(*count, MAX_STACK_COUNT)), std::nullopt};
    if (v.size() >= 3) {
        const std::optional<std::int64_t> uses = as_int(v[2]);
        if (!uses) return std::nullopt;
        s.durability = static_cast<int>(std::clamp<std::int64_t>(*uses, 1, MAX_DURABILITY));
    }
    return s;
}

template <typename Out>
void read_slots(const json* list, Out& out) {
    if (!list || !list->is_array()) return;
    const std::size_t n = std::min(out.size(), list->size());
    for (std::size_t i = 0; i < n; ++i) out[i] = read_stack((*list)[i]);
}

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::optional<LevelData> read_level(const json& o) {
    const json* seed = member(o, "seed");
    const std::optional<std::int64_t> seed_value = seed ? as_int(*seed) : std::nullopt;
    if (!seed_value) return std::nullopt;  // without a seed there is no world to regenerate

    LevelData level;
    level.seed = *seed_value;
    // A name that is not text, or only blanks, is no name: the world goes by its folder's name.
    if (const json* v = member(o, "name"); v && v->is_string() && !blank(v->get_ref<const std::string&>()))
        level.name = v->get<std::string>();
    if (const json* v = member(o, "mode"); v && v->is_string()) {
        const std::string& mode = v->get_ref<const std::string&>();
        if (mode == "survival" || mode == "creative" || mode == "hardcore") level.mode = mode;
    }
    if (const json* v = member(o, "allow_commands"); v && v->is_boolean()) level.allow_commands = v->get<bool>();
    level.time = number_member(o, "time").value_or(DEFAULT_TIME);
    if (const json* v = member(o, "current_dim"); v && v->is_string() && v->get_ref<const std::string&>() == "nether")
        level.current_dim = "nether";
    level.spawn = vec3_member(o, "spawn");

    static const json no_player = json::object();
    const json* p = member(o, "player");
    const json& player = p && p->is_object() ? *p : no_player;
    level.player.pos = vec3_member(player, "pos");
    level.player.yaw = number_member(player, "yaw").value_or(0.0);
    level.player.pitch = number_member(player, "pitch").value_or(0.0);
    level.player.health = int_stat(player, "health", DEFAULT_HEALTH, MAX_HEALTH);
    level.player.hunger = int_stat(player, "hunger", DEFAULT_HUNGER, MAX_HUNGER);
    if (const std::optional<double> sat = number_member(player, "saturation"))
        level.player.saturation = std::clamp(*sat, 0.0, MAX_SATURATION);
    level.player.oxygen = int_stat(player, "oxygen", DEFAULT_OXYGEN, MAX_OXYGEN);

    level.last_played = 0;
    if (const json* v = member(o, "last_played")) {
        if (const std::optional<std::int64_t> whole = as_int(*v))
            level.last_played = *whole;
        else if (const std::optional<double> real = as_number(*v))
            level.last_played = static_cast<std::int64_t>(std::clamp(*real, -1.0e18, 1.0e18));
    }
    return level;
}

InventoryData read_inventory(const json& o) {
    InventoryData inv;
    read_slots(member(o, "slots"), inv.slots);
    read_slots(member(o, "armor"), inv.armor);
    return inv;
}

// "x,y,z" with three plain decimal integers (an optional sign, then digits).
std::optional<Cell> parse_cell_key(std::string_view key) {
    std::int64_t v[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? key.find(',', start) : key.size();
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view part = key.substr(start, end - start);
        if (!part.empty() && part.front() == '+') {
            part.remove_prefix(1);
            if (part.empty() || part.front() < '0' || part.front() > '9') return std::nullopt;
        }
        const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v[i]);
        if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
        start = end + 1;
    }
    if (!valid_cell(v[0], v[1], v[2])) return std::nullopt;
    return Cell{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
}

std::vector<DimensionContainers> read_containers(const json& o) {
    std::vector<DimensionContainers> dims;
    for (const auto& [name, table] : o.items()) {
        if (!table.is_object()) continue;
        DimensionContainers d{name, {}};
        for (const auto& [key, state] : table.items()) {
            const std::optional<Cell> cell = parse_cell_key(key);
            if (!cell || !state.is_object()) continue;
            Container c;
            c.cell = *cell;
            if (const json* kind = member(state, "kind")) {
                if (*kind == "chest")
                    c.kind = ContainerKind::chest;
                else if (*kind != "furnace")
                    continue;  // a kind this game has no block entity for
            }
            c.slots.resize(slot_count(c.kind));
            read_slots(member(state, "slots"), c.slots);
            if (c.kind == ContainerKind::furnace) {
                c.cook = number_member(state, "cook").value_or(0.0);
                c.burn = number_member(state, "burn").value_or(0.0);
                c.burn_max = number_member(state, "burn_max").value_or(0.0);
            }
            d.containers.push_back(std::move(c));
        }
        dims.push_back(std::move(d));
    }
    return dims;
}

// What one level file gave: a level, a level saved by a newer game (parsed as far as it goes,
// for the world list), or nothing (`status` says whether the file was there at all).
struct LevelRead {
    files::ReadStatus status = files::ReadStatus::missing;
    std::optional<LevelData> level;
    bool too_new = false;
    bool too_large = false;
};

// The save version of a level file as one line of text: short whatever the file holds.
std::string version_excerpt(const json& v) {
    constexpr std::size_t LIMIT = 24;
    std::string text = v.dump(-1, ' ', true, json::error_handler_t::replace);
    if (text.size() > LIMIT) text = text.substr(0, LIMIT) + "...";
    return text;
}

LevelRead read_level_at(const fs::path& path) {
    const JsonFile file = _read_json(path, LEVEL_FILE_CAP);
    if (file.status != files::ReadStatus::ok) return {file.status, std::nullopt, false, file.too_large};
    // Only a whole number from 0 to SAVE_VERSION (or none at all) is a save this game knows; any
    // other value (a text, a fraction, a negative number, null) is one it cannot know the meaning
    // of, so the world is left to the game that wrote it, exactly like a newer version.
    if (const json* v = member(file.value, "version")) {
        const std::optional<std::int64_t> version = as_int(*v);
        if (!version || *version < 0 || *version > SAVE_VERSION) {
            std::fprintf(stderr, "%s: saved by a newer version of the game (save version %s); it is left as it is\n",
                         path.c_str(), version_excerpt(*v).c_str());
            return {files::ReadStatus::ok, read_level(file.value).value_or(LevelData{}), true, false};
        }
    }
    std::optional<LevelData> level = read_level(file.value);
    if (!level) {
        files::report_unreadable(path, "no usable seed");
        return {files::ReadStatus::unreadable, std::nullopt, false, false};
    }
    return {files::ReadStatus::ok, std::move(level), false, false};
}

// The level of a world folder: its level file, or the kept copy when the level file is missing
// or cannot be used. A level file saved by a newer game is final: its folder is never loaded; so
// is one larger than its cap (the kept copy then only names the world in the list).
struct LevelFile {
    std::optional<LevelData> level;
    bool too_new = false;
    bool from_copy = false;
    bool damaged = false;  // the level file is there but could not be used
    bool too_large = false;
};

LevelFile read_level_file(const fs::path& level_file, const fs::path& kept_copy) {
    LevelRead main = read_level_at(level_file);
    if (main.level) return {std::move(main.level), main.too_new, false, false, false};
    LevelRead kept = read_level_at(kept_copy);
    const bool damaged = main.status == files::ReadStatus::unreadable && !main.too_large;
    return {std::move(kept.level), kept.too_new, true, damaged, main.too_large || kept.too_large};
}

LevelFile read_level_file(const fs::path& dir) { return read_level_file(dir / "level.json", dir / LEVEL_BACKUP); }

// What the sizes of a world folder's side files tell: whether one is larger than this game reads,
// and whether the edits file is large enough that only counting its entries tells whether the
// world opens (see edits_need_count). Nothing is read.
struct SideSizes {
    bool too_large = false;
    bool edits_unchecked = false;
};

SideSizes side_sizes(const fs::path& dir) {
    const std::pair<const char*, std::size_t> sides[] = {
        {"inventory.json", INVENTORY_FILE_CAP}, {"edits.json", edits_file_cap()}, {"containers.json", CONTAINERS_FILE_CAP}};
    SideSizes out;
    for (const auto& [name, cap] : sides) {
        struct stat st {};
        if (::stat((dir / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const auto size = static_cast<std::uintmax_t>(st.st_size);
        if (size > cap) out.too_large = true;
        else if (name == std::string_view("edits.json") && edits_need_count(size)) out.edits_unchecked = true;
    }
    return out;
}

std::string larger_than_cap(std::size_t at) {
    return std::string(SAVE_FILES[at]) + " would be larger than " + std::to_string(SAVE_CAPS[at] >> 20) + " MiB";
}

// One save into the open folder `dir`: its files, none larger than reading takes, replaced as one.
// The edits file is written a piece at a time, or kept as it is (see save_world_in).
SaveResult save_into(int dir, const SaveRecord& world, const std::optional<FileStamp>& keep_edits) {
    SaveFiles files;
    files[LEVEL_AT].text = json_text(level_json(world.level));
    files[INVENTORY_AT].text = json_text(inventory_json(world.inventory));
    files[CONTAINERS_AT].text = json_text(containers_json(world.containers));
    files[BACKUP_AT].text = files[LEVEL_AT].text;
    for (std::size_t i = 0; i < SAVE_FILES.size(); ++i)
        if (i != EDITS_AT && files[i].text.size() > SAVE_CAPS[i]) return {larger_than_cap(i)};
    EditsText edits(world.edits);
    if (edits.size_within(SAVE_CAPS[EDITS_AT]) > SAVE_CAPS[EDITS_AT]) return {larger_than_cap(EDITS_AT)};
    files[EDITS_AT].pieces = [&edits](std::string& piece) { return edits.next(piece); };
    files[EDITS_AT].keep_if = keep_edits;
    SaveResult result = commit_save(dir, files);
    if (result) result.edits_stamp = file_stamp_at(dir, SAVE_FILES[EDITS_AT]);
    return result;
}

enum class NameUse { free, taken, unknown };

NameUse name_use(const std::unordered_set<std::string>& names, const fs::path& saves_dir, const std::string& name,
                 bool check_folder) {
    if (names.contains(name)) return NameUse::taken;
    if (!check_folder) return NameUse::free;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(world_dir(saves_dir, name), ec);
    if (st.type() == fs::file_type::not_found) return NameUse::free;
    // Looking failed: the saves folder itself cannot be searched, for this name and every other.
    return ec ? NameUse::unknown : NameUse::taken;
}

std::string first_free_name(const fs::path& saves_dir, std::string_view base, bool check_folder) {
    std::unordered_set<std::string> names;
    for (const WorldEntry& e : list_worlds(saves_dir)) names.insert(e.name);
    std::string candidate(base);
    for (int i = 2; i <= NAME_PROBES; ++i) {
        // A name that cannot be looked at ends the search (see free_name): trying more would
        // only meet the same, and a new world never takes a folder that is there (make_world_folder).
        if (name_use(names, saves_dir, candidate, check_folder) != NameUse::taken) return candidate;
        candidate = std::string(base) + " (" + std::to_string(i) + ")";
    }
    return candidate;
}

}  // namespace

// -------------------------------------------------------------------------------------------------

std::string _slug(std::string_view name) {
    const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!name.empty() && is_space(name.front())) name.remove_prefix(1);
    while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
    const auto keep = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    };
    std::string out;
    bool in_run = false;
    for (char c : name) {
        if (keep(c)) {
            out += c;
            in_run = false;
        } else if (!in_run) {
            out += '_';
            in_run = true;
        }
    }
    const std::size_t first = out.find_first_not_of('_');
    if (first == std::string::npos) return "world";
    const std::size_t last = out.find_last_not_of('_');
    return out.substr(first, last - first + 1);
}

fs::path world_dir(const fs::path& saves_dir, std::string_view name) { return saves_dir / _slug(name); }

std::optional<fs::path> folder_dir(const fs::path& saves_dir, std::string_view folder) {
    if (folder.empty() || folder == "." || folder == ".." || folder.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return std::nullopt;
    return saves_dir / std::string(folder);
}

namespace {

constexpr std::uint64_t DIGEST_P1 = 0x9e3779b185ebca87ull, DIGEST_P2 = 0xc2b2ae3d27d4eb4full, DIGEST_P3 = 0x165667b19e3779f9ull;

std::uint64_t rotl(std::uint64_t v, int r) { return v << r | v >> (64 - r); }

// One entry, as two words, into a lane of the digest.
void digest_entry(std::uint64_t& lane, const BlockEdit& e) {
    const std::uint64_t xz = static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.x)) << 32 | static_cast<std::uint32_t>(e.z);
    const std::uint64_t yid = static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.y)) << 32 | static_cast<std::uint32_t>(e.id);
    lane = rotl(lane + xz * DIGEST_P2, 31) ^ yid * DIGEST_P3;
    lane *= DIGEST_P1;
}

}  // namespace

std::uint64_t edits_digest(const std::vector<DimensionEdits>& dims) {
    // Four lanes side by side, the entries dealt out in turn, so that their multiplications
    // overlap: millions of entries are summed up about as fast as they are read from memory.
    std::uint64_t l0 = DIGEST_P1, l1 = DIGEST_P2, l2 = DIGEST_P3, l3 = DIGEST_P1 ^ DIGEST_P3;
    const auto word = [&l0](std::uint64_t v) { digest_entry(l0, {static_cast<int>(v), static_cast<int>(v >> 32), 0, 0}); };
    const auto run = [&](const BlockEdit* e, std::size_t n) {
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            digest_entry(l0, e[i]);
            digest_entry(l1, e[i + 1]);
            digest_entry(l2, e[i + 2]);
            digest_entry(l3, e[i + 3]);
        }
        for (; i < n; ++i) digest_entry(l0, e[i]);
    };
    word(dims.size());
    for (const DimensionEdits& d : dims) {
        word(d.dim.size());
        for (const char c : d.dim) word(static_cast<unsigned char>(c));
        run(d.edits.data(), d.edits.size());
        d.cells.for_each_run(run);
    }
    std::uint64_t h = rotl(l0, 1) + rotl(l1, 7) + rotl(l2, 12) + rotl(l3, 18);
    h ^= h >> 33;
    h *= DIGEST_P2;
    h ^= h >> 29;
    return h;
}

std::vector<BlockEdit> _dedupe_edits(std::span<const BlockEdit> log) {
    // An open-addressing table of places in `out` (0 is an empty slot), at most half full: no
    // allocation per cell, which counts when a world holds half a million of them.
    std::size_t slots = 16;
    while (slots < 2 * log.size()) slots *= 2;
    std::vector<std::uint32_t> table(slots, 0);
    const auto hash = [](const BlockEdit& e) {
        std::uint64_t h = static_cast<std::uint32_t>(e.x);
        h = h * 0x9e3779b97f4a7c15ull ^ static_cast<std::uint32_t>(e.y);
        h = h * 0x9e3779b97f4a7c15ull ^ static_cast<std::uint32_t>(e.z);
        h *= 0x9e3779b97f4a7c15ull;
        return static_cast<std::size_t>(h ^ (h >> 32));
    };
    std::vector<BlockEdit> out;
    out.reserve(log.size());
    for (const BlockEdit& e : log) {
        std::size_t at = hash(e) & (slots - 1);
        for (;;) {
            const std::uint32_t place = table[at];
            if (place == 0) {
                out.push_back(e);
                table[at] = static_cast<std::uint32_t>(out.size());
                break;
            }
            BlockEdit& seen = out[place - 1];
            if (seen.x == e.x && seen.y == e.y && seen.z == e.z) {
                seen.id = e.id;
                break;
            }
            at = (at + 1) & (slots - 1);
        }
    }
    return out;
}

SaveResult save_world_to(const fs::path& dir, const SaveRecord& world) {
    if (std::optional<std::string> error = files::make_folders(dir)) return {*error};
    const files::Folder folder = files::Folder::open(dir);
    if (!folder.is_open()) return {folder.error()};
    return save_into(folder.fd(), world, std::nullopt);
}

SaveResult save_world_in(const files::Folder& folder, const SaveRecord& world, const std::optional<FileStamp>& keep_edits) {
    if (std::optional<std::string> why = folder.moved()) return {*why};
    return save_into(folder.fd(), world, keep_edits);
}

SaveResult save_world(const fs::path& saves_dir, const SaveRecord& world) {
    if (!world.level.name) return {"the world has no name"};
    return save_world_to(world_dir(saves_dir, *world.level.name), world);
}

std::optional<SaveRecord> load_world_from(const fs::path& dir, const EditsCount* counted, bool* too_large_out) {
    SaveFileNames names;
    for (std::size_t i = 0; i < SAVE_FILES.size(); ++i) names[i] = SAVE_FILES[i];
    if (const files::Folder folder = files::Folder::open(dir); folder.is_open()) names = finish_interrupted_save(folder.fd());

    LevelFile level = read_level_file(dir / names[LEVEL_AT], dir / names[BACKUP_AT]);
    if (too_large_out) *too_large_out = level.too_large;
    if (!level.level || level.too_new || level.too_large) return std::nullopt;
    if (level.from_copy) std::fprintf(stderr, "loading the kept copy %s\n", (dir / names[BACKUP_AT]).c_str());
    SaveRecord record;
    record.level = std::move(*level.level);
    if (level.damaged) record.damaged.emplace_back("level.json");
    // Each side file that is there but unusable reads as empty and is noted as damaged; one that
    // is only larger than this game reads leaves the world unopened, as it is.
    bool too_large = false;
    const auto side = [&](std::size_t at, const auto& read) {
        const JsonFile file = _read_json(dir / names[at], SAVE_CAPS[at]);
        if (file.status == files::ReadStatus::ok) read(file.value);
        if (file.too_large)
            too_large = true;
        else if (file.status == files::ReadStatus::unreadable)
            record.damaged.emplace_back(SAVE_FILES[at]);
    };
    side(INVENTORY_AT, [&](const json& v) { record.inventory = read_inventory(v); });
    EditsRead edits = read_edits_file(dir / names[EDITS_AT], counted);
    if (edits.status == files::ReadStatus::ok) {
        record.edits = std::move(edits.dims);
        record.edits_source = EditsSource{edits.stamp, edits_digest(record.edits)};
    }
    if (edits.status == files::ReadStatus::unreadable && !edits.too_large) record.damaged.emplace_back("edits.json");
    too_large |= edits.too_large;
    side(CONTAINERS_AT, [&](const json& v) { record.containers = read_containers(v); });
    if (too_large_out) *too_large_out = too_large;
    if (too_large) return std::nullopt;
    return record;
}

std::optional<SaveRecord> load_world(const fs::path& saves_dir, std::string_view name) {
    return load_world_from(world_dir(saves_dir, name));
}

EditsCount count_world_edits(const fs::path& dir, const std::atomic<bool>* stop) {
    return count_edits_file(dir / SAVE_FILES[EDITS_AT], stop);
}

std::optional<WorldEntry> list_world(const fs::path& saves_dir, const std::string& folder) {
    const std::optional<fs::path> dir = folder_dir(saves_dir, folder);
    if (!dir) return std::nullopt;
    const LevelFile file = read_level_file(*dir);
    if (!file.level) return std::nullopt;
    const LevelData& level = *file.level;
    const SideSizes sides = side_sizes(*dir);
    WorldEntry entry{level.name.value_or(folder), level.mode, level.seed, level.last_played.value_or(0), folder,
                     file.too_new, files::folder_in_use(*dir), file.too_large || sides.too_large};
    // Only a world that would otherwise open is worth counting for.
    entry.edits_unchecked = sides.edits_unchecked && !entry.too_new && !entry.in_use && !entry.too_large;
    return entry;
}

std::vector<WorldEntry> list_worlds(const fs::path& saves_dir) {
    std::error_code ec;
    fs::create_directories(saves_dir, ec);
    std::vector<std::string> folders;
    fs::directory_iterator it(saves_dir, ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        folders.push_back(it->path().filename().string());
    }
    if (ec) return {};

    std::vector<WorldEntry> worlds;
    for (const std::string& folder : folders)
        if (std::optional<WorldEntry> entry = list_world(saves_dir, folder)) worlds.push_back(std::move(*entry));
    std::stable_sort(worlds.begin(), worlds.end(),
                     [](const WorldEntry& a, const WorldEntry& b) { return a.last_played > b.last_played; });
    return worlds;
}

std::string unique_name(const fs::path& saves_dir, std::string_view base) {
    return first_free_name(saves_dir, base, false);
}

std::string free_name(const fs::path& saves_dir, std::string_view base) {
    return first_free_name(saves_dir, base, true);
}

NewWorldFolder make_world_folder(const fs::path& saves_dir, std::string_view base) {
    // Whatever stands in the way of the saves folder shows again when the world's folder is made.
    files::make_folders(saves_dir);
    std::unordered_set<std::string> names;
    for (const WorldEntry& e : list_worlds(saves_dir)) names.insert(e.name);
    // The names no listed world bears, in turn, each tried by making its folder: making it is the
    // one test of whether it is free, so a folder that is there (a damaged world's, a folder of a
    // name that differs only in what the folder name drops, or one that another game made a moment
    // ago for a world of the same name) is never taken.
    std::string candidate(base);
    for (int i = 2; i <= NAME_PROBES + 1; ++i) {
        if (!names.contains(candidate)) {
            NewWorldFolder out{candidate, _slug(candidate), ""};
            if (::mkdir((saves_dir / out.folder).c_str(), 0777) == 0) {
                files::sync_folder(saves_dir);
                return out;
            }
            const int err = errno;
            if (err != EEXIST) {
                out.error = std::error_code(err, std::generic_category()).message();
                return out;
            }
        }
        candidate = std::string(base) + " (" + std::to_string(i) + ")";
    }
    return {"", "", "every free name was taken while it was tried"};
}

void delete_world(const fs::path& saves_dir, std::string_view name) {
    if (saves_dir.empty()) return;
    std::error_code ec;
    fs::remove_all(world_dir(saves_dir, name), ec);
}

bool delete_world_folder(const fs::path& saves_dir, std::string_view folder) {
    const std::optional<fs::path> dir = folder_dir(saves_dir, folder);
    if (saves_dir.empty() || !dir) return false;
    std::error_code ec;
    fs::remove_all(*dir, ec);
    return !ec;
}

std::int64_t unix_time_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

double round_places(double x, int places) {
    if (!std::isfinite(x)) return x;
    // Correctly rounded fixed-point text (exact ties go to even), read back to the nearest double.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, places);
    if (res.ec != std::errc()) return x;
    double out = x;
    std::from_chars(buf, res.ptr, out);
    return out;
}

std::string number_text(double x) { return std::isfinite(x) ? format_real(x) : "null"; }

std::string json_text(const json& value) {
    std::string out;
    append_value(out, value);
    return out;
}

}  // namespace tv::save
