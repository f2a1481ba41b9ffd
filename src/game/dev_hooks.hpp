#pragma once
// The developer environment variables (all named TRV426_...): read once at start-up, they start
// a world straight away, take a screenshot, quit after a while and print machine-readable check
// lines. What each one does to the game is in game_hooks.cpp; this is the reading and printing.

#include <glm/vec3.hpp>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tv {

inline constexpr std::string_view DEV_PREFIX = "TRV426_";

class DevEnv {
public:
    // Every TRV426_ variable of the process environment as it is now.
    static DevEnv from_environment();
    // Given values, keyed by the name without the prefix: DevEnv{{"FREEZE", "1"}}.
    DevEnv(std::initializer_list<std::pair<const std::string, std::string>> values);

    // Present with a non-empty value.
    bool set(std::string_view name) const;
    // The value of a set variable.
    std::optional<std::string> get(std::string_view name) const;
    // The value read as a finite decimal number; none when unset or not one.
    std::optional<double> number(std::string_view name) const;
    // Three finite numbers separated by commas ("0.5,101,0.5").
    std::optional<glm::dvec3> triple(std::string_view name) const;

private:
    using Values = std::map<std::string, std::string, std::less<>>;
    explicit DevEnv(Values values) : values_(std::move(values)) {}
    Values values_;
};

// Writes one line to standard output in a single write and flushes it; safe from any thread.
void print_line(std::string_view line);

// When the screenshot is taken: max(0.5, Q - 1) seconds into the frame loop, Q being the quit
// time or 6 seconds without one.
double shot_delay(std::optional<double> quit_after);
// When the particle show starts: max(0.3, Q - 1.3) seconds, Q as for the screenshot.
double particles_delay(std::optional<double> quit_after);

// The mob kinds of a TRV426_MOBS value: the comma-separated names, each without surrounding
// blanks, when the value holds a comma; otherwise the seven default kinds. Names are not checked.
std::vector<std::string> mob_kinds(std::string_view value);
inline constexpr std::string_view DEFAULT_MOBS[] = {"pig", "cow", "sheep", "chicken", "zombie", "skeleton", "creeper"};

// The forced weather of a TRV426_WEATHER value: thunder for "thunder", rain for anything else,
// falling as snow for "snow".
struct WeatherChoice {
    int state = 0;
    bool snow = false;
    bool operator==(const WeatherChoice&) const = default;
};
WeatherChoice weather_choice(std::string_view value);

// The sound and particle check line, from whatever sound manager and particle pool exist now.
std::string sndcheck_line();

// A second player for network checks: a thread of its own connects another client to `host`,
// then every 0.1 s reports a standing position (`at` + (3, -1, 0), facing +x) and reads what the
// server sends, printing a PEERSEEN line every 20th round with the longest mob list seen and the
// number of edits in its welcome. With `edits` above 0 it also builds: once the other players'
// states have stopped for a second (the host is paused or dead; a state in the welcome counts as
// seen on joining), it sends that many glass edits in a row from `at` + (2, 3, 2) along +x, and
// once the server has answered a request sent after them (so it has taken them all in), prints a
// PEEREDITS line naming them.
// A connection that fails ends the thread with a note on the
// error stream. The destructor stops and joins the thread; a program that never destroys it
// keeps the peer until the process ends.
class DevPeer {
public:
    static constexpr double INTERVAL = 0.1;  // seconds between rounds
    static constexpr int REPORT_EVERY = 20;  // rounds
    static constexpr double CONNECT_TIMEOUT = 5.0;
    static constexpr int QUIET_ROUNDS = 10;  // rounds without another player's state: it stopped

    DevPeer(std::string host, std::uint16_t port, const glm::dvec3& at, int edits = 0);
    ~DevPeer();
    DevPeer(const DevPeer&) = delete;
    DevPeer& operator=(const DevPeer&) = delete;

    // Rounds finished so far (their report, if any, printed).
    long rounds() const { return rounds_.load(); }

private:
    void run(std::string host, std::uint16_t port, glm::dvec3 at, int edits);

    std::atomic<bool> stop_{false};
    std::atomic<long> rounds_{0};
    std::thread thread_;
};

}  // namespace tv
