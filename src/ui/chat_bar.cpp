#include "ui/chat_bar.hpp"

#include "platform/app.hpp"
#include "ui/menu.hpp"

#include <utility>

namespace tv::ui {

ChatBar::ChatBar() {
    bg_ = platform::spawn<platform::Entity>();
    bg_->set_parent(platform::app().overlay());
    bg_->set_model(platform::quad_mesh({0.0f, 0.0f, 1.0f, 1.0f}, rgb255(0, 0, 0, 170)));
    bg_->set_scale({1.5f, 0.045f, 1.0f});
    bg_->set_position({0.0f, -0.4f, -0.5f});
    text_ = make_label("", {-0.72f, -0.4f, -0.52f}, 1.0f, platform::WHITE, {-0.5f, 0.0f});
    echo_ = make_label("", {-0.72f, -0.34f, -0.52f}, 0.85f, rgb255(235, 230, 150), {-0.5f, 0.0f});
    echo_->set_enabled(false);
    redraw();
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
}

void ChatBar::update(double dt) {
    if (echo_t_ <= 0.0) return;
    echo_t_ -= dt;
    if (echo_t_ <= 0.0) echo_->set_enabled(false);
}

void ChatBar::destroy() {
    bg_->destroy();
    text_->destroy();
    echo_->destroy();
}

void ChatBar::redraw() { text_->set_text(input_ + "_"); }

}  // namespace tv::ui
