#pragma once
// The in-game command line: an input bar near the bottom of the screen and, just above it, an
// echo line that shows an answer for five seconds. The bar interprets nothing: its owner opens
// and closes it, hands it keys and typed text and runs its text.

#include "platform/entity.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace tv::ui {

class ChatBar {
public:
    static constexpr double ECHO_SECONDS = 5.0;

    ChatBar();   // closed, echo hidden
    ~ChatBar();  // destroys its elements
    ChatBar(const ChatBar&) = delete;
    ChatBar& operator=(const ChatBar&) = delete;

    bool visible() const { return on_; }
    // Opens the bar with `prefill` as the text typed so far.
    void open(std::string prefill = "/");
    // Closes the input bar; the echo line keeps its own timer.
    void hide();
    // The key "backspace" removes the last character; other keys change nothing.
    void type_char(std::string_view key);
    // Typed text: every printable ASCII character, the blank included, is appended.
    void type_text(std::string_view text);
    // Shows `msg` on the echo line for ECHO_SECONDS from now.
    void set_echo(std::string msg);
    // Counts the echo line down by the frame time `dt`; hides it once the time is up.
    void update(double dt);
    void destroy();

    const std::string& input() const { return input_; }
    double echo_time_left() const { return echo_t_; }
    const std::shared_ptr<platform::Entity>& backing() const { return bg_; }
    const std::shared_ptr<platform::Text>& text() const { return text_; }
    const std::shared_ptr<platform::Text>& echo() const { return echo_; }

private:
    void redraw();

    std::string input_;
    bool on_ = false;
    double echo_t_ = 0.0;
    std::shared_ptr<platform::Entity> bg_;
    std::shared_ptr<platform::Text> text_;
    std::shared_ptr<platform::Text> echo_;
};

}  // namespace tv::ui
