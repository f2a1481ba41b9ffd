#include "ui/menu.hpp"

#include "platform/app.hpp"
#include "render/mesher.hpp"
#include "render/shaders.hpp"

#include <algorithm>
#include <utility>

namespace tv::ui {

using platform::Entity;
using platform::Text;

std::shared_ptr<const platform::Mesh> tile_mesh(int block_id, const Tint& tint) {
    mesher::MeshData q = mesher::quad_mesh_data(block_id);
    const float r = static_cast<float>(tint_channel(tint.r));
    const float g = static_cast<float>(tint_channel(tint.g));
    const float b = static_cast<float>(tint_channel(tint.b));
    platform::MeshData m = mesher::to_platform(std::move(q));
    for (std::size_t i = 0; i + 3 < m.colors.size(); i += 4) {
        m.colors[i] *= r;
        m.colors[i + 1] *= g;
        m.colors[i + 2] *= b;
        m.colors[i + 3] = 1.0f;
    }
    return platform::Mesh::make(std::move(m));
}

std::shared_ptr<Entity> tile_quad(int block_id, std::shared_ptr<const platform::Texture> texture, float x, float y,
                                  glm::vec2 scale, const Tint& tint, float z, bool collider) {
    auto e = platform::spawn<Entity>();
    e->set_parent(platform::app().overlay());
    e->set_model(tile_mesh(block_id, tint));
    e->set_texture(std::move(texture));
    e->set_shader(ui_shader());
    e->set_scale(glm::vec3(scale, 1.0f));
    e->set_position({x, y, z});
    if (collider) e->set_collider(platform::Box{});
    return e;
}

std::shared_ptr<Text> make_label(std::string text, glm::vec3 pos, float scale, const Color& color, glm::vec2 origin) {
    auto t = platform::spawn<Text>(std::move(text), origin);
    t->set_position(pos);
    t->set_scale(scale);
    t->set_color(color);
    return t;
}

std::function<void()> hovered_menu_callback() {
    platform::App* a = platform::App::current();
    if (!a) return {};
    const std::shared_ptr<Entity> h = a->hovered();
    if (!h) return {};
    return h->on_click;
}

void pop_char(std::string& s) {
    if (s.empty()) return;
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    const std::size_t last = s.size() - 1;
    // Step back over continuation bytes, at most three, to the lead byte of the last sequence;
    // a stray continuation byte without one goes alone.
    std::size_t i = last;
    for (int k = 0; k < 3 && i > 0 && continuation(s[i]); ++k) --i;
    s.erase(static_cast<unsigned char>(s[i]) >= 0xC0 ? i : last);
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool append_typed(std::string& s, std::string_view text, bool (*accept)(char), std::size_t limit) {
    bool grew = false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || !accept(c)) continue;
        if (char_count(s) >= limit) break;
        s += c;
        grew = true;
    }
    return grew;
}

// --- MenuButton ---------------------------------------------------------------------------------

MenuButton::MenuButton(std::string label, float y, std::function<void()> on_click,
                       std::shared_ptr<const platform::Texture> texture, float x, float w, float h)
    : bg_(tile_quad(BUTTON_BLOCK, std::move(texture), x, y, {w, h}, NORMAL, -0.05f, true)),
      label_(make_label(std::move(label), {x, y, -0.1f}, 1.1f)) {
    bg_->on_click = std::move(on_click);
}

MenuButton::~MenuButton() { destroy(); }

bool MenuButton::hovered() const {
    platform::App* a = platform::App::current();
    return a && a->hovered() == bg_;
}

void MenuButton::set_tint(const Tint& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    bg_->set_model(tile_mesh(BUTTON_BLOCK, tint));
}

void MenuButton::update_hover() {
    platform::App* a = platform::App::current();
    update_hover(a ? a->hovered().get() : nullptr);
}

void MenuButton::update_hover(const Entity* hovered_entity) {
    label_->set_color(hovered_entity == bg_.get() ? platform::YELLOW : platform::WHITE);
}

void MenuButton::set_enabled(bool on) {
    bg_->set_enabled(on);
    label_->set_enabled(on);
}

void MenuButton::destroy() {
    bg_->destroy();
    label_->destroy();
}

void MenuButton::set_text(std::string text) { label_->set_text(std::move(text)); }

// --- Screen -------------------------------------------------------------------------------------

Screen::Screen(std::shared_ptr<const platform::Texture> texture) : tex_(std::move(texture)) {}

Screen::~Screen() { destroy(); }

std::shared_ptr<Text> Screen::label(std::string text, float y, float scale, const Color& color, float x) {
    return add(make_label(std::move(text), {x, y, -0.1f}, scale, color));
}

MenuButton& Screen::button(std::string label, float y, std::function<void()> on_click, float x, float w, float h) {
    buttons_.push_back(std::make_unique<MenuButton>(std::move(label), y, std::move(on_click), tex_, x, w, h));
    return *buttons_.back();
}

void Screen::show() {
    if (const platform::App* a = platform::App::current()) shown_at_ = a->now();
    enabled_ = true;
    for (const auto& e : entities_) e->set_enabled(true);
    for (const auto& b : buttons_) b->set_enabled(true);
}

bool Screen::takes_click(double run_start) const {
    return enabled_ && run_start >= shown_at_ + platform::SCREEN_SETTLE_SECONDS;
}

void Screen::hide() {
    enabled_ = false;
    for (const auto& e : entities_) e->set_enabled(false);
    for (const auto& b : buttons_) b->set_enabled(false);
}

void Screen::update() {
    if (!enabled_) return;
    platform::App* a = platform::App::current();
    const std::shared_ptr<Entity> h = a ? a->hovered() : nullptr;
    for (const auto& b : buttons_) b->update_hover(h.get());
}

void Screen::destroy() {
    for (const auto& e : entities_) e->destroy();
    for (const auto& b : buttons_) b->destroy();
}

void Screen::remove_buttons(const std::vector<MenuButton*>& which) {
    std::erase_if(buttons_, [&](const std::unique_ptr<MenuButton>& b) {
        return std::find(which.begin(), which.end(), b.get()) != which.end();
    });
}

}  // namespace tv::ui
