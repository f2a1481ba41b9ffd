/*
 * Checks how the settings module loads and saves its key:value options file. The fixture points
 * HOME and the options path at a fresh temporary folder, resets every value to its default, and
 * puts both back afterwards. Load tests write a file, capture stderr around settings::load, and
 * compare all seven values at once through Values. They also compare the exact error lines, each
 * prefixed with the file's path. Save tests read the written bytes back and check key order,
 * number format, the kept-aside copy of an unreadable file and that a failed save leaves the old
 * file whole. The last tests cover where the data and saves folders resolve under HOME.
 */
#include "game/settings.hpp"

#include "util/file_kinds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tv {
namespace {

namespace fs = std::filesystem;

// The exact bytes save writes for the defaults: fixed key order, doubles with a decimal point,
// integers bare. Several tests compare whole files against it, so any change to save's order or
// format must be matched here.
const char* const DEFAULT_TEXT =
    "mouse_sensitivity:130.0\nmouse_smoothing:0.5\nfov:65.0\nrender_distance:4\nhelp_seen:0\nsound_volume:80\n"
    "music_volume:50\n";

// The seven values at once, for comparing whole states.
struct Values {
    // Each default comes from Options, so a default-built Values equals the state right after
    // restore_defaults; the load cases build on that.
    double sensitivity = Options::DEFAULT_MOUSE_SENSITIVITY;
    double smoothing = Options::DEFAULT_MOUSE_SMOOTHING;
    double fov = Options::DEFAULT_FOV;
    int render_distance = Options::DEFAULT_RENDER_DISTANCE;
    int help_seen = Options::DEFAULT_HELP_SEEN;
    int sound = Options::DEFAULT_SOUND_VOLUME;
    int music = Options::DEFAULT_MUSIC_VOLUME;

    // Aggregate initialisation is positional, so the globals must be listed in the same order as
    // the fields above.
    static Values current() {
        return {settings::mouse_sensitivity, settings::mouse_smoothing, settings::fov, settings::render_distance,
                settings::help_seen,         settings::sound_volume,    settings::music_volume};
    }
    // Doubles are compared exactly, which the cases rely on: for example ".5e-1" must parse to the
    // same double as the literal 0.05.
    bool operator==(const Values&) const = default;
};

// Lets gtest print both sides of a failed Values comparison as readable numbers.
std::ostream& operator<<(std::ostream& os, const Values& v) {
    return os << "{" << v.sensitivity << ", " << v.smoothing << ", " << v.fov << ", " << v.render_distance << ", "
              << v.help_seen << ", " << v.sound << ", " << v.music << "}";
}

// Binary mode, so CR bytes come back exactly as written; a file that cannot be opened reads as an
// empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Binary mode, so "\r\n" and lone "\r" line ends reach the file unchanged.
void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Every test runs with HOME pointing at a fresh temporary folder and the options file in a
// temporary program folder, so nothing real is read or written.
class Settings : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place, which is why it gets the string's own writable buffer;
    // a failed ASSERT here stops the test before anything touches HOME.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tv_settings_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        home_ = root_ / "home";
        program_ = root_ / "program";
        fs::create_directories(home_);
        fs::create_directories(program_);
        // Kept as an optional so that TearDown can tell an unset HOME from an empty one and put
        // back the same state.
        if (const char* h = std::getenv("HOME")) old_home_ = h;
        setenv("HOME", home_.c_str(), 1);
        // false puts options.txt in the given program folder; DataFolders shows that true puts it
        // in the data folder instead.
        settings::init_options_path(false, program_);
        settings::restore_defaults();
    }
    void TearDown() override {
        if (old_home_)
            setenv("HOME", old_home_->c_str(), 1);
        else
            unsetenv("HOME");
        // Resets the globals again so that values set by one test never reach the next.
        settings::restore_defaults();
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }

    fs::path options_file() const { return program_ / "options.txt"; }

    fs::path root_, home_, program_;
    std::optional<std::string> old_home_;
};

// Each case feeds one file to load and lists the values it should leave and the stderr lines it
// should print, in line order.
TEST_F(Settings, LoadReadsEachLineOnItsOwnAndNamesEveryBadOne) {
    struct Case {
        const char* name;
        std::string text;
        Values want;
        // The error-stream lines, each after "<file>:": the line number and what was wrong.
        std::vector<std::string> errors;
    };
    Values d;
    // Copies the defaults and applies one edit, so each case names only the values its file
    // changes.
    auto with = [&d](auto edit) {
        Values v = d;
        edit(v);
        return v;
    };
    const Case cases[] = {
        {"the defaults file", DEFAULT_TEXT, d, {}},
        {"a lone fov line", "fov:70\n", with([](Values& v) { v.fov = 70.0; }), {}},
        {"a bad value skips its own line only", "fov:70\nmusic_volume:10\nsound_volume:abc\nhelp_seen:1\n",
         with([](Values& v) { v.fov = 70.0; v.music = 10; v.help_seen = 1; }),
         {"3: sound_volume is not a number; skipped"}},
        {"keys are exact", "FOV:70\nfov :70\nFov:70\n", d,
         {"1: unknown option \"FOV\"; skipped", "2: unknown option \"fov \"; skipped",
          "3: unknown option \"Fov\"; skipped"}},
        {"blanks around the value and the line", "  fov: 70 \nmusic_volume:\t12\t\n",
         with([](Values& v) { v.fov = 70.0; v.music = 12; }), {}},
        {"render distance kept", "render_distance:9", with([](Values& v) { v.render_distance = 9; }), {}},
        {"integers truncate toward zero, then into their range",
         "music_volume:55.7\nsound_volume:1.9\nhelp_seen:-0.5\nrender_distance:-7.9\n",
         with([](Values& v) { v.music = 55; v.sound = 1; v.help_seen = 0; v.render_distance = 1; }),
         {"4: render_distance is outside 1..32; set to 1"}},
        {"exponents, signs and bare fractions",
         "render_distance:1e1\nfov:+72.5\nmouse_smoothing:.5e-1\nmouse_sensitivity:250.\n",
         with([](Values& v) { v.render_distance = 10; v.fov = 72.5; v.smoothing = 0.05; v.sensitivity = 250.0; }), {}},
        {"every option is clamped into its range",
         "mouse_sensitivity:1e308\nmouse_smoothing:0\nfov:179\nrender_distance:2147483647\nhelp_seen:7\n"
         "sound_volume:99999999999\nmusic_volume:-3e9\n",
         with([](Values& v) {
             // Values beyond int range, such as 99999999999 and -3e9, still clamp to 100 and 0,
             // and 2147483647 becomes 32. Each end reached prints the range and the value it was
             // set to.
             v.sensitivity = 300.0; v.smoothing = 0.05; v.fov = 90.0; v.render_distance = 32; v.help_seen = 1;
             v.sound = 100; v.music = 0;
         }),
         {"1: mouse_sensitivity is outside 40..300; set to 300", "2: mouse_smoothing is outside 0.05..1; set to 0.05",
          "3: fov is outside 30..90; set to 90", "4: render_distance is outside 1..32; set to 32",
          "5: help_seen is outside 0..1; set to 1", "6: sound_volume is outside 0..100; set to 100",
          "7: music_volume is outside 0..100; set to 0"}},
        {"the range ends themselves load quietly", "mouse_sensitivity:40\nfov:90\nmouse_smoothing:1\n",
         with([](Values& v) { v.sensitivity = 40.0; v.fov = 90.0; v.smoothing = 1.0; }), {}},
        {"inf is skipped", "fov:70\nmouse_sensitivity:inf\nmusic_volume:1\n",
         with([](Values& v) { v.fov = 70.0; v.music = 1; }), {"2: mouse_sensitivity is not a number; skipped"}},
        {"nan is skipped", "mouse_smoothing:nan\nfov:70\n", with([](Values& v) { v.fov = 70.0; }),
         {"1: mouse_smoothing is not a number; skipped"}},
        {"beyond the range of a double is skipped", "fov:1e400\nmusic_volume:1\n",
         with([](Values& v) { v.music = 1; }), {"1: fov is not a number; skipped"}},
        {"an empty value is skipped", "fov:\nmusic_volume:1\n", with([](Values& v) { v.music = 1; }),
         {"1: fov is not a number; skipped"}},
        {"split at the first colon", "music_volume:1\nfov:70:5\nsound_volume:2\n",
         with([](Values& v) { v.music = 1; v.sound = 2; }), {"2: fov is not a number; skipped"}},
        {"hex is no decimal", "fov:0x10\n", d, {"1: fov is not a number; skipped"}},
        {"lines without a colon and unknown keys are skipped", "hello\n\n   \nvolume:abc\nfov:70\n",
         with([](Values& v) { v.fov = 70.0; }),
         {"1: not a key:value line; skipped", "4: unknown option \"volume\"; skipped"}},
        {"binary garbage is named, never echoed",
         std::string("\x00\xff\xfe:\x01\n", 6) + "\x7f\x80garbage\nfov:\x80\x81\nfov:70\n",
         with([](Values& v) { v.fov = 70.0; }),
         {"1: unknown option; skipped", "2: not a key:value line; skipped", "3: fov is not a number; skipped"}},
        {"the last repeated key wins", "fov:70\nfov:80\n", with([](Values& v) { v.fov = 80.0; }), {}},
        {"CRLF line ends", "fov:70\r\nmusic_volume:10\r\n", with([](Values& v) { v.fov = 70.0; v.music = 10; }), {}},
        {"lone CR line ends", "fov:70\rmusic_volume:10\rhelp_seen:1",
         with([](Values& v) { v.fov = 70.0; v.music = 10; v.help_seen = 1; }), {}},
    };
    // Each case starts from the defaults, because load leaves alone any option its file does not
    // name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings::restore_defaults();
        write_file(options_file(), c.text);
        ::testing::internal::CaptureStderr();
        // Everything load prints to stderr between CaptureStderr and GetCapturedStderr is compared
        // whole below.
        settings::load();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Values::current(), c.want);
        std::string want_err;
        // Every expected line becomes "<full path>:<text>\n". A case with no errors therefore
        // demands a completely silent load.
        for (const std::string& e : c.errors) want_err += options_file().string() + ":" + e + "\n";
        EXPECT_EQ(err, want_err);
    }
}

TEST_F(Settings, AFloodOfBadLinesIsNamedInAFewLinesAndTheGoodOnesStillCount) {
    std::string text = "fov:70\n";
    for (int i = 0; i < 20000; ++i) text += "x\n";
    text += "music_volume:12\n";
    // The text must stay within OPTIONS_FILE_CAP: a larger file is refused whole, which is a
    // different case, shown further on.
    ASSERT_LE(text.size(), settings::OPTIONS_FILE_CAP);
    write_file(options_file(), text);
    ::testing::internal::CaptureStderr();
    settings::load();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings::fov, 70.0);
    EXPECT_EQ(settings::music_volume, 12);
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // The first MAX_REPORTED_LINES bad lines are named one per line, and one summary line counts
    // the rest. With a limit of N, the summary says 20000 - N more.
    ASSERT_EQ(lines.size(), settings::MAX_REPORTED_LINES + 1) << err;
    EXPECT_EQ(lines.front(), options_file().string() + ":2: not a key:value line; skipped");
    EXPECT_EQ(lines.back(), options_file().string() + ": " + std::to_string(20000 - settings::MAX_REPORTED_LINES) +
                                " more such lines");
}

// Save writes all seven keys from the current values. The bad fov line and the control-byte line
// vanish, fov:75 survives, and 1e99 is clamped to 100 on load and saved as such.
TEST_F(Settings, ASaveAfterBadLinesKeepsEveryGoodOne) {
    write_file(options_file(), "mouse_sensitivity:200\nfov:abc\nfov:75\n\x01\x02\nsound_volume:30\n"
                               "music_volume:1e99\nrender_distance:6\n");
    ::testing::internal::CaptureStderr();
    settings::load();
    ::testing::internal::GetCapturedStderr();
    settings::save();
    EXPECT_EQ(read_file(options_file()), "mouse_sensitivity:200.0\nmouse_smoothing:0.5\nfov:75.0\nrender_distance:6\n"
                                         "help_seen:0\nsound_volume:30\nmusic_volume:100\n");
}

// Roughly two million bytes, far above the cap: load refuses the whole file, so even its good
// first line is not applied.
TEST_F(Settings, AFileThatCouldNotBeReadIsKeptAsideByTheNextSave) {
    // A million bad lines are far past the cap: one line says the file cannot be read.
    std::string text = "fov:70\n";
    for (int i = 0; i < 1000000; ++i) text += "x\n";
    write_file(options_file(), text);
    ::testing::internal::CaptureStderr();
    settings::load();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The refusal takes exactly one line however many bad lines the file holds; a failure prints
    // only the first 500 characters.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err.substr(0, 500);
    EXPECT_EQ(Values::current(), Values{});

    ::testing::internal::CaptureStderr();
    // The first save after a refused read moves the old file aside under a ".damaged" name, says
    // so once, and writes the defaults.
    settings::save();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, options_file().string() + " could not be read; it is kept as " + options_file().string() +
                        ".damaged\n");
    EXPECT_EQ(read_file(options_file()), DEFAULT_TEXT);
    EXPECT_EQ(read_file(program_ / "options.txt.damaged"), text);
    // Only once: the file written now is the game's own.
    ::testing::internal::CaptureStderr();
    // A second save is silent and leaves the kept copy as it was, because the refusal was cleared
    // when the game wrote its own file.
    settings::save();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file(program_ / "options.txt.damaged"), text);
}

// A missing options file is no error: load changes nothing and creates no file.
TEST_F(Settings, MissingFileKeepsValuesAndCreatesNothing) {
    settings::fov = 80.0;
    settings::load();
    EXPECT_EQ(settings::fov, 80.0);
    EXPECT_FALSE(fs::exists(options_file()));
}

TEST_F(Settings, AFileThatCannotBeReadKeepsEveryValue) {
    // Good lines, so that a reader that went ahead anyway would change the values.
    const std::string good = "fov:70\nmusic_volume:12\nsound_volume:34\n";
    // Each kind builds a file at the options path that load must refuse, given the cap and good
    // lines to contain.
    for (const testfiles::FileKind& kind : testfiles::bad_file_kinds()) {
        SCOPED_TRACE(kind.name);
        // Whatever the previous kind left at the path, file or folder, is removed before the next
        // kind is made.
        fs::remove_all(options_file());
        kind.make(options_file(), settings::OPTIONS_FILE_CAP, good);
        settings::restore_defaults();
        // fov is set to 33, outside the defaults, so a load that went ahead would show in the
        // comparison below.
        settings::fov = 33.0;
        ::testing::internal::CaptureStderr();
        testfiles::promptly(kind.name, [] { settings::load(); });
        const std::string err = ::testing::internal::GetCapturedStderr();
        Values want;
        want.fov = 33.0;
        // A truncated file keeps what its whole lines set; the cut line is named and skipped.
        const bool truncated = std::string(kind.name) == "truncated";
        // For the truncated kind, the whole first line still sets fov to 70, and its cut second
        // line is the only message.
        if (truncated) want.fov = 70.0;
        EXPECT_EQ(Values::current(), want);
        if (truncated)
            EXPECT_EQ(err, options_file().string() + ":2: not a key:value line; skipped\n");
        else if (std::string(kind.name) == "empty")
            EXPECT_EQ(err, "");
        else
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Save goes through a temporary options.txt.tmp, which must be gone once the file is in place.
TEST_F(Settings, SaveWritesTheDefaultsFile) {
    settings::save();
    EXPECT_EQ(read_file(options_file()), DEFAULT_TEXT);
    EXPECT_FALSE(fs::exists(program_ / "options.txt.tmp"));
}

TEST_F(Settings, SaveAndLoadRoundTrip) {
    settings::mouse_sensitivity = 250.0;
    settings::mouse_smoothing = 1.0 / 3.0;
    settings::fov = 67.5;
    settings::render_distance = 9;
    settings::help_seen = 1;
    settings::sound_volume = 0;
    settings::music_volume = 3;
    const Values saved = Values::current();
    settings::save();
    // One third is written with 16 significant digits, the shortest text that reads back to the
    // same double, so the exact comparison after load holds.
    EXPECT_EQ(read_file(options_file()),
              "mouse_sensitivity:250.0\nmouse_smoothing:0.3333333333333333\nfov:67.5\nrender_distance:9\n"
              "help_seen:1\nsound_volume:0\nmusic_volume:3\n");
    settings::restore_defaults();
    settings::load();
    EXPECT_EQ(Values::current(), saved);
}

// Each value is written as the shortest text that reads back, with ".0" added when that text has
// no point or exponent. Exponents follow printf style, such as 1e-05 and 1e+16.
TEST_F(Settings, FractionsAreShortestAndAlwaysHaveADecimalPoint) {
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {{130.0, "130.0"}, {0.1, "0.1"},          {100000.0, "100000.0"}, {0.0001, "0.0001"},
                          {1e-5, "1e-05"}, {1e16, "1e+16"},   {1.5e300, "1.5e+300"},  {-2.25, "-2.25"},
                          {0.0, "0.0"},      {123456.789, "123456.789"}};
    for (const Case& c : cases) {
        settings::fov = c.v;
        settings::save();
        std::istringstream lines(read_file(options_file()));
        std::string line;
        // Keys are written in a fixed order, so the third line is always the fov line.
        std::getline(lines, line);
        std::getline(lines, line);
        std::getline(lines, line);
        EXPECT_EQ(line, std::string("fov:") + c.text);
        // What the file says reads back, within the field of view's range.
        settings::fov = -1;
        ::testing::internal::CaptureStderr();
        settings::load();
        ::testing::internal::GetCapturedStderr();
        // Load clamps what it reads. For example, 130.0 comes back as 90, 0.1 and -2.25 come back
        // as 30, and 67.5-style values inside the range come back unchanged.
        EXPECT_EQ(settings::fov, Options::FOV_RANGE.clamp(c.v)) << c.text;
    }
}

TEST_F(Settings, AFailedSaveLeavesTheOldFileWhole) {
    write_file(options_file(), "fov:70\n");
    // A folder in the temporary file's place makes creating that file fail, so save must stop
    // before it touches options.txt.
    fs::create_directory(program_ / "options.txt.tmp");  // the temporary file cannot be made
    settings::fov = 90.0;
    settings::save();
    EXPECT_EQ(read_file(options_file()), "fov:70\n");

    // A save into a folder that does not exist fails quietly too.
    settings::init_options_path(false, root_ / "missing");
    settings::save();
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(Settings, DataFolders) {
    const fs::path data = home_ / ".tessarine_v426_clone";
    // base_dir resolves to a fixed folder under HOME and creates it; saves_dir creates "saves"
    // beneath it.
    EXPECT_EQ(settings::base_dir(), data);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_EQ(settings::saves_dir(), data / "saves");
    EXPECT_TRUE(fs::is_directory(data / "saves"));

    // The packaged build keeps options.txt in the data folder.
    settings::init_options_path(true, program_);
    EXPECT_EQ(settings::options_path(), data / "options.txt");
    settings::save();
    EXPECT_EQ(read_file(data / "options.txt"), DEFAULT_TEXT);
}

TEST_F(Settings, DataFolderFallsBackToHome) {
    // A plain file already has the data folder's name, so base_dir falls back to HOME itself.
    write_file(home_ / ".tessarine_v426_clone", "not a folder");
    EXPECT_EQ(settings::base_dir(), home_);
    // saves_dir returns its path even when it cannot be made.
    write_file(home_ / "saves", "not a folder either");
    EXPECT_EQ(settings::saves_dir(), home_ / "saves");
}

// An empty HOME resolves to the same folder as an unset one, and that folder is not an empty path.
TEST_F(Settings, EmptyHomeCountsAsUnset) {
    unsetenv("HOME");
    const fs::path unset = settings::home_dir();
    setenv("HOME", "", 1);
    EXPECT_EQ(settings::home_dir(), unset);
    EXPECT_FALSE(unset.empty());
}

}  // namespace
}  // namespace tv
