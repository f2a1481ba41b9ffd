#include "game/settings.hpp"

#include "util/files.hpp"
#include "util/format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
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

// One line of the file and the range its value is kept in. Exactly one of the two pointers is set.
struct Option {
    const char* key;
    double* fraction;
    int* integer;
    OptionRange range;
};

// The file's lines, in the order they are written.
const std::array<Option, 7> OPTIONS = {{
    {"mouse_sensitivity", &mouse_sensitivity, nullptr, Options::SENSITIVITY_RANGE},
    {"mouse_smoothing", &mouse_smoothing, nullptr, Options::SMOOTHING_RANGE},
    {"fov", &fov, nullptr, Options::FOV_RANGE},
    {"render_distance", nullptr, &render_distance, Options::RENDER_DISTANCE_RANGE},
    {"help_seen", nullptr, &help_seen, Options::HELP_SEEN_RANGE},
    {"sound_volume", nullptr, &sound_volume, Options::VOLUME_RANGE},
    {"music_volume", nullptr, &music_volume, Options::VOLUME_RANGE},
}};

std::optional<fs::path> g_options_path;
// The options file was there but could not be read at the last `load`.
bool g_unreadable = false;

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

// A range as the player reads it: "40..300", "0.05..1".
std::string range_text(OptionRange r) { return format_number(r.lo) + ".." + format_number(r.hi); }

// The error-stream lines of one reading: one per bad line, naming the file and the line, up to
// MAX_REPORTED_LINES; the rest are counted in one closing line, so that no file, however large
// or damaged, floods the stream.
class Reporter {
public:
    explicit Reporter(const fs::path& path) : path_(path.string()) {}
    void line(std::size_t number, const std::string& what) {
        if (shown_ < settings::MAX_REPORTED_LINES) {
            std::fprintf(stderr, "%s:%zu: %s\n", path_.c_str(), number, what.c_str());
            ++shown_;
        } else {
            ++more_;
        }
    }
    ~Reporter() {
        if (more_ > 0) std::fprintf(stderr, "%s: %zu more such lines\n", path_.c_str(), more_);
    }
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

private:
    std::string path_;
    std::size_t shown_ = 0;
    std::size_t more_ = 0;
};

// A key worth quoting back: short and printable. Anything else (binary garbage) is not echoed.
bool quotable(std::string_view key) {
    return !key.empty() && key.size() <= 40 &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Applies one line to its option, clamped into the option's range. A line that cannot be used
// changes nothing and is reported; so is a value that had to be clamped.
void apply_line(std::string_view raw, std::size_t number, Reporter& report) {
    std::string_view line = strip(raw);
    if (line.empty()) return;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        report.line(number, "not a key:value line; skipped");
        return;
    }
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    const auto opt = std::find_if(OPTIONS.begin(), OPTIONS.end(), [key](const Option& o) { return key == o.key; });
    if (opt == OPTIONS.end()) {
        report.line(number, quotable(key) ? "unknown option \"" + std::string(key) + "\"; skipped"
                                          : std::string("unknown option; skipped"));
        return;
    }
    const std::optional<double> v = parse_decimal(value);
    if (!v) {
        report.line(number, std::string(opt->key) + " is not a number; skipped");
        return;
    }
    // Integers are truncated toward zero, within the range.
    const double wanted = opt->integer ? std::trunc(*v) : *v;
    const double kept = opt->range.clamp(wanted);
    if (opt->fraction) *opt->fraction = kept;
    else *opt->integer = static_cast<int>(kept);
    if (kept != wanted)
        report.line(number, std::string(opt->key) + " is outside " + range_text(opt->range) + "; set to " +
                                format_number(kept));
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
    // device, a file past the cap) keeps them too, and is moved aside by the next save.
    const fs::path path = options_path();
    const files::FileText file = files::read_capped(path, OPTIONS_FILE_CAP);
    g_unreadable = file.status == files::ReadStatus::unreadable;
    if (file.status != files::ReadStatus::ok) return;
    const std::string& text = file.text;

    // A line ends at "\n", "\r\n" or a lone "\r"; each is read on its own.
    Reporter report(path);
    std::size_t start = 0;
    std::size_t number = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        std::size_t next = end;
        if (end == std::string::npos) {
            end = next = text.size();
        } else {
            next = end + 1;
            if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        }
        apply_line(std::string_view(text).substr(start, end - start), ++number, report);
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
    // A file that could not be read is kept beside the new one rather than written over: what
    // the player set may still be in it.
    if (g_unreadable) {
        fs::path aside = path;
        aside += ".damaged";
        std::error_code ec;
        fs::rename(path, aside, ec);
        if (!ec) std::fprintf(stderr, "%s could not be read; it is kept as %s\n", path.c_str(), aside.c_str());
        g_unreadable = false;
    }
    if (!files::replace_file(path, text)) files::sync_folder(path.parent_path());
}

void restore_defaults() {
    values = Options{};
}

}  // namespace tv::settings
