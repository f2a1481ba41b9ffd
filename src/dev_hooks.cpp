/*
 * Every TRV426_ entry of environ is read once into a sorted map keyed by the name after the
 * prefix. set, get, number and triple each build on the one before and return nothing when it
 * does. print_line serialises output across threads with a function-local mutex, and shot_delay
 * derives the screenshot time from the quit time.
 */
#include "dev_hooks.hpp"

#include "util/format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

extern char** environ;

namespace tv {

DevEnv DevEnv::from_environment() {
    Values values;
    // A null environ gives an empty DevEnv.
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        if (entry.substr(0, DEV_PREFIX.size()) != DEV_PREFIX) continue;
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        // The key runs from after the prefix to the first '=', so "TRV426_SPAWN=0,1,2" stores
        // "SPAWN" with value "0,1,2", and the value may itself contain '='.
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
        // Exactly two commas are accepted; a missing comma before the third number, or one after
        // it, returns nothing.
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
    std::string text(line);
    text += '\n';
    const std::lock_guard lock(mu);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Quitting at 3 s shoots at 2 s, quitting at 1.2 s clamps to 0.5 s, and with no quit time the shot
// comes at 5 s.
double shot_delay(std::optional<double> quit_after) { return std::max(0.5, quit_after.value_or(6.0) - 1.0); }

}  // namespace tv
