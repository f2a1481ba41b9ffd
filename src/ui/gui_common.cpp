/*
 * Makes the overlay's quads, icons, labels and warnings, and fits texts to the window. Every quad
 * starts from tile_quad_data, a unit quad with one RGBA colour per vertex, which gui_quad
 * recolours when there is no atlas. Text sizing rests on text_width, the widest line's sum of
 * glyph advances. fitting_scale, fit_width and cut_to_width build on that measure, and fit_warning
 * shrinks and wraps a warning between top and bottom before fit_strip sizes the strip behind it.
 */
#include "ui/gui_common.hpp"

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "platform/app.hpp"
#include "platform/font.hpp"
#include "render/atlas.hpp"
#include "render/icon_atlas.hpp"
#include "render/mesher.hpp"
#include "render/shaders.hpp"

#include <algorithm>
#include <utility>

namespace tv::gui {

platform::MeshData tile_quad_data(int tile) {
    const atlas::UvRect r = atlas::tile_uv_rect(tile);
    platform::MeshData m;
    m.positions = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    m.indices = {0, 1, 2, 0, 2, 3};
    m.uvs = {r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1};
    for (int k = 0; k < 4; ++k) {
        m.normals.insert(m.normals.end(), {0.0f, 0.0f, -1.0f});
        m.colors.insert(m.colors.end(), {1.0f, 1.0f, 1.0f, 1.0f});
    }
    return m;
}

MeshPtr icon_mesh(int item_id) {
    // Ids from ITEM_BASE up are items, drawn with their sprite tile; lower ids are blocks, and one
    // the registry lacks falls back to tile 0.
    if (item_id >= ITEM_BASE) return platform::Mesh::make(tile_quad_data(items::tile_of(item_id)));
    if (blocks::get(item_id) == nullptr) return platform::Mesh::make(tile_quad_data(0));
    return platform::Mesh::make(mesher::to_platform(mesher::quad_mesh_data(item_id)));
}

MeshPtr gui_mesh(int tile_index) { return platform::Mesh::make(tile_quad_data(tile_index)); }

EntityPtr ui_quad(MeshPtr mesh, TexturePtr tex, glm::vec3 pos, glm::vec2 size) {
    auto e = platform::spawn<platform::Entity>();
    e->set_parent(platform::app().overlay());
    e->set_model(std::move(mesh));
    e->set_texture(std::move(tex));
    e->set_shader(ui_shader());
    e->set_position(pos);
    e->set_scale(glm::vec3(size, 1.0f));
    return e;
}

platform::Color fallback_color(int tile) {
    switch (tile) {
        case icons::PANEL: return rgb255(198, 198, 198);
        case icons::PANEL_DARK: return rgb255(60, 60, 60);
        case icons::TITLEBAR: return rgb255(170, 170, 170);
        case icons::SLOT: return rgb255(139, 139, 139);
        case icons::PREVIEW: return rgb255(30, 30, 30);
        case icons::FLAME: return rgb255(255, 150, 30);
        case icons::ARROW: return rgb255(240, 240, 240);
        default: return platform::WHITE;
    }
}

EntityPtr gui_quad(const TexturePtr& gui_tex, int tile, glm::vec3 pos, glm::vec2 size) {
    if (gui_tex) return ui_quad(gui_mesh(tile), gui_tex, pos, size);
    platform::MeshData m = tile_quad_data(tile);
    const platform::Color c = fallback_color(tile);
    // Colours are four floats per vertex, so each step by 4 sets one corner to the tile's fallback
    // colour.
    for (std::size_t k = 0; k < m.colors.size(); k += 4) {
        m.colors[k] = c.r;
        m.colors[k + 1] = c.g;
        m.colors[k + 2] = c.b;
        m.colors[k + 3] = c.a;
    }
    return ui_quad(platform::Mesh::make(std::move(m)), nullptr, pos, size);
}

TextPtr label(std::string text, glm::vec3 pos, glm::vec2 origin, float scale, const platform::Color& color) {
    auto t = platform::spawn<platform::Text>(std::move(text), origin);
    t->set_position(pos);
    t->set_scale(scale);
    t->set_color(color);
    return t;
}

void Warning::destroy() {
    if (line) line->destroy();
    if (back) back->destroy();
    // Both pointers are reset after destroying, so a second call finds them null and does nothing.
    line.reset();
    back.reset();
}

EntityPtr warning_strip() {
    EntityPtr strip = platform::spawn<platform::Entity>();
    strip->set_parent(platform::app().overlay());
    strip->set_model(platform::quad_mesh({0.0f, 0.0f, 1.0f, 1.0f}, WARNING_STRIP));
    return strip;
}

float window_width() {
    const platform::App* app = platform::App::current();
    return app ? app->aspect() : WIDE;
}

// For 16:9 this is 1.778 less 0.04, about 1.738; the floor of 0.05 keeps a tiny window from giving
// zero or less.
float text_room() { return std::max(window_width() - 2.0f * WINDOW_MARGIN, 0.05f); }

float text_width(std::string_view text) {
    const auto font = platform::Font::default_font();
    if (!font) return 0.0f;
    float widest = 0.0f, line = 0.0f;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = platform::next_code_point(text, i);
        // A newline starts the next line at zero, so "ab\nc" measures the wider of "ab" and "c".
        if (c == U'\n') line = 0.0f;
        else line += font->glyph(c).advance;
        widest = std::max(widest, line);
    }
    return widest;
}

float fitting_scale(float natural, float scale, float width) {
    // With scale 1 and width 1.5, a text 2 wide shrinks to 0.75; one 4 wide would need 0.375, so
    // it stops at 0.6 and is still too wide.
    return natural * scale > width ? std::max(width / natural, scale * FIT_MIN_SHARE) : scale;
}

void fit_width(platform::Text& line, float scale, float width) {
    // The wrap width is cleared first so the box measured next is not one left wrapped by an
    // earlier call.
    line.set_wrap_width(0.0f);
    const float natural = line.layout().box.z - line.layout().box.x;
    const float s = fitting_scale(natural, scale, width);
    line.set_scale(s);
    // The wrap width is given at scale 1, hence width / s; SLACK lets a line that fits up to
    // rounding stay unwrapped.
    if (natural * s > width * SLACK) line.set_wrap_width(width / s);
}

std::string cut_to_width(std::string_view text, float width, bool keep_end) {
    const auto font = platform::Font::default_font();
    float kept = text_width(text);
    if (!font || kept <= width) return std::string(text);
    static constexpr std::string_view ELLIPSIS = "\u2026";
    // Room is kept for the ellipsis: with width 1.0 and an ellipsis 0.1 wide, twelve glyphs 0.1
    // wide lose three, leaving the ellipsis and nine glyphs.
    const float room = width - text_width(ELLIPSIS);
    // Characters go from the cut end, one whole UTF-8 sequence at a time, until the rest fits.
    std::size_t from = 0, to = text.size();
    // When nothing fits, from meets to and only the ellipsis is returned.
    while (from < to && kept > room) {
        if (keep_end) {
            // next_code_point moves from past the first remaining sequence, dropping it from the
            // front.
            kept -= font->glyph(platform::next_code_point(text, from)).advance;
        } else {
            std::size_t last = to - 1;
            while (last > from && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
            std::size_t i = last;
            kept -= font->glyph(platform::next_code_point(text, i)).advance;
            to = last;
        }
    }
    std::string out;
    if (keep_end) out.append(ELLIPSIS);
    out.append(text.substr(from, to - from));
    if (!keep_end) out.append(ELLIPSIS);
    return out;
}

namespace {
constexpr float STRIP_PAD = 0.012f;  // the strip's margin around its text
}  // namespace

void fit_strip(platform::Entity& strip, const platform::Text& line) {
    const glm::vec4 box = line.bounds();
    // z -0.05 keeps the strip behind texts placed at -0.1.
    strip.set_position({(box.x + box.z) / 2.0f, (box.y + box.w) / 2.0f, -0.05f});
    strip.set_scale({box.z - box.x + 2.0f * STRIP_PAD, box.w - box.y + 2.0f * STRIP_PAD, 1.0f});
}

float fit_warning(platform::Text& line, platform::Entity& strip, float top, float bottom) {
    const float aspect = window_width();
    const float width = std::max(aspect - 2.0f * (WINDOW_MARGIN + STRIP_PAD), 0.05f);
    const float room = top - bottom - 2.0f * STRIP_PAD;
    float scale = 1.0f;
    while (true) {
        line.set_wrap_width(width / scale);
        const float height = static_cast<float>(line.layout().lines.size()) * platform::Font::LINE_PITCH * scale;
        // Each pass shrinks the scale by a tenth until the wrapped lines fit or the scale reaches
        // WARNING_MIN_SCALE, where the text may still reach below bottom; with the defaults the
        // room is 0.335 + 0.31 - 0.024 = 0.621.
        if (height <= room || scale <= WARNING_MIN_SCALE) break;
        scale = std::max(scale * 0.9f, WARNING_MIN_SCALE);
    }
    line.set_scale(scale);
    // The label's origin y of 0.5 is its top, so the text starts STRIP_PAD below top and the
    // strip's top edge lands at top.
    line.set_position({0.0f, top - STRIP_PAD, -0.1f});
    fit_strip(strip, line);
    // bounds().y is the text's lower edge; one pad lower is the strip's.
    return line.bounds().y - STRIP_PAD;
}

Warning warning(std::string text, float top) {
    Warning w;
    w.line = label(std::move(text), {0.0f, top, -0.1f}, {0.0f, 0.5f}, 1.0f, WARNING_TEXT);
    w.back = warning_strip();
    fit_warning(*w.line, *w.back, top);
    return w;
}

std::vector<EntityPtr> framed_panel(const TexturePtr& gui_tex, float cx, float cy, float sx, float sy,
                                    const std::optional<std::string>& title) {
    std::vector<EntityPtr> out;
    // The frame is PANEL_FRAME larger, half on each side, and sits behind the panel at z 0.012
    // against 0.
    out.push_back(gui_quad(gui_tex, icons::PANEL_DARK, {cx, cy, 0.012f}, {sx + PANEL_FRAME, sy + PANEL_FRAME}));
    out.push_back(gui_quad(gui_tex, icons::PANEL, {cx, cy, 0.0f}, {sx, sy}));
    if (title) {
        // For the creative panel, at cy 0.02 with sy 0.86, the title strip is centred at y 0.414.
        const float ty = cy + sy / 2.0f - 0.036f;
        out.push_back(gui_quad(gui_tex, icons::TITLEBAR, {cx, ty, -0.004f}, {sx - 0.012f, 0.05f}));
        out.push_back(label(*title, {cx, ty, -0.1f}, CENTER, 1.05f, TITLE_COLOR));
    }
    return out;
}

}  // namespace tv::gui
