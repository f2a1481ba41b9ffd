/*
 * Provides the menu toolkit: tinted tile quads cut from block textures, text labels, helpers for
 * editing typed UTF-8 text, MenuButton, and Screen, which holds a menu's labels, buttons and other
 * entities. A MenuButton pairs a clickable quad that carries the click callback with a caption
 * that fit_caption shrinks or cuts to fit the face. Screen::show enables everything and lays out.
 * lay_out squeezes all buttons by one shared factor so the widest fits within the window margin,
 * then refits each label. update re-lays out when the width changes and recolours captions under
 * the cursor.
 */
#include "ui/menu.hpp"

#include "platform/app.hpp"
#include "render/mesher.hpp"
#include "render/shaders.hpp"
#include "ui/gui_common.hpp"

#include <algorithm>
#include <cmath>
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
    // Colours are RGBA quadruples: each has its RGB multiplied by the tint and its alpha forced to
    // 1; the i + 3 bound skips a trailing partial group.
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
    // Returns an empty function when there is no app, nothing is hovered or the entity has no
    // callback, so callers must test it before calling.
    if (!a) return {};
    const std::shared_ptr<Entity> h = a->hovered();
    if (!h) return {};
    return h->on_click;
}

void pop_char(std::string& s) {
    if (s.empty()) return;
    // UTF-8 continuation bytes have the form 10xxxxxx.
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    const std::size_t last = s.size() - 1;
    // Step back over continuation bytes, at most three, to the lead byte of the last sequence;
    // a stray continuation byte without one goes alone.
    std::size_t i = last;
    for (int k = 0; k < 3 && i > 0 && continuation(s[i]); ++k) --i;
    // Erases from the lead byte when one was reached, else only the last byte. For "aé" (61 C3
    // A9), i steps back to C3 and both bytes go; for 61 80, i reaches 'a', which is no lead byte,
    // so only 80 goes.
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
        // Non-ASCII bytes are always dropped, so accept only ever sees ASCII.
        if (static_cast<unsigned char>(c) >= 0x80 || !accept(c)) continue;
        // The limit is in characters and is checked before each append; once it is reached, the
        // rest of the text is dropped. The result tells whether anything was added.
        if (char_count(s) >= limit) break;
        s += c;
        grew = true;
    }
    return grew;
}

// --- MenuButton ---------------------------------------------------------------------------------

namespace {
constexpr float CAPTION_SCALE = 1.1f;
constexpr float CAPTION_PAD = 0.01f;  // between a caption and its face's sides
}  // namespace

MenuButton::MenuButton(std::string label, float y, std::function<void()> on_click,
                       std::shared_ptr<const platform::Texture> texture, float x, float w, float h)
    : bg_(tile_quad(BUTTON_BLOCK, std::move(texture), x, y, {w, h}, NORMAL, -0.05f, true)),
      label_(make_label(label, {x, y, -0.1f}, CAPTION_SCALE)),
      caption_(std::move(label)),
      x_(x),
      w_(w) {
    // The callback lives on the face quad, where hovered_menu_callback finds it.
    bg_->on_click = std::move(on_click);
    fit_caption();
}

MenuButton::~MenuButton() { destroy(); }

bool MenuButton::hovered() const {
    platform::App* a = platform::App::current();
    return a && a->hovered() == bg_;
}

void MenuButton::set_tint(const Tint& tint) {
    // The mesh is rebuilt only on a change of tint, since tile_mesh makes a new mesh on each call.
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

void MenuButton::set_text(std::string text) {
    caption_ = std::move(text);
    fit_caption();
}

// Distance from the centre to the far edge: a button at x -0.3 with width 0.2 reaches 0.4.
float MenuButton::reach() const { return std::abs(x_) + w_ / 2.0f; }

void MenuButton::squeeze(float share) {
    const glm::vec3 p = bg_->position();
    // Always scales from the design x_ and w_, so repeated squeezes do not compound.
    bg_->set_position({x_ * share, p.y, p.z});
    bg_->set_scale({w_ * share, bg_->scale().y, 1.0f});
    label_->set_position({x_ * share, p.y, label_->position().z});
    fit_caption();
}

void MenuButton::fit_caption() {
    const float room = bg_->scale().x - 2.0f * CAPTION_PAD;
    const float natural = gui::text_width(caption_);
    const float scale = gui::fitting_scale(natural, CAPTION_SCALE, room);
    label_->set_scale(scale);
    // If the text at the fitted scale still exceeds the room beyond SLACK, it is cut to room /
    // scale in unscaled units.
    label_->set_text(natural * scale > room * gui::SLACK ? gui::cut_to_width(caption_, room / scale, false) : caption_);
}

// --- Screen -------------------------------------------------------------------------------------

Screen::Screen(std::shared_ptr<const platform::Texture> texture) : tex_(std::move(texture)) {}

Screen::~Screen() { destroy(); }

std::shared_ptr<Text> Screen::label(std::string text, float y, float scale, const Color& color, float x) {
    auto t = add(make_label(std::move(text), {x, y, -0.1f}, scale, color));
    // Keeps the design x and scale so that each lay_out rescales from them, not from the last
    // layout.
    lines_.push_back({t, x, scale});
    return t;
}

MenuButton& Screen::button(std::string label, float y, std::function<void()> on_click, float x, float w, float h) {
    buttons_.push_back(std::make_unique<MenuButton>(std::move(label), y, std::move(on_click), tex_, x, w, h));
    return *buttons_.back();
}

void Screen::show() {
    // Recorded for takes_click, which ignores input runs that began too soon after showing.
    if (const platform::App* a = platform::App::current()) shown_at_ = a->now();
    enabled_ = true;
    for (const auto& e : entities_) e->set_enabled(true);
    for (const auto& b : buttons_) b->set_enabled(true);
    lay_out();
}

void Screen::lay_out() {
    const float width = gui::window_width();
    laid_out_for_ = width;
    float reach = 0.0f;
    for (const auto& b : buttons_) reach = std::max(reach, b->reach());
    const float half_room = width / 2.0f - gui::WINDOW_MARGIN;
    // With half_room 0.5 and reach 0.625, share is 0.8. A negative room gives 0 and collapses
    // every button to the centre.
    const float share = reach > half_room ? std::max(half_room, 0.0f) / reach : 1.0f;
    for (const auto& b : buttons_) b->squeeze(share);
    for (const Line& l : lines_) {
        const float x = l.x * share;
        const glm::vec3 p = l.text->position();
        l.text->set_position({x, p.y, p.z});
        // A label may span twice its distance to the room's edge, never less than 0.05.
        gui::fit_width(*l.text, l.scale, std::max(2.0f * (half_room - std::abs(x)), 0.05f));
    }
}

void Screen::follow_window() {
    if (gui::window_width() != laid_out_for_) lay_out();
}

bool Screen::takes_click(double run_start) const {
    // Only an input run that starts at least SCREEN_SETTLE_SECONDS after show() counts, and only
    // while the screen is shown.
    return enabled_ && run_start >= shown_at_ + platform::SCREEN_SETTLE_SECONDS;
}

void Screen::hide() {
    enabled_ = false;
    for (const auto& e : entities_) e->set_enabled(false);
    for (const auto& b : buttons_) b->set_enabled(false);
}

void Screen::update() {
    if (!enabled_) return;
    follow_window();
    platform::App* a = platform::App::current();
    const std::shared_ptr<Entity> h = a ? a->hovered() : nullptr;
    for (const auto& b : buttons_) b->update_hover(h.get());
}

void Screen::destroy() {
    for (const auto& e : entities_) e->destroy();
    for (const auto& b : buttons_) b->destroy();
}

void Screen::remove_buttons(const std::vector<MenuButton*>& which) {
    // Erasing a unique_ptr deletes its MenuButton, whose destructor destroys the face and caption
    // entities.
    std::erase_if(buttons_, [&](const std::unique_ptr<MenuButton>& b) {
        return std::find(which.begin(), which.end(), b.get()) != which.end();
    });
}

}  // namespace tv::ui
