// The title-side screens: what each shows, which callback each button runs with which
// arguments, text entry, the world list read from a saves folder, and the options steps.

#include "menu_fixture.hpp"

#include "game/settings.hpp"
#include "platform/app.hpp"
#include "typing.hpp"
#include "ui/gui_common.hpp"
#include "ui/title_menus.hpp"
#include "world/save.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

using namespace tv;
using namespace tv::ui;
using platform::Text;
namespace fs = std::filesystem;

namespace {

// Runs with HOME and the options file in a fresh temporary folder and the options at their
// defaults; everything is put back afterwards.
struct TitleMenus : MenuTest {
    // home is a fresh folder for each test. old_home holds the earlier HOME, or nothing if HOME
    // was unset, so that TearDown can put back exactly what was there.
    fs::path home;
    std::optional<std::string> old_home;

    void SetUp() override {
        MenuTest::SetUp();
        // The process id plus a counter shared by every test in the process give each test its own
        // folder, even when test processes run side by side.
        static std::atomic<int> counter{0};
        home = fs::temp_directory_path() / ("tv_menu_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // A folder left over under the same name is cleared first, so each test starts with no
        // saves and no options file.
        fs::remove_all(home);
        fs::create_directories(home);
        if (const char* h = std::getenv("HOME")) old_home = h;
        setenv("HOME", home.c_str(), 1);
        // The options file is placed inside the temporary folder, and the defaults are restored so
        // that values changed by an earlier test do not carry over.
        settings::init_options_path(false, home);
        settings::restore_defaults();
    }
    void TearDown() override {
        // The defaults are restored again before HOME goes back, so in-memory settings changed
        // here do not reach the next test.
        settings::restore_defaults();
        if (old_home) setenv("HOME", old_home->c_str(), 1);
        else unsetenv("HOME");
        // The error_code form keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(home, ec);
        MenuTest::TearDown();
    }

    // Writes one world with seed 42. Without folder, save_world picks the folder itself; with one,
    // save_world_to writes into exactly that folder, which lets a test give two worlds folders
    // whose names clash.
    void save_world(const std::string& name, const std::string& mode, std::int64_t last_played,
                    std::optional<std::string> folder = std::nullopt) {
        save::SaveRecord r;
        r.level.name = name;
        r.level.mode = mode;
        r.level.seed = 42;
        r.level.last_played = last_played;
        if (folder) ASSERT_TRUE(save::save_world_to(settings::saves_dir() / *folder, r));
        else ASSERT_TRUE(save::save_world(settings::saves_dir(), r));
    }
};

// Reads the whole file into one string, so tests can search the saved options for a line such as
// "fov:70".
std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// --- main menu ----------------------------------------------------------------------------------

TEST_F(TitleMenus, MainMenuShowsTitleSplashAndVersion) {
    // The callbacks are play, options and quit; a fourth, for multiplayer, may be added.
    MainMenu m(nullptr, [] {}, [] {}, [] {});
    struct Row {
        const char* text;
        float y, scale;
        Color color;
    };
    // Every row is centred at x 0 with origin 0 and sits 0.1 deep, like the other labels; only y,
    // scale and colour vary.
    const Row rows[] = {
        {"TESSARINE", 0.34f, 4.0f, platform::WHITE},
        {"Vesk 4.2.6  -  clone", 0.25f, 1.2f, platform::WHITE},
        {"Now multiplayer + hardcore!", 0.18f, 1.3f, platform::YELLOW},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Text* t = find_label(m, r.text);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->position(), glm::vec3(0.0f, r.y, -0.1f));
        EXPECT_EQ(t->scale(), glm::vec3(r.scale));
        EXPECT_EQ(t->color(), r.color);
        EXPECT_EQ(t->origin(), glm::vec2(0.0f));
    }
    EXPECT_EQ(m.splash()->rotation().z, -8.0f);  // turned clockwise, the right end lower

    // Both texts stay empty until set_version or show_update fills them.
    EXPECT_EQ(m.version_label()->text(), "");
    EXPECT_EQ(m.update_banner()->text(), "");
    // set_version puts a "v" in front of the given number.
    m.set_version("1.5.0");
    EXPECT_EQ(m.version_label()->text(), "v1.5.0");
    // Origin (1, -1): the right edge half the width left of x 0.86, the bottom edge half the
    // height above y -0.46.
    const glm::vec4 box = m.version_label()->bounds();
    EXPECT_NEAR(box.z, 0.86f - 0.5f * (box.z - box.x), 1e-5);
    EXPECT_NEAR(box.y, -0.46f + 0.5f * (box.w - box.y), 1e-5);
    // One line is 0.025 high per unit of scale, so at 0.7 the box is 0.0175 high. The strip test
    // in the world list uses the same 0.025.
    EXPECT_NEAR(box.w - box.y, 0.025f * 0.7f, 1e-6);
    EXPECT_EQ(m.version_label()->color(), rgb255(160, 160, 160));

    // The banner wraps the version in a fixed text and sits at y -0.3 in green.
    m.show_update("2.0");
    EXPECT_EQ(m.update_banner()->text(), "Update available: v2.0  \u2014  press U to download");
    EXPECT_EQ(m.update_banner()->position().y, -0.3f);
    EXPECT_EQ(m.update_banner()->color(), rgb255(120, 255, 120));
}

TEST_F(TitleMenus, MainMenuButtonsRunTheirCallbacks) {
    std::vector<std::string> log;
    // Each call gives a callback that records its name in log, which it captures by reference.
    const auto note = [&](const char* what) { return [&log, what] { log.emplace_back(what); }; };
    struct Case {
        const char* caption;
        float y;
        const char* want;
    };
    // The buttons are spaced 0.08 apart. Their on-screen order differs from the order of the
    // constructor's callbacks, which the log checks catch.
    const Case cases[] = {
        {"Singleplayer", 0.06f, "play"},
        {"Multiplayer", -0.02f, "multiplayer"},
        {"Options...", -0.1f, "options"},
        {"Quit Game", -0.18f, "quit"},
    };
    {
        // The constructor takes play, options, quit, then multiplayer, so a mix-up would show as
        // the wrong name in the log.
        MainMenu m(nullptr, note("play"), note("options"), note("quit"), note("multiplayer"));
        m.show();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.caption);
            MenuButton* b = find_button(m, c.caption);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->bg()->position(), glm::vec3(0.0f, c.y, -0.05f));
            log.clear();
            EXPECT_TRUE(click(*b));
            EXPECT_EQ(log, std::vector<std::string>{c.want});
        }
    }
    // Without a multiplayer callback the button plays; an unwired callback is skipped.
    MainMenu m(nullptr, note("play"), note("options"), {});
    m.show();
    log.clear();
    // With no multiplayer callback, the Multiplayer button runs play.
    EXPECT_TRUE(click(*find_button(m, "Multiplayer")));
    EXPECT_EQ(log, std::vector<std::string>{"play"});
    // The empty quit callback leaves the hovered button with nothing to run, so click() returns
    // false.
    EXPECT_FALSE(click(*find_button(m, "Quit Game")));
}

// --- LAN menu -----------------------------------------------------------------------------------

TEST_F(TitleMenus, AddressEntryTakesOnlyAddressCharacters) {
    struct Case {
        std::vector<std::string> steps;  // see feed()
        std::string ip, shown;
    };
    const std::vector<std::string> erase_all(9, "#backspace");
    const auto erase_then = [&](std::vector<std::string> more) {
        more.insert(more.begin(), erase_all.begin(), erase_all.end());
        return more;
    };
    const Case cases[] = {
        {{}, "127.0.0.1", "127.0.0.1"},
        {erase_all, "", "_"},
        {std::vector<std::string>(11, "#backspace"), "", "_"},
        {erase_then({" ", "A", "192.168", ":25"}), "192.168:25", "192.168:25"},
        {erase_then({"192.168.1.5:25565"}), "192.168.1.5:25565", "192.168.1.5:25565"},
        {{"#backspace", "-host"}, "127.0.0.-host", "127.0.0.-host"},
        // Key names type nothing; of the text only address characters count.
        {{"/", "_", " ", "#left mouse down", "#f3", "#backspace up", "#escape", "#7", "#space", "Z", "Host", "\u00e9"},
         "127.0.0.1ost",
         "127.0.0.1ost"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh menu with the default address. Typing reaches it without show().
        MultiplayerMenu m(nullptr, {}, {}, {});
        feed(m, c.steps);
        EXPECT_EQ(m.ip(), c.ip);
        EXPECT_EQ(m.ip_label()->text(), c.shown);
    }
}

TEST_F(TitleMenus, LanMenuPassesTheTypedAddressAndShowsStatus) {
    std::vector<std::string> log;
    MultiplayerMenu m(nullptr, [&] { log.emplace_back("host"); }, [&](const std::string& ip) { log.push_back("join " + ip); },
                      [&] { log.emplace_back("back"); });
    m.show();
    EXPECT_NE(find_label(m, "Join \u2014 server address:"), nullptr);
    EXPECT_NE(find_label(m, "type to edit address \u00b7 Backspace to delete"), nullptr);
    EXPECT_EQ(m.ip_label()->color(), platform::YELLOW);
    EXPECT_EQ(m.ip_label()->scale(), glm::vec3(1.5f));
    feed(m, {"#backspace", "2"});

    struct Case {
        const char* caption;
        float y;
        const char* want;
    };
    // All three buttons are 0.6 wide. Join hands its callback the typed address.
    const Case cases[] = {{"Host Game", 0.18f, "host"}, {"Join Game", -0.12f, "join 127.0.0.2"}, {"Back", -0.22f, "back"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        MenuButton* b = find_button(m, c.caption);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->bg()->scale().x, 0.6f);
        EXPECT_EQ(b->bg()->position().y, c.y);
        log.clear();
        EXPECT_TRUE(click(*b));
        EXPECT_EQ(log, std::vector<std::string>{c.want});
    }
    m.set_status("Could not connect: no welcome from server");
    EXPECT_EQ(m.status()->text(), "Could not connect: no welcome from server");
    // The status text is stored as given and drawn in a muted red.
    EXPECT_EQ(m.status()->color(), rgb255(200, 160, 160));
}

// --- world creation -----------------------------------------------------------------------------

TEST_F(TitleMenus, NameEntryKeepsToItsCharactersAndLimit) {
    // Names accept letters, digits, space, "-", "_", "'" and "!", up to NAME_LIMIT characters; an
    // empty name shows "_".
    struct Case {
        std::string start;
        std::vector<std::string> steps;  // see feed()
        std::string name, shown;
    };
    // n23 is one below the limit, so exactly one more character fits.
    const std::string n23(23, 'x');
    const std::string n30(30, 'y');
    const Case cases[] = {
        {"", {"m", "y", " ", "W", "0", "-", "_", "'", "!"}, "my W0-_'!", "my W0-_'!"},
        {"", {"Ab_C'x!"}, "Ab_C'x!", "Ab_C'x!"},
        // Key names type nothing; of the text only name characters count.
        {"", {"/", ".", ",", "#left mouse down", "#f3", "#escape", "#space", "#a", "\u00e9"}, "", "_"},
        {"ab", {"#backspace", "#backspace", "#backspace"}, "", "_"},
        {n23, {" ", "a", " "}, n23 + " ", n23 + " "},           // the 24th character is the last
        {n23, {"ab"}, n23 + "a", n23 + "a"},                      // also within one text
        {n23 + "z", {"#backspace", "q", "r"}, n23 + "q", n23 + "q"},  // backspace works at the limit
        {n30, {"a", "#backspace", "b"}, std::string(29, 'y'), std::string(29, 'y')},  // a long preset only shrinks
    };
    for (const Case& c : cases) {
        CreateWorldMenu m(nullptr, {}, {});
        // set_name sets the name directly, without the typing rules.
        m.set_name(c.start);
        feed(m, c.steps);
        EXPECT_EQ(m.name(), c.name) << c.start;
        EXPECT_EQ(m.name_label()->text(), c.shown) << c.start;
    }
}

TEST_F(TitleMenus, CreateHandsOnTheTrimmedNameModeAndSwitches) {
    std::vector<std::tuple<std::string, bool, std::string, bool>> calls;
    int back = 0;
    CreateWorldMenu m(
        nullptr, [&](const std::string& mode, bool starter, const std::string& name, bool commands) {
            calls.emplace_back(mode, starter, name, commands);
        },
        [&] { ++back; });
    m.show();
    EXPECT_EQ(m.name(), "New World");
    EXPECT_EQ(m.mode(), "survival");
    EXPECT_EQ(m.desc_label()->text(), "Gather, build, mine takes time, limited blocks.");

    MenuButton* create = find_button(m, "Create New World");
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(click(*create));
    // The surrounding spaces are trimmed, so "My Base" is handed on.
    m.set_name("  My Base  ");
    EXPECT_TRUE(click(*create));
    // A name of spaces only falls back to "New World" when handed on.
    m.set_name("   ");
    // Mode button 2 is hardcore; the starter kit and commands switches both turn ON before the
    // third create.
    EXPECT_TRUE(click(m.mode_button(2)));
    EXPECT_TRUE(click(m.starter_button()));
    EXPECT_TRUE(click(m.commands_button()));
    EXPECT_EQ(m.starter_button().text(), "Starter Kit: ON");
    EXPECT_EQ(m.commands_button().text(), "Commands: ON");
    EXPECT_TRUE(click(*create));
    // Commands is switched off after the third create, so the recorded call keeps true.
    EXPECT_TRUE(click(m.commands_button()));
    EXPECT_EQ(m.commands_button().text(), "Commands: OFF");

    using Call = std::tuple<std::string, bool, std::string, bool>;
    const std::vector<Call> want = {
        {"survival", false, "New World", false},
        {"survival", false, "My Base", false},
        {"hardcore", true, "New World", true},
    };
    // Each click on Create records one call, three in all, with the values the switches had at
    // that moment.
    EXPECT_EQ(calls, want);
    EXPECT_TRUE(click(*find_button(m, "Cancel")));
    EXPECT_EQ(back, 1);
}

// The mode buttons sit at x -0.34, 0 and 0.34 on y 0.08, each 0.3 wide. Clicking one sets mode()
// to MODES at its index and shows the matching description.
TEST_F(TitleMenus, ModeButtonsSelectDescribeAndTintTheChoice) {
    CreateWorldMenu m(nullptr, {}, {});
    const char* descriptions[] = {"Gather, build, mine takes time, limited blocks.",
                                  "Fly, instant break, unlimited blocks, no damage.",
                                  "Survival + permadeath: one life, tougher mobs."};
    const float xs[] = {-0.34f, 0.0f, 0.34f};
    // update() on a hidden screen gives no button the SELECTED tint.
    m.update();  // hidden: no tint yet
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.mode_button(i).tint(), MenuButton::NORMAL);
    m.show();
    for (int chosen = 0; chosen < 3; ++chosen) {
        SCOPED_TRACE(chosen);
        MenuButton& b = m.mode_button(chosen);
        EXPECT_EQ(b.bg()->position(), glm::vec3(xs[chosen], 0.08f, -0.05f));
        EXPECT_EQ(b.bg()->scale().x, 0.3f);
        EXPECT_TRUE(click(b));
        EXPECT_EQ(m.mode(), CreateWorldMenu::MODES[chosen]);
        EXPECT_EQ(m.desc_label()->text(), descriptions[chosen]);
        m.update();
        for (int i = 0; i < 3; ++i) {
            // After update() only the chosen button carries SELECTED; the other two are back to
            // NORMAL.
            EXPECT_EQ(m.mode_button(i).tint(), i == chosen ? MenuButton::SELECTED : MenuButton::NORMAL);
            EXPECT_EQ(m.mode_button(i).label()->color(), i == chosen ? platform::YELLOW : platform::WHITE);
        }
    }
    // The choice and the switches stay from one visit to the next.
    m.toggle_starter();
    m.hide();
    m.show();
    EXPECT_EQ(m.mode(), "hardcore");
    EXPECT_TRUE(m.starter());
}

// A text set while the window is narrow is laid out at once, before any frame: every status line,
// notice, name and row of the list inside the window, on one line where shrinking it is enough; a
// typed address too long for the window shows its end.
TEST_F(TitleMenus, TextsSetInANarrowWindowKeepInsideIt) {
    // A 600 × 900 window is narrower than tall. half is the screen's half width in UI units, 600 /
    // 900 / 2 ≈ 0.333.
    backend->set_window_size({600, 900});
    const float half = 600.0f / 900.0f / 2.0f;
    const std::string reason =
        "Could not save the world: the folder ~/.tessarine_v426_clone/saves/A_long_name could not be written";
    MainMenu main(nullptr, {}, {}, {});
    MultiplayerMenu lan(nullptr, {}, {}, {});
    CreateWorldMenu create(nullptr, {}, {});
    WorldSelectMenu list(nullptr, {}, {}, {}, {});
    const std::string address = "192.168.100.200:25565-and-then-some-more-typed-into-the-field";
    // Each case sets a text, names the Text to check (nullptr picks a list row after the set) and
    // says whether it must stay on one line.
    const struct {
        const char* what;
        std::function<void()> set;
        std::shared_ptr<Text> line;
        bool one_line;
    } cases[] = {
        {"the notice", [&] { main.show_notice(reason); }, main.notice(), false},
        {"the update banner", [&] { main.show_update("4.3.0-rc1+build.20240101.abcdef"); }, main.update_banner(), true},
        {"the address", [&] {
             // Nine backspaces clear the default address before the long one is typed.
             feed(lan, std::vector<std::string>(9, "#backspace"));
             feed(lan, {address});
         },
         lan.ip_label(), true},
        {"the LAN status", [&] { lan.set_status("Could not connect to " + address); }, lan.status(), false},
        {"the name", [&] {
             // Twelve backspaces are more than the 9 characters of "New World"; then the name is
             // typed at its full limit.
             feed(create, std::vector<std::string>(12, "#backspace"));
             feed(create, {std::string(CreateWorldMenu::NAME_LIMIT, 'W')});
         },
         create.name_label(), true},
        {"the list's status", [&] { list.set_status(reason); }, list.status(), false},
        {"a row of the list shown", [&] {
             list.show();
             // The world is saved after the list was built, so refresh() is needed to make rows
             // for it.
             save_world("Listed", "survival", 1000);
             list.refresh(save::list_worlds(settings::saves_dir()));
             // One world gives two rows: its play button and its Delete.
             ASSERT_EQ(list.rows().size(), 2u);
         },
         nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        // With one world, rows()[1] is that world's Delete, and its caption must stay inside the
        // window too.
        const std::shared_ptr<Text> line = c.line ? c.line : list.rows()[1]->label();  // the row's Delete
        const glm::vec4 b = line->bounds();
        EXPECT_GE(b.x, -half);
        EXPECT_LE(b.z, half);
        if (c.one_line) {
            EXPECT_EQ(line->layout().lines.size(), 1u);
        }
    }
    EXPECT_EQ(lan.ip(), address);
    EXPECT_EQ(lan.ip_label()->text(), "\u2026" + address.substr(address.size() - (lan.ip_label()->text().size() - 3)));
    // The name of NAME_LIMIT W's needed a scale below 1.4 to fit.
    EXPECT_LT(create.name_label()->scale().x, 1.4f);
    const glm::vec3 strip = list.status_strip()->scale();
    // The strip behind the list's status is no wider than the whole window, 2 × half.
    EXPECT_LE(strip.x, 2.0f * half) << "the strip behind the status line as laid out";
    // The long reason wraps, so the strip is at least two lines high, at 0.025 per unit of scale.
    EXPECT_GE(strip.y, 2.0f * 0.025f * list.status()->scale().y) << "two lines at least";
}

// --- world list ---------------------------------------------------------------------------------

// In a window too narrow for a screen's buttons they narrow, all by one share and drawn in toward
// the centre line, so that every face lies inside the window and every caption on its face, and
// they still take clicks there; a caption too long for its face at any size is cut at its end (the
// button keeps its whole text). Back in a 16:9 window every button is as it was built.
TEST_F(TitleMenus, InANarrowWindowButtonsNarrowAndCaptionsKeepToTheirFaces) {
    const std::string long_name = "A world whose name runs on and on, far wider than any row of the list could hold";
    save_world(long_name, "survival", 1001);
    save_world("Short", "creative", 1002);
    std::vector<std::string> log;
    // The callbacks are play with an entry, create, delete with an entry, and back.
    WorldSelectMenu list(nullptr, [&](const save::WorldEntry& e) { log.push_back("play " + e.name); }, {},
                         [&](const save::WorldEntry& e) { log.push_back("delete " + e.name); }, {});
    list.refresh(save::list_worlds(settings::saves_dir()));
    CreateWorldMenu create(nullptr, {}, {});
    // Both screens start hidden; the loop shows each in turn, then hides it again.
    create.hide();

    // Records the x and the width of every face, to compare layouts before and after resizing.
    const auto built = [](const Screen& s) {
        std::vector<glm::vec2> faces;  // x and width of each face
        for (const auto& b : s.buttons()) faces.emplace_back(b->bg()->position().x, b->bg()->scale().x);
        return faces;
    };
    const std::vector<glm::vec2> list_built = built(list), create_built = built(create);
    // Half widths are 0.333, 0.667 and 0.889; the last, 16:9, must give back the layout as built.
    const glm::ivec2 windows[] = {{600, 900}, {800, 600}, {1280, 720}};
    for (const glm::ivec2 size : windows) {
        SCOPED_TRACE(::testing::PrintToString(size.x) + " x " + ::testing::PrintToString(size.y));
        backend->set_window_size(size);
        const float half = static_cast<float>(size.x) / static_cast<float>(size.y) / 2.0f;
        for (Screen* s : {static_cast<Screen*>(&list), static_cast<Screen*>(&create)}) {
            s->show();
            for (const auto& b : s->buttons()) {
                SCOPED_TRACE(b->text());
                const glm::vec3 p = b->bg()->position(), sc = b->bg()->scale();
                // Faces keep WINDOW_MARGIN from each edge; 1e-5 allows for float rounding.
                EXPECT_GE(p.x - sc.x / 2.0f, -half + gui::WINDOW_MARGIN - 1e-5f);
                EXPECT_LE(p.x + sc.x / 2.0f, half - gui::WINDOW_MARGIN + 1e-5f);
                const glm::vec4 caption = b->label()->bounds();
                EXPECT_GE(caption.x, p.x - sc.x / 2.0f);
                EXPECT_LE(caption.z, p.x + sc.x / 2.0f);
                EXPECT_EQ(b->label()->position().x, p.x) << "the caption centred on its face";
            }
            if (size.x == 1280) {
                // At 16:9 every face has its built x and width again, so narrowing never carries
                // over from one window size to the next.
                EXPECT_EQ(built(*s), s == &list ? list_built : create_built);
            }
            s->hide();
        }
        EXPECT_GE(create.mode_button(2).label()->scale().x, 1.1f) << "a caption that fits keeps its size";
        // Two worlds give four rows. The long-named world was played earlier (1001 against 1002),
        // so it comes second, in rows 2 and 3.
        ASSERT_EQ(list.rows().size(), 4u);
        const MenuButton& long_row = *list.rows()[2];
        EXPECT_EQ(long_row.text(), long_name + "   \u00b7   survival");
        const std::string& cut = long_row.label()->text();
        EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
        // rfind at position 0 checks that the cut label, without its ellipsis, is the start of the
        // row's full text.
        EXPECT_EQ(long_row.text().rfind(cut.substr(0, cut.size() - 3), 0), 0u) << cut;
        EXPECT_EQ(list.rows()[1]->label()->text(), "Delete");

        list.show();
        // The pointer first moves below every Delete, so that the next Delete click is taken.
        point({0.0f, -0.45f});
        list.update();  // off every Delete: the last one's click is over
        log.clear();
        EXPECT_TRUE(click(*list.rows()[2]));
        EXPECT_TRUE(click(*list.rows()[3]));
        // Clicks on the narrowed faces still run the actions of the right world.
        EXPECT_EQ(log, (std::vector<std::string>{"play " + long_name, "delete " + long_name}));
        list.hide();
    }
}


TEST_F(TitleMenus, WorldListShowsTheFiveNewestSavedWorlds) {
    // last_played runs from 1001 to 1006; odd-numbered worlds are survival, even-numbered ones
    // creative.
    for (int i = 1; i <= 6; ++i) save_world("World " + std::to_string(i), i % 2 ? "survival" : "creative", 1000 + i);
    std::vector<std::string> log;
    WorldSelectMenu m(
        nullptr, [&](const save::WorldEntry& e) { log.push_back("play " + e.name); }, [&] { log.emplace_back("create"); },
        [&](const save::WorldEntry& e) {
            log.push_back("delete " + e.name);
            save::delete_world_folder(settings::saves_dir(), e.folder);
        },
        [&] { log.emplace_back("back"); });
    m.show();
    m.refresh(save::list_worlds(settings::saves_dir()));

    // Five worlds are shown, each with a play row and a Delete row, so ten rows.
    ASSERT_EQ(m.rows().size(), 10u);
    EXPECT_FALSE(m.empty_label()->visible());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const int n = 6 - i;  // newest first
        const MenuButton& play = *m.rows()[2 * i];
        const MenuButton& del = *m.rows()[2 * i + 1];
        EXPECT_EQ(play.text(), "World " + std::to_string(n) + "   \u00b7   " + (n % 2 ? "survival" : "creative"));
        EXPECT_EQ(del.text(), "Delete");
        // Rows are 0.11 apart from y 0.3 downward: 0.3, 0.19, 0.08, -0.03 and -0.14.
        const float y = 0.3f - 0.11f * i;
        EXPECT_NEAR(play.bg()->position().y, y, 1e-6);
        // The play face spans -0.4 to 0.26, and Delete spans 0.32 to 0.48, so the two never
        // overlap.
        EXPECT_EQ(play.bg()->position().x, -0.07f);
        EXPECT_EQ(play.bg()->scale().x, 0.66f);
        EXPECT_EQ(del.bg()->position().x, 0.4f);
        EXPECT_EQ(del.bg()->scale().x, 0.16f);
        EXPECT_TRUE(play.bg()->visible());
    }
    // World 1, the oldest of six, gets no row.
    EXPECT_EQ(find_button(m, "World 1   \u00b7   survival"), nullptr);  // the sixth is not reachable

    EXPECT_TRUE(click(*m.rows()[2]));
    EXPECT_EQ(log.back(), "play World 5");
    // rows[1] is World 6's Delete. The pointer comes from a play row, not another Delete, so the
    // click is taken; this delete callback also removes the folder.
    EXPECT_TRUE(click(*m.rows()[1]));
    EXPECT_EQ(log.back(), "delete World 6");
    // After World 6 is gone, the list runs from World 5 down to World 1.
    m.refresh(save::list_worlds(settings::saves_dir()));  // as the owner reopens the list
    ASSERT_EQ(m.rows().size(), 10u);
    EXPECT_EQ(m.rows()[0]->text(), "World 5   \u00b7   survival");
    EXPECT_EQ(m.rows()[8]->text(), "World 1   \u00b7   survival");
    // Twelve buttons are ten rows plus Create New World and Back, so the old rows were removed,
    // not kept beside the new ones.
    EXPECT_EQ(m.buttons().size(), 12u);  // the old rows are gone from the screen

    EXPECT_TRUE(click(*find_button(m, "Create New World")));
    EXPECT_TRUE(click(*find_button(m, "Back")));
    EXPECT_EQ(log[log.size() - 2], "create");
    EXPECT_EQ(log.back(), "back");
}

TEST_F(TitleMenus, WorldRowsCarryTheFolderOfTheirWorld) {
    // Two names, one folder name: each row must lead to its own folder.
    save_world("My World", "survival", 10);
    // "My World" is saved to the folder My_World, so this world is forced into "My_World (2)". The
    // rows must still tell the two apart.
    save_world("My_World", "hardcore", 20, "My_World (2)");
    std::vector<save::WorldEntry> got;
    WorldSelectMenu m(nullptr, [&](const save::WorldEntry& e) { got.push_back(e); }, {}, [&](const save::WorldEntry& e) {
        got.push_back(e);
    }, {});
    m.show();
    const auto worlds = save::list_worlds(settings::saves_dir());
    m.refresh(worlds);
    ASSERT_EQ(m.rows().size(), 4u);
    // rows[0] is the newer world's play button (last played 20); rows[3] is the Delete of "My
    // World".
    EXPECT_TRUE(click(*m.rows()[0]));
    EXPECT_TRUE(click(*m.rows()[3]));
    ASSERT_EQ(got.size(), 2u);
    // The callback receives the same entry list_worlds returned, folder included.
    EXPECT_EQ(got[0], worlds[0]);
    EXPECT_EQ(got[0].folder, "My_World (2)");
    EXPECT_EQ(got[1].name, "My World");
    EXPECT_EQ(got[1].folder, "My_World");
}

// A Delete takes a click only once the pointer has left every Delete since the last deletion.
// Moving from one Delete to another does not count; moving onto a world's name does.
TEST_F(TitleMenus, ASecondClickOnDeleteWithoutLeavingTheButtonDeletesNothing) {
    for (int i = 1; i <= 4; ++i) save_world("World " + std::to_string(i), "survival", 1000 + i);
    std::vector<std::string> deleted;
    std::unique_ptr<WorldSelectMenu> m;
    // As the owner does: delete at once, then read the list again (the next world moves up).
    m = std::make_unique<WorldSelectMenu>(nullptr, [](const save::WorldEntry&) {}, [] {}, [&](const save::WorldEntry& e) {
        deleted.push_back(e.name);
        save::delete_world_folder(settings::saves_dir(), e.folder);
        m->refresh(save::list_worlds(settings::saves_dir()));
    }, [] {});
    m->show();
    m->refresh(save::list_worlds(settings::saves_dir()));
    // Delete buttons sit at x 0.4; the first row is at y 0.3 and the second at 0.19.
    const glm::vec2 first_delete{0.4f, 0.3f};
    const glm::vec2 second_delete{0.4f, 0.3f - 0.11f};
    struct Step {
        const char* what;
        glm::vec2 at;
        bool click;  // else the pointer only moves there, and a frame passes
        std::vector<std::string> deleted_after;
    };
    const Step steps[] = {
        {"a single click deletes at once", first_delete, true, {"World 4"}},
        {"the double click's second click, on the row moved up", first_delete, true, {"World 4"}},
        {"a frame with the pointer still there", first_delete, false, {"World 4"}},
        {"a third click in the same place", first_delete, true, {"World 4"}},
        {"to another Delete, never off them", second_delete, false, {"World 4"}},
        {"a click there", second_delete, true, {"World 4"}},
        {"the pointer leaves the Delete buttons", {0.0f, -0.45f}, false, {"World 4"}},
        {"a single click again deletes", first_delete, true, {"World 4", "World 3"}},
        {"and again only after leaving", first_delete, true, {"World 4", "World 3"}},
        {"off onto a world's name", {-0.07f, 0.3f}, false, {"World 4", "World 3"}},
        {"back: the next world goes", second_delete, true, {"World 4", "World 3", "World 1"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        if (st.click) {
            // The result is not checked: whether a callback ran is read from deleted instead.
            click(st.at);
        } else {
            point(st.at);
        }
        m->update();  // the owner updates the shown screen every frame
        EXPECT_EQ(deleted, st.deleted_after);
    }
    ASSERT_EQ(m->rows().size(), 2u);
    // World 4, World 3 and then World 1, which had moved into the second row, are gone, so only
    // World 2 is left.
    EXPECT_EQ(m->rows()[0]->text(), "World 2   \u00b7   survival");
}

TEST_F(TitleMenus, AWorldOpenElsewhereSaysSoWhereItsModeStands) {
    WorldSelectMenu m(nullptr, {}, {}, {}, {});
    m.show();
    // The sixth field marks a world that needs a newer version, and the seventh a world open in
    // another game. Either replaces the mode in the row's text.
    const std::vector<save::WorldEntry> worlds = {
        {"Busy", "creative", 1, 3, "Busy", false, true},
        {"Later", "survival", 1, 2, "Later", true, false},
        {"Plain", "hardcore", 1, 1, "Plain", false, false},
    };
    m.refresh(worlds);
    ASSERT_EQ(m.rows().size(), 6u);
    EXPECT_EQ(m.rows()[0]->text(), "Busy   \u00b7   open in another game");
    EXPECT_EQ(m.rows()[2]->text(), "Later   \u00b7   needs a newer version");
    EXPECT_EQ(m.rows()[4]->text(), "Plain   \u00b7   hardcore");
}

// The status line under the rows reads on a dark strip behind it, as large as its text with a
// small margin, and only while it says something; rebuilding the rows clears it.
TEST_F(TitleMenus, TheWorldListsStatusLineHasItsStripOnlyWhileItSaysSomething) {
    // A single world, so the rows exist when the status is set.
    save_world("Solo", "creative", 5);
    WorldSelectMenu m(nullptr, {}, {}, {}, {});
    m.show();
    m.refresh(save::list_worlds(settings::saves_dir()));
    const platform::Text& line = *m.status();
    const platform::Entity& strip = *m.status_strip();
    EXPECT_EQ(line.text(), "");
    EXPECT_FALSE(strip.visible()) << "a strip with no status";

    // The second text holds a newline, so its strip must cover two lines.
    for (const char* text : {"\"Solo\" is open in another game.",
                             "\"Solo\" is too large for this game to open.\nIts files are left as they are."}) {
        SCOPED_TRACE(text);
        m.set_status(text);
        EXPECT_EQ(line.text(), text);
        EXPECT_EQ(line.color(), gui::WARNING_TEXT);
        ASSERT_TRUE(line.visible());
        ASSERT_TRUE(strip.visible());
        const glm::vec4 box = line.bounds();
        const glm::vec3 at = strip.position(), size = strip.scale();
        EXPECT_NEAR(at.x, (box.x + box.z) / 2.0f, 1e-4f) << "not centred on its text";
        EXPECT_NEAR(at.y, (box.y + box.w) / 2.0f, 1e-4f) << "not centred on its text";
        // In each dimension the strip is larger than the text box by less than 0.05.
        for (const auto& [strip_size, text_size] : {std::pair{size.x, box.z - box.x}, std::pair{size.y, box.w - box.y}}) {
            EXPECT_GT(strip_size, text_size) << "the text runs past its strip";
            EXPECT_LT(strip_size, text_size + 0.05f) << "not fitted to its text";
        }
        EXPECT_GT(at.z, line.position().z) << "the strip is in front of its text";

        // Hiding hides the strip, and showing brings it back while the status still has text.
        m.hide();
        EXPECT_FALSE(strip.visible());
        m.show();
        EXPECT_TRUE(strip.visible());
    }
    m.set_status("");
    EXPECT_FALSE(strip.visible());
    m.set_status("\"Solo\" could not be opened.");
    // refresh() clears the status text, and the strip goes with it.
    m.refresh(save::list_worlds(settings::saves_dir()));
    EXPECT_EQ(line.text(), "") << "the rows were rebuilt";
    EXPECT_FALSE(strip.visible());
    m.hide();
    m.show();
    EXPECT_FALSE(strip.visible());
}

// The empty label shows only while the screen is shown and the list has no worlds.
TEST_F(TitleMenus, EmptyLabelShowsExactlyWhenNoWorldIsListed) {
    WorldSelectMenu m(nullptr, {}, {}, {}, {});
    // A refresh while hidden leaves the empty label hidden too.
    m.hide();
    m.refresh(save::list_worlds(settings::saves_dir()));
    EXPECT_FALSE(m.empty_label()->visible());
    m.show();
    EXPECT_TRUE(m.empty_label()->visible());
    EXPECT_EQ(m.empty_label()->text(), "No saved worlds yet \u2014 create one!");
    EXPECT_TRUE(m.rows().empty());

    save_world("Solo", "creative", 5);
    m.refresh(save::list_worlds(settings::saves_dir()));
    EXPECT_FALSE(m.empty_label()->visible());
    m.hide();
    m.show();
    EXPECT_FALSE(m.empty_label()->visible());
    ASSERT_EQ(m.rows().size(), 2u);
    EXPECT_TRUE(m.rows()[0]->bg()->visible());

    // Rows rebuilt while the screen is hidden stay hidden.
    m.hide();
    // Rows rebuilt while the screen is hidden stay hidden, and a click on them finds no callback.
    m.refresh(save::list_worlds(settings::saves_dir()));
    EXPECT_FALSE(m.rows()[0]->bg()->visible());
    EXPECT_FALSE(click(*m.rows()[0]));
}

// --- options ------------------------------------------------------------------------------------

TEST_F(TitleMenus, OptionsStepsClampAndLabelsTruncate) {
    // Each case restores the defaults, applies its preset, builds a fresh menu and clicks at
    // (button_x, button_y): x -0.18 steps down and 0.18 steps up. The rows are at y 0.19 for
    // sensitivity, 0.02 for FOV, -0.15 for sound and -0.32 for music.
    struct Case {
        const char* what;
        std::function<void()> preset;
        float button_y;
        float button_x;
        std::function<double()> value;
        double want;
        std::function<std::shared_ptr<Text>(const OptionsMenu&)> label;
        std::string before, after;
    };
    auto sens = [] { return settings::mouse_sensitivity; };
    auto fov = [] { return settings::fov; };
    auto sound = [] { return static_cast<double>(settings::sound_volume); };
    auto music = [] { return static_cast<double>(settings::music_volume); };
    auto sens_l = [](const OptionsMenu& m) { return m.sensitivity_label(); };
    auto fov_l = [](const OptionsMenu& m) { return m.fov_label(); };
    auto sound_l = [](const OptionsMenu& m) { return m.sound_label(); };
    auto music_l = [](const OptionsMenu& m) { return m.music_label(); };
    const Case cases[] = {
        {"sensitivity up", [] {}, 0.19f, 0.18f, sens, 140.0, sens_l, "Mouse Sensitivity: 130", "Mouse Sensitivity: 140"},
        {"sensitivity 500 down", [] { settings::mouse_sensitivity = 500.0; }, 0.19f, -0.18f, sens, 300.0, sens_l,
         "Mouse Sensitivity: 500", "Mouse Sensitivity: 300"},
        {"sensitivity floor", [] { settings::mouse_sensitivity = 45.5; }, 0.19f, -0.18f, sens, 40.0, sens_l,
         "Mouse Sensitivity: 45", "Mouse Sensitivity: 40"},
        {"fov fraction up", [] { settings::fov = 67.5; }, 0.02f, 0.18f, fov, 72.5, fov_l, "FOV: 67", "FOV: 72"},
        {"fov ceiling", [] { settings::fov = 88.0; }, 0.02f, 0.18f, fov, 90.0, fov_l, "FOV: 88", "FOV: 90"},
        {"fov down", [] {}, 0.02f, -0.18f, fov, 60.0, fov_l, "FOV: 65", "FOV: 60"},
        {"sound down", [] {}, -0.15f, -0.18f, sound, 70.0, sound_l, "Sound Volume: 80", "Sound Volume: 70"},
        {"sound floor", [] { settings::sound_volume = 4; }, -0.15f, -0.18f, sound, 0.0, sound_l, "Sound Volume: 4",
         "Sound Volume: 0"},
        {"sound huge", [] { settings::sound_volume = 2147483647; }, -0.15f, 0.18f, sound, 100.0, sound_l,
         "Sound Volume: 2147483647", "Sound Volume: 100"},
        {"music up", [] {}, -0.32f, 0.18f, music, 60.0, music_l, "Music Volume: 50", "Music Volume: 60"},
        {"music ceiling", [] { settings::music_volume = 95; }, -0.32f, 0.18f, music, 100.0, music_l,
         "Music Volume: 95", "Music Volume: 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings::restore_defaults();
        c.preset();
        OptionsMenu m(nullptr, settings::values, {}, {});
        m.show();
        EXPECT_EQ(c.label(m)->text(), c.before);
        EXPECT_TRUE(click({c.button_x, c.button_y}));
        EXPECT_DOUBLE_EQ(c.value(), c.want);
        EXPECT_EQ(c.label(m)->text(), c.after);
    }
}

TEST_F(TitleMenus, OptionsDoneSavesThenGoesWhereItWasOpenedFrom) {
    std::vector<std::string> log;
    // The first callback is the way back, and the second runs on Done and saves here. The log
    // order shows Done runs the save first.
    OptionsMenu m(nullptr, settings::values, [&] { log.emplace_back("menu"); }, [&] {
        settings::save();
        log.emplace_back("saved");
    });
    m.show();
    EXPECT_NE(find_label(m, "Options"), nullptr);
    MenuButton* done = find_button(m, "Done");
    ASSERT_NE(done, nullptr);
    // Done sits at y -0.44, below the four option rows.
    EXPECT_EQ(done->bg()->position().y, -0.44f);

    EXPECT_TRUE(click({0.18f, 0.02f}));  // FOV +5
    // A step changes the setting in memory only; nothing is written until Done.
    EXPECT_FALSE(fs::exists(settings::options_path()));
    EXPECT_TRUE(click(*done));
    EXPECT_EQ(log, (std::vector<std::string>{"saved", "menu"}));
    // FOV went from 65 to 70 and is written as "fov:70".
    EXPECT_NE(read_text(settings::options_path()).find("fov:70"), std::string::npos);

    // set_back replaces where Done leads.
    m.set_back([&] { log.emplace_back("pause"); });
    settings::fov = 30.0;
    m.done();  // what Escape on this screen runs
    EXPECT_EQ(log.back(), "pause");
    // A value set directly, even 30, is saved as it is, without the step's clamping.
    EXPECT_NE(read_text(settings::options_path()).find("fov:30"), std::string::npos);
}
