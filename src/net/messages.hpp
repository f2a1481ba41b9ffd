#pragma once
// The LAN message catalogue as typed, validated values. Every message a peer receives is checked
// here before anything else sees it: wrong types, non-finite or out-of-range numbers, unknown
// block ids or mob kinds make a message (or one entry of a list) invalid, never a crash.
// The make_* builders give the JSON objects a game sends; the relay server adds "pid" itself.

#include "net/protocol.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tv::net {

inline constexpr std::string_view OVERWORLD = "overworld";
inline constexpr std::string_view NETHER = "nether";

inline constexpr std::array<std::string_view, 14> MOB_KINDS = {
    "pig",    "cow",    "sheep", "chicken", "zombie", "skeleton", "creeper",
    "pigman", "ghast",  "blaze", "spider",  "slime",  "squid",    "wolf",
};

// Bounds of what a peer may report. Cells and positions stay far inside int32 so that any later
// floor or chunk arithmetic on them cannot overflow; damage is a real, positive, sane amount.
inline constexpr int CELL_LIMIT = 30'000'000;
inline constexpr double POS_LIMIT = 30'000'000.0;
inline constexpr double MAX_DAMAGE = 1000.0;
inline constexpr std::size_t MAX_MOB_ROWS = 1024;
// Players one relay holds at once (the host's own game included); a game never shows more
// avatars than this, however many ids a server names.
inline constexpr std::size_t MAX_PLAYERS = 64;
inline constexpr std::size_t MAX_WELCOME_PLAYERS = MAX_PLAYERS;
inline constexpr std::size_t MAX_DIM_NAME = 32;

// A dimension name as it may travel: 1..32 characters of a-z, 0-9 and "_".
bool valid_dim_name(std::string_view name);
// The dimensions this game has: "overworld" and "nether".
bool is_known_dim(std::string_view name);
bool is_mob_kind(std::string_view kind);
// Air or a registered block id.
bool valid_block_id(long long id);

// One block edit [x, y, z, block id].
struct Edit {
    int x = 0, y = 0, z = 0, bid = 0;
    friend bool operator==(const Edit&, const Edit&) = default;
};

// [x, y, z, bid] of four integers with y inside the world and a valid block id; none otherwise.
std::optional<Edit> parse_edit_entry(const json& entry);
json edit_entry(const Edit& e);
// The valid entries of a JSON array of edits, in order; invalid entries are skipped.
// None when `list` is not an array.
std::optional<std::vector<Edit>> parse_edit_list(const json& list);

struct StateMsg {
    int pid = 0;
    double x = 0, y = 0, z = 0;
    double yaw = 0, pitch = 0;
    std::string dim{OVERWORLD};
};

struct EditMsg {
    int pid = 0;
    Edit edit;
    std::string dim{OVERWORLD};
};

struct EnterDimMsg {
    std::string dim{OVERWORLD};
};

struct DimEditsMsg {
    std::string dim{OVERWORLD};
    std::vector<Edit> edits;
};

struct MobRow {
    int net_id = 0;
    std::string kind;
    double x = 0, y = 0, z = 0, yaw = 0;
};

struct MobsMsg {
    int pid = 0;
    std::vector<MobRow> rows;
    std::string dim{OVERWORLD};
};

struct MobHitMsg {
    int pid = 0;
    int id = 0;
    double dmg = 0;
};

// For "hurt", pid names the player to be damaged, not the sender.
struct HurtMsg {
    int pid = 0;
    double amount = 0;
};

struct JoinMsg {
    int pid = 0;
};

struct LeaveMsg {
    int pid = 0;
};

// Chat is relayed as the sender wrote it; nothing in the game handles it.
struct ChatMsg {
    int pid = 0;
    json body;
};

struct Welcome {
    int pid = 0;
    std::int64_t seed = 0;
    std::array<double, 3> spawn{};
    std::vector<Edit> edits;         // the overworld log, oldest first
    std::vector<StateMsg> players;   // the last state of every other player, by ascending id
};

// Field checks shared by both directions. Each returns none when the message is not an object
// or a field it needs is missing or wrongly typed. "pid" is not read here: the relay sets it.
std::optional<StateMsg> parse_state(const json& m);
std::optional<EditMsg> parse_edit(const json& m);
std::optional<EnterDimMsg> parse_enter_dim(const json& m);
std::optional<DimEditsMsg> parse_dimedits(const json& m);
std::optional<MobsMsg> parse_mobs(const json& m);  // invalid rows are skipped
std::optional<MobHitMsg> parse_mobhit(const json& m);
std::optional<HurtMsg> parse_hurt(const json& m);  // reads the target "pid"
std::optional<Welcome> parse_welcome(const json& m);

// "pid" as a positive 32-bit id; none when missing or not one.
std::optional<int> parse_pid(const json& m);
// The message type under "t", or none.
std::optional<std::string> message_type(const json& m);

// What a game's client receives from the relay after its welcome.
using ServerMessage =
    std::variant<JoinMsg, LeaveMsg, StateMsg, EditMsg, DimEditsMsg, MobsMsg, MobHitMsg, HurtMsg, ChatMsg>;

// A message from the relay as a typed value; none for anything a game must not act on: unknown
// types, types only a server receives, a missing sender id, bad fields, and edits for a
// dimension this game does not have.
std::optional<ServerMessage> parse_server_message(const json& m);

// The JSON form of each message, "pid" included when it is set (non-zero).
json to_json(const StateMsg& m);
json to_json(const EditMsg& m);
json to_json(const EnterDimMsg& m);
json to_json(const DimEditsMsg& m);
json to_json(const MobsMsg& m);
json to_json(const MobHitMsg& m);
json to_json(const HurtMsg& m);
json to_json(const JoinMsg& m);
json to_json(const LeaveMsg& m);
json to_json(const Welcome& m);

// The messages a game sends.
json make_state(double x, double y, double z, double yaw, double pitch, std::string_view dim);
json make_edit(int x, int y, int z, int bid, std::string_view dim);
json make_enter_dim(std::string_view dim);
// Positions go out rounded to 2 decimals and yaw to 1.
json make_mobs(const std::vector<MobRow>& rows, std::string_view dim);
json make_mobhit(int net_id, double dmg);
json make_hurt(int pid, double amount);

}  // namespace tv::net
