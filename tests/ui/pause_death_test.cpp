// The pause menu and the death screen: their elements, their callbacks and the creative toggle
// that exists only in worlds with commands.

#include "menu_fixture.hpp"

#include "ui/death_screen.hpp"
#include "ui/pause_menu.hpp"

#include <string>
#include <vector>

using namespace tv;
using namespace tv::ui;

namespace {
// note(what) returns a callback that appends what to log. Each test can then check which callback
// a click ran, and how many times.
struct InGameMenus : MenuTest {
    std::vector<std::string> log;
    std::function<void()> note(const char* what) {
        return [this, what] { log.emplace_back(what); };
    }
};
}  // namespace

TEST_F(InGameMenus, PauseButtonsRunTheirCallbacks) {
    // The callbacks are resume, options, quit and creative, in that order. set_commands(true)
    // makes the creative toggle visible and clickable.
    PauseMenu p(nullptr, note("resume"), note("options"), note("quit"), note("creative"));
    p.show();
    p.set_commands(true);
    const auto* title = find_label(p, "Game Paused");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->position(), glm::vec3(0.0f, 0.32f, -0.1f));
    EXPECT_EQ(title->scale(), glm::vec3(2.0f));
    struct Case {
        const char* caption;
        float y;
        const char* want;
    };
    // The four buttons are spaced 0.09 apart, from 0.12 down to -0.15.
    const Case cases[] = {{"Back to Game", 0.12f, "resume"},
                          {"Toggle Creative Mode", 0.03f, "creative"},
                          {"Options...", -0.06f, "options"},
                          {"Save and Quit to Title", -0.15f, "quit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        MenuButton* b = find_button(p, c.caption);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->bg()->position(), glm::vec3(0.0f, c.y, -0.05f));
        EXPECT_EQ(b->bg()->scale().x, 0.5f);
        // log is cleared before each click, so the check asks for exactly one callback.
        log.clear();
        EXPECT_TRUE(click(*b));
        EXPECT_EQ(log, std::vector<std::string>{c.want});
    }
}

TEST_F(InGameMenus, CreativeToggleShowsOnlyInWorldsWithCommands) {
    // No creative callback is given here, so the toggle falls back to resume, as the end of the
    // test shows.
    PauseMenu p(nullptr, note("resume"), note("options"), note("quit"));
    p.hide();
    p.set_commands(true);  // a hidden screen keeps its toggle hidden
    // set_commands(true) on a hidden screen does not make the toggle appear.
    EXPECT_FALSE(p.creative_button().bg()->visible());

    p.show();
    // Nine parts are visible: the title label plus four buttons of two parts each. Without
    // commands, seven remain.
    EXPECT_EQ(visible_parts(p), 9);  // show brings the toggle back with everything else
    p.set_commands(false);
    EXPECT_EQ(visible_parts(p), 7);  // the label and three buttons
    // The hidden toggle's face is not hovered, so the click finds no callback and no callback
    // runs.
    EXPECT_FALSE(click(p.creative_button()));
    EXPECT_TRUE(log.empty());

    p.set_commands(true);
    EXPECT_TRUE(click(p.creative_button()));  // without its own callback the toggle resumes
    EXPECT_EQ(log, std::vector<std::string>{"resume"});
}

// Only the mode "hardcore" gives the one-button variant, whose Delete World runs the title
// callback. Survival and creative both give Respawn and Title Menu.
TEST_F(InGameMenus, DeathScreenVariantFollowsTheStartMode) {
    struct Case {
        const char* mode;
        bool hardcore;
        std::vector<std::string> labels;
        std::vector<std::string> buttons;
        std::vector<float> ys;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"hardcore", true, {"GAME OVER", "Hardcore mode \u2014 the world is lost."}, {"Delete World"}, {-0.14f}, {"title"}},
        {"survival", false, {"YOU DIED!", "Score: 0"}, {"Respawn", "Title Menu"}, {-0.06f, -0.15f}, {"respawn", "title"}},
        {"creative", false, {"YOU DIED!", "Score: 0"}, {"Respawn", "Title Menu"}, {-0.06f, -0.15f}, {"respawn", "title"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Hidden at first, it must show nothing; showing it then brings up two labels and the
        // variant's buttons.
        DeathScreen d(nullptr, c.mode, note("respawn"), note("title"));
        d.hide();
        EXPECT_EQ(visible_parts(d), 0);
        d.show();
        EXPECT_EQ(d.hardcore(), c.hardcore);
        ASSERT_EQ(d.entities().size(), 2u);
        ASSERT_EQ(d.buttons().size(), c.buttons.size());
        const auto* big = find_label(d, c.labels[0]);
        const auto* small = find_label(d, c.labels[1]);
        ASSERT_NE(big, nullptr);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(big->position().y, 0.16f);
        EXPECT_EQ(big->scale(), glm::vec3(3.2f));
        EXPECT_EQ(big->color(), rgb255(190, 30, 30));
        EXPECT_EQ(small->position().y, 0.03f);
        // Only the smaller line's colour depends on the variant; the big line is the same red in
        // every mode.
        EXPECT_EQ(small->color(), c.hardcore ? rgb255(225, 180, 180) : rgb255(225, 225, 225));
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            MenuButton* b = find_button(d, c.buttons[i]);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->bg()->position().y, c.ys[i]);
            log.clear();
            EXPECT_TRUE(click(*b));
            EXPECT_EQ(log, std::vector<std::string>{c.want[i]});
        }
    }
}
