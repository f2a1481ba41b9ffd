#pragma once
// The label font and text layout. Text is measured on the CPU (no GPU needed), so layout and
// widths are the same with or without a window.
//
// Layout rule of a label with anchor (0, 0), origin (ox, oy) and scale 1: the line pitch is 0.025;
// with w the width of a line and h = lines x pitch, the line's left edge lies at -w * (0.5 + ox)
// and the block's top edge at h * (0.5 - oy). Lines break at "\n" only, unless a wrapping width
// is given (see layout_text); blanks count.

#include "platform/mesh.hpp"
#include "platform/texture.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tv::platform {

// UTF-8 to code points; a malformed byte becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);
// The code point at byte `i` of `text` (i < text.size()), the same way; moves `i` past it.
char32_t next_code_point(std::string_view text, std::size_t& i);

struct Glyph {
    float advance = 0.0f;  // pen advance, in label units
    glm::vec4 box{0.0f};   // x0, y0, x1, y1 relative to the pen on the baseline (y up)
    glm::vec4 uv{0.0f};    // u0, v0, u1, v1 in the atlas (v0 bottom)
    bool drawn = false;    // false for blanks
};

class Font {
public:
    static constexpr float LINE_PITCH = 0.025f;  // label units per line at scale 1

    // nullptr when the file is missing or not a TrueType font.
    static std::shared_ptr<const Font> load(const std::filesystem::path& ttf);
    // DejaVu Sans from the asset folder (assets/fonts/DejaVuSans.ttf), else from the system's
    // font folder; loaded once. nullptr when neither exists.
    static std::shared_ptr<const Font> default_font();

    // The glyph of a code point; one the font lacks gets the font's placeholder box.
    const Glyph& glyph(char32_t cp) const;
    bool has_glyph(char32_t cp) const;
    float ascent() const { return ascent_; }  // baseline below the line's top
    float line_width(std::u32string_view line) const;
    const std::shared_ptr<const Texture>& atlas() const { return atlas_; }

private:
    Font() = default;
    std::unordered_map<char32_t, Glyph> glyphs_;
    Glyph missing_;
    float ascent_ = 0.0f;
    std::shared_ptr<const Texture> atlas_;
};

struct TextLine {
    std::u32string text;
    float left = 0.0f;
    float top = 0.0f;
    float baseline = 0.0f;
    float width = 0.0f;
};

struct TextLayout {
    std::vector<TextLine> lines;
    float height = 0.0f;
    glm::vec4 box{0.0f};  // x0, y0, x1, y1 of the whole block
};

// Layout in label units (scale 1, anchor at the origin). Without a font every width is 0.
// With `wrap` above 0, every line is also broken so that none is wider than `wrap` (label units):
// before a run of blanks, which the break takes, or after a "/"; a word wider than a line is cut
// where it reaches the width.
TextLayout layout_text(const Font* font, std::string_view text, glm::vec2 origin, float wrap = 0.0f);
// The same into `out`, reusing its memory: without wrapping nothing is allocated while the text
// keeps its number of lines and no line outgrows what it held before.
void layout_text(const Font* font, std::string_view text, glm::vec2 origin, TextLayout& out, float wrap = 0.0f);
// Glyph quads of a layout (positions in label units, atlas uvs, white); empty when nothing shows.
MeshData text_mesh_data(const Font& font, const TextLayout& layout);
// The same into `out` (its arrays cleared first), reusing their memory.
void text_mesh_data(const Font& font, const TextLayout& layout, MeshData& out);

}  // namespace tv::platform
