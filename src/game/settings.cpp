#include "game/settings.hpp"

#include "util/files.hpp"
#include "util/format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

namespace tv::settings {
namespace fs = std::filesystem;

namespace {

// One line of the file. Exactly one of the two pointers is set.
struct Option {
    const char* key;
    double* fraction;
    int* integer;
};

// The file's lines, in the order they are written.
const std::array<Option, 7> OPTIONS = {{
    {"mouse_sensitivity", &mouse_sensitivity, nullptr},
    {"mouse_smoothing", &mouse_smoothing, nullptr},
    {"fov", &fov, nullptr},
    {"render_distance", nullptr, &render_distance},
    {"help_seen", nullptr, &help_seen},
    {"sound_volume", nullptr, &sound_volume},
    {"music_volume", nullptr, &music_volume},
}};

std::optional<fs::path> g_options_path;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view strip(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// A finite decimal number with optional blanks around it, an optional sign, a fraction and an
// exponent ("70", " 1.5 ", "+2", "-0.5", ".5", "1e2"). Anything else, including inf, nan and
// values beyond the range of a double, gives nothing.
std::optional<double> parse_decimal(std::string_view text) {
    std::string_view s = strip(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return std::nullopt;
    double value = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

// Applies one line to its option. False when the line's value ends the reading.
bool apply_line(std::string_view raw) {
    if (raw.find(':') == std::string_view::npos) return true;
    std::string_view line = strip(raw);
    std::size_t colon = line.find(':');
    std::string_view key = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    for (const Option& opt : OPTIONS) {
        if (key != opt.key) continue;
        std::optional<double> v = parse_decimal(value);
        if (!v) return false;
        if (opt.fraction) {
            *opt.fraction = *v;
        } else {
            // Beyond the range of an int the value is clamped to it; the reading goes on.
            const double whole = std::clamp(std::trunc(*v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
            *opt.integer = static_cast<int>(whole);
        }
        return true;
    }
    return true;  // not one of ours
}

}  // namespace

fs::path home_dir() {
#if defined(_WIN32)
    const char* env = std::getenv("USERPROFILE");
    if (env && *env) return fs::path(env);
#else
    const char* env = std::getenv("HOME");
    if (env && *env) return fs::path(env);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return fs::path(found->pw_dir);
#endif
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

fs::path base_dir() {
    fs::path home = home_dir();
    fs::path dir = home / DATA_DIR_NAME;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) return home;
    return dir;
}

fs::path saves_dir() {
    fs::path dir = base_dir() / "saves";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

void init_options_path(bool packaged, const fs::path& program_top_dir) {
    g_options_path = packaged ? base_dir() / "options.txt" : program_top_dir / "options.txt";
}

fs::path options_path() {
    if (!g_options_path) g_options_path = base_dir() / "options.txt";
    return *g_options_path;
}

void load() {
    // A missing file keeps every value; one that cannot be read (a folder, a pipe, a link to a
    // device, a file past the cap) ends the reading before its first line.
    const files::FileText file = files::read_capped(options_path(), OPTIONS_FILE_CAP);
    if (file.status != files::ReadStatus::ok) return;
    const std::string& text = file.text;

    // A line ends at "\n", "\r\n" or a lone "\r".
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        std::size_t next = end;
        if (end == std::string::npos) {
            end = next = text.size();
        } else {
            next = end + 1;
            if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        }
        if (!apply_line(std::string_view(text).substr(start, end - start))) return;
        start = next;
    }
}

void save() {
    std::string text;
    for (const Option& opt : OPTIONS) {
        text += opt.key;
        text += ':';
        text += opt.fraction ? format_real(*opt.fraction) : std::to_string(*opt.integer);
        text += '\n';
    }

    const fs::path path = options_path();
    if (!files::replace_file(path, text)) files::sync_folder(path.parent_path());
}

void restore_defaults() {
    values = Options{};
}

}  // namespace tv::settings
