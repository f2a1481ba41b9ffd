// Every text the game shows, on the title screens, over a running world and on the screens opened
// over it, lies inside the window, in windows of every common shape and in a portrait one: its
// extent as laid out (scale, wrapping, rotation and the elements it hangs from included) measured
// against the window's sides, top and bottom. So does every quad drawn there (buttons, panels,
// cells, bars).

#include "game_fixture.hpp"

#include "ui/chat_bar.hpp"
#include "ui/creative_screen.hpp"
#include "ui/help_overlay.hpp"
#include "ui/title_menus.hpp"

#include <algorithm>
#include <vector>

namespace tv::gametest {
namespace {

// Five landscape shapes and one portrait one, 600 x 900, in which the width is the tight side.
const glm::ivec2 WINDOWS[] = {{640, 480}, {800, 600}, {1024, 720}, {1280, 720}, {1920, 1080}, {600, 900}};

struct Shown {
    std::string text;  // "(a quad)" for anything else drawn
    glm::vec4 box;     // x0, y0, x1, y1 on the overlay
};

// Everything shown on the overlay, and where it lies.
void collect_shown(const platform::Entity& e, std::vector<Shown>& out) {
    // Returning here also skips all children, so a hidden or destroyed parent hides its whole
    // subtree from the check.
    if (!e.enabled() || e.destroyed()) return;
    // A text is measured by its layout box, not by a model of its own. A text with no laid-out
    // lines is not counted.
    if (const auto* t = dynamic_cast<const platform::Text*>(&e); t && !t->layout().lines.empty()) {
        const glm::mat4 m = t->world_matrix();
        const glm::vec4 b = t->layout().box;
        glm::vec4 box{INFINITY, INFINITY, -INFINITY, -INFINITY};
        // Bit 0 of i picks x0 or x1, and bit 1 picks y0 or y1. For example, i = 3 gives (b.z,
        // b.w). The box is the bounds of all four corners after the world matrix, so rotation,
        // scale and parents count.
        for (int i = 0; i < 4; ++i) {
            const glm::vec4 w = m * glm::vec4(i & 1 ? b.z : b.x, i & 2 ? b.w : b.y, 0.0f, 1.0f);
            box = {std::min(box.x, w.x), std::min(box.y, w.y), std::max(box.z, w.x), std::max(box.w, w.y)};
        }
        out.push_back({t->text(), box});
    }
    else if (e.model() && !e.model()->data().positions.empty()) {
        const auto& pos = e.model()->data().positions;
        const glm::mat4 m = e.world_matrix();
        glm::vec4 box{INFINITY, INFINITY, -INFINITY, -INFINITY};
        // Positions are flat x, y, z triples. The i + 2 bound means a trailing partial triple is
        // never read.
        for (std::size_t i = 0; i + 2 < pos.size(); i += 3) {
            const glm::vec4 w = m * glm::vec4(pos[i], pos[i + 1], pos[i + 2], 1.0f);
            box = {std::min(box.x, w.x), std::min(box.y, w.y), std::max(box.z, w.x), std::max(box.w, w.y)};
        }
        out.push_back({"(a quad)", box});
    }
    for (const platform::Entity* c : e.children()) collect_shown(*c, out);
}

struct TextInWindows : GameTest {
    // In each window shape, one frame later: everything shown lies inside the window, and the
    // texts named in `expected` are among it. Back to 1280 x 720 after.
    void expect_inside(const std::string& scene, const std::vector<std::string>& expected = {}) {
        // Each shape gets one frame to lay itself out again before anything is measured.
        for (const glm::ivec2 size : WINDOWS) {
            SCOPED_TRACE(scene + " in " + std::to_string(size.x) + " x " + std::to_string(size.y));
            backend->set_window_size(size);
            frames(1);
            // On the overlay the height spans -0.5 to 0.5 and the width spans plus or minus half
            // the aspect ratio. For example, 1280 x 720 gives about 0.889 and 600 x 900 gives
            // about 0.333.
            const float half = static_cast<float>(size.x) / static_cast<float>(size.y) / 2.0f;
            std::vector<Shown> shown;
            collect_shown(app->overlay(), shown);
            for (const Shown& s : shown) {
                EXPECT_GE(s.box.x, -half) << s.text;
                EXPECT_LE(s.box.z, half) << s.text;
                EXPECT_GE(s.box.y, -0.5f) << s.text;
                EXPECT_LE(s.box.w, 0.5f) << s.text;
            }
            // Expected texts must equal a Text's whole string; a substring does not count.
            for (const std::string& e : expected)
                EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const Shown& s) { return s.text == e; }))
                    << "shown: " << e;
        }
        // Later scenes in the same test start from the 1280 x 720 window again.
        backend->set_window_size({1280, 720});
        frames(1);
    }
};

TEST_F(TextInWindows, EverythingShownLiesInsideWindowsOfEveryShape) {
    settings::help_seen = 1;
    make_game();
    const std::string long_name = "A world whose name runs on and on, far wider than any row of the list could hold";
    const std::string long_reason =
        "Could not save the world: the folder ~/.tessarine_v426_clone/saves/A_world_whose_name_runs_on could not be "
        "written (No space left on device)";
    // The world is started and left at once, so the world list holds an entry with the long name.
    start_named(long_name);
    game->quit_to_menu();

    game->main_menu->set_version("4.2.6");
    game->main_menu->show_update("4.3.0");
    game->main_menu->show_notice(long_reason);
    expect_inside("the title menu", {"v4.2.6", long_reason, ui::MainMenu::NOTICE_HINT});
    game->main_menu->clear_notice();

    game->open_worlds();
    game->world_menu->set_status(long_reason);
    expect_inside("the world list", {"Delete", long_reason});

    game->open_create();
    // Twelve backspaces clear the nine characters of "New World" with some to spare, before the
    // name is typed at full length.
    for (int i = 0; i < 12; ++i) backend->press("backspace");  // "New World" and more
    backend->push_text(std::string(ui::CreateWorldMenu::NAME_LIMIT, 'W'));
    frames(1);
    // This assertion confirms the field took all NAME_LIMIT characters, so the scene tests a name
    // at its longest.
    ASSERT_EQ(game->create_menu->name(), std::string(ui::CreateWorldMenu::NAME_LIMIT, 'W'));
    expect_inside("the create screen", {"Survival", "Hardcore", "Commands: OFF", game->create_menu->name()});

    game->open_options();
    expect_inside("the options");

    game->open_multiplayer();
    backend->push_text("192.168.100.200:25565-and-then-some-more-typed-into-the-address-field");
    frames(1);
    game->mp_menu->set_status("Could not connect: " + long_reason);
    expect_inside("the multiplayer screen", {"Host Game", "Could not connect: " + long_reason});

    game->goto_menu();
    WorldStart how = WorldStart::new_world("survival");
    how.starter = true;
    how.commands = true;
    game->start_game(how);
    ASSERT_EQ(game->state, State::playing);
    frames(1);
    backend->press("t", "t");
    backend->push_text("tp -7 66 -7");
    frames(1);
    // While typing, the line shows a leading "/" and a trailing "_". "64" is a stack count from
    // the starter items on the hotbar.
    expect_inside("the chat line while typing", {"/tp -7 66 -7_", "64"});
    backend->press("enter");
    frames(1);
    const std::string echo = game->chat->echo()->text();
    // rfind with position 0 tests whether the echo starts with this prefix.
    ASSERT_EQ(echo.rfind("Teleported to -7 ", 0), 0u) << echo;
    expect_inside("its echo", {echo});

    backend->press("t", "t");
    backend->push_text("say-something-no-command-of-this-game-has-ever-been-called-and-never-will-be");
    frames(1);
    expect_inside("a long line typed");
    backend->press("enter");
    frames(1);
    ASSERT_EQ(game->chat->echo()->text().rfind("Unknown command: ", 0), 0u) << game->chat->echo()->text();
    expect_inside("its long echo", {game->chat->echo()->text()});

    key("h");
    ASSERT_TRUE(game->help->visible());
    expect_inside("the help panel", {std::string(ui::HelpOverlay::HELP)});
    key("h");

    key("escape");
    ASSERT_EQ(game->state, State::pause);
    expect_inside("the pause menu", {"Save and Quit to Title"});
    game->resume();

    key("e");
    ASSERT_TRUE(game->inv_open);
    expect_inside("the inventory", {"Inventory"});
    key("e");

    // Each block is placed at a cell near spawn, and its screen is opened directly rather than by
    // clicking.
    const glm::ivec3 cell = near_spawn(2);
    const struct {
        int block;
        const char* title;
    } blocks[] = {{CHEST, "Chest"}, {FURNACE, "Furnace"}, {CRAFTING_TABLE, "Crafting"}};
    for (const auto& b : blocks) {
        ASSERT_TRUE(game->manager->set_block(cell.x, cell.y, cell.z, b.block));
        game->open_block_gui(b.block, cell);
        ASSERT_TRUE(game->inv_open) << b.title;
        expect_inside(b.title, {b.title, "64"});
        key("escape");
    }

    // The creative inventory is tested with a search that is wider than its field.
    game->set_game_mode("creative");
    key("e");
    ASSERT_TRUE(game->inv_open);
    backend->push_text("a search longer than the line it is typed into has room for");
    frames(1);
    expect_inside("the creative inventory", {"Creative Inventory", "(type to search)", "Eggs"});
    key("escape");
    game->set_game_mode("survival");

    // Health 0 takes the game to the death screen on the next frame.
    game->player->stats.health = 0;
    frames(1);
    ASSERT_EQ(game->state, State::dead);
    expect_inside("the death screen", {"YOU DIED!", "Title Menu"});
    game->quit_to_menu();

    // A hardcore world's death screen has its own message and buttons.
    start("hardcore");
    game->player->stats.health = 0;
    frames(1);
    ASSERT_EQ(game->state, State::dead);
    expect_inside("the hardcore death screen", {"Hardcore mode \u2014 the world is lost.", "Delete World"});
    game->quit_to_menu();

    // Hosting starts a world from the multiplayer screen, and the test checks its banner too.
    game->open_multiplayer();
    game->host_game();
    ASSERT_EQ(game->state, State::playing) << game->mp_menu->status()->text();
    expect_inside("a hosted world", {game->host_banner->text()});
}

}  // namespace
}  // namespace tv::gametest
