/*
 * Tests the update check: splitting version text into numeric parts, comparing two versions,
 * rendering a manifest's version value as text, and the UpdateChecker that fetches a manifest on
 * its own thread and decides availability, notes and per-platform download addresses. A FakeFetch
 * replaces the network so each manifest body, missing answer or thrown error can be fed in and the
 * fetch's arguments checked. The last test drives the real https_get against local sockets.
 */
#include "net/update.hpp"

#include "net_test_util.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tv::net {
namespace {

using namespace std::chrono_literals;

// Parts stay strings, so the 23-digit case survives without integer overflow; text with no digits,
// the empty string and a segment with no digits all yield "0".
TEST(Version, ParsesNumbersOutOfAnyText) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V parts;
    };
    const Case cases[] = {
        {"1.5.0", {"1", "5", "0"}},     {"v1.6", {"1", "6"}},       {"vv1.6", {"1", "6"}},
        {"  1.6 \n", {"1", "6"}},        {"1.5.0-rc2", {"1", "5", "2"}}, {"abc", {"0"}},
        {"", {"0"}},                     {"1..2", {"1", "0", "2"}},  {"01.007", {"1", "7"}},
        {"1.x", {"1", "0"}},
        {"99999999999999999999999.1", {"99999999999999999999999", "1"}},
    };
    // Streaming the input text after the check names the failing case in the report.
    for (const Case& c : cases) EXPECT_EQ(parse_version(c.text), c.parts) << c.text;
}

TEST(Version, NewerComparesNumbersFromTheLeft) {
    struct Case {
        const char* remote;
        const char* local;
        bool newer;
    };
    const Case cases[] = {
        {"1.5.1", "1.5.0", true},    {"1.5.0", "1.5.0", false},   {"1.5", "1.5.0", false},
        {"1.5.0.0", "1.5.0", true},  {"1.10.0", "1.9.9", true},   {"1.9.9", "1.10.0", false},
        {"1.5.0-rc2", "1.5.0", true}, {"abc", "1.5.0", false},    {"2", "1.5.0", true},
        {"v1.6", "1.5.0", true},     {"100000000000000000000", "99999999999999999999", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_newer(c.remote, c.local), c.newer) << c.remote << " vs " << c.local;
}

// Integers print bare, whole doubles keep ".0", very small or large doubles switch to exponent
// form, a string passes through, and booleans, null and arrays give no text.
TEST(Version, NumbersAreWrittenAsTheManifestsLanguageWouldWriteThem) {
    struct Case {
        nlohmann::json v;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {2, "2"},           {1.5, "1.5"},         {2.0, "2.0"},          {100000.0, "100000.0"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"},   {1e16, "1e+16"},       {-1.25, "-1.25"},
        {"1.6", "1.6"},     {true, std::nullopt}, {nullptr, std::nullopt}, {nlohmann::json::array({1, 6}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(version_text(c.v), c.text) << c.v.dump();
}

// A fetch that answers from a table and records how it was called.
struct FakeFetch {
    std::optional<std::string> body;
    bool throws = false;
    // Held by shared_ptr so the test can read what the copied lambda recorded.
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

    HttpGet fn() const {
        return [*this](const std::string& url, const std::string& ua, std::chrono::milliseconds t) -> std::optional<std::string> {
            // The call is recorded before any throw, so a failing fetch still counts as one call.
            calls->push_back(url + " | " + ua + " | " + std::to_string(t.count()));
            if (throws) throw std::runtime_error("network down");
            return body;
        };
    }
};

struct Outcome {
    bool available;
    std::optional<std::string> latest;
    std::string on_mac, on_windows, on_linux;
};

// The local version is always "1.5.0"; the three platform names are queried only after wait
// reports the check done.
Outcome run_check(const FakeFetch& fetch) {
    UpdateChecker checker("https://example.test/version.json", "1.5.0", fetch.fn());
    checker.start();
    EXPECT_TRUE(checker.wait(testing::PATIENCE));
    return {checker.available(), checker.latest(), checker.download_url("darwin"), checker.download_url("win32"),
            checker.download_url("linux")};
}

// DOWNLOAD_PAGE is the fallback address; an archive address is used only when it is https with no
// blank, and Linux always gets the page. Archives are read even when the manifest has no version,
// while a 200-digit version, non-JSON, a JSON list or invalid UTF-8 leaves latest empty.
TEST(UpdateCheck, ManifestDecidesBannerAndDownload) {
    const std::string page = DOWNLOAD_PAGE;
    const std::string mac = "https://example.test/mac.zip", win = "https://example.test/win.zip";
    struct Case {
        const char* name;
        std::optional<std::string> body;
        bool available;
        std::optional<std::string> latest;
        std::string on_mac, on_windows;
    };
    const Case cases[] = {
        {"newer with both archives",
         R"({"version":"1.5.1","mac":"https://example.test/mac.zip","windows":"https://example.test/win.zip","notes":"n"})",
         true, "1.5.1", mac, win},
        {"same version", R"({"version":"1.5.0","mac":"https://example.test/mac.zip"})", false, "1.5.0", mac, page},
        {"shorter same beginning", R"({"version":"1.5"})", false, "1.5", page, page},
        {"number version", R"({"version":2})", true, "2", page, page},
        {"empty version", R"({"version":""})", false, "", page, page},
        {"no version", R"({"mac":"https://example.test/mac.zip"})", false, std::nullopt, mac, page},
        {"newer, archives not https",
         R"j({"version":"9","mac":"file:///etc/passwd","windows":"javascript:alert(1)"})j", true, "9", page, page},
        {"newer, empty archives", R"({"version":"9","mac":"","windows":""})", true, "9", page, page},
        {"newer, archive with a blank", R"({"version":"9","windows":"https://a b/"})", true, "9", page, page},
        {"version too long to be one", R"({"version":")" + std::string(200, '9') + R"("})", false, std::nullopt, page, page},
        {"not JSON", "<html>", false, std::nullopt, page, page},
        {"JSON list", "[1,2]", false, std::nullopt, page, page},
        {"not UTF-8", "{\"version\":\"\xff\"}", false, std::nullopt, page, page},
        {"no answer", std::nullopt, false, std::nullopt, page, page},
    };
    for (const Case& c : cases) {
        FakeFetch f{c.body};
        Outcome o = run_check(f);
        EXPECT_EQ(o.available, c.available) << c.name;
        EXPECT_EQ(o.latest, c.latest) << c.name;
        EXPECT_EQ(o.on_mac, c.on_mac) << c.name;
        EXPECT_EQ(o.on_windows, c.on_windows) << c.name;
        EXPECT_EQ(o.on_linux, page) << c.name;
        // ASSERT stops the loop at the first case that fetched other than exactly once.
        ASSERT_EQ(f.calls->size(), 1u) << c.name;
        EXPECT_EQ(f.calls->at(0), "https://example.test/version.json | TRV426 | 5000") << c.name;
    }
    // A fetch that throws ends the check as not available instead of escaping the checker's
    // thread.
    FakeFetch failing{std::nullopt, true};
    EXPECT_FALSE(run_check(failing).available);
}

TEST(UpdateCheck, RunsOnItsOwnThreadOnce) {
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> calls{0};
    // The fetch blocks on the condition variable until release is set, so the test can look at the
    // checker while its check is still in flight.
    auto fetch = [&](const std::string&, const std::string&, std::chrono::milliseconds) -> std::optional<std::string> {
        calls.fetch_add(1);
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return release; });
        return R"({"version":"1.6.0","notes":"faster"})";
    };
    UpdateChecker checker("https://example.test/version.json", "1.5.0", fetch);
    checker.start().start();  // start returns the checker; the second call does nothing
    EXPECT_FALSE(checker.available());
    EXPECT_FALSE(checker.wait(30ms));  // the check is still waiting for its answer
    {
        std::lock_guard lk(mu);
        release = true;
    }
    // Notified after the lock is released so the woken fetch can take the mutex at once.
    cv.notify_all();
    ASSERT_TRUE(checker.wait(testing::PATIENCE));
    EXPECT_TRUE(checker.available());
    EXPECT_EQ(checker.latest(), "1.6.0");
    EXPECT_EQ(checker.notes(), "faster");
    // One fetch despite the two start calls.
    EXPECT_EQ(calls.load(), 1);
}

TEST(UpdateCheck, MarkFoundRaisesTheFlagWithItsVersion) {
    // With a null fetch and no start, mark_found alone raises the flag.
    UpdateChecker checker("https://example.test/version.json", "1.5.0", nullptr);
    EXPECT_FALSE(checker.available());
    checker.mark_found("9.9.9");
    EXPECT_TRUE(checker.available());
    EXPECT_EQ(checker.latest(), "9.9.9");
    // No manifest was read, so every platform falls back to the download page.
    EXPECT_EQ(checker.download_url("linux"), DOWNLOAD_PAGE);
}

// The real fetch refuses anything but https, so a manifest address or a redirect can never make
// it talk plain http; a local https address with nobody listening fails at once, long before its
// time-out.
TEST(UpdateCheck, RealFetchSpeaksOnlyHttps) {
    testing::RawListener listener;
    std::string port = std::to_string(listener.port());
    EXPECT_EQ(https_get("http://127.0.0.1:" + port + "/version.json", "TRV426", 1000ms), std::nullopt);
    EXPECT_EQ(https_get("file:///etc/hostname", "TRV426", 1000ms), std::nullopt);
    // Both refused addresses returned without the listener ever seeing a connection.
    EXPECT_FALSE(listener.pending(100ms));  // no connection was even attempted
    std::uint16_t closed_port;
    {
        // The listener closes when this block ends, leaving a port where nothing listens.
        testing::RawListener gone;
        closed_port = gone.port();
    }
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(https_get("https://127.0.0.1:" + std::to_string(closed_port) + "/version.json", "TRV426", 120s),
              std::nullopt);
    // 60 s is half the 120 s time-out, so passing shows the refusal came from the closed port, not
    // from the clock.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 60s) << "the refused fetch waited for its time-out";
}

}  // namespace
}  // namespace tv::net
