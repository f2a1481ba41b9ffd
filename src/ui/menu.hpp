#pragma once
// The menu framework: the colour rule of the interface, tinted tile quads cut from the terrain
// atlas, the menu button (a cobblestone face with a caption) and the base of the seven menu
// screens (title menus, pause menu, death screen).
//
// Everything lives on the overlay, positions in window heights (y -0.5 bottom .. 0.5 top, x 0 at
// the centre); a smaller z is drawn in front. A button's face carries its action in the entity's
// `on_click` slot: whoever handles a left click in a menu state takes the hovered entity and runs
// that action (see hovered_menu_callback). Screens are built visible and must be hidden by their
// owner right away; a hidden element is never hovered, so hidden buttons cannot be clicked.

#include "blocks/block_registry.hpp"
#include "platform/entity.hpp"
#include "platform/math.hpp"
#include "platform/mesh.hpp"
#include "platform/texture.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tv::ui {

using platform::Color;

// A colour given in 8-bit channels, alpha included, as the renderer takes it (each / 255).
constexpr Color rgb255(double r, double g, double b, double a = 255.0) {
    return Color(static_cast<float>(r / 255.0), static_cast<float>(g / 255.0), static_cast<float>(b / 255.0),
                 static_cast<float>(a / 255.0));
}

// One channel of a tint: v / 255 when v is above 1, else v as it is (already on the 0..1 scale).
constexpr double tint_channel(double v) { return v > 1.0 ? v / 255.0 : v; }

// A face tint: red, green, blue, each in 8-bit channels or already scaled (see tint_channel).
struct Tint {
    double r = 255.0, g = 255.0, b = 255.0;
    bool operator==(const Tint&) const = default;
};

inline constexpr Tint TINT_WHITE{255.0, 255.0, 255.0};

// The block whose top tile makes a button face.
inline constexpr int BUTTON_BLOCK = COBBLESTONE;

// A new unit quad (-0.5..0.5 in x and y, z 0) on the top tile of block `block_id` in the terrain
// atlas, its four vertex colours the tint (alpha 1). Every call makes a mesh of its own.
// Throws std::invalid_argument for an id without tiles.
std::shared_ptr<const platform::Mesh> tile_mesh(int block_id, const Tint& tint = TINT_WHITE);

// Puts a tile_mesh quad on the overlay: terrain atlas `texture`, the interface shader, scale
// (sx, sy), position (x, y, z) and, when asked, a box collider over the quad.
std::shared_ptr<platform::Entity> tile_quad(int block_id, std::shared_ptr<const platform::Texture> texture, float x = 0.0f,
                                            float y = 0.0f, glm::vec2 scale = {0.5f, 0.06f}, const Tint& tint = TINT_WHITE,
                                            float z = 0.0f, bool collider = false);

// A text label on the overlay: `text` anchored at (x, y, z) with `origin`, text scale, colour.
std::shared_ptr<platform::Text> make_label(std::string text, glm::vec3 pos, float scale = 1.0f,
                                           const Color& color = platform::WHITE, glm::vec2 origin = {0.0f, 0.0f});

// The menu action of the entity under the pointer of the current App: a copy of its `on_click`,
// empty when nothing hovered carries one. Run it through the copy: the action may destroy the
// very button it came from.
std::function<void()> hovered_menu_callback();

class MenuButton {
public:
    static constexpr Tint NORMAL{120.0, 120.0, 120.0};
    static constexpr Tint SELECTED{120.0, 210.0, 120.0};

    // A face of the cobblestone tile, scale (w, h) at (x, y, -0.05), tinted NORMAL, with a box
    // collider, carrying `on_click`; and a caption of scale 1.1 centred on (x, y, -0.1), white.
    MenuButton(std::string label, float y, std::function<void()> on_click,
               std::shared_ptr<const platform::Texture> texture, float x = 0.0f, float w = 0.5f, float h = 0.06f);
    ~MenuButton();  // destroys both parts
    MenuButton(const MenuButton&) = delete;
    MenuButton& operator=(const MenuButton&) = delete;

    // True while the current App reports the face as the hovered entity.
    bool hovered() const;
    // Gives the face a new mesh in `tint` when the tint differs from the current one.
    void set_tint(const Tint& tint);
    const Tint& tint() const { return tint_; }
    // Caption yellow while hovered, else white. The second form takes the hovered entity
    // already looked up (one look-up serves a whole screen).
    void update_hover();
    void update_hover(const platform::Entity* hovered_entity);
    // Shows or hides both parts.
    void set_enabled(bool on);
    void destroy();

    // The caption (what the face shows of it: see fit_caption).
    void set_text(std::string text);
    const std::string& text() const { return caption_; }
    // Narrows the face to `share` of the width it was built with, its centre as far from the
    // view's centre line, and fits the caption onto it.
    void squeeze(float share);
    // How far the face reaches from the view's centre line at full width.
    float reach() const;

    const std::shared_ptr<platform::Entity>& bg() const { return bg_; }
    const std::shared_ptr<platform::Text>& label() const { return label_; }
    // [face, caption]: the parts that show, hide and destroy together.
    std::vector<std::shared_ptr<platform::Entity>> entities() const { return {bg_, label_}; }

private:
    // The caption at scale 1.1 where it fits on the face, else smaller (as gui::fit_width) and, where
    // even that is too wide, cut at its end.
    void fit_caption();

    std::shared_ptr<platform::Entity> bg_;
    std::shared_ptr<platform::Text> label_;
    std::string caption_;
    float x_, w_;  // the face's centre and width as built
    Tint tint_ = NORMAL;
};

// Base of the menu screens: labels and other elements plus buttons, shown and hidden together.
class Screen {
public:
    explicit Screen(std::shared_ptr<const platform::Texture> texture);
    virtual ~Screen();  // destroys every element and button
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Appends an element to the screen and returns it.
    template <class E>
    std::shared_ptr<E> add(std::shared_ptr<E> e) {
        entities_.push_back(e);
        return e;
    }
    // Adds a label centred (origin (0, 0)) on (x, y, -0.1). Laid out (see lay_out), it keeps inside
    // the window.
    std::shared_ptr<platform::Text> label(std::string text, float y, float scale = 1.1f,
                                          const Color& color = platform::WHITE, float x = 0.0f);
    // Builds a button with the screen's atlas and adds it to the screen's buttons.
    MenuButton& button(std::string label, float y, std::function<void()> on_click, float x = 0.0f, float w = 0.5f,
                       float h = 0.06f);

    // Enables (disables) every element and both parts of every button. Showing notes the time
    // (App::now): see takes_click, and lays the screen out.
    virtual void show();
    void hide();
    // Whether a click may press a button here, given when its run of clicks began
    // (App::press_run_start): not when the run began before the screen was last shown, nor
    // within SCREEN_SETTLE_SECONDS after. So the second click of the double click that opened
    // the screen, clicks that waited through the frame that opened it, and the clicking of a
    // fight the screen came up over press nothing here; a click on a screen that has been up a
    // moment presses at once.
    bool takes_click(double run_start) const;
    double shown_at() const { return shown_at_; }
    // While shown: the layout for a window whose shape changed, then the hover colour of every
    // button's caption. Hidden: nothing.
    virtual void update();
    // Lays the screen out for the window as it is now. In a window too narrow for its buttons
    // they are narrowed, and drawn closer to the centre line, by one share for all; every label
    // keeps inside the window (gui::fit_width), every caption on its face. A window wide enough
    // changes nothing. The screens run it again whenever they change one of their texts.
    virtual void lay_out();
    void destroy();

    bool enabled() const { return enabled_; }
    const std::shared_ptr<const platform::Texture>& texture() const { return tex_; }
    const std::vector<std::shared_ptr<platform::Entity>>& entities() const { return entities_; }
    const std::vector<std::unique_ptr<MenuButton>>& buttons() const { return buttons_; }

protected:
    // Destroys the given buttons and takes them out of the screen's buttons.
    void remove_buttons(const std::vector<MenuButton*>& which);
    // lay_out when the window's width is not the one the screen was last laid out for.
    void follow_window();

private:
    // A label of `label`, with the place across and the scale it was built with.
    struct Line {
        std::shared_ptr<platform::Text> text;
        float x, scale;
    };

    std::shared_ptr<const platform::Texture> tex_;
    std::vector<std::shared_ptr<platform::Entity>> entities_;
    std::vector<std::unique_ptr<MenuButton>> buttons_;
    std::vector<Line> lines_;
    bool enabled_ = false;
    double shown_at_ = 0.0;
    float laid_out_for_ = 0.0f;  // the window width of the last lay_out
};

// Text entry: removes the last character (a whole UTF-8 sequence) of `s`; nothing when empty.
void pop_char(std::string& s);
// Number of characters (code points) of UTF-8 text.
std::size_t char_count(std::string_view s);
bool is_ascii_alnum(char c);
// Text entry: appends each character of typed UTF-8 `text` that `accept` takes, while `s` holds
// fewer than `limit` characters. Only ASCII characters are offered to `accept`; others are
// skipped whole. True when `s` grew.
bool append_typed(std::string& s, std::string_view text, bool (*accept)(char),
                  std::size_t limit = static_cast<std::size_t>(-1));

// Calls a copy of `cb` with `args` when it is set: the copy survives an action that destroys the
// object holding the original.
template <class F, class... Args>
void fire(const F& cb, Args&&... args) {
    if (!cb) return;
    F copy = cb;
    copy(std::forward<Args>(args)...);
}

}  // namespace tv::ui
