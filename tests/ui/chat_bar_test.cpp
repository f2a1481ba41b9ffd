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
