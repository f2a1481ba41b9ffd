/*
 * Builds the help panel from three overlay entities: a dark frame quad, an inner panel quad inset
 * by the border, and the help text, placed one behind another along z. They are switched on and
 * off together through one loop. The constructor pushes them into entities_ in that order, and
 * fit() relies on it when it reaches the two quads by index 0 and 1. fit() narrows both quads to
 * the room the window leaves for text and refits the text to the inner panel. It caches the window
 * width so that calling it every frame costs nothing while the width holds.
 */
#include "ui/help_overlay.hpp"

#include "platform/app.hpp"
#include "render/atlas.hpp"
#include "render/icon_atlas.hpp"
#include "render/shaders.hpp"
#include "ui/gui_common.hpp"
#include "ui/menu.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace tv::ui {

using platform::Entity;

const std::string_view HelpOverlay::HELP =
    "HOW TO PLAY\n"
    "\n"
    "Move:  W A S D            Jump:  Space\n"
    "Sprint:  Ctrl             Sneak / Down:  Shift\n"
    "Look:  Mouse              Fly:  double-tap Space\n"
    "Mine / Attack:  hold Left-click\n"
    "Place / Use / Eat:  Right-click\n"
    "Choose item:  1-9  or  mouse scroll\n"
    "Inventory:  E            Pause:  Esc\n"
    "Toggle Creative:  Esc -> Toggle Creative Mode\n"
    "Debug info:  F3\n"
    "\n"
    "Punch a tree for wood, craft planks + tools at a\n"
    "crafting table, and smelt ore in a furnace.\n"
    "Build a 4x5 obsidian frame and use flint & steel\n"
    "to open a Nether portal.\n"
    "\n"
    "Press  H  to show or hide this help.";

namespace {
// Panel size in overlay units; fit() may narrow the width, but the height always stays FRAME_H.
constexpr float FRAME_W = 0.74f, FRAME_H = 0.7f;
constexpr float BORDER = 0.02f;  // the frame's width around the panel, both sides together
constexpr float TEXT_SCALE = 0.8f;

// A quad of one tile of the icon atlas at (0, 0, z), scale (w, h), with the interface shader.
std::shared_ptr<Entity> icon_tile(int tile, const std::shared_ptr<const platform::Texture>& icons, float w, float h,
                                  float z) {
    // The tile's rectangle in the atlas becomes the quad's UVs, so the quad shows only that one
    // tile.
    const atlas::UvRect r = atlas::tile_uv_rect(tile);
    auto e = platform::spawn<Entity>();
    e->set_parent(platform::app().overlay());
    e->set_model(platform::quad_mesh({r.u0, r.v0, r.u1, r.v1}));
    e->set_texture(icons);
    e->set_shader(ui_shader());
    e->set_scale({w, h, 1.0f});
    e->set_position({0.0f, 0.0f, z});
    return e;
}
}  // namespace

HelpOverlay::HelpOverlay(std::shared_ptr<const platform::Texture> icons) {
    // The z values step from -0.5 to -0.505 to -0.52 for frame, inner panel and text, and fit()
    // depends on this push order.
    entities_.push_back(icon_tile(icons::PANEL_DARK, icons, FRAME_W, FRAME_H, -0.5f));
    // The inner panel is BORDER smaller in each dimension, leaving BORDER/2 of frame on each side:
    // a 0.74 frame gets a 0.72 panel.
    entities_.push_back(icon_tile(icons::TITLEBAR, icons, FRAME_W - BORDER, FRAME_H - BORDER, -0.505f));
    text_ = make_label(std::string(HELP), {0.0f, 0.0f, -0.52f}, TEXT_SCALE, rgb255(25, 25, 28));
    entities_.push_back(text_);
    // on_ is already false, but hide() also disables the freshly spawned entities.
    hide();
}

void HelpOverlay::fit() {
    const float width = gui::window_width();
    // fitted_for_ starts at 0, so the first call with a positive width always lays out.
    if (width == fitted_for_) return;
    fitted_for_ = width;
    // The frame takes the narrower of its design width and the text room: a room of 0.6 gives
    // frame 0.6, panel 0.58 and text fitted to 0.56.
    const float frame = std::min(FRAME_W, gui::text_room());
    entities_[0]->set_scale({frame, FRAME_H, 1.0f});
    entities_[1]->set_scale({frame - BORDER, FRAME_H - BORDER, 1.0f});
    gui::fit_width(*text_, TEXT_SCALE, frame - 2.0f * BORDER);
}

HelpOverlay::~HelpOverlay() { destroy(); }

void HelpOverlay::show() { set_shown(true); }
void HelpOverlay::hide() { set_shown(false); }

void HelpOverlay::toggle() {
    if (on_) hide();
    else show();
}

void HelpOverlay::set_shown(bool on) {
    on_ = on;
    for (const auto& e : entities_) e->set_enabled(on);
}

void HelpOverlay::destroy() {
    for (const auto& e : entities_) e->destroy();
}

}  // namespace tv::ui
