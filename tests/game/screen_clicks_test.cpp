// Clicks and the screens they open: the rest of a double click, clicks that waited through the
// frame that opened a screen, and the clicking of a fight the death screen came up over press
// nothing on the new screen or in the world; clicks on a screen that has been up a while press
// at once.

#include "game_fixture.hpp"

#include "blocks/block_registry.hpp"
#include "items/stack.hpp"
#include "ui/block_screens.hpp"
#include "ui/death_screen.hpp"
#include "ui/pause_menu.hpp"
#include "ui/title_menus.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tv::gametest {
namespace {

struct ScreenClicks : GameTest {
    void SetUp() override {
        GameTest::SetUp();
        make_game();
    }

    static glm::vec2 centre_of(const ui::Screen& s, const std::string& caption) {
        for (const auto& b : s.buttons())
            if (b->text() == caption) return glm::vec2(b->bg()->position());
        ADD_FAILURE() << "no button \"" << caption << "\"";
        return glm::vec2(10.0f);
    }

    // A saved world with its level file alone, listed by `last_played` (newest first).
    void save_world(const std::string& name, int last_played) {
        const fs::path dir = saves() / name;
        fs::create_directories(dir);
        std::ofstream(dir / "level.json") << "{\"version\": 1, \"name\": \"" << name
                                          << "\", \"mode\": \"survival\", \"seed\": 5, \"last_played\": " << last_played
                                          << "}";
    }

    // A button press (and release) at `at`, at the backend's clock plus `after` seconds.
    void press_at(glm::vec2 at, double after, bool release = true) {
        backend->set_pointer(at);
        const double t = backend->now() + after;
        platform::KeyEvent down("left mouse", platform::KeyAction::Press);
        down.time = t;
        backend->push(down);
        if (!release) return;
        platform::KeyEvent up("left mouse", platform::KeyAction::Release);
        up.time = t + 0.02;
        backend->push(up);
    }

    // What a player does, `at` seconds into a scene: a key or a mouse button goes down, and up
    // `hold` seconds later; a click lands where `where` says the pointer is then (the world's
    // clicks need no place: the crosshair aims them).
    struct Act {
        double at;
        std::string key;
        std::function<glm::vec2(ScreenClicks&)> where = {};
        double hold = 0.08;
    };
    // Plays the acts out over frames of the given lengths, in turn, until `after` seconds past the
    // last; each frame reads what happened since the frame before, at the times it happened, as a
    // window system stamps its events. The state after each frame goes into `states` when it
    // differs from the one before.
    void play_out(const std::vector<Act>& acts, const std::vector<double>& frame_lengths, double after = 0.3) {
        struct Ev {
            double at;
            bool press;
            const Act* act;
        };
        std::vector<Ev> evs;
        const double t0 = backend->now() + 0.01;
        for (const Act& a : acts) {
            evs.push_back({t0 + a.at, true, &a});
            evs.push_back({t0 + a.at + a.hold, false, &a});
        }
        std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.at < b.at; });
        states = {game->state};
        std::size_t next = 0;
        for (std::size_t f = 0; backend->now() < evs.back().at + after; ++f) {
            for (; next < evs.size() && evs[next].at <= backend->now(); ++next) {
                const Ev& e = evs[next];
                platform::KeyEvent k(e.act->key, e.press ? platform::KeyAction::Press : platform::KeyAction::Release);
                k.time = e.at;
                if (e.act->where) backend->set_pointer(e.act->where(*this));
                backend->push(k);
            }
            backend->set_frame_time(frame_lengths[f % frame_lengths.size()]);
            app->step();
            if (game->state != states.back()) states.push_back(game->state);
        }
    }
    std::vector<State> states;

    // A button of a screen, looked up when the click comes.
    static std::function<glm::vec2(ScreenClicks&)> on(ui::Screen* (*screen)(ScreenClicks&), std::string caption) {
        return [screen, caption](ScreenClicks& t) { return t.centre_of(*screen(t), caption); };
    }

    // A double click at `at` (80 ms between the presses) on a screen that has been up a while,
    // the second button held down; both in one slow frame, or the second on a later frame.
    void double_click(glm::vec2 at, bool one_frame) {
        backend->pass_time(platform::DOUBLE_CLICK_SECONDS + 0.1);
        press_at(at, 0.0);
        if (!one_frame) {
            app->step();
            backend->pass_time(0.08 - 0.05);  // the frame took 0.05 s
            press_at(at, 0.0, false);
        } else {
            press_at(at, 0.08, false);
        }
        app->step();
    }
};

// Every pair of screens where one button opens a screen with a button under the same pixel, and
// every button that leads into the world.
TEST_F(ScreenClicks, TheRestOfADoubleClickPressesNothingOnTheScreenItOpened) {
    struct Case {
        const char* what;
        std::function<glm::vec2(ScreenClicks&)> first;  // brings up the first screen; the pixel
        State after;
        std::function<void(ScreenClicks&)> check;       // more to look at, or empty
    };
    const auto not_quit = [](ScreenClicks& t) { EXPECT_FALSE(t.app->quitting()) << "the game quits"; };
    const auto in_world = [](ScreenClicks& t) {
        ASSERT_NE(t.game->player, nullptr);
        EXPECT_FALSE(t.app->held("left mouse")) << "the held second press mines";
        EXPECT_FALSE(t.game->inv_open);
    };
    const std::vector<Case> cases = {
        {"the lower half of Save and Quit to Title, over the title's Quit Game",
         [](ScreenClicks& t) {
             t.start();
             t.game->open_pause();
             return t.centre_of(*t.game->pause_menu, "Save and Quit to Title") - glm::vec2(0.0f, 0.02f);
         },
         State::menu, not_quit},
        {"Singleplayer, over the third world's row",
         [](ScreenClicks& t) {
             t.save_world("Alpha", 30);
             t.save_world("Bravo", 20);
             t.save_world("Charlie", 10);
             t.game->goto_menu();
             return t.centre_of(*t.game->main_menu, "Singleplayer") + glm::vec2(0.0f, 0.015f);
         },
         State::worlds, [](ScreenClicks& t) { EXPECT_EQ(t.game->player, nullptr) << "Charlie was opened"; }},
        {"the world list's Create New World, over the creation screen's",
         [](ScreenClicks& t) {
             t.game->open_worlds();
             return t.centre_of(*t.game->world_menu, "Create New World") + glm::vec2(0.0f, 0.02f);
         },
         State::create, [](ScreenClicks& t) { EXPECT_EQ(t.game->player, nullptr) << "a world was created"; }},
        {"the LAN menu's Back, over Quit Game",
         [](ScreenClicks& t) {
             t.game->open_multiplayer();
             return t.centre_of(*t.game->mp_menu, "Back") + glm::vec2(0.0f, 0.02f);
         },
         State::menu, not_quit},
        {"Options..., over the sound's +",
         [](ScreenClicks& t) {
             t.game->goto_menu();
             return glm::vec2(0.18f, t.centre_of(*t.game->main_menu, "Options...").y - 0.025f);
         },
         State::options, [](ScreenClicks&) { EXPECT_EQ(settings::sound_volume, Options{}.sound_volume); }},
        {"a world's row, into the world",
         [](ScreenClicks& t) {
             t.save_world("Alpha", 30);
             t.game->open_worlds();
             return glm::vec2(t.game->world_menu->rows().at(0)->bg()->position());
         },
         State::playing, in_world},
        {"the creation screen's Create New World, into the world",
         [](ScreenClicks& t) {
             t.game->open_create();
             return t.centre_of(*t.game->create_menu, "Create New World");
         },
         State::playing, in_world},
        {"Back to Game, into the world",
         [](ScreenClicks& t) {
             t.start();
             t.game->open_pause();
             return t.centre_of(*t.game->pause_menu, "Back to Game");
         },
         State::playing, in_world},
        {"Respawn, into the world",
         [](ScreenClicks& t) {
             t.start();
             t.game->player->stats.damage(1000);
             t.frames(1);
             EXPECT_EQ(t.game->state, State::dead);
             return t.centre_of(*t.game->death_screen, "Respawn");
         },
         State::playing, in_world},
        {"Delete, over the next world's Delete",
         [](ScreenClicks& t) {
             t.save_world("Alpha", 30);
             t.save_world("Bravo", 20);
             t.game->open_worlds();
             return glm::vec2(t.game->world_menu->rows().at(1)->bg()->position());
         },
         State::worlds,
         [](ScreenClicks& t) {
             EXPECT_FALSE(fs::exists(t.saves() / "Alpha"));
             EXPECT_TRUE(fs::exists(t.saves() / "Bravo")) << "two worlds deleted";
         }},
    };
    for (const bool one_frame : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (one_frame ? ", in one slow frame" : ", frame by frame"));
            TearDown();
            fs::remove_all(saves());
            SetUp();
            const glm::vec2 at = c.first(*this);
            double_click(at, one_frame);
            EXPECT_EQ(game->state, c.after);
            if (c.check) c.check(*this);
            // The screen does take a click once it has been up a while.
            if (c.after != State::playing && !app->quitting()) {
                const ui::Screen* screen = game->state_screen();
                ASSERT_NE(screen, nullptr);
                EXPECT_TRUE(screen->takes_click(backend->now() + platform::DOUBLE_CLICK_SECONDS));
            }
        }
    }
}

// The death screen comes up while the player clicks to fight, five times a second or faster:
// none of that clicking presses "Title Menu" under the pointer, however long it goes on; a click
// after a pause does. A button held through the death presses nothing when let go.
TEST_F(ScreenClicks, AFightsClickingPressesNothingOnTheDeathScreenUntilItPauses) {
    const double frame = 1.0 / 60.0;
    for (const double pace : {0.0, 0.15, 0.2}) {
        const bool held_through = pace == 0.0;
        SCOPED_TRACE(held_through ? "the button held down through the death"
                                  : "clicking every " + std::to_string(pace) + " s");
        TearDown();
        SetUp();
        start();
        frames(2);
        if (held_through) press_at(glm::vec2(0.0f), 0.0, false);
        for (int i = 0; i < 4; ++i) {
            if (!held_through) press_at(glm::vec2(0.0f), 0.0);
            app->step();
            backend->pass_time((held_through ? 0.15 : pace) - frame);
        }
        game->player->stats.damage(1000);
        app->step();
        ASSERT_EQ(game->state, State::dead);
        const glm::vec2 title = centre_of(*game->death_screen, "Title Menu");
        if (held_through) {
            // Let go 0.4 s after the death.
            backend->pass_time(0.35);
            backend->set_pointer(title);
            backend->release("left mouse");
            app->step();
        } else {
            // The clicking goes on for 1.2 s over the death screen.
            for (double t = 0.0; t < 1.2; t += pace) {
                press_at(title, 0.0);
                app->step();
                backend->pass_time(pace - frame);
            }
        }
        ASSERT_EQ(game->state, State::dead) << "the fight's clicking pressed Title Menu";
        // The player stops, looks, and clicks.
        backend->pass_time(platform::DOUBLE_CLICK_SECONDS + 0.05);
        press_at(centre_of(*game->death_screen, "Respawn"), 0.0);
        app->step();
        EXPECT_EQ(game->state, State::playing);
    }
}

// Clicks on a screen that has been up a while press at once, however fast they come; so do
// clicks in the world right after a key brought the world back.
TEST_F(ScreenClicks, FastClicksPressAtOnceOnAScreenThatHasBeenUpAWhile) {
    settings::sound_volume = 30;
    game->open_options();
    backend->pass_time(platform::DOUBLE_CLICK_SECONDS + 0.1);
    const glm::vec2 plus(0.18f, -0.15f);  // the sound's +
    for (int i = 1; i <= 4; ++i) {
        press_at(plus, 0.0);
        app->step();
        EXPECT_EQ(settings::sound_volume, 30 + 10 * i) << "click " << i;
        backend->pass_time(0.1 - 0.05);
    }
    // Two clicks that come in one frame both press.
    press_at(plus, 0.0);
    press_at(plus, 0.06);
    app->step();
    EXPECT_EQ(settings::sound_volume, 90);

    // Escape brings the world back; a click there mines at once.
    backend->pass_time(1.0);
    settings::help_seen = 1;  // no help panel to take the first Escape
    start();
    game->input("escape");
    ASSERT_EQ(game->state, State::pause);
    game->input("escape");
    ASSERT_EQ(game->state, State::playing);
    press_at(glm::vec2(0.0f), 0.0, false);
    app->step();
    EXPECT_TRUE(app->held("left mouse"));
}

// Joining a host that cannot be reached blocks the frames a moment; the menu comes back, and the
// second click of a double click on "Join Game" does not try again.
TEST_F(ScreenClicks, TheRestOfADoubleClickOnJoinGameDoesNotJoinAgain) {
    PortBlocker refused(/*listen=*/false);
    ASSERT_NE(refused.port(), 0);
    game->lan_port = refused.port();
    game->open_multiplayer();
    backend->pass_time(platform::DOUBLE_CLICK_SECONDS + 0.1);
    const glm::vec2 join = centre_of(*game->mp_menu, "Join Game");
    press_at(join, 0.0);
    app->step();
    ASSERT_EQ(game->mp_menu->status()->text().rfind("Could not connect: ", 0), 0u) << game->mp_menu->status()->text();
    game->mp_menu->set_status("after the first");
    backend->pass_time(0.03);
    press_at(join, 0.0);
    app->step();
    EXPECT_EQ(game->mp_menu->status()->text(), "after the first") << "joined again";
}

// A player who clicks at a steady, brisk pace: each click, made a third of a second or more after
// the one before, presses what it is aimed at, whatever it opened before. So on a busy machine,
// whose frames take 50 to 100 ms and read each click late: a click counts from when it was made.
TEST_F(ScreenClicks, BriskClicksEachPressWhatTheyAreAimedAt) {
    const auto main_menu = [](ScreenClicks& t) -> ui::Screen* { return t.game->main_menu.get(); };
    const auto worlds = [](ScreenClicks& t) -> ui::Screen* { return t.game->world_menu.get(); };
    const auto options = [](ScreenClicks& t) -> ui::Screen* { return t.game->options_menu.get(); };
    const auto lan = [](ScreenClicks& t) -> ui::Screen* { return t.game->mp_menu.get(); };
    const auto pause = [](ScreenClicks& t) -> ui::Screen* { return t.game->pause_menu.get(); };
    struct Case {
        const char* what;
        std::function<void(ScreenClicks&)> scene;  // sets the scene up, the screen up a while
        std::function<std::vector<Act>(double pace)> acts;
        std::function<void(ScreenClicks&)> check;
    };
    const std::vector<Case> cases = {
        {"Singleplayer, then the list's Back", [](ScreenClicks& t) { t.game->goto_menu(); },
         [&](double p) { return std::vector<Act>{{0, "left mouse", on(main_menu, "Singleplayer")}, {p, "left mouse", on(worlds, "Back")}}; },
         [](ScreenClicks& t) { EXPECT_EQ(t.states, (std::vector<State>{State::menu, State::worlds, State::menu})); }},
        {"six clicks, each changing the screen", [](ScreenClicks& t) { t.game->goto_menu(); },
         [&](double p) {
             return std::vector<Act>{{0, "left mouse", on(main_menu, "Singleplayer")}, {p, "left mouse", on(worlds, "Back")},
                                     {2 * p, "left mouse", on(main_menu, "Options...")}, {3 * p, "left mouse", on(options, "Done")},
                                     {4 * p, "left mouse", on(main_menu, "Multiplayer")}, {5 * p, "left mouse", on(lan, "Back")}};
         },
         [](ScreenClicks& t) {
             EXPECT_EQ(t.states, (std::vector<State>{State::menu, State::worlds, State::menu, State::options, State::menu,
                                                     State::multiplayer, State::menu}));
         }},
        {"Escape, then Back to Game", [](ScreenClicks& t) { t.start(); },
         [&](double p) { return std::vector<Act>{{0, "escape"}, {p, "left mouse", on(pause, "Back to Game")}}; },
         [](ScreenClicks& t) { EXPECT_EQ(t.states, (std::vector<State>{State::playing, State::pause, State::playing})); }},
        {"Options..., then the mouse sensitivity's + five times", [](ScreenClicks& t) { t.game->goto_menu(); },
         [&](double p) {
             std::vector<Act> acts{{0, "left mouse", on(main_menu, "Options...")}};
             for (int i = 1; i <= 5; ++i) acts.push_back({i * p, "left mouse", on(options, "+")});
             return acts;
         },
         [](ScreenClicks&) { EXPECT_EQ(settings::mouse_sensitivity, Options{}.mouse_sensitivity + 50.0); }},
        {"a right click opens a chest, then a click takes from its first slot",
         [](ScreenClicks& t) {
             t.start();
             const glm::ivec3 cell = t.block_ahead(CHEST);
             t.game->open_chest(cell);
             t.game->chest_screen->chest->slots[0] = new_stack(DIRT, 6);
             t.game->_close_gui();
         },
         [&](double p) {
             const auto first_slot = [](ScreenClicks& t) {
                 return glm::vec2(t.game->chest_screen->board().cell("chest", 0)->position());
             };
             return std::vector<Act>{{0, "right mouse"}, {p, "left mouse", first_slot}};
         },
         [](ScreenClicks& t) { EXPECT_EQ(t.game->player->inventory.cursor, Slot(new_stack(DIRT, 6))); }},
        {"Back to Game, then a hold on a block",
         [](ScreenClicks& t) {
             t.start();
             t.block_ahead(DIRT);
             t.game->open_pause();
         },
         [&](double p) { return std::vector<Act>{{0, "left mouse", on(pause, "Back to Game")}, {p, "left mouse", {}, 1.5}}; },
         [](ScreenClicks& t) { EXPECT_EQ(t.block(t.near(0, 1, 2)), AIR) << "the hold mined nothing"; }},
    };
    struct Machine {
        const char* what;
        std::vector<double> frame_lengths;
        double stall;  // seconds the frame stops for before it handles each event
    };
    const Machine machines[] = {
        {"frames of 1/60 s", {1.0 / 60.0}, 0.0},
        {"a busy machine, frames of 50 to 100 ms", {0.1, 0.05, 0.09, 0.07, 0.1, 0.06}, 0.0},
        {"a busy machine whose frames stop for 90 ms as they handle a click", {0.1, 0.05}, 0.09},
    };
    for (const auto& [machine, frame_lengths, stall] : machines) {
        for (const double pace : {0.35, 0.45, 0.6}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", every " + std::to_string(pace) + " s, " + machine);
                TearDown();
                fs::remove_all(saves());
                SetUp();
                settings::help_seen = 1;  // no help panel over the world
                c.scene(*this);
                backend->pass_time(1.0);
                frames(1);
                app->set_input_hook([this, stall = stall](std::string_view k) {
                    backend->pass_time(stall);
                    game->input(k);
                });
                play_out(c.acts(pace), frame_lengths);
                c.check(*this);
            }
        }
    }
}

// A press a screen refuses is refused whole: held down while Escape takes the player back into
// the world, it neither mines nor counts as held there; a press made in the world does.
TEST_F(ScreenClicks, APressAScreenRefusesIsNotHeldInTheWorldItGoesBackTo) {
    settings::help_seen = 1;
    start();
    const glm::ivec3 cell = block_ahead(DIRT);
    play_out({{0.0, "escape"}, {0.05, "left mouse", [](ScreenClicks& t) { return t.centre_of(*t.game->pause_menu, "Options..."); }, 2.0},
              {0.15, "escape"}},
             {1.0 / 60.0}, 0.0);
    EXPECT_EQ(states, (std::vector<State>{State::playing, State::pause, State::playing}));
    EXPECT_EQ(block(cell), DIRT) << "the refused press mined in the world";
    EXPECT_FALSE(app->held("left mouse"));

    backend->pass_time(0.5);
    play_out({{0.0, "left mouse", {}, 1.5}}, {1.0 / 60.0});
    EXPECT_EQ(block(cell), AIR) << "a press made in the world mined nothing";
}

}  // namespace
}  // namespace tv::gametest
