// The chat bar: typing, the cursor, opening and closing, and the five-second echo line.

#include "platform/headless_fixture.hpp"

#include "typing.hpp"
#include "ui/chat_bar.hpp"
#include "ui/menu.hpp"

#include <string>
#include <vector>

using namespace tv;
using namespace tv::ui;

namespace {
struct Chat : HeadlessTest {};
}  // namespace

TEST_F(Chat, BuiltClosedWithItsPartsInPlace) {
    ChatBar c;
    EXPECT_FALSE(c.visible());
    EXPECT_FALSE(c.backing()->visible());
    EXPECT_FALSE(c.text()->visible());
    EXPECT_FALSE(c.echo()->visible());
    EXPECT_EQ(c.input(), "");

    const auto& bg = c.backing();
    EXPECT_EQ(bg->parent(), &app->overlay());
    EXPECT_EQ(bg->scale(), glm::vec3(1.5f, 0.045f, 1.0f));
    EXPECT_EQ(bg->position(), glm::vec3(0.0f, -0.4f, -0.5f));
    EXPECT_EQ(bg->shader(), nullptr);
    EXPECT_EQ(bg->texture(), nullptr);
    ASSERT_EQ(bg->model()->data().colors.size(), 16u);
    EXPECT_EQ(glm::vec4(bg->model()->data().colors[0], bg->model()->data().colors[1], bg->model()->data().colors[2],
                        bg->model()->data().colors[3]),
              rgb255(0, 0, 0, 170));

    EXPECT_EQ(c.text()->position(), glm::vec3(-0.72f, -0.4f, -0.52f));
    EXPECT_EQ(c.text()->origin(), glm::vec2(-0.5f, 0.0f));
    EXPECT_EQ(c.text()->color(), platform::WHITE);
    EXPECT_EQ(c.echo()->position(), glm::vec3(-0.72f, -0.34f, -0.52f));
    EXPECT_EQ(c.echo()->origin(), glm::vec2(-0.5f, 0.0f));
    EXPECT_EQ(c.echo()->scale(), glm::vec3(0.85f));
    EXPECT_EQ(c.echo()->color(), rgb255(235, 230, 150));
}

TEST_F(Chat, TypingEditsTheInputBehindACursor) {
    struct Case {
        std::string prefill;
        std::vector<std::string> steps;  // see feed()
        std::string input;
    };
    const Case cases[] = {
        {"/", {}, "/"},
        {"/", {"#backspace"}, ""},
        {"/", {"#backspace", "#backspace"}, ""},
        {"/", {"give", " ", "3<|>"}, "/give 3<|>"},
        {"/", {"Give_Me", "#backspace", "#backspace", "!"}, "/Give_!"},
        // Key names type nothing; neither do control characters or anything beyond ASCII.
        {"/", {"#left mouse down", "#f3", "#escape", "#shift", "#a", "#space", "#a hold", "#enter", "\t", "\x7f", "\u00e9"},
         "/"},
        {"", {"tp ~"}, "tp ~"},
    };
    for (const Case& c : cases) {
        ChatBar bar;
        bar.open(c.prefill);
        EXPECT_TRUE(bar.visible());
        EXPECT_TRUE(bar.backing()->visible());
        EXPECT_TRUE(bar.text()->visible());
        feed(bar, c.steps);
        EXPECT_EQ(bar.input(), c.input);
        EXPECT_EQ(bar.text()->text(), c.input + "_");
    }
    ChatBar bar;
    bar.open();
    EXPECT_EQ(bar.text()->text(), "/_");
    bar.type_text("x");
    bar.hide();
    EXPECT_FALSE(bar.backing()->visible());
    EXPECT_FALSE(bar.text()->visible());
    bar.open();  // a fresh line each time
    EXPECT_EQ(bar.input(), "/");
}

TEST_F(Chat, EchoStaysFiveSecondsFromTheLastMessage) {
    ChatBar c;
    c.set_echo("Usage: /gamemode <survival|creative|hardcore>");
    EXPECT_TRUE(c.echo()->visible());
    EXPECT_EQ(c.echo()->text(), "Usage: /gamemode <survival|creative|hardcore>");  // shown literally
    EXPECT_DOUBLE_EQ(c.echo_time_left(), 5.0);
    c.open();
    c.update(3.0);
    c.hide();  // closing the bar leaves the echo up
    EXPECT_TRUE(c.echo()->visible());
    c.set_echo("Set time to 1000");  // a second message restarts the five seconds
    c.update(4.5);
    EXPECT_TRUE(c.echo()->visible());
    c.update(0.4);
    EXPECT_TRUE(c.echo()->visible());
    c.update(1.0);  // longer than what is left: hidden in this frame
    EXPECT_FALSE(c.echo()->visible());
    EXPECT_LE(c.echo_time_left(), 0.0);
    c.update(1.0);
    EXPECT_FALSE(c.echo()->visible());

    c.set_echo("again");
    c.update(5.0);  // exactly used up
    EXPECT_FALSE(c.echo()->visible());
}

TEST_F(Chat, DestroyTakesEveryPart) {
    ChatBar c;
    c.destroy();
    EXPECT_TRUE(c.backing()->destroyed());
    EXPECT_TRUE(c.text()->destroyed());
    EXPECT_TRUE(c.echo()->destroyed());
}

// In every window the bar keeps the share of the width it has in a 16:9 window, following the
// window as it changes. A typed line too long for the bar shows its end behind an ellipsis, the
// cursor last; an answer too long for the line wraps, its last line where a line of one stands and
// the others above; neither reaches past the bar's ends.
TEST_F(Chat, InEveryWindowBothLinesStayOnTheBar) {
    const std::string typed =
        "/fill -120 60 -120 120 64 120 cobblestone, and then a good many more words typed after it, all of them";
    const std::string answer = "Unknown command: /fill-with-a-name-that-no-command-of-this-game-has-had-or-will-have-"
                               "ever-at-all-in-any-version  (try /help)";
    const struct {
        glm::ivec2 size;
        bool whole;  // the typed line is shown whole
        int echo_lines;
    } windows[] = {{{1280, 720}, true, 1}, {{1920, 1080}, true, 1}, {{800, 600}, false, 2},
                   {{600, 900}, false, 3}, {{1920, 800}, true, 1}};
    ChatBar c;
    c.open(typed);
    c.set_echo(answer);
    for (const auto& w : windows) {
        SCOPED_TRACE(::testing::PrintToString(w.size.x) + " x " + ::testing::PrintToString(w.size.y));
        backend->set_window_size(w.size);
        c.fit();
        const float share = static_cast<float>(w.size.x) / static_cast<float>(w.size.y) / (16.0f / 9.0f);
        EXPECT_FLOAT_EQ(c.backing()->scale().x, 1.5f * share);
        const float bar_left = -0.75f * share, bar_right = 0.75f * share;
        for (const auto& line : {c.text(), c.echo()}) {
            EXPECT_FLOAT_EQ(line->position().x, -0.72f * share) << "as far in from the bar's left end as in 16:9";
            EXPECT_LE(line->bounds().z, bar_right - 0.03f * share + 1e-5f) << line->text();
            EXPECT_GT(line->bounds().x, bar_left);
        }
        const std::string shown = c.text()->text();
        if (w.whole) {
            EXPECT_EQ(shown, typed + "_");
        } else {
            EXPECT_EQ(shown.rfind("\u2026", 0), 0u) << shown;
            EXPECT_EQ(shown.substr(shown.size() - 10), typed.substr(typed.size() - 9) + "_") << "the end typed last";
        }
        EXPECT_EQ(c.echo()->text(), answer);
        ASSERT_EQ(static_cast<int>(c.echo()->layout().lines.size()), w.echo_lines);
        const platform::TextLine& last = c.echo()->layout().lines.back();
        const float last_middle = c.echo()->position().y + (last.top - platform::Font::LINE_PITCH / 2.0f) * 0.85f;
        EXPECT_NEAR(last_middle, -0.34f, 1e-5f) << "the last line where a line of one stands";
    }
    backend->set_window_size({600, 900});
    c.fit();
    ASSERT_GT(c.echo()->layout().lines.size(), 1u);
    c.set_echo("Teleported to -7 220 -7");  // a short answer after a long one, in the same window
    EXPECT_EQ(c.echo()->layout().lines.size(), 1u);
    EXPECT_EQ(c.echo()->position().y, -0.34f);
}
