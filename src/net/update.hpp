#pragma once
// The start-up update check: one HTTPS request for a small JSON manifest that names the newest
// build, run once on a thread of its own. The main thread polls `available()`; when it turns
// true, `latest()` holds the manifest's version and `download_url()` the address to offer.
// Nothing downloaded is ever run: the manifest only supplies texts and an https address, which
// the engine layer may open in the system's web browser.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The update site is a setting of the build (cmake -DTV_UPDATE_SITE=https://.../, with its
// trailing slash): the check reads version.json there, and it is the download page.
#ifndef TV_UPDATE_SITE
#error "TV_UPDATE_SITE comes from the build (CMakeLists.txt)"
#endif

namespace tv::net {

inline constexpr const char* VERSION = "1.5.0";
inline constexpr const char* MANIFEST_URL = TV_UPDATE_SITE "version.json";
inline constexpr const char* DOWNLOAD_PAGE = TV_UPDATE_SITE;
inline constexpr const char* UPDATE_USER_AGENT = "TRV426";
inline constexpr std::chrono::milliseconds UPDATE_TIMEOUT{5000};
// A manifest is a few hundred bytes; a longer answer is not one.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 64 * 1024;
// Longer version texts are not versions (and would not fit the banner).
inline constexpr std::size_t MAX_VERSION_TEXT = 64;

// Fetches `url` and returns the body, or none on any failure (no network, time-out, an HTTP
// error status, a body over MAX_MANIFEST_BYTES). The default is https_get; tests pass their own.
using HttpGet = std::function<std::optional<std::string>(const std::string& url, const std::string& user_agent,
                                                         std::chrono::milliseconds timeout)>;

// One GET through libcurl: https only (redirects too), certificates verified, the given
// User-Agent, the time-out over the whole transfer.
std::optional<std::string> https_get(const std::string& url, const std::string& user_agent,
                                     std::chrono::milliseconds timeout);

// A version text cut into its numbers: blanks trimmed, leading "v"s removed, split at ".", each
// part the number of all its digits ("0" without any). Numbers are kept as digit strings without
// leading zeros, so any length compares exactly.
std::vector<std::string> parse_version(std::string_view v);
// True when `remote` is a later version than `local`: the first differing number decides; when
// one is the beginning of the other, the longer one is later.
bool is_newer(std::string_view remote, std::string_view local);
// The text of a manifest's "version" value: a string as it is, a number as written by the
// manifest's own language (2 -> "2", 1.5 -> "1.5", 2.0 -> "2.0"); none for anything else.
std::optional<std::string> version_text(const nlohmann::json& v);
// An address we are willing to hand to a web browser: https, printable ASCII, of sane length.
bool is_safe_download_url(std::string_view url);

// The running platform's name: "darwin" on macOS, "win32" on Windows, "linux" elsewhere.
std::string platform_name();

class UpdateChecker {
public:
    explicit UpdateChecker(std::string url = MANIFEST_URL, std::string current = VERSION, HttpGet get = https_get);

    // Runs the check once on a detached thread (it never keeps the program from exiting) and
    // returns this checker. Later calls do nothing.
    UpdateChecker& start();

    // True once a strictly newer version is known. Written by the check's thread.
    bool available() const;
    // The manifest's version text; set before `available` turns true.
    std::optional<std::string> latest() const;
    std::string notes() const;
    std::optional<std::string> mac_url() const;
    std::optional<std::string> windows_url() const;

    // The address to open: on "darwin" the manifest's macOS archive, on a platform whose name
    // begins with "win" its Windows archive, when it gave a usable https one; else DOWNLOAD_PAGE.
    std::string download_url(std::string_view platform) const;
    std::string download_url() const { return download_url(platform_name()); }

    // Marks `version` as found, as if a manifest had named it (a developer hook).
    void mark_found(const std::string& version);

    // Waits until the check has ended (or `limit` has passed); true when it has ended.
    bool wait(std::chrono::milliseconds limit) const;

    const std::string& url() const { return url_; }
    const std::string& current() const { return current_; }

private:
    struct State;
    std::string url_;
    std::string current_;
    std::shared_ptr<State> s_;
};

}  // namespace tv::net
