#pragma once
// The developer environment variables (all named TRV426_...): read once at start-up, they start
// a world straight away, take a screenshot, quit after a while and print machine-readable check
// lines. What each one does to the game is in game_hooks.cpp; this is the reading and printing.

#include <glm/vec3.hpp>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace tv
