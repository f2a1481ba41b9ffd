#pragma once
// Building blocks of the inventory-style screens, the hotbar and the HUD: a flat icon for any
// block or item on the terrain atlas, a flat quad for any tile of the icon or mob atlas, and a
// framed window panel. Every call makes new meshes and entities; callers place, own and destroy
// them. All entities made here live on the 2-D overlay. Main thread only.

#include "platform/entity.hpp"
#include "platform/mesh.hpp"
#include "platform/texture.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::gui {

using EntityPtr = std::shared_ptr<platform::Entity>;
using TextPtr = std::shared_ptr<platform::Text>;
using MeshPtr = std::shared_ptr<const platform::Mesh>;
using TexturePtr = std::shared_ptr<const platform::Texture>;

// A colour from 0..255 channels (alpha included).
constexpr platform::Color rgb255(int r, int g, int b, int a = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}

// Label origins: the anchor at the top-left corner, at the left edge's middle, at the right
// edge's middle, or at the centre of every line.
inline constexpr glm::vec2 TOP_LEFT{-0.5f, 0.5f};
inline constexpr glm::vec2 LEFT{-0.5f, 0.0f};
inline constexpr glm::vec2 RIGHT{0.5f, 0.0f};
inline constexpr glm::vec2 CENTER{0.0f, 0.0f};

// The unit quad on tile `tile` of a 16 x 16-tile atlas: corners bottom-left, bottom-right,
// top-right, top-left at z 0, triangles (0, 1, 2) and (0, 2, 3), normals (0, 0, -1), white.
platform::MeshData tile_quad_data(int tile);

// A new icon quad on the terrain atlas: an item's sprite tile (tile 0 for an item id nobody
// registered), a block's top tile (tile 0 for a block id without tiles).
MeshPtr icon_mesh(int item_id);

// A new unit quad on tile `tile_index` of the icon or mob atlas.
MeshPtr gui_mesh(int tile_index);

// An overlay quad entity: `mesh` scaled to `size` at `pos`, drawn with ui_shader and `tex`.
EntityPtr ui_quad(MeshPtr mesh, TexturePtr tex, glm::vec3 pos, glm::vec2 size);

// An overlay quad on tile `tile` of the icon atlas `gui_tex`. Without the atlas it shows a plain
// colour chosen per tile, so the screens stay usable.
EntityPtr gui_quad(const TexturePtr& gui_tex, int tile, glm::vec3 pos, glm::vec2 size);

// The plain colour a gui tile shows when the icon atlas is missing.
platform::Color fallback_color(int tile);

// A text label on the overlay.
TextPtr label(std::string text, glm::vec3 pos, glm::vec2 origin, float scale, const platform::Color& color);

// The shape of window the overlay's places are given for: 16:9.
inline constexpr float WIDE = 16.0f / 9.0f;
// The window's width in overlay units (its aspect: WIDE without an App). The view's sides lie at
// plus and minus half of it.
float window_width();
// Between a text, or the strip behind it, and the window's sides.
inline constexpr float WINDOW_MARGIN = 0.02f;
// The width a text centred on the view may take: the window's less a margin on each side.
float text_room();
// The width of a text's widest line at scale 1 ("\n" breaks lines; 0 without a font).
float text_width(std::string_view text);
// The smallest share of its own scale that fit_width shrinks a text to.
inline constexpr float FIT_MIN_SHARE = 0.6f;
// The scale a text `natural` wide at scale 1 is shown at within `width`: `scale` where it fits,
// else as large as fits, but not below FIT_MIN_SHARE of `scale`.
float fitting_scale(float natural, float scale, float width);
// What a text may stand out of a width by and still count as fitting (rounding).
inline constexpr float SLACK = 1.0001f;
// Lays `line` out no wider than `width`: at fitting_scale, and what is still too wide at that size
// wrapped to `width`.
void fit_width(platform::Text& line, float scale, float width);
// `text` as it fits within `width` (at scale 1): whole where it fits, else cut with an ellipsis,
// at its start when `keep_end` (a text field, whose last typed characters stay in sight), else at
// its end; the ellipsis alone where no character fits beside it.
std::string cut_to_width(std::string_view text, float width, bool keep_end);

// The colours of a warning: light red on a dark strip that fits the text, so that it reads over
// sky, snow and the turning title backdrop alike.
inline constexpr platform::Color WARNING_TEXT = rgb255(255, 130, 110);
inline constexpr platform::Color WARNING_STRIP = rgb255(24, 24, 28);
// A new dark strip on the overlay, for fit_strip to place behind a text.
EntityPtr warning_strip();
// Places `strip` just behind `line` and as large as its text with a small margin.
void fit_strip(platform::Entity& strip, const platform::Text& line);

// A warning near the top of the view, over everything else on the overlay: `text` (lines apart
// by "\n") in the colours above, each line centred and wrapped to the window's width, the strip's
// top edge at `top`. The caller destroys both.
struct Warning {
    TextPtr line;
    EntityPtr back;  // the strip
    void destroy();
};
Warning warning(std::string text, float top);
// Where warnings over a running world go: from just below the debug text (its five lines at the
// top-left end at 0.3475) down at most to just above the chat bar's echo line and the HUD.
inline constexpr float WARNING_TOP = 0.335f;
inline constexpr float WARNING_BOTTOM = -0.31f;
// The smallest scale a warning's text is shrunk to so as to stay within that room.
inline constexpr float WARNING_MIN_SCALE = 0.6f;
// Lays a warning out again for the window as it is now: wrapped to the window's width with a
// small margin on each side, at scale 1 or, when it would reach below `bottom`, smaller (not below
// WARNING_MIN_SCALE), the strip's top edge at `top`. Returns the strip's lower edge.
float fit_warning(platform::Text& line, platform::Entity& strip, float top, float bottom = WARNING_BOTTOM);

// The colour of panel titles.
inline constexpr platform::Color TITLE_COLOR = rgb255(40, 40, 40);

// The dark frame's width around a panel, both sides together.
inline constexpr float PANEL_FRAME = 0.016f;
// A window panel centred at (cx, cy) with inner size sx x sy: the dark frame, the panel and,
// with a title, the title strip and its caption. The entities in creation order.
std::vector<EntityPtr> framed_panel(const TexturePtr& gui_tex, float cx, float cy, float sx, float sy,
                                    const std::optional<std::string>& title = std::nullopt);

}  // namespace tv::gui
