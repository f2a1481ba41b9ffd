/*
 * Builds and lays out the command bar: a translucent backing quad, the typed line and the echo
 * line, all on the overlay. fit sets share_ from the window's width, and redraw and place_echo
 * both depend on it through room(), so fit calls them after every change. Typed text lives only in
 * input_ and is redrawn after each edit; the echo line runs on its own timer, counted down by
 * update whether the bar is open or not.
 */
#include "ui/chat_bar.hpp"

#include "platform/app.hpp"
#include "platform/font.hpp"
#include "ui/gui_common.hpp"
#include "ui/menu.hpp"

#include <algorithm>
#include <utility>

namespace tv::ui {

namespace {
// The places in a 16:9 window.
constexpr float BAR_W = 1.5f, BAR_H = 0.045f, BAR_Y = -0.4f;
constexpr float TEXT_X = -0.72f;  // the left edge of both lines
constexpr float ECHO_Y = -0.34f, ECHO_SCALE = 0.85f;
}  // namespace

ChatBar::ChatBar() {
    bg_ = platform::spawn<platform::Entity>();
    bg_->set_parent(platform::app().overlay());
    bg_->set_model(platform::quad_mesh({0.0f, 0.0f, 1.0f, 1.0f}, rgb255(0, 0, 0, 170)));
    bg_->set_scale({BAR_W, BAR_H, 1.0f});
    bg_->set_position({0.0f, BAR_Y, -0.5f});
    text_ = make_label("", {TEXT_X, BAR_Y, -0.52f}, 1.0f, platform::WHITE, {-0.5f, 0.0f});
    echo_ = make_label("", {TEXT_X, ECHO_Y, -0.52f}, ECHO_SCALE, rgb255(235, 230, 150), {-0.5f, 0.0f});
    echo_->set_enabled(false);
    // The labels must exist before fit, which redraws them; hide comes last so the bar starts
    // closed.
    fit();
    hide();
}

ChatBar::~ChatBar() { destroy(); }

void ChatBar::open(std::string prefill) {
    input_ = std::move(prefill);
    on_ = true;
    bg_->set_enabled(true);
    text_->set_enabled(true);
    redraw();
}

void ChatBar::hide() {
    on_ = false;
    bg_->set_enabled(false);
    text_->set_enabled(false);
}

void ChatBar::type_char(std::string_view key) {
    if (key == "backspace") pop_char(input_);
    redraw();
}

void ChatBar::type_text(std::string_view text) {
    append_typed(input_, text, [](char c) { return c >= ' ' && c <= '~'; });
    redraw();
}

void ChatBar::set_echo(std::string msg) {
    echo_->set_text(std::move(msg));
    echo_->set_enabled(true);
    echo_t_ = ECHO_SECONDS;
    place_echo();
}

void ChatBar::update(double dt) {
    // Once the time is up the counter stays at or below zero, so later frames return here without
    // touching the echo again.
    if (echo_t_ <= 0.0) return;
    echo_t_ -= dt;
    if (echo_t_ <= 0.0) echo_->set_enabled(false);
}

void ChatBar::destroy() {
    bg_->destroy();
    text_->destroy();
    echo_->destroy();
}

void ChatBar::fit() {
    const float width = gui::window_width();
    if (width == fitted_for_) return;
    fitted_for_ = width;
    // For a 4:3 window the width is 4/3 and share_ 0.75, so the bar is 1.125 wide and the lines
    // start at x -0.54; the bar's x stays 0, so it stays centred.
    share_ = width / gui::WIDE;
    bg_->set_scale({BAR_W * share_, BAR_H, 1.0f});
    text_->set_position({TEXT_X * share_, BAR_Y, text_->position().z});
    redraw();
    place_echo();
}

float ChatBar::room() const {
    // From the lines' left edge to the bar's right end, less the margin they keep from its left end.
    constexpr float INSET = TEXT_X + BAR_W / 2.0f;
    // At share 1 the inset is 0.03 and the room 1.44, from x -0.72 to 0.72.
    return (BAR_W / 2.0f - INSET - TEXT_X) * share_;
}

// The trailing "_" is the cursor; cutting at the start keeps it and the last typed characters in
// sight.
void ChatBar::redraw() { text_->set_text(gui::cut_to_width(input_ + "_", room(), true)); }

void ChatBar::place_echo() {
    // room() is at scale 1 and the echo is drawn at ECHO_SCALE, so the wrap width grows to match:
    // 1.44 / 0.85, about 1.69, at share 1.
    echo_->set_wrap_width(room() / ECHO_SCALE);
    // The last line where a line of one stands, those before it above.
    const float lines = static_cast<float>(echo_->layout().lines.size());
    // The label's origin is its vertical middle, so raising it by half the extra lines' height
    // keeps the last line at ECHO_Y: three lines lift it by one scaled line pitch, and one line or
    // none lifts it by nothing.
    const float above = std::max(lines - 1.0f, 0.0f) * platform::Font::LINE_PITCH * ECHO_SCALE / 2.0f;
    echo_->set_position({TEXT_X * share_, ECHO_Y + above, echo_->position().z});
}

}  // namespace tv::ui
