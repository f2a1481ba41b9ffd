// Chat commands and live game-mode changes: the slash commands typed into the chat bar, and the
// pause menu's creative toggle. Neither touches the start mode, which the save keeps.
//
// Everything typed here comes from the player, so every number is checked before it is used:
// counts saturate, times are reduced digit by digit, coordinates must be finite (and, for a
// teleport, within the range the world is drawn correctly in), and a fill's volume is worked out
// exactly however large its corners are.

#include "game/game.hpp"

#include "blocks/block_registry.hpp"
#include "entities/player.hpp"
#include "items/catalog.hpp"
#include "items/registry.hpp"
#include "render/weather.hpp"
#include "ui/chat_bar.hpp"
#include "ui/hud.hpp"
#include "util/format.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace tv {

namespace {

constexpr const char* GAMEMODE_USAGE = "Usage: /gamemode <survival|creative|hardcore>";
constexpr const char* GIVE_USAGE = "Usage: /give <item> [count]";
constexpr const char* TIME_USAGE = "Usage: /time <day|night|0-24000>";
constexpr const char* TP_USAGE = "Usage: /tp <x> <y> <z>";
constexpr const char* FILL_USAGE = "Usage: /fill <x1 y1 z1 x2 y2 z2> <block>";
constexpr const char* WEATHER_USAGE = "Usage: /weather <clear|rain|thunder>";
constexpr const char* NOT_NUMBERS = "Coordinates must be numbers";
std::string too_far() {
    return "Coordinates must lie between -" + format_number(Game::TP_LIMIT) + " and " + format_number(Game::TP_LIMIT);
}
constexpr const char* NO_WEATHER = "No weather here";
constexpr const char* HELP = "/gamemode /give /time /tp /fill /weather /help";

// --- text -------------------------------------------------------------------------------------

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > start) words.emplace_back(s.substr(start, i - start));
    }
    return words;
}

bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// A word of digits as a number, saturating at `cap`.
long long digits_value(std::string_view s, long long cap) {
    long long v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v >= cap) return cap;
    }
    return v;
}

// A word of digits modulo m, exact for any length.
long long digits_mod(std::string_view s, long long m) {
    long long r = 0;
    for (char c : s) r = (r * 10 + (c - '0')) % m;
    return r;
}

// --- exact non-negative integers as decimal digit strings (for the fill volume) ----------------

std::string dec_strip(std::string s) {
    const std::size_t nz = s.find_first_not_of('0');
    return nz == std::string::npos ? "0" : s.substr(nz);
}

int dec_cmp(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string dec_add(const std::string& a, const std::string& b) {
    std::string out;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int d = carry;
        if (i < a.size()) d += a[a.size() - 1 - i] - '0';
        if (i < b.size()) d += b[b.size() - 1 - i] - '0';
        out.push_back(static_cast<char>('0' + d % 10));
        carry = d / 10;
    }
    std::reverse(out.begin(), out.end());
    return dec_strip(out);
}

// a - b for a >= b.
std::string dec_sub(const std::string& a, const std::string& b) {
    std::string out;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int d = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size()) d -= b[b.size() - 1 - i] - '0';
        borrow = d < 0 ? 1 : 0;
        out.push_back(static_cast<char>('0' + d + 10 * borrow));
    }
    std::reverse(out.begin(), out.end());
    return dec_strip(out);
}

std::string dec_mul(const std::string& a, const std::string& b) {
    std::vector<int> acc(a.size() + b.size(), 0);
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;) {
            const std::size_t k = i + j + 1;
            const int v = acc[k] + (a[i] - '0') * (b[j] - '0');
            acc[k] = v % 10;
            acc[k - 1] += v / 10;
        }
    std::string out;
    for (int d : acc) out.push_back(static_cast<char>('0' + d));
    return dec_strip(out);
}

// The exact decimal digits of |v| for a whole-numbered double.
std::string dec_of(double v) { return format_fixed(std::fabs(v), 0); }

// hi - lo + 1 for whole-numbered doubles lo <= hi.
std::string dec_span(double lo, double hi) {
    std::string d;
    if (lo >= 0.0) d = dec_sub(dec_of(hi), dec_of(lo));
    else if (hi >= 0.0) d = dec_add(dec_of(hi), dec_of(lo));
    else d = dec_sub(dec_of(lo), dec_of(hi));
    return dec_add(d, "1");
}

bool fits_int(double v) { return v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX); }

// Three finite coordinates from the first three words, or none.
std::optional<std::array<double, 3>> read_point(const std::vector<std::string>& args, std::size_t first) {
    std::array<double, 3> p{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<double> v = parse_real(args[first + i]);
        if (!v || !std::isfinite(*v)) return std::nullopt;
        p[i] = *v;
    }
    return p;
}

Player& need_player(Game& g) {
    if (!g.player) throw std::runtime_error("no player in this world");
    return *g.player;
}

// --- the commands ------------------------------------------------------------------------------

std::string cmd_gamemode(Game& g, const std::vector<std::string>& args) {
    std::string mode = args.empty() ? std::string() : lower(args[0]);
    if (mode == "s" || mode == "0") mode = "survival";
    else if (mode == "c" || mode == "1") mode = "creative";
    else if (mode == "h") mode = "hardcore";
    return g.set_game_mode(mode) ? "Game mode set to " + mode : GAMEMODE_USAGE;
}

std::string cmd_give(Game& g, const std::vector<std::string>& args) {
    if (args.empty()) return GIVE_USAGE;
    const std::optional<int> id = g._resolve_item(args[0]);
    if (!id) return "Unknown item: " + args[0];
    // More than the inventory could ever hold is as good as any larger count.
    const int count = args.size() > 1 && all_digits(args[1]) ? static_cast<int>(digits_value(args[1], INT_MAX)) : 1;
    Player& p = need_player(g);
    const int added = count - p.inventory.add(*id, count);
    p.inventory.dirty = true;
    return "Gave " + std::to_string(added) + " " + catalog::display_name(*id);
}

std::string cmd_time(Game& g, const std::vector<std::string>& args) {
    if (args.empty() || !g.daynight) return TIME_USAGE;
    const std::string word = lower(args[0]);
    double t = 0.0;
    if (word == "day") t = 1000.0;
    else if (word == "night") t = 14000.0;
    else if (word == "noon") t = 6000.0;
    else if (word == "midnight") t = 18000.0;
    else if (all_digits(word)) t = static_cast<double>(digits_mod(word, static_cast<long long>(daynight::DAY_LENGTH)));
    else return TIME_USAGE;
    g.daynight->time = t;
    return "Time set to " + std::to_string(static_cast<long long>(t));
}

std::string cmd_tp(Game& g, const std::vector<std::string>& args) {
    if (args.size() < 3) return TP_USAGE;
    const auto p = read_point(args, 0);
    if (!p) return NOT_NUMBERS;
    // Farther out the world is no longer drawn correctly.
    if (std::any_of(p->begin(), p->end(), [](double c) { return std::fabs(c) > Game::TP_LIMIT; })) return too_far();
    Player& pl = need_player(g);
    const glm::dvec3 to((*p)[0], (*p)[1], (*p)[2]);
    pl.pos3 = to;
    pl.prev = to;
    pl.vel = glm::dvec3(0.0);
    // The ground at the destination is there before the first step, as at a respawn.
    g._preload_around_player();
    return "Teleported to " + format_fixed(to.x, 0) + " " + format_fixed(to.y, 0) + " " + format_fixed(to.z, 0);
}

std::string cmd_fill(Game& g, const std::vector<std::string>& args) {
    if (args.size() < 7) return FILL_USAGE;
    std::array<double, 6> c{};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::optional<double> v = parse_real(args[i]);
        if (!v || !std::isfinite(*v)) return NOT_NUMBERS;
        c[i] = std::trunc(*v);
    }
    const std::optional<int> id = g._resolve_item(args[6]);
    if (!id || *id >= ITEM_BASE) return "Not a placeable block: " + args[6];

    std::array<double, 3> lo{}, hi{};
    std::string volume = "1";
    for (std::size_t k = 0; k < 3; ++k) {
        lo[k] = std::min(c[k], c[k + 3]);
        hi[k] = std::max(c[k], c[k + 3]);
        volume = dec_mul(volume, dec_span(lo[k], hi[k]));
    }
    const std::string limit = std::to_string(Game::FILL_LIMIT);
    if (dec_cmp(volume, limit) > 0) return "Region too large (" + volume + " > " + limit + " blocks)";
    if (!g.manager) throw std::runtime_error("no world is running");

    // Within the limit every span is small, so the loops count in plain integers; cells that no
    // block coordinate can name lie in no loaded chunk and are refused like those.
    std::array<int, 3> span{};
    for (std::size_t k = 0; k < 3; ++k) span[k] = static_cast<int>(hi[k] - lo[k]) + 1;
    ChunkManager& m = *g.manager;
    long n = 0;
    {
        auto batch = m.defer_remesh();
        for (int i = 0; i < span[0]; ++i) {
            const double x = lo[0] + i;
            if (!fits_int(x)) continue;
            for (int j = 0; j < span[1]; ++j) {
                const double y = lo[1] + j;
                if (!fits_int(y)) continue;
                for (int k = 0; k < span[2]; ++k) {
                    const double z = lo[2] + k;
                    if (fits_int(z) && m.set_block(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), *id))
                        ++n;
                }
            }
        }
    }
    return "Filled " + std::to_string(n) + " blocks with " + catalog::display_name(*id);
}

std::string cmd_weather(Game& g, const std::vector<std::string>& args) {
    const std::string word = args.empty() ? std::string() : lower(args[0]);
    int state = 0;
    if (word == "clear") state = weather::CLEAR;
    else if (word == "rain") state = weather::RAIN;
    else if (word == "thunder" || word == "storm") state = weather::THUNDER;
    else return WEATHER_USAGE;
    // Weather runs in the overworld only: a storm started elsewhere would hang frozen in the air.
    if (!g.weather || g.current_dim != "overworld") return NO_WEATHER;
    g.weather->set_state(state, g._biome_is_cold());
    g.weather->_timer = state == weather::CLEAR ? Game::CLEAR_SPELL : Game::STORM_SPELL;
    return "Weather set to " + word;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

void Game::_run_command(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.front() != '/') return;
    std::vector<std::string> words = split_words(text.substr(1));
    if (words.empty()) return;
    const std::string cmd = lower(words.front());
    words.erase(words.begin());

    std::string answer;
    try {
        answer = _dispatch_command(cmd, words);
    } catch (const std::exception& e) {
        answer = std::string("Error: ") + e.what();
    } catch (...) {
        answer = "Error: unknown failure";
    }
    if (!answer.empty() && chat) chat->set_echo(std::move(answer));
}

std::string Game::_dispatch_command(const std::string& cmd, const std::vector<std::string>& args) {
    if (cmd == "gamemode" || cmd == "gm") return cmd_gamemode(*this, args);
    if (cmd == "give") return cmd_give(*this, args);
    if (cmd == "time") return cmd_time(*this, args);
    if (cmd == "tp") return cmd_tp(*this, args);
    if (cmd == "fill") return cmd_fill(*this, args);
    if (cmd == "weather") return cmd_weather(*this, args);
    if (cmd == "help") return HELP;
    return "Unknown command: /" + cmd + "  (try /help)";
}

std::optional<int> Game::_resolve_item(std::string_view token) const {
    std::string word = lower(trim(token));
    std::replace(word.begin(), word.end(), ' ', '_');
    if (all_digits(word)) {
        // Every registered id is far below the cap, so a saturated value names nothing.
        const long long v = digits_value(word, INT_MAX);
        const int id = static_cast<int>(v);
        if (v < INT_MAX && (blocks::get(id) || items::get(id))) return id;
        return std::nullopt;
    }
    if (const Block* b = blocks::find_by_name(word)) return b->id;
    if (const Item* it = items::find_by_name(word)) return it->id;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Game modes

bool Game::set_game_mode(const std::string& mode) {
    if (!player || (mode != "survival" && mode != "creative" && mode != "hardcore")) return false;
    _apply_game_mode(mode);
    return true;
}

void Game::toggle_creative_mode() {
    if (!player) return;
    if (inv_open) _close_gui();
    _apply_game_mode(player->creative() ? "survival" : "creative");
    resume();
}

void Game::_apply_game_mode(const std::string& mode) {
    player->game_mode = mode;
    player->flying = mode == "creative";
    if (mode == "creative") {
        if (hud) hud->set_enabled(false);
    } else if (hud) {
        hud->set_enabled(true);
    } else if (icons_tex) {
        hud = std::make_unique<SurvivalHUD>(player->stats, icons_tex);
    }
}

}  // namespace tv
