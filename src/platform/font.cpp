/*
 * Decodes UTF-8, loads a TrueType font into one shelf-packed glyph atlas with per-glyph metrics in
 * label units, lays text out into positioned lines (optionally wrapped), and turns a layout into a
 * quad mesh. A Font is built once by load and only read afterwards. layout_text asks it for
 * advances and ascent to place each line around an origin. text_mesh_data then walks those lines,
 * placing each drawn glyph's box and atlas UVs along the line's baseline. The out-parameter forms
 * of layout_text and text_mesh_data reuse the caller's vectors.
 */
#include "platform/font.hpp"

#include "platform/assets.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace tv::platform {

char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    // The lead byte gives the sequence length and its payload bits; a lone continuation byte, or
    // 0xF8 and above, leaves len 0 and is invalid.
    if (b < 0x80) { len = 1; cp = b; }
    else if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; }
    // A sequence cut short by the end of the string is invalid too.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) ok = false;
        else cp = (cp << 6) | (c & 0x3F);
    }
    // MIN[len] is the least code point that needs len bytes, so an overlong form such as C0 80
    // (which decodes to 0) is rejected, as are values past U+10FFFF and surrogates.
    static constexpr char32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < MIN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
        // An invalid sequence gives U+FFFD and advances a single byte, so decoding always makes
        // progress and resumes at the next byte.
        i += 1;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count bounds the output length.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(next_code_point(s, i));
    return out;
}

namespace {

constexpr int PX_PITCH = 48;   // atlas pixels per line pitch
constexpr int ATLAS_W = 1024;
// Blank pixels left around every glyph in the atlas, and at its edges.
constexpr int PAD = 2;

// Printable ASCII, Latin-1 from the no-break space up, and seven dashes, ellipsis and curly
// quotes: 95 + 96 + 7 code points.
std::vector<char32_t> wanted_code_points() {
    std::vector<char32_t> cps;
    for (char32_t c = 0x20; c <= 0x7E; ++c) cps.push_back(c);
    for (char32_t c = 0xA0; c <= 0xFF; ++c) cps.push_back(c);
    cps.insert(cps.end(), {0x2014, 0x2026, 0x2013, 0x2018, 0x2019, 0x201C, 0x201D});
    return cps;
}

}  // namespace

std::shared_ptr<const Font> Font::load(const std::filesystem::path& ttf) {
    std::ifstream in(ttf, std::ios::binary);
    if (!in) return nullptr;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Anything this short cannot be a font and is rejected before stb_truetype parses it.
    if (data.size() < 12) return nullptr;
    stbtt_fontinfo info;
    // Only the first font of a collection is used.
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) return nullptr;

    std::shared_ptr<Font> font(new Font());
    const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(PX_PITCH));
    // Glyphs are rasterised at PX_PITCH pixels per line, and every metric is multiplied by k to
    // give label units, in which a line is LINE_PITCH tall.
    const float k = LINE_PITCH / PX_PITCH;  // label units per atlas pixel
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    // The ascent becomes the drop from a line's top to its baseline in layout_text.
    font->ascent_ = asc * scale * k;

    struct Pending {
        char32_t cp;
        int glyph;
        int x0, y0, x1, y1;
        int ax = 0, ay = 0;
    };
    std::vector<Pending> pend;
    auto add = [&](char32_t cp, int g) {
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&info, g, scale, scale, &x0, &y0, &x1, &y1);
        pend.push_back({cp, g, x0, y0, x1, y1});
    };
    for (char32_t cp : wanted_code_points()) {
        const int g = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        // Glyph index 0 means the font lacks the code point; such code points get no entry and
        // draw the placeholder.
        if (g != 0) add(cp, g);
    }
    // Added last with code point 0, it becomes missing_ below rather than a map entry.
    add(0, 0);  // the placeholder box

    // Shelf packing.
    int x = PAD, y = PAD, shelf = 0;
    for (auto& p : pend) {
        const int w = p.x1 - p.x0, h = p.y1 - p.y0;
        // A glyph that would pass the right edge starts a new shelf below the tallest glyph of the
        // current one: at x 1000 a 30-pixel glyph moves to x 2, y + shelf + 2.
        if (x + w + PAD > ATLAS_W) {
            x = PAD;
            y += shelf + PAD;
            shelf = 0;
        }
        p.ax = x;
        p.ay = y;
        x += w + PAD;
        shelf = std::max(shelf, h);
    }
    // The atlas is only as tall as its last shelf needs.
    const int atlas_h = y + shelf + PAD;
    std::vector<unsigned char> cover(static_cast<std::size_t>(ATLAS_W) * atlas_h, 0);
    for (const auto& p : pend) {
        const int w = p.x1 - p.x0, h = p.y1 - p.y0;
        // Blank glyphs such as the space have an empty box and get no bitmap, but keep their
        // advance.
        if (w > 0 && h > 0)
            stbtt_MakeGlyphBitmap(&info, cover.data() + static_cast<std::size_t>(p.ay) * ATLAS_W + p.ax, w, h,
                                  ATLAS_W, scale, scale, p.glyph);
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info, p.glyph, &adv, &lsb);
        Glyph gl;
        gl.advance = adv * scale * k;
        gl.drawn = w > 0 && h > 0;
        // stb_truetype's y grows downward, so the box is negated and swapped to give bottom y0 and
        // top y1 with y up.
        gl.box = {p.x0 * k, -p.y1 * k, p.x1 * k, -p.y0 * k};
        // Atlas rows run down from the top while v runs up, so v is flipped: the glyph's lower row
        // p.ay + h gives the smaller v.
        gl.uv = {static_cast<float>(p.ax) / ATLAS_W, 1.0f - static_cast<float>(p.ay + h) / atlas_h,
                 static_cast<float>(p.ax + w) / ATLAS_W, 1.0f - static_cast<float>(p.ay) / atlas_h};
        if (p.cp == 0) font->missing_ = gl;
        else font->glyphs_[p.cp] = gl;
    }
    font->atlas_ = Texture::white_with_alpha(ATLAS_W, atlas_h, std::move(cover), true);
    return font;
}

std::shared_ptr<const Font> Font::default_font() {
    // The lambda runs once: the first candidate that loads is kept, and a failure is cached as
    // null too, so later calls never retry.
    static const std::shared_ptr<const Font> font = [] {
        const std::filesystem::path candidates[] = {
            asset_folder() / "assets" / "fonts" / "DejaVuSans.ttf",
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        };
        for (const auto& p : candidates)
            if (auto f = load(p)) return f;
        return std::shared_ptr<const Font>();
    }();
    return font;
}

const Glyph& Font::glyph(char32_t cp) const {
    auto it = glyphs_.find(cp);
    // Code points that load skipped draw the placeholder box.
    return it == glyphs_.end() ? missing_ : it->second;
}

bool Font::has_glyph(char32_t cp) const { return glyphs_.count(cp) != 0; }

float Font::line_width(std::u32string_view line) const {
    float w = 0.0f;
    // Sums advances only, with no kerning, matching the pen steps text_mesh_data takes.
    for (char32_t c : line) w += glyph(c).advance;
    return w;
}

TextLayout layout_text(const Font* font, std::string_view text, glm::vec2 origin, float wrap) {
    TextLayout out;
    layout_text(font, text, origin, out, wrap);
    return out;
}

namespace {

// Splits the paragraph `p` (no line breaks) into lines no wider than `wrap` and hands each to
// `emit`. A line ends before a run of blanks (which goes with the break) or after a "/" (so a
// folder path breaks between its folders); a word wider than a whole line is cut where it
// reaches the width, at least one character to a line.
template <class Emit>
void wrap_paragraph(const Font& font, std::u32string_view p, float wrap, Emit&& emit) {
    const std::size_t n = p.size();
    std::size_t start = 0;
    while (true) {
        float w = 0.0f;
        std::size_t end = std::u32string_view::npos, next = 0;  // the last break that fits
        std::size_t i = start;
        for (; i < n; ++i) {
            const char32_t c = p[i];
            // A blank after a non-blank is a break: the line would end at i and the next one start
            // after the whole blank run.
            if (c == U' ' && i > start && p[i - 1] != U' ') {
                std::size_t j = i;
                while (j < n && p[j] == U' ') ++j;
                end = i;
                next = j;
            }
            const float a = font.glyph(c).advance;
            // Blanks may reach past the width: a line never ends in them.
            if (c != U' ' && w + a > wrap) break;
            w += a;
            // A slash breaks after itself unless it ends the paragraph.
            if (c == U'/' && i + 1 < n) {
                end = i + 1;
                next = i + 1;
            }
        }
        if (i >= n) {
            // The rest fits, except that blanks allowed past the width are dropped one by one
            // until the line fits or no blank is left.
            std::size_t last = n;
            while (last > start && p[last - 1] == U' ' && font.line_width(p.substr(start, last - start)) > wrap) --last;
            emit(p.substr(start, last - start));
            return;
        }
        // Either no break fits, as with one long word, or the only break lies at the start; the
        // line is then cut at the first character that overflowed, taking at least one so the loop
        // advances.
        if (end == std::u32string_view::npos || end <= start) {
            end = std::max(i, start + 1);
            next = end;
        }
        emit(p.substr(start, end - start));
        start = next;
        // When the break used up the rest of the paragraph, no empty line follows it.
        if (start >= n) return;
    }
}

}  // namespace

void layout_text(const Font* font, std::string_view text, glm::vec2 origin, TextLayout& out, float wrap) {
    // Wrapping needs glyph advances, so without a font the text is only split at newlines.
    if (font && wrap > 0.0f) {
        // Rare (warnings, laid out again only when their text or width changes): plain memory.
        std::size_t n = 0;
        const auto emit = [&](std::u32string_view line) {
            // Line objects are kept across calls and only added, and assign reuses each line's
            // storage.
            if (n == out.lines.size()) out.lines.emplace_back();
            out.lines[n++].text.assign(line);
        };
        const std::u32string all = decode_utf8(text);
        std::size_t from = 0;
        while (true) {
            const std::size_t br = all.find(U'\n', from);
            const std::u32string_view para = std::u32string_view(all).substr(from, br == std::u32string::npos ? br : br - from);
            // An empty paragraph, from a leading, trailing or doubled newline, still takes one
            // line.
            if (para.empty()) emit(para);
            else wrap_paragraph(*font, para, wrap, emit);
            if (br == std::u32string::npos) break;
            from = br + 1;
        }
        // Drops lines left over from a longer earlier text.
        out.lines.resize(n);
    } else {
        // One line per newline plus one, sized before decoding so each newline can step to the
        // next line.
        out.lines.resize(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
        std::size_t n = 0;
        out.lines[0].text.clear();
        for (std::size_t i = 0; i < text.size();) {
            const char32_t cp = next_code_point(text, i);
            if (cp == U'\n') out.lines[++n].text.clear();
            else out.lines[n].text.push_back(cp);
        }
    }
    const float pitch = Font::LINE_PITCH;
    out.height = static_cast<float>(out.lines.size()) * pitch;
    // origin.y 0 centres the block on the anchor, 0.5 puts its top there and -0.5 its bottom: with
    // two lines of pitch p, top is p, 0 or 2p.
    const float top = out.height * (0.5f - origin.y);
    float x0 = 0.0f, x1 = 0.0f;
    bool first = true;
    for (std::size_t i = 0; i < out.lines.size(); ++i) {
        TextLine& l = out.lines[i];
        l.width = font ? font->line_width(l.text) : 0.0f;
        // origin.x works per line: -0.5 starts each line at the anchor, 0 centres it and 0.5 ends
        // it there.
        l.left = -l.width * (0.5f + origin.x);
        l.top = top - static_cast<float>(i) * pitch;
        l.baseline = l.top - (font ? font->ascent() : 0.0f);
        // The box spans the leftmost start and rightmost end over all lines, and the whole block's
        // height.
        if (first || l.left < x0) x0 = l.left;
        if (first || l.left + l.width > x1) x1 = l.left + l.width;
        first = false;
    }
    out.box = {x0, top - out.height, x1, top};
}

MeshData text_mesh_data(const Font& font, const TextLayout& layout) {
    MeshData d;
    text_mesh_data(font, layout, d);
    return d;
}

void text_mesh_data(const Font& font, const TextLayout& layout, MeshData& d) {
    // Clearing rather than replacing keeps the vectors' capacity for the next text.
    d.positions.clear();
    d.uvs.clear();
    d.normals.clear();
    d.colors.clear();
    d.indices.clear();
    for (const TextLine& l : layout.lines) {
        float pen = l.left;
        for (char32_t c : l.text) {
            const Glyph& g = font.glyph(c);
            if (g.drawn) {
                // Four vertices per glyph, so base is this quad's first vertex index.
                const auto base = static_cast<std::uint32_t>(d.vertex_count());
                const float x0 = pen + g.box.x, x1 = pen + g.box.z;
                const float y0 = l.baseline + g.box.y, y1 = l.baseline + g.box.w;
                // Corners go bottom-left, bottom-right, top-right, top-left in the z = 0 plane,
                // matching the UV order below.
                d.positions.insert(d.positions.end(), {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0});
                d.uvs.insert(d.uvs.end(), {g.uv.x, g.uv.y, g.uv.z, g.uv.y, g.uv.z, g.uv.w, g.uv.x, g.uv.w});
                // Two triangles, 0-1-2 and 0-2-3, sharing the diagonal.
                d.indices.insert(d.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
            // Undrawn glyphs such as spaces still move the pen.
            pen += g.advance;
        }
    }
}

}  // namespace tv::platform
