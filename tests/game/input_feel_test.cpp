// Input as a player meets it: the view does not turn when the mouse is captured (playing starts,
// resumes, a screen closes, the window comes back), and typed text lands in the open field as
// typed, the key that opened the field not included.

#include "game_fixture.hpp"

#include "ui/chat_bar.hpp"
#include "ui/creative_screen.hpp"
#include "ui/death_screen.hpp"
#include "ui/pause_menu.hpp"
#include "ui/title_menus.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace tv::gametest {
namespace {

const glm::vec2 OFF_CENTRE_MOTION{-180.0f, 260.0f};  // pixels moved in the frame of the switch

struct InputFeel : GameTest {
    void SetUp() override {
        GameTest::SetUp();
        settings::help_seen = 1;
        make_game();
    }

    // A left click on the screen's button `caption` (whose text starts with it), the pointer
    // having just travelled there: that travel is this frame's motion. The screen has been up
    // long enough to take clicks.
    void click(const ui::Screen& screen, const std::string& caption) {
        const ui::MenuButton* button = nullptr;
        for (const auto& b : screen.buttons())
            if (b->text().rfind(caption, 0) == 0) button = b.get();
        ASSERT_NE(button, nullptr) << caption;
        backend->pass_time(platform::DOUBLE_CLICK_SECONDS + 0.1);
        backend->set_pointer(glm::vec2(button->bg()->position()));
        backend->move_mouse(OFF_CENTRE_MOTION);
        key("left mouse");
        backend->release("left mouse");
    }

    // A key pressed in the middle of a mouse movement.
    void key_while_moving(const std::string& name) {
        backend->set_pointer({0.4f, -0.3f});
        backend->move_mouse(OFF_CENTRE_MOTION);
        key(name);
    }

    // A world with the player looking somewhere, saved and left: the world list shows it.
    void saved_world(const std::string& name, double yaw, double pitch) {
        WorldStart how = WorldStart::new_world("survival");
        how.name = name;
        game->start_game(how);
        game->player->yaw = yaw;
        game->player->pitch = pitch;
        game->quit_to_menu();
    }
};

struct Capture {
    const char* name;
    std::function<void(InputFeel&)> before;  // up to the moment before the switch
    std::function<void(InputFeel&)> capture;  // the player's action that captures the mouse
    double yaw, pitch;                        // the view the player has afterwards
};

TEST_F(InputFeel, CapturingTheMouseNeverTurnsTheView) {
    const auto paused = [](InputFeel& t) {
        t.start();
        t.game->open_pause();
    };
    const auto inventory_open = [](const char* mode) {
        return [mode](InputFeel& t) {
            t.start(mode);
            t.game->toggle_inventory();
        };
    };
    const std::vector<Capture> cases = {
        {"create a world",
         [](InputFeel& t) { t.game->open_create(); },
         [](InputFeel& t) { t.click(*t.game->create_menu, "Create New World"); }, 0.0, 0.0},
        {"load a world",
         [](InputFeel& t) {
             t.saved_world("Looked Around", 35.0, 12.0);
             t.game->open_worlds();
         },
         [](InputFeel& t) { t.click(*t.game->world_menu, "Looked Around"); }, 35.0, 12.0},
        {"resume from the pause menu", paused, [](InputFeel& t) { t.click(*t.game->pause_menu, "Back to Game"); },
         0.0, 0.0},
        {"resume by escape", paused, [](InputFeel& t) { t.key_while_moving("escape"); }, 0.0, 0.0},
        {"back from the options to the pause menu, then resume",
         [paused](InputFeel& t) {
             paused(t);
             t.game->open_options_pause();
             t.key_while_moving("escape");
         },
         [](InputFeel& t) { t.click(*t.game->pause_menu, "Back to Game"); }, 0.0, 0.0},
        {"close the inventory", inventory_open("survival"), [](InputFeel& t) { t.key_while_moving("e"); }, 0.0, 0.0},
        {"close the creative screen", inventory_open("creative"),
         [](InputFeel& t) { t.key_while_moving("escape"); }, 0.0, 0.0},
        {"close the chat bar",
         [](InputFeel& t) {
             t.start();
             t.game->allow_commands = true;
             t.key("t");
         },
         [](InputFeel& t) { t.key_while_moving("escape"); }, 0.0, 0.0},
        {"respawn",
         [](InputFeel& t) {
             t.start();
             t.game->player->stats.health = 0;
             t.frames(1);
             ASSERT_EQ(t.game->state, State::dead);
         },
         [](InputFeel& t) { t.click(*t.game->death_screen, "Respawn"); }, 0.0, 0.0},
        {"the window regains the focus",
         [](InputFeel& t) { t.start(); },
         [](InputFeel& t) {
             t.backend->set_pointer({-0.6f, 0.45f});  // moved elsewhere while another window had it
             t.backend->regain_focus();
             t.frames(1);
         },
         0.0, 0.0},
    };
    for (const Capture& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.before(*this);
        if (HasFatalFailure()) return;
        frames(2);  // whatever an earlier capture settled is long past
        c.capture(*this);
        frames(5);
        ASSERT_EQ(game->state, State::playing);
        ASSERT_TRUE(app->mouse().locked);
        EXPECT_DOUBLE_EQ(game->player->yaw, c.yaw);
        EXPECT_DOUBLE_EQ(game->player->pitch, c.pitch);
        // Look itself works again at once.
        backend->move_mouse({72.0f, 0.0f});
        frames(1);
        EXPECT_GT(game->player->yaw, c.yaw);
    }
}

// ---------------------------------------------------------------------------------------------
// Typed text

// A key and the text it types (empty for a key that types nothing).
using Stroke = std::pair<std::string, std::string>;

// Strokes for text typed on a plain keyboard, where each character's key is named after it.
std::vector<Stroke> strokes(std::string_view text) {
    std::vector<Stroke> out;
    for (char c : text) out.emplace_back(c == ' ' ? "space" : std::string(1, c), std::string(1, c));
    return out;
}

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Typing {
    const char* name;
    std::function<void(InputFeel&)> open;
    std::vector<Stroke> keys;                  // all in one frame, a press and its text each
    std::function<std::string(Game&)> field;  // what the field holds afterwards
    std::string want;
};

TEST_F(InputFeel, TypedTextReachesEachFieldThroughItsFilter) {
    const auto name = [](Game& g) { return g.create_menu->name(); };
    const auto address = [](Game& g) { return g.mp_menu->ip(); };
    const auto chat = [](Game& g) { return g.chat->input(); };
    const auto search = [](Game& g) { return g.creative_screen->query; };
    const auto playing_with_commands = [](InputFeel& t) {
        t.start();
        t.game->allow_commands = true;
    };
    const auto creative = [](InputFeel& t) { t.start("creative"); };
    const std::vector<Stroke> erase_name(9, {"backspace", ""});
    const std::vector<Stroke> erase_address(9, {"backspace", ""});
    const std::vector<Typing> cases = {
        {"world name with capitals and symbols", [](InputFeel& t) { t.game->open_create(); },
         erase_name + std::vector<Stroke>{{"a", "A"}, {"b", "b"}, {"-", "_"}, {"c", "C"}, {"'", "'"}, {"x", "x"},
                                          {"1", "!"}},
         name, "Ab_C'x!"},
        {"world name refuses other symbols", [](InputFeel& t) { t.game->open_create(); },
         strokes(" /.,") + std::vector<Stroke>{{"e", "\u00e9"}, {"2", "\""}}, name, "New World "},
        {"address with a port", [](InputFeel& t) { t.game->open_multiplayer(); },
         erase_address + strokes("192.168.1.5") + std::vector<Stroke>{{";", ":"}} + strokes("25565"), address,
         "192.168.1.5:25565"},
        {"address refuses capitals and blanks", [](InputFeel& t) { t.game->open_multiplayer(); },
         std::vector<Stroke>{{"h", "H"}, {"space", " "}, {"/", "/"}, {"h", "h"}}, address, "127.0.0.1h"},
        {"t opens the chat without typing itself", playing_with_commands,
         strokes("tgive") + std::vector<Stroke>{{"space", " "}, {"d", "D"}, {"-", "_"}, {"x", "x"}}, chat, "/give D_x"},
        {"/ opens the chat without typing itself", playing_with_commands, strokes("/tp 1 ~2"), chat, "/tp 1 ~2"},
        {"e opens the creative screen without typing itself", creative, strokes("ewood") + strokes("e"), search,
         "woode"},
        {"creative search takes letters, digits and blanks", creative,
         std::vector<Stroke>{{"e", "e"}, {"p", "P"}, {"i", "i"}, {"-", "_"}, {"space", " "}, {"2", "@"}, {"3", "3"}},
         search, "Pi 3"},
    };
    for (const Typing& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.open(*this);
        frames(1);  // the field is up for a frame before anyone types
        for (const auto& [k, text] : c.keys) {
            if (text.empty()) backend->press(k);
            else backend->press(k, text);
            backend->release(k);
        }
        frames(1);
        EXPECT_EQ(c.field(*game), c.want);
        EXPECT_TRUE(app->text_input());
    }
}

TEST_F(InputFeel, TextIsTakenOnlyWhileAFieldIsOpen) {
    EXPECT_FALSE(app->text_input()) << "main menu";
    game->open_create();
    frames(1);
    EXPECT_TRUE(app->text_input());
    key("escape");
    EXPECT_FALSE(app->text_input()) << "world list";
    start();
    game->allow_commands = true;
    frames(1);
    EXPECT_FALSE(app->text_input()) << "playing";
    backend->press("t", "t");
    frames(1);
    EXPECT_TRUE(app->text_input()) << "chat bar";
    backend->press("enter");
    backend->push_text("x");  // text that arrives after the bar closed goes nowhere
    frames(1);
    EXPECT_FALSE(app->text_input());
    EXPECT_EQ(game->chat->input(), "/");
    EXPECT_FALSE(game->chat->visible());
    // Keys that would type in a field do their own work in play.
    backend->press("e", "e");
    frames(1);
    EXPECT_TRUE(game->inv_open);
    EXPECT_FALSE(app->text_input()) << "survival inventory";
}

}  // namespace
}  // namespace tv::gametest
