#include "game/settings.hpp"

#include "util/file_kinds.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace tv {
namespace {

namespace fs = std::filesystem;

const char* const DEFAULT_TEXT =
    "mouse_sensitivity:130.0\nmouse_smoothing:0.5\nfov:65.0\nrender_distance:4\nhelp_seen:0\nsound_volume:80\n"
    "music_volume:50\n";

// The seven values at once, for comparing whole states.
struct Values {
    double sensitivity = Options::DEFAULT_MOUSE_SENSITIVITY;
    double smoothing = Options::DEFAULT_MOUSE_SMOOTHING;
    double fov = Options::DEFAULT_FOV;
    int render_distance = Options::DEFAULT_RENDER_DISTANCE;
    int help_seen = Options::DEFAULT_HELP_SEEN;
    int sound = Options::DEFAULT_SOUND_VOLUME;
    int music = Options::DEFAULT_MUSIC_VOLUME;

    static Values current() {
        return {settings::mouse_sensitivity, settings::mouse_smoothing, settings::fov, settings::render_distance,
                settings::help_seen,         settings::sound_volume,    settings::music_volume};
    }
    bool operator==(const Values&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Values& v) {
    return os << "{" << v.sensitivity << ", " << v.smoothing << ", " << v.fov << ", " << v.render_distance << ", "
              << v.help_seen << ", " << v.sound << ", " << v.music << "}";
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Every test runs with HOME pointing at a fresh temporary folder and the options file in a
// temporary program folder, so nothing real is read or written.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tv_settings_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        home_ = root_ / "home";
        program_ = root_ / "program";
        fs::create_directories(home_);
        fs::create_directories(program_);
        if (const char* h = std::getenv("HOME")) old_home_ = h;
        setenv("HOME", home_.c_str(), 1);
        settings::init_options_path(false, program_);
        settings::restore_defaults();
    }
    void TearDown() override {
        if (old_home_)
            setenv("HOME", old_home_->c_str(), 1);
        else
            unsetenv("HOME");
        settings::restore_defaults();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path options_file() const { return program_ / "options.txt"; }

    fs::path root_, home_, program_;
    std::optional<std::string> old_home_;
};

TEST_F(Settings, LoadParsesLinesByTheFileRules) {
    struct Case {
        const char* name;
        std::string text;
        Values want;
    };
    Values d;
    auto with = [&d](auto edit) {
        Values v = d;
        edit(v);
        return v;
    };
    const Case cases[] = {
        {"the defaults file", DEFAULT_TEXT, d},
        {"a lone fov line", "fov:70\n", with([](Values& v) { v.fov = 70.0; })},
        {"a bad value stops reading", "fov:70\nmusic_volume:10\nsound_volume:abc\nhelp_seen:1\n",
         with([](Values& v) { v.fov = 70.0; v.music = 10; })},
        {"keys are exact", "FOV:70\nfov :70\nFov:70\n", d},
        {"blanks around the value and the line", "  fov: 70 \nmusic_volume:\t12\t\n",
         with([](Values& v) { v.fov = 70.0; v.music = 12; })},
        {"render distance kept", "render_distance:9", with([](Values& v) { v.render_distance = 9; })},
        {"integers truncate toward zero",
         "music_volume:55.7\nsound_volume:1.9\nhelp_seen:-0.5\nrender_distance:-7.9\n",
         with([](Values& v) { v.music = 55; v.sound = 1; v.help_seen = 0; v.render_distance = -7; })},
        {"exponents, signs and bare fractions",
         "render_distance:1e2\nfov:+72.5\nmouse_smoothing:.5e-1\nmouse_sensitivity:500.\n",
         with([](Values& v) { v.render_distance = 100; v.fov = 72.5; v.smoothing = 0.05; v.sensitivity = 500.0; })},
        {"inf stops reading", "fov:70\nmouse_sensitivity:inf\nmusic_volume:1\n", with([](Values& v) { v.fov = 70.0; })},
        {"nan stops reading", "mouse_smoothing:nan\nfov:70\n", d},
        {"out of double range stops reading", "fov:1e400\nmusic_volume:1\n", d},
        {"beyond the integer range is clamped and reading goes on", "sound_volume:99999999999\nmusic_volume:-3e9\nfov:70\n",
         with([](Values& v) { v.sound = 2147483647; v.music = -2147483647 - 1; v.fov = 70.0; })},
        {"the integer limits themselves load",
         "sound_volume:2147483647.9\nmusic_volume:-2147483648\n",
         with([](Values& v) { v.sound = 2147483647; v.music = -2147483647 - 1; })},
        {"an empty value stops reading", "fov:\nmusic_volume:1\n", d},
        {"split at the first colon", "music_volume:1\nfov:70:5\nsound_volume:2\n", with([](Values& v) { v.music = 1; })},
        {"hex is no decimal", "fov:0x10\n", d},
        {"lines without a colon and unknown keys are skipped", "hello\n\nvolume:abc\nfov:70\n",
         with([](Values& v) { v.fov = 70.0; })},
        {"the last repeated key wins", "fov:70\nfov:80\n", with([](Values& v) { v.fov = 80.0; })},
        {"CRLF line ends", "fov:70\r\nmusic_volume:10\r\n", with([](Values& v) { v.fov = 70.0; v.music = 10; })},
        {"lone CR line ends", "fov:70\rmusic_volume:10\rhelp_seen:1",
         with([](Values& v) { v.fov = 70.0; v.music = 10; v.help_seen = 1; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings::restore_defaults();
        write_file(options_file(), c.text);
        settings::load();
        EXPECT_EQ(Values::current(), c.want);
    }
}

TEST_F(Settings, MissingFileKeepsValuesAndCreatesNothing) {
    settings::fov = 80.0;
    settings::load();
    EXPECT_EQ(settings::fov, 80.0);
    EXPECT_FALSE(fs::exists(options_file()));
}

TEST_F(Settings, AFileThatCannotBeReadKeepsEveryValue) {
    // Good lines, so that a reader that went ahead anyway would change the values.
    const std::string good = "fov:70\nmusic_volume:12\nsound_volume:34\n";
    for (const testfiles::FileKind& kind : testfiles::bad_file_kinds()) {
        SCOPED_TRACE(kind.name);
        fs::remove_all(options_file());
        kind.make(options_file(), settings::OPTIONS_FILE_CAP, good);
        settings::restore_defaults();
        settings::fov = 33.0;
        ::testing::internal::CaptureStderr();
        testfiles::promptly(kind.name, [] { settings::load(); });
        const std::string err = ::testing::internal::GetCapturedStderr();
        Values want;
        want.fov = 33.0;
        // A truncated file keeps what its whole lines set; the cut line ends the reading.
        if (std::string(kind.name) == "truncated") want.fov = 70.0;
        EXPECT_EQ(Values::current(), want);
        const bool whole_text = std::string(kind.name) == "truncated" || std::string(kind.name) == "empty";
        EXPECT_EQ(err.empty(), whole_text) << err;
    }
}

TEST_F(Settings, SaveWritesTheDefaultsFile) {
    settings::save();
    EXPECT_EQ(read_file(options_file()), DEFAULT_TEXT);
    EXPECT_FALSE(fs::exists(program_ / "options.txt.tmp"));
}

TEST_F(Settings, SaveAndLoadRoundTrip) {
    settings::mouse_sensitivity = 500.0;
    settings::mouse_smoothing = 1.0 / 3.0;
    settings::fov = 67.5;
    settings::render_distance = 9;
    settings::help_seen = 1;
    settings::sound_volume = 0;
    settings::music_volume = -3;
    const Values saved = Values::current();
    settings::save();
    EXPECT_EQ(read_file(options_file()),
              "mouse_sensitivity:500.0\nmouse_smoothing:0.3333333333333333\nfov:67.5\nrender_distance:9\n"
              "help_seen:1\nsound_volume:0\nmusic_volume:-3\n");
    settings::restore_defaults();
    settings::load();
    EXPECT_EQ(Values::current(), saved);
}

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
        std::getline(lines, line);
        std::getline(lines, line);
        std::getline(lines, line);
        EXPECT_EQ(line, std::string("fov:") + c.text);
        settings::fov = -1;
        settings::load();
        EXPECT_EQ(settings::fov, c.v) << c.text;
    }
}

TEST_F(Settings, AFailedSaveLeavesTheOldFileWhole) {
    write_file(options_file(), "fov:70\n");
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
    write_file(home_ / ".tessarine_v426_clone", "not a folder");
    EXPECT_EQ(settings::base_dir(), home_);
    // saves_dir returns its path even when it cannot be made.
    write_file(home_ / "saves", "not a folder either");
    EXPECT_EQ(settings::saves_dir(), home_ / "saves");
}

TEST_F(Settings, EmptyHomeCountsAsUnset) {
    unsetenv("HOME");
    const fs::path unset = settings::home_dir();
    setenv("HOME", "", 1);
    EXPECT_EQ(settings::home_dir(), unset);
    EXPECT_FALSE(unset.empty());
}

}  // namespace
}  // namespace tv
