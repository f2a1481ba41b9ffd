/*
 * Gathers the TRV426_ variables into a map and reads them back as text, numbers or three-number
 * positions. It also writes check lines to standard output under a lock, works out the screenshot
 * and particle timings, and reads the mob and weather values. DevEnv copies the environment when
 * it is built, and every lookup passes through set, so a variable with an empty value counts as
 * unset. DevPeer starts run on its own thread in its constructor; the destructor raises stop_ and
 * then joins that thread.
 */
#include "game/dev_hooks.hpp"

#include "blocks/block_registry.hpp"
#include "net/client.hpp"
#include "net/messages.hpp"
#include "render/particles.hpp"
#include "render/sound.hpp"
#include "render/weather.hpp"
#include "util/format.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

extern char** environ;

namespace tv {

DevEnv DevEnv::from_environment() {
    Values values;
    // The environ pointer itself is checked first, and the loop ends at the null entry that closes
    // the array.
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        // substr clamps to the entry's length, so an entry shorter than the prefix simply fails
        // the comparison.
        if (entry.substr(0, DEV_PREFIX.size()) != DEV_PREFIX) continue;
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        // The key is the text between the prefix and the first '=': "TRV426_QUIT=8" becomes "QUIT"
        // with value "8". emplace keeps the first of any duplicate keys.
        values.emplace(std::string(entry.substr(DEV_PREFIX.size(), eq - DEV_PREFIX.size())),
                       std::string(entry.substr(eq + 1)));
    }
    return DevEnv(std::move(values));
}

DevEnv::DevEnv(std::initializer_list<std::pair<const std::string, std::string>> values) : values_(values) {}

bool DevEnv::set(std::string_view name) const {
    const auto it = values_.find(name);
    return it != values_.end() && !it->second.empty();
}

std::optional<std::string> DevEnv::get(std::string_view name) const {
    if (!set(name)) return std::nullopt;
    return values_.find(name)->second;
}

std::optional<double> DevEnv::number(std::string_view name) const {
    const auto text = get(name);
    if (!text) return std::nullopt;
    const auto v = parse_real(*text);
    // NaN and infinities are refused as well as text that is not a number.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<glm::dvec3> DevEnv::triple(std::string_view name) const {
    const auto text = get(name);
    if (!text) return std::nullopt;
    glm::dvec3 out(0.0);
    std::string_view rest(*text);
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = rest.find(',');
        // The first two fields must end at a comma and the third must not contain one. With "1,2"
        // the second field finds no comma and fails; with "1,2,3,4" the third field finds one and
        // fails.
        if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
        const auto v = parse_real(rest.substr(0, comma));
        if (!v || !std::isfinite(*v)) return std::nullopt;
        out[i] = *v;
        rest = i < 2 ? rest.substr(comma + 1) : std::string_view();
    }
    return out;
}

void print_line(std::string_view line) {
    static std::mutex mu;
    // The line is built before the lock is taken, so the lock covers only the write and the flush.
    std::string text(line);
    text += '\n';
    const std::lock_guard lock(mu);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// A quit time of 8 gives 7 seconds, a quit time of 1 gives the floor of 0.5, and no quit time
// gives 5.
double shot_delay(std::optional<double> quit_after) { return std::max(0.5, quit_after.value_or(6.0) - 1.0); }

// No quit time gives 4.7 seconds; a quit time of 1 gives the floor of 0.3.
double particles_delay(std::optional<double> quit_after) { return std::max(0.3, quit_after.value_or(6.0) - 1.3); }

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view strip(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string> mob_kinds(std::string_view value) {
    std::vector<std::string> kinds;
    // Only a comma switches to a custom list. "pig" yields the seven defaults, while "pig," yields
    // "pig" followed by an empty name.
    if (value.find(',') == std::string_view::npos) {
        for (std::string_view k : DEFAULT_MOBS) kinds.emplace_back(k);
        return kinds;
    }
    while (true) {
        const std::size_t comma = value.find(',');
        kinds.emplace_back(strip(value.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return kinds;
}

WeatherChoice weather_choice(std::string_view value) {
    if (value == "thunder") return {weather::THUNDER, false};
    // Every other value, including an empty one, gives rain; only an exact "snow" sets the snow
    // flag.
    return {weather::RAIN, value == "snow"};
}

std::string sndcheck_line() {
    const sound::SoundManager* snd = sound::manager();
    const particles::ParticleSystem* pool = particles::system();
    const std::size_t clips = snd ? snd->clips.size() : 0;
    // Without a sound manager the line reports clips=0 and sample=false.
    const bool sample = snd && snd->clips.count("dig_stone") > 0;
    return "SNDCHECK clips=" + std::to_string(clips) + " sample=" + format_bool(sample) +
           " particles_pool=" + std::to_string(pool ? pool->pool.size() : 0);
}

DevPeer::DevPeer(std::string host, std::uint16_t port, const glm::dvec3& at, int edits)
    : thread_([this, host = std::move(host), port, at, edits]() mutable { run(std::move(host), port, at, edits); }) {}

DevPeer::~DevPeer() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void DevPeer::run(std::string host, std::uint16_t port, glm::dvec3 at, int edits) {
    try {
        net::Client client(host, port, CONNECT_TIMEOUT);
        const std::size_t welcome_edits = client.welcome().edits.size();
        std::size_t longest = 0;
        // Round of the last state of another player; a state in the welcome was seen on joining.
        long last_state = client.welcome().players.empty() ? -1 : 0;
        std::optional<std::string> built;  // the PEEREDITS line, until the server has the edits
        for (long round = 1; !stop_.load(); ++round) {
            client.send(net::make_state(at.x + 3.0, at.y - 1.0, at.z, 90.0, 0.0, net::OVERWORLD));
            for (const net::ServerMessage& m : client.poll()) {
                if (const auto* mobs = std::get_if<net::MobsMsg>(&m)) longest = std::max(longest, mobs->rows.size());
                if (std::holds_alternative<net::StateMsg>(m)) last_state = round;
                // The server answers in the order it reads: the edits before the request are in.
                if (built && std::holds_alternative<net::DimEditsMsg>(m)) {
                    print_line(*built);
                    built.reset();
                }
            }
            // If the last state came in round 5, the edits go out in round 15.
            if (edits > 0 && last_state >= 0 && round - last_state >= QUIET_ROUNDS) {
                const glm::ivec3 from(static_cast<int>(std::floor(at.x)) + 2, static_cast<int>(std::floor(at.y)) + 3,
                                      static_cast<int>(std::floor(at.z)) + 2);
                for (int i = 0; i < edits; ++i) client.send(net::make_edit(from.x + i, from.y, from.z, GLASS, net::OVERWORLD));
                // The reply to this request arrives after the server has read the edits, so the
                // matching DimEditsMsg is what releases the PEEREDITS line.
                client.send(net::make_enter_dim(net::OVERWORLD));
                built = "PEEREDITS sent=" + std::to_string(edits) + " from=" + std::to_string(from.x) + "," +
                        std::to_string(from.y) + "," + std::to_string(from.z) + " bid=" + std::to_string(GLASS);
                // Setting the count to zero means the building happens only once.
                edits = 0;
            }
            if (round % REPORT_EVERY == 0)
                print_line("PEERSEEN mobs_in_broadcast=" + std::to_string(longest) +
                           " welcome_edits=" + std::to_string(welcome_edits));
            rounds_.store(round);
            // Short naps, so that stopping never waits a whole round.
            for (int i = 0; i < 10 && !stop_.load(); ++i)
                std::this_thread::sleep_for(std::chrono::duration<double>(INTERVAL / 10));
        }
        client.close();
    } catch (const std::exception& e) {
        // Any exception from the client, thrown at any point in the loop, ends the thread here;
        // only a short excerpt of its text is printed.
        std::fprintf(stderr, "fake peer: could not connect to %s:%u: %s\n", host.c_str(), static_cast<unsigned>(port),
                     net::excerpt(e.what()).c_str());
    }
}

}  // namespace tv
