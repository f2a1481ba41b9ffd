/*
 * Turns relay JSON into typed messages and back. Small helpers find a key in an object and accept
 * a value only when its JSON type and range fit, giving none otherwise. The per-message parsers
 * are built on those helpers, and parse_server_message dispatches on "t" and stamps the sender pid
 * into the result. The to_json functions write the same field names the parsers read. The make_*
 * builders leave pid at 0, so put_pid omits "pid".
 */
#include "net/messages.hpp"

#include "blocks/block_registry.hpp"
#include "config.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::net {

namespace {

// The upper bound for ids, so every accepted id casts to int without loss.
constexpr long long PID_MAX = std::numeric_limits<std::int32_t>::max();
constexpr double ANGLE_WRAP = 1e6;

// Null when m is not an object or lacks the key; otherwise a pointer into m, valid as long as m
// is.
const json* field(const json& m, const char* key) {
    if (!m.is_object()) return nullptr;
    auto it = m.find(key);
    return it == m.end() ? nullptr : &*it;
}

// An integer JSON value (never a float or a boolean) within [lo, hi].
std::optional<long long> as_int(const json& v, long long lo, long long hi) {
    long long out;
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // Unsigned values above the long long range are refused instead of wrapping to a negative.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return std::nullopt;
        out = static_cast<long long>(u);
    } else if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
    } else {
        // Floats, booleans, strings and containers all end here.
        return std::nullopt;
    }
    if (out < lo || out > hi) return std::nullopt;
    return out;
}

// A finite JSON number (integer or float) within [lo, hi].
std::optional<double> as_num(const json& v, double lo, double hi) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    // get<double> converts integers too, so both kinds are range-checked as doubles.
    if (!std::isfinite(d) || d < lo || d > hi) return std::nullopt;
    return d;
}

std::optional<long long> int_field(const json& m, const char* key, long long lo, long long hi) {
    const json* v = field(m, key);
    return v ? as_int(*v, lo, hi) : std::nullopt;
}

std::optional<double> num_field(const json& m, const char* key, double lo, double hi) {
    const json* v = field(m, key);
    return v ? as_num(*v, lo, hi) : std::nullopt;
}

// "dim", "overworld" when missing; none when present but not a dimension name.
std::optional<std::string> dim_field(const json& m) {
    const json* v = field(m, "dim");
    // A missing "dim" defaults to the overworld, but a present one that is not a valid name
    // rejects.
    if (!v) return std::string(OVERWORLD);
    if (!v->is_string()) return std::nullopt;
    const auto& s = v->get_ref<const std::string&>();
    if (!valid_dim_name(s)) return std::nullopt;
    return s;
}

std::optional<double> pos(const json& m, const char* key) { return num_field(m, key, -POS_LIMIT, POS_LIMIT); }

// An angle in degrees: any finite number. Absurdly large ones are brought back to one turn, which
// keeps the facing and keeps the value inside what a float rotation can hold.
std::optional<double> as_angle(const json& v) {
    auto a = as_num(v, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    // fmod keeps the sign: 1e7 becomes 1e7 - 27777*360 = 280 and -1e7 becomes -280, while values
    // up to 1e6 pass unchanged.
    if (a && std::abs(*a) > ANGLE_WRAP) *a = std::fmod(*a, 360.0);
    return a;
}

std::optional<double> angle_or(const json& m, const char* key, double fallback) {
    const json* v = field(m, key);
    // Only a missing angle takes the fallback; a present but invalid one yields none.
    if (!v) return fallback;
    return as_angle(*v);
}

std::optional<MobRow> parse_row(const json& r) {
    // A row is [id, kind, x, y, z, yaw]; kind is checked to be a string before get_ref reads it.
    if (!r.is_array() || r.size() != 6 || !r[1].is_string()) return std::nullopt;
    auto id = as_int(r[0], 0, PID_MAX);
    auto x = as_num(r[2], -POS_LIMIT, POS_LIMIT);
    auto y = as_num(r[3], -POS_LIMIT, POS_LIMIT);
    auto z = as_num(r[4], -POS_LIMIT, POS_LIMIT);
    auto yaw = as_angle(r[5]);
    const auto& kind = r[1].get_ref<const std::string&>();
    if (!id || !x || !y || !z || !yaw || !is_mob_kind(kind)) return std::nullopt;
    return MobRow{static_cast<int>(*id), kind, *x, *y, *z, *yaw};
}

void put_pid(json& j, int pid) {
    // A pid of 0 means unset, so the key is left out.
    if (pid != 0) j["pid"] = pid;
}

}  // namespace

bool valid_dim_name(std::string_view name) {
    if (name.empty() || name.size() > MAX_DIM_NAME) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool is_known_dim(std::string_view name) { return name == OVERWORLD || name == NETHER; }

bool is_mob_kind(std::string_view kind) {
    return std::find(MOB_KINDS.begin(), MOB_KINDS.end(), kind) != MOB_KINDS.end();
}

// Air passes without a registry lookup; ids 1..255 must also be registered.
bool valid_block_id(long long id) { return id == AIR || (id > 0 && id < 256 && blocks::get(static_cast<int>(id)) != nullptr); }

std::optional<Edit> parse_edit_entry(const json& e) {
    if (!e.is_array() || e.size() != 4) return std::nullopt;
    auto x = as_int(e[0], -CELL_LIMIT, CELL_LIMIT);
    auto y = as_int(e[1], 0, WORLD_HEIGHT - 1);
    auto z = as_int(e[2], -CELL_LIMIT, CELL_LIMIT);
    // The 0..255 range check comes first, so valid_block_id only sees values that fit in an int.
    auto bid = as_int(e[3], 0, 255);
    if (!x || !y || !z || !bid || !valid_block_id(*bid)) return std::nullopt;
    return Edit{static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*z), static_cast<int>(*bid)};
}

json edit_entry(const Edit& e) { return json::array({e.x, e.y, e.z, e.bid}); }

std::optional<std::vector<Edit>> parse_edit_list(const json& list) {
    if (!list.is_array()) return std::nullopt;
    std::vector<Edit> out;
    out.reserve(list.size());
    for (const json& e : list)
        if (auto edit = parse_edit_entry(e)) out.push_back(*edit);
    return out;
}

std::optional<int> parse_pid(const json& m) {
    // Zero and negative ids are rejected, which keeps 0 free to mean "unset".
    auto p = int_field(m, "pid", 1, PID_MAX);
    if (!p) return std::nullopt;
    return static_cast<int>(*p);
}

std::optional<std::string> message_type(const json& m) {
    const json* t = field(m, "t");
    if (!t || !t->is_string()) return std::nullopt;
    return t->get<std::string>();
}

std::optional<StateMsg> parse_state(const json& m) {
    auto x = pos(m, "x"), y = pos(m, "y"), z = pos(m, "z");
    // A missing yaw reads as 0, but a present invalid one rejects the whole state, unlike pitch
    // below.
    auto yaw = angle_or(m, "yaw", 0.0);
    auto dim = dim_field(m);
    if (!x || !y || !z || !yaw || !dim) return std::nullopt;
    StateMsg s;
    s.x = *x;
    s.y = *y;
    s.z = *z;
    s.yaw = *yaw;
    // The look's pitch is carried along but never acted on; a useless value reads as 0.
    s.pitch = angle_or(m, "pitch", 0.0).value_or(0.0);
    s.dim = std::move(*dim);
    return s;
}

std::optional<EditMsg> parse_edit(const json& m) {
    // dim_field accepts a non-object by defaulting the name, so the object check is what rejects
    // one here.
    if (!m.is_object()) return std::nullopt;
    auto dim = dim_field(m);
    const json* x = field(m, "x");
    const json* y = field(m, "y");
    const json* z = field(m, "z");
    const json* bid = field(m, "bid");
    if (!dim || !x || !y || !z || !bid) return std::nullopt;
    // Repacking the four fields as an array reuses the list entry checks, so single edits and
    // lists obey the same integer, range and block id rules.
    auto edit = parse_edit_entry(json::array({*x, *y, *z, *bid}));
    if (!edit) return std::nullopt;
    // pid stays 0 here; parse_server_message sets the sender.
    return EditMsg{0, *edit, std::move(*dim)};
}

std::optional<EnterDimMsg> parse_enter_dim(const json& m) {
    // Without this check a non-object would pass dim_field and yield an overworld message.
    if (!m.is_object()) return std::nullopt;
    auto dim = dim_field(m);
    if (!dim) return std::nullopt;
    return EnterDimMsg{std::move(*dim)};
}

std::optional<DimEditsMsg> parse_dimedits(const json& m) {
    if (!m.is_object()) return std::nullopt;
    auto dim = dim_field(m);
    if (!dim) return std::nullopt;
    DimEditsMsg out{std::move(*dim), {}};
    // A missing "edits" gives an empty list; one that is present but not an array rejects the
    // message.
    if (const json* e = field(m, "edits")) {
        auto list = parse_edit_list(*e);
        if (!list) return std::nullopt;
        out.edits = std::move(*list);
    }
    return out;
}

std::optional<MobsMsg> parse_mobs(const json& m) {
    auto dim = dim_field(m);
    const json* l = field(m, "l");
    if (!dim || !l || !l->is_array()) return std::nullopt;
    MobsMsg out;
    out.dim = std::move(*dim);
    for (const json& r : *l) {
        // The cap counts accepted rows only, so invalid rows never use up the limit.
        if (out.rows.size() >= MAX_MOB_ROWS) break;
        if (auto row = parse_row(r)) out.rows.push_back(std::move(*row));
    }
    return out;
}

std::optional<MobHitMsg> parse_mobhit(const json& m) {
    auto id = int_field(m, "id", 0, PID_MAX);
    auto dmg = num_field(m, "dmg", 0.0, MAX_DAMAGE);
    // The range allows 0, so a zero hit is rejected separately.
    if (!id || !dmg || *dmg <= 0.0) return std::nullopt;
    return MobHitMsg{0, static_cast<int>(*id), *dmg};
}

std::optional<HurtMsg> parse_hurt(const json& m) {
    auto pid = parse_pid(m);
    auto amount = num_field(m, "amount", 0.0, MAX_DAMAGE);
    if (!pid || !amount || *amount <= 0.0) return std::nullopt;
    return HurtMsg{*pid, *amount};
}

std::optional<Welcome> parse_welcome(const json& m) {
    // A missing "t" compares unequal to "welcome" and rejects too.
    if (message_type(m) != "welcome") return std::nullopt;
    auto pid = parse_pid(m);
    const json* seed = field(m, "seed");
    const json* spawn = field(m, "spawn");
    if (!pid || !seed || !spawn || !spawn->is_array() || spawn->size() != 3) return std::nullopt;
    Welcome w;
    w.pid = *pid;
    // The seed may be any integer in the long long range, negative included.
    auto s = as_int(*seed, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
    if (!s) return std::nullopt;
    w.seed = *s;
    for (std::size_t i = 0; i < 3; ++i) {
        auto v = as_num((*spawn)[i], -POS_LIMIT, POS_LIMIT);
        if (!v) return std::nullopt;
        w.spawn[i] = *v;
    }
    if (const json* e = field(m, "edits")) {
        auto list = parse_edit_list(*e);
        if (!list) return std::nullopt;
        w.edits = std::move(*list);
    }
    if (const json* players = field(m, "players")) {
        if (!players->is_object()) return std::nullopt;
        for (const auto& [key, st] : players->items()) {
            // The cap counts accepted players only.
            if (w.players.size() >= MAX_WELCOME_PLAYERS) break;
            auto state = parse_state(st);
            // A bad player entry is skipped rather than rejecting the whole welcome.
            if (!state) continue;
            std::optional<int> id;
            if (field(st, "pid")) {
                // A present "pid" decides alone: if it is invalid, the entry is dropped and the
                // key is not tried.
                id = parse_pid(st);
            } else {
                // Without its own id the entry's key names the player: decimal digits only.
                const std::string& k = key;
                // At most 10 digits is at most 9999999999, so stoll cannot overflow. Then the
                // range check applies: "0042" gives 42, while "3000000000" exceeds PID_MAX and is
                // dropped.
                if (!k.empty() && k.size() <= 10 && std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                    long long v = std::stoll(k);
                    if (v >= 1 && v <= PID_MAX) id = static_cast<int>(v);
                }
            }
            if (!id) continue;
            state->pid = *id;
            w.players.push_back(std::move(*state));
        }
        // Ordering by id does not depend on the JSON object's key order.
        std::sort(w.players.begin(), w.players.end(), [](const StateMsg& a, const StateMsg& b) { return a.pid < b.pid; });
    }
    return w;
}

std::optional<ServerMessage> parse_server_message(const json& m) {
    auto t = message_type(m);
    if (!t) return std::nullopt;
    // "dimedits" and "hurt" are handled before the sender check because neither needs a sender
    // pid; hurt's pid is the target and is read by parse_hurt.
    if (*t == "dimedits") {
        auto d = parse_dimedits(m);
        // Only "dimedits" and "edit" are limited to known dimensions; state and mobs accept any
        // valid name.
        if (!d || !is_known_dim(d->dim)) return std::nullopt;
        return ServerMessage{std::move(*d)};
    }
    if (*t == "hurt") {
        auto h = parse_hurt(m);
        if (!h) return std::nullopt;
        return ServerMessage{*h};
    }
    // Everything else the relay sends names its sender (or the player who came or went).
    auto pid = parse_pid(m);
    if (!pid) return std::nullopt;
    if (*t == "join") return ServerMessage{JoinMsg{*pid}};
    if (*t == "leave") return ServerMessage{LeaveMsg{*pid}};
    // Chat keeps the whole received object as its body.
    if (*t == "chat") return ServerMessage{ChatMsg{*pid, m}};
    if (*t == "state") {
        auto s = parse_state(m);
        if (!s) return std::nullopt;
        s->pid = *pid;
        return ServerMessage{std::move(*s)};
    }
    if (*t == "edit") {
        auto e = parse_edit(m);
        if (!e || !is_known_dim(e->dim)) return std::nullopt;
        e->pid = *pid;
        return ServerMessage{std::move(*e)};
    }
    if (*t == "mobs") {
        auto mobs = parse_mobs(m);
        if (!mobs) return std::nullopt;
        mobs->pid = *pid;
        return ServerMessage{std::move(*mobs)};
    }
    if (*t == "mobhit") {
        auto hit = parse_mobhit(m);
        if (!hit) return std::nullopt;
        hit->pid = *pid;
        return ServerMessage{*hit};
    }
    // Any other type, such as "welcome" or "enter_dim", gives none.
    return std::nullopt;
}

json to_json(const StateMsg& m) {
    // pitch and dim are always written, so parse_state on the receiving side finds every field.
    json j = {{"t", "state"}, {"x", m.x}, {"y", m.y}, {"z", m.z}, {"yaw", m.yaw}, {"pitch", m.pitch}, {"dim", m.dim}};
    put_pid(j, m.pid);
    return j;
}

json to_json(const EditMsg& m) {
    json j = {{"t", "edit"}, {"x", m.edit.x}, {"y", m.edit.y}, {"z", m.edit.z}, {"bid", m.edit.bid}, {"dim", m.dim}};
    put_pid(j, m.pid);
    return j;
}

json to_json(const EnterDimMsg& m) { return {{"t", "enter_dim"}, {"dim", m.dim}}; }

json to_json(const DimEditsMsg& m) {
    json edits = json::array();
    for (const Edit& e : m.edits) edits.push_back(edit_entry(e));
    return {{"t", "dimedits"}, {"dim", m.dim}, {"edits", std::move(edits)}};
}

json to_json(const MobsMsg& m) {
    json rows = json::array();
    for (const MobRow& r : m.rows) rows.push_back(json::array({r.net_id, r.kind, r.x, r.y, r.z, r.yaw}));
    json j = {{"t", "mobs"}, {"l", std::move(rows)}, {"dim", m.dim}};
    put_pid(j, m.pid);
    return j;
}

json to_json(const MobHitMsg& m) {
    json j = {{"t", "mobhit"}, {"id", m.id}, {"dmg", m.dmg}};
    put_pid(j, m.pid);
    return j;
}

// Unlike the builders above, "hurt", "join" and "leave" always write pid, even when it is 0.
json to_json(const HurtMsg& m) { return {{"t", "hurt"}, {"pid", m.pid}, {"amount", m.amount}}; }
json to_json(const JoinMsg& m) { return {{"t", "join"}, {"pid", m.pid}}; }
json to_json(const LeaveMsg& m) { return {{"t", "leave"}, {"pid", m.pid}}; }

json to_json(const Welcome& m) {
    json edits = json::array();
    for (const Edit& e : m.edits) edits.push_back(edit_entry(e));
    json players = json::object();
    // Each player is keyed by its decimal id, and to_json(s) also writes "pid" when it is
    // non-zero, so parse_welcome reads the id from that field.
    for (const StateMsg& s : m.players) players[std::to_string(s.pid)] = to_json(s);
    return {{"t", "welcome"},
            {"pid", m.pid},
            {"seed", m.seed},
            {"spawn", json::array({m.spawn[0], m.spawn[1], m.spawn[2]})},
            {"edits", std::move(edits)},
            {"players", std::move(players)}};
}

json make_state(double x, double y, double z, double yaw, double pitch, std::string_view dim) {
    // pid 0 leaves "pid" out of the JSON; the relay adds it.
    return to_json(StateMsg{0, x, y, z, yaw, pitch, std::string(dim)});
}

json make_edit(int x, int y, int z, int bid, std::string_view dim) {
    return to_json(EditMsg{0, Edit{x, y, z, bid}, std::string(dim)});
}

json make_enter_dim(std::string_view dim) { return to_json(EnterDimMsg{std::string(dim)}); }

json make_mobs(const std::vector<MobRow>& rows, std::string_view dim) {
    MobsMsg m;
    m.dim = std::string(dim);
    m.rows.reserve(rows.size());
    for (const MobRow& r : rows)
        m.rows.push_back(MobRow{r.net_id, r.kind, round_to(r.x, 2), round_to(r.y, 2), round_to(r.z, 2), round_to(r.yaw, 1)});
    return to_json(m);
}

json make_mobhit(int net_id, double dmg) { return to_json(MobHitMsg{0, net_id, dmg}); }
json make_hurt(int pid, double amount) { return to_json(HurtMsg{pid, amount}); }

}  // namespace tv::net
