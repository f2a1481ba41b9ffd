// Which key goes where in every state.

#include "game_fixture.hpp"

#include "ui/chat_bar.hpp"
#include "ui/creative_screen.hpp"
#include "ui/help_overlay.hpp"
#include "ui/hud.hpp"
#include "ui/inventory_screen.hpp"
#include "ui/pause_menu.hpp"
#include "ui/title_menus.hpp"

#include <functional>
#include <vector>

namespace tv::gametest {
namespace {

// The states a route starts from. name_of indexes its array with these values, and bring sets each
// one up, so a new state needs a name in the same position and a case in bring.
enum class From {
    menu, worlds, create, options_from_menu, options_from_pause, multiplayer,
    playing, commands_on, pause, dead, inventory_open, creative_playing, creative_open, chat_open, help_open,
    switched_to_creative,
};

// Looks the name up by the enumerator's integer value, so the array must list the names in exactly
// the enum's order; a missing entry would read past the end of the array.
const char* name_of(From f) {
    static const char* names[] = {"menu",   "worlds",     "create",         "options_from_menu", "options_from_pause",
                                  "multiplayer", "playing", "commands_on",  "pause",             "dead",
                                  "inventory_open", "creative_playing", "creative_open", "chat_open", "help_open",
                                  "switched_to_creative"};
    return names[static_cast<int>(f)];
}

// One row of the routing table: the state to reach, the key name given to Game::input, the name
// state_name must give afterwards, and an optional extra check run on the game.
struct Route {
    From from;
    const char* key;
    const char* state_after;
    std::function<void(Game&)> check;  // more to look at, or empty
};

// Reads the lock from the platform app rather than the fixture, so check lambdas that receive only
// a Game can use it.
bool locked() { return platform::app().mouse().locked; }

// Built once on first call, as a function-local static. Rows are independent of each other because
// the test rebuilds the whole game before each one.
const std::vector<Route>& routes() {
    static const std::vector<Route> table = {
        {From::menu, "escape", "menu", {}},
        {From::menu, "u", "menu", {}},
        {From::menu, "e", "menu", {}},
        {From::worlds, "escape", "menu", {}},
        {From::worlds, "a", "worlds", {}},
        {From::create, "escape", "worlds", {}},
        // Key names drive controls only; what a key types comes as text (TypedText below).
        {From::create, "a", "create", [](Game& g) { EXPECT_EQ(g.create_menu->name(), "New World"); }},
        {From::create, "backspace", "create", [](Game& g) { EXPECT_EQ(g.create_menu->name(), "New Worl"); }},
        {From::options_from_menu, "escape", "menu", {}},
        {From::options_from_pause, "escape", "pause", [](Game& g) { EXPECT_TRUE(g.pause_menu->enabled()); }},
        {From::multiplayer, "escape", "menu", {}},
        {From::multiplayer, "7", "multiplayer", [](Game& g) { EXPECT_EQ(g.mp_menu->ip(), "127.0.0.1"); }},
        {From::multiplayer, "backspace", "multiplayer", [](Game& g) { EXPECT_EQ(g.mp_menu->ip(), "127.0.0."); }},
        {From::playing, "escape", "pause",
         [](Game& g) {
             // Escape from play opens the pause menu, marks a GUI as open and releases the mouse.
             EXPECT_TRUE(g.pause_menu->enabled());
             EXPECT_TRUE(g.player->gui_open);
             EXPECT_FALSE(locked());
         }},
        {From::pause, "escape", "playing",
         [](Game& g) {
             EXPECT_FALSE(g.pause_menu->enabled());
             EXPECT_FALSE(g.player->gui_open);
             EXPECT_TRUE(locked());
         }},
        {From::pause, "e", "pause", [](Game& g) { EXPECT_FALSE(g.inv_open); }},
        {From::dead, "escape", "dead", {}},
        {From::dead, "e", "dead", [](Game& g) { EXPECT_FALSE(g.inv_open); }},
        {From::playing, "e", "playing",
         [](Game& g) {
             EXPECT_TRUE(g.inv_open);
             // active_gui is a variant; in survival the inventory screen alternative is the one
             // held.
             EXPECT_TRUE(std::holds_alternative<InventoryScreen*>(g.active_gui));
             EXPECT_TRUE(g.inv_screen->is_open());
             EXPECT_TRUE(g.player->gui_open);
             EXPECT_FALSE(g.cross[0]->enabled());
             EXPECT_FALSE(g.hud->enabled());
             EXPECT_FALSE(locked());
         }},
        {From::inventory_open, "e", "playing",
         [](Game& g) {
             EXPECT_FALSE(g.inv_open);
             EXPECT_FALSE(g.inv_screen->is_open());
             EXPECT_FALSE(g.player->gui_open);
             EXPECT_TRUE(g.cross[0]->enabled());
             EXPECT_TRUE(g.hud->enabled());
             EXPECT_TRUE(locked());
         }},
        {From::inventory_open, "escape", "playing", [](Game& g) { EXPECT_FALSE(g.inv_open); }},
        {From::inventory_open, "x", "playing", [](Game& g) { EXPECT_TRUE(g.inv_screen->is_open()); }},
        {From::creative_playing, "e", "playing",
         [](Game& g) {
             // In creative the variant holds the creative screen as a ContainerScreen*. The ASSERT
             // stops the case before std::get would throw on a wrong alternative.
             ASSERT_TRUE(std::holds_alternative<ContainerScreen*>(g.active_gui));
             EXPECT_EQ(std::get<ContainerScreen*>(g.active_gui), g.creative_screen.get());
             EXPECT_TRUE(g.creative_screen->is_open());
         }},
        {From::creative_open, "e", "playing",
         [](Game& g) {
             // With the creative screen open, the key name "e" neither closes it nor puts its
             // letter into the search query.
             EXPECT_TRUE(g.creative_screen->is_open());
             EXPECT_EQ(g.creative_screen->query, "");
         }},
        {From::creative_open, "escape", "playing", [](Game& g) { EXPECT_FALSE(g.creative_screen->is_open()); }},
        {From::switched_to_creative, "e", "playing",
         [](Game& g) {
             // bring changed the mode after the world started and switched the hud off. Here the
             // screen opened by e is closed again, and the hud must still be off afterwards.
             g.input("escape");  // and closed again
             EXPECT_FALSE(g.inv_open);
             EXPECT_FALSE(g.hud->enabled());
         }},
        {From::playing, "t", "playing", [](Game& g) { EXPECT_FALSE(g.chat->visible()); }},
        {From::commands_on, "t", "playing",
         [](Game& g) {
             // With commands allowed, t opens the chat already holding "/".
             EXPECT_TRUE(g.chat->visible());
             EXPECT_EQ(g.chat->input(), "/");
             EXPECT_TRUE(g.player->gui_open);
         }},
        {From::commands_on, "/", "playing", [](Game& g) { EXPECT_TRUE(g.chat->visible()); }},
        {From::chat_open, "a", "playing", [](Game& g) { EXPECT_EQ(g.chat->input(), "/"); }},
        {From::chat_open, "e", "playing",
         [](Game& g) {
             // A letter key name typed into the open chat neither adds text nor opens the
             // inventory.
             EXPECT_EQ(g.chat->input(), "/");
             EXPECT_FALSE(g.inv_open);
         }},
        {From::chat_open, "backspace", "playing", [](Game& g) { EXPECT_EQ(g.chat->input(), ""); }},
        {From::chat_open, "enter", "playing",
         [](Game& g) {
             EXPECT_FALSE(g.chat->visible());
             EXPECT_FALSE(g.player->gui_open);
         }},
        {From::chat_open, "return", "playing", [](Game& g) { EXPECT_FALSE(g.chat->visible()); }},
        {From::chat_open, "escape", "playing", [](Game& g) { EXPECT_FALSE(g.chat->visible()); }},
        {From::playing, "h", "playing", [](Game& g) { EXPECT_TRUE(g.help->visible()); }},
        {From::help_open, "escape", "playing", [](Game& g) { EXPECT_FALSE(g.help->visible()); }},
        {From::help_open, "h", "playing", [](Game& g) { EXPECT_FALSE(g.help->visible()); }},
        // The help panel would cover the screen that opens under it.
        {From::help_open, "e", "playing",
         [](Game& g) {
             // The inventory opens and the help panel is hidden in the same key press.
             EXPECT_TRUE(g.inv_open);
             EXPECT_FALSE(g.help->visible());
         }},
        {From::playing, "f3", "playing",
         [](Game& g) {
             // After f3 the debug flag reads false and the debug element stays disabled.
             EXPECT_FALSE(g.show_debug);
             EXPECT_FALSE(g.debug->enabled());
         }},
        {From::playing, "e up", "playing", [](Game& g) { EXPECT_FALSE(g.inv_open); }},
    };
    return table;
}

class KeyRouting : public GameTest {
protected:
    // Two passes. The first either opens a title screen or starts a world: creative for the two
    // creative states, survival for every other state that falls to the default case. The second
    // pass then adds whatever sits on top of the running world.
    void bring(From from) {
        switch (from) {
            case From::menu: break;
            case From::worlds: game->open_worlds(); break;
            case From::create: game->open_create(); break;
            case From::options_from_menu: game->open_options(); break;
            case From::multiplayer: game->open_multiplayer(); break;
            case From::creative_playing:
            case From::creative_open: start("creative"); break;
            default: start("survival"); break;
        }
        // This switch runs after the world has started, so states such as pause, dead or chat_open
        // build on a live game.
        switch (from) {
            case From::options_from_pause:
                game->open_pause();
                game->open_options_pause();
                break;
            case From::commands_on: game->allow_commands = true; break;
            case From::pause: game->open_pause(); break;
            // Zero health alone does not change the state; one frame lets the game loop notice the
            // death and move to dead.
            case From::dead:
                game->player->stats.health = 0;
                frames(1);
                break;
            case From::inventory_open:
            // Both states open the inventory the same way; the mode started in the first switch
            // decides which screen appears.
            case From::creative_open: game->toggle_inventory(); break;
            case From::chat_open:
                game->allow_commands = true;
                // Going through input rather than opening the bar directly reaches the same state
                // a player would, with the "/" already in place.
                game->input("t");
                break;
            case From::help_open: game->help->show(); break;
            case From::switched_to_creative:
                game->player->game_mode = "creative";
                game->hud->set_enabled(false);
                break;
            default: break;
        }
    }
};

// For each row the fixture is torn down and rebuilt, and help_seen is set before make_game.
// Without it the first world would show the help panel, which takes the first escape.
TEST_F(KeyRouting, EveryStateSendsEachKeyWhereItBelongs) {
    for (const Route& r : routes()) {
        SCOPED_TRACE(std::string(name_of(r.from)) + " + \"" + r.key + "\"");
        TearDown();
        SetUp();
        settings::help_seen = 1;
        make_game();
        bring(r.from);
        game->input(r.key);
        // Compared by name, so the table can state the expected state as text.
        EXPECT_EQ(state_name(game->state), r.state_after);
        if (r.check) r.check(*game);
    }
}

// The open help panel consumes the first escape; only the second one reaches the pause menu.
TEST_F(KeyRouting, HelpThenPauseTakesTwoEscapes) {
    settings::help_seen = 1;
    make_game();
    start();
    game->help->show();
    game->input("escape");
    EXPECT_EQ(game->state, State::playing);
    game->input("escape");
    EXPECT_EQ(game->state, State::pause);
}

// help_seen is left unset here. Starting the first world shows help and sets the flag. Clearing it
// in memory and calling load brings the 1 back, which proves it was written to disk, so the next
// world starts without help.
TEST_F(KeyRouting, FirstWorldEverShowsHelpAndRemembersIt) {
    make_game();
    start();
    EXPECT_TRUE(game->help->visible());
    EXPECT_EQ(settings::help_seen, 1);
    settings::help_seen = 0;
    settings::load();
    EXPECT_EQ(settings::help_seen, 1) << "saved in the options file";
    game->quit_to_menu();
    start();
    EXPECT_FALSE(game->help->visible());
}

// ---------------------------------------------------------------------------------------------
// Clicks in menu states, and the backdrop's deafness

class MenuClicks : public GameTest {
protected:
    // Writes a short click.wav under the test home before sound::init, so the click sound exists
    // when audio starts. make_game comes last so the game sees initialised sound.
    void SetUp() override {
        GameTest::SetUp();
        fs::create_directories(home.path() / "assets" / "audio");
        // 64 samples, each of value 1000, at the library's own sample rate.
        const auto wav = art::encode_wav(std::vector<std::int16_t>(64, 1000), art::SAMPLE_RATE);
        std::ofstream(home.path() / "assets" / "audio" / "click.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        sound::init(home.path(), &app->audio());
        make_game();
    }
    // Every audio action the recording backend captured, in the order it happened.
    const std::vector<platform::RecordingAudio::Record>& sounds() { return backend->recording().records(); }
};

TEST_F(MenuClicks, AButtonClickPlaysTheClickAndRunsTheButton) {
    const ui::MenuButton& play = *game->main_menu->buttons().front();
    ASSERT_EQ(play.text(), "Singleplayer");
    click(glm::vec2(play.bg()->position()));
    EXPECT_EQ(game->state, State::worlds);
    ASSERT_EQ(sounds().size(), 1u);
    EXPECT_EQ(sounds()[0].action, "play");
    // Expected gain is 0.5 × 0.6 × volume / 100. For example, at a volume of 100 this gives 0.3.
    EXPECT_NEAR(sounds()[0].gain, 0.5f * 0.6f * settings::sound_volume / 100.0f, 1e-6);
}

TEST_F(MenuClicks, AClickOnEmptySpaceDoesNothing) {
    click({0.8f, -0.45f});
    EXPECT_EQ(game->state, State::menu);
    EXPECT_TRUE(sounds().empty());
}

// Space and a digit are controls in play, flying and hotbar slots, but here they only type into
// the field. The backdrop player keeps flying and keeps its slot, while the name gains "  3".
TEST_F(MenuClicks, TypingNeverReachesTheBackdropPlayer) {
    game->open_create();
    frames(1);  // the menu is up for a frame before anyone types
    const int selected = game->bd_player->inventory.selected;
    backend->press("space", " ");
    app->step();
    backend->press("space", " ");
    app->step();
    backend->press("3", "3");
    app->step();
    EXPECT_TRUE(game->bd_player->flying);
    EXPECT_EQ(game->bd_player->inventory.selected, selected);
    EXPECT_EQ(game->create_menu->name(), "New World  3");
    const double yaw = game->bd_player->yaw;
    frames(10);
    // Each frame lasts 0.05 s, so 10 frames at 4 degrees a second turn the view 2 degrees.
    EXPECT_NEAR(game->bd_player->yaw - yaw, 10 * 0.05 * 4.0, 1e-9) << "still turning at 4 degrees a second";
}

// open_url is replaced so no browser is started. Before mark_found, u does nothing. After it, u
// opens the updater's URL exactly once, and the next frame shows the banner.
TEST_F(MenuClicks, UOpensTheDownloadOnlyOnceANewerBuildIsKnown) {
    std::vector<std::string> opened;
    game->open_url = [&](const std::string& url) { opened.push_back(url); };
    game->input("u");
    EXPECT_TRUE(opened.empty());
    game->updater->mark_found("9.9.9");
    game->input("u");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], game->updater->download_url());
    frames(1);
    EXPECT_TRUE(game->_update_shown);
    EXPECT_TRUE(game->main_menu->update_banner()->enabled());
}

}  // namespace
}  // namespace tv::gametest
