#pragma once
// The in-game command line: an input bar near the bottom of the screen and, just above it, an
// echo line that shows an answer for five seconds. The bar interprets nothing: its owner opens
// and closes it, hands it keys and typed text and runs its text.
//
// Across the window the bar keeps the places it has in a 16:9 window as shares of the window's
// width, so it narrows with a narrow window. A typed line too long for the bar shows its end (the
// cursor stays in sight); an answer too long for the line is wrapped, its further lines above.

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
    // Lays the bar out for the window as it is now; nothing when its width has not changed. Its
    // owner calls it every frame the bar's lines may show.
    void fit();
    void destroy();

    const std::string& input() const { return input_; }
    double echo_time_left() const { return echo_t_; }
    const std::shared_ptr<platform::Entity>& backing() const { return bg_; }
    const std::shared_ptr<platform::Text>& text() const { return text_; }
    const std::shared_ptr<platform::Text>& echo() const { return echo_; }

private:
    void redraw();
    void place_echo();
    // The room of the typed line and of the echo line, from their left edge (at scale 1).
    float room() const;

    std::string input_;
    bool on_ = false;
    double echo_t_ = 0.0;
    float share_ = 1.0f;       // the window's width over a 16:9 window's
    float fitted_for_ = 0.0f;  // the window's width at the last fit
    std::shared_ptr<platform::Entity> bg_;
    std::shared_ptr<platform::Text> text_;
    std::shared_ptr<platform::Text> echo_;
};

}  // namespace tv::ui
