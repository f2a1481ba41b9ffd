/*
 * Checks in the background for a newer release. A detached thread fetches a JSON manifest through
 * the getter the checker was given, turns its "version" into text, and compares it part by part,
 * as numbers, with the running version. The notes and per-platform links are stored under State's
 * mutex, and the available flag is set last, with release order. The thread holds its own
 * shared_ptr to State, so the checker's accessors and the thread share that state for as long as
 * either needs it. wait() blocks until the check has ended, whether it succeeded or failed.
 */
#include "net/update.hpp"

#include "net/protocol.hpp"

#include <curl/curl.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tv::net {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// -1, 0 or 1 for two digit strings without leading zeros.
int compare_numbers(const std::string& a, const std::string& b) {
    // Without leading zeros, a longer digit string is the larger number, so length decides first
    // and equal lengths compare as text: "10" > "9", "12" > "11".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The shortest text that reads back as `v`, in the layout of the manifest writer's language:
// plain decimals with at least one fractional digit for exponents -4..15, else 1e+16 style.
std::string float_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    // Scientific to_chars with no precision gives the shortest digits that read back as v, e.g.
    // 1.5 becomes "1.5e+00"; the digits and exponent are then laid out again below.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    std::string sign;
    if (!s.empty() && s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    auto epos = s.find('e');
    std::string mant = s.substr(0, epos);
    int exp = std::stoi(s.substr(epos + 1));
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    int n = static_cast<int>(digits.size());
    std::string out;
    // Examples: 1.5 gives digits "15", exp 0, point 1, so "1.5"; 1.0 gives digits "1", point 1 >=
    // n, so "1.0"; 0.001 gives exp -3, point -2, so "0." + "00" + "1" = "0.001".
    if (exp >= -4 && exp < 16) {
        int point = exp + 1;
        if (point <= 0) out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        else if (point >= n) out = digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
        else out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    } else {
        // Outside that range: 1e16 gives digits "1", so "1e+16"; 1.25e-5 gives "1.25e-05", with
        // the exponent padded to two digits.
        out = digits.substr(0, 1);
        if (n > 1) out += "." + digits.substr(1);
        std::string e = std::to_string(std::abs(exp));
        if (e.size() < 2) e = "0" + e;
        out += std::string("e") + (exp < 0 ? "-" : "+") + e;
    }
    return sign + out;
}

// A missing key and a value that is not a string both give nullopt instead of throwing.
std::optional<std::string> string_field(const nlohmann::json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
    auto* body = static_cast<std::string*>(user);
    std::size_t bytes = size * n;
    // Returning fewer bytes than offered makes curl stop with a write error, so an oversized body
    // ends with nullopt from https_get instead of growing without bound.
    if (body->size() + bytes > MAX_MANIFEST_BYTES) return 0;  // aborts the transfer
    body->append(data, bytes);
    return bytes;
}

}  // namespace

// Trims blanks and any leading 'v's, splits on '.', and keeps only the digits of each part,
// dropping leading zeros; an empty part becomes "0". Example: " v1.02.x3 " gives {"1","2","3"},
// and "" gives {"0"}.
std::vector<std::string> parse_version(std::string_view v) {
    std::size_t b = 0, e = v.size();
    while (b < e && is_blank(v[b])) ++b;
    while (e > b && is_blank(v[e - 1])) --e;
    v = v.substr(b, e - b);
    while (!v.empty() && v.front() == 'v') v.remove_prefix(1);
    std::vector<std::string> parts;
    for (;;) {
        auto dot = v.find('.');
        std::string_view part = v.substr(0, dot);
        std::string digits;
        for (char c : part)
            if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
        parts.push_back(digits.empty() ? "0" : digits);
        if (dot == std::string_view::npos) break;
        v.remove_prefix(dot + 1);
    }
    return parts;
}

bool is_newer(std::string_view remote, std::string_view local) {
    auto r = parse_version(remote), l = parse_version(local);
    // The first shared part that differs decides. When all shared parts match, the version with
    // more parts counts as newer, e.g. "1.2.1" over "1.2".
    for (std::size_t i = 0; i < r.size() && i < l.size(); ++i)
        if (int c = compare_numbers(r[i], l[i]); c != 0) return c > 0;
    return r.size() > l.size();
}

// A manifest may give the version as a number: 2 becomes "2" and 1.5 becomes "1.5" through
// float_text. A bool, array or object gives nullopt, and check then stops without storing
// anything.
std::optional<std::string> version_text(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    // Unsigned is tested first because nlohmann's is_number_integer also holds for unsigned
    // values, which would otherwise go through int64_t.
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) return float_text(v.get<double>());
    return std::nullopt;
}

bool is_safe_download_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    // Accepts only https URLs of at most 2048 bytes with at least one character after the scheme;
    // any space, control character, DEL or non-ASCII byte rejects the URL.
    if (url.size() <= scheme.size() || url.size() > 2048 || url.substr(0, scheme.size()) != scheme) return false;
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return false;
    }
    return true;
}

std::string platform_name() {
#if defined(__APPLE__)
    return "darwin";
#elif defined(_WIN32)
    return "win32";
#else
    return "linux";
#endif
}

std::optional<std::string> https_get(const std::string& url, const std::string& user_agent,
                                     std::chrono::milliseconds timeout) {
    // A function-local static, so curl_global_init runs once, on the first call, with C++ making
    // that initialization thread-safe.
    static CurlInit init;
    CURL* h = curl_easy_init();
    if (!h) return std::nullopt;
    std::string body;
    long ms = static_cast<long>(timeout.count());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    // The same limit bounds both the connection attempt and the whole transfer.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms);
    // Stops libcurl from using signals for its time-outs, which it needs when it runs on a worker
    // thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // HTTP statuses of 400 and above count as failures, so an error page is never parsed as a
    // manifest.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
    // Both the first request and each redirect (at most five) are limited to https.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    // Any curl failure, including the size cap in collect, gives nullopt.
    if (rc != CURLE_OK) return std::nullopt;
    return body;
}

struct UpdateChecker::State {
    std::string url, current;
    HttpGet get;

    // Atomic so that available() can poll it without the mutex; started makes start() run only
    // once.
    std::atomic<bool> available{false};
    std::atomic<bool> started{false};
    mutable std::mutex mu;  // guards the fields below
    mutable std::condition_variable cv;
    bool finished = false;
    std::optional<std::string> latest;
    std::string notes;
    std::optional<std::string> mac, windows;

    // finished is set even when check returns early or throws, so wait() always wakes once the
    // thread ends.
    void run() {
        try {
            check();
        } catch (...) {
            // Every failure is silent: no banner, and the U key does nothing.
        }
        std::lock_guard lk(mu);
        finished = true;
        cv.notify_all();
    }

    void check() {
        if (!get) return;
        auto body = get(url, UPDATE_USER_AGENT, UPDATE_TIMEOUT);
        if (!body) return;
        nlohmann::json m = decode_body(*body);  // UTF-8 JSON object, or it throws
        std::optional<std::string> version;
        // A missing or null version leaves version empty: the notes and links are still stored,
        // but no update is flagged. A version that cannot be read or is too long stops the check
        // with nothing stored.
        if (auto it = m.find("version"); it != m.end() && !it->is_null()) {
            version = version_text(*it);
            if (!version || version->size() > MAX_VERSION_TEXT) return;
        }
        bool newer = version && !version->empty() && is_newer(*version, current);
        std::lock_guard lk(mu);
        latest = version;
        notes = string_field(m, "notes").value_or("");
        mac = string_field(m, "mac");
        windows = string_field(m, "windows");
        // Written last, so a reader that sees it sees the matching version.
        if (newer) available.store(true, std::memory_order_release);
    }
};

UpdateChecker::UpdateChecker(std::string url, std::string current, HttpGet get)
    : url_(std::move(url)), current_(std::move(current)), s_(std::make_shared<State>()) {
    // The worker reads these copies in State rather than the checker's members, so the checker may
    // go away while the thread still runs.
    s_->url = url_;
    s_->current = current_;
    s_->get = std::move(get);
}

UpdateChecker& UpdateChecker::start() {
    // exchange lets only the first call start a thread, even when start() is called again or from
    // several threads.
    if (s_->started.exchange(true)) return *this;
    try {
        std::thread([s = s_] { s->run(); }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lk(s_->mu);
        s_->finished = true;
        s_->cv.notify_all();
    }
    return *this;
}

bool UpdateChecker::available() const { return s_->available.load(std::memory_order_acquire); }

std::optional<std::string> UpdateChecker::latest() const {
    std::lock_guard lk(s_->mu);
    return s_->latest;
}

std::string UpdateChecker::notes() const {
    std::lock_guard lk(s_->mu);
    return s_->notes;
}

std::optional<std::string> UpdateChecker::mac_url() const {
    std::lock_guard lk(s_->mu);
    return s_->mac;
}

std::optional<std::string> UpdateChecker::windows_url() const {
    std::lock_guard lk(s_->mu);
    return s_->windows;
}

// "darwin" picks the mac link, and any name beginning with "win" picks the windows link. A missing
// or rejected link, or any other platform, falls back to DOWNLOAD_PAGE.
std::string UpdateChecker::download_url(std::string_view platform) const {
    std::lock_guard lk(s_->mu);
    const std::optional<std::string>* pick = nullptr;
    if (platform == "darwin") pick = &s_->mac;
    else if (platform.substr(0, 3) == "win") pick = &s_->windows;
    if (pick && *pick && is_safe_download_url(**pick)) return **pick;
    return DOWNLOAD_PAGE;
}

// latest is written under the lock before available is stored with release order, so a reader that
// sees available also sees this version.
void UpdateChecker::mark_found(const std::string& version) {
    {
        std::lock_guard lk(s_->mu);
        s_->latest = version;
    }
    s_->available.store(true, std::memory_order_release);
}

// True once the check has ended or could not start, false if the limit passed first; it does not
// start the check itself.
bool UpdateChecker::wait(std::chrono::milliseconds limit) const {
    std::unique_lock lk(s_->mu);
    return s_->cv.wait_for(lk, limit, [&] { return s_->finished; });
}

}  // namespace tv::net
