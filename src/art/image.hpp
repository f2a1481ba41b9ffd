#pragma once
// A small RGBA canvas and the helpers shared by our asset generators: colours, a stable label
// hash and one seeded generator per label, so every generated file is the same on every build.

#include <cstdint>
#include <string_view>
#include <vector>

#include "world/mt19937.hpp"

namespace tv::art {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline Rgb add(Rgb c, int d) { return {clamp255(c.r + d), clamp255(c.g + d), clamp255(c.b + d)}; }
inline Rgb mix(Rgb a, Rgb b, int num, int den) {
    return {a.r + (b.r - a.r) * num / den, a.g + (b.g - a.g) * num / den, a.b + (b.b - a.b) * num / den};
}

// Row-major RGBA8, y down from the top row; starts as transparent black.
class Image {
public:
    Image(int width, int height) : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height * 4, 0) {}

    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<std::uint8_t>& bytes() const { return px_; }

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

    // Opaque pixel; points outside the image are ignored.
    void set(int x, int y, Rgb c) { set(x, y, Rgba{c.r, c.g, c.b, 255}); }
    void set(int x, int y, Rgba c) {
        if (!inside(x, y)) return;
        std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        p[0] = static_cast<std::uint8_t>(clamp255(c.r));
        p[1] = static_cast<std::uint8_t>(clamp255(c.g));
        p[2] = static_cast<std::uint8_t>(clamp255(c.b));
        p[3] = static_cast<std::uint8_t>(clamp255(c.a));
    }
    void clear(int x, int y) { set(x, y, Rgba{0, 0, 0, 0}); }

    Rgba get(int x, int y) const {
        if (!inside(x, y)) return {};
        const std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    Rgb rgb(int x, int y) const {
        Rgba c = get(x, y);
        return {c.r, c.g, c.b};
    }
    bool opaque(int x, int y) const { return get(x, y).a != 0; }

private:
    int w_, h_;
    std::vector<std::uint8_t> px_;
};

// A view of one 16 x 16 tile of a 256 x 256 atlas; coordinates are tile-local (0..15).
// Painting outside the tile is ignored, so shapes are clipped at the tile's edges.
class Tile {
public:
    Tile(Image& img, int index);

    int index() const { return index_; }
    int x0() const { return x0_; }
    int y0() const { return y0_; }

    static bool inside(int x, int y) { return x >= 0 && y >= 0 && x < 16 && y < 16; }
    void set(int x, int y, Rgb c) {
        if (inside(x, y)) img_->set(x0_ + x, y0_ + y, c);
    }
    void clear(int x, int y) {
        if (inside(x, y)) img_->clear(x0_ + x, y0_ + y);
    }
    Rgb rgb(int x, int y) const { return inside(x, y) ? img_->rgb(x0_ + x, y0_ + y) : Rgb{}; }
    bool opaque(int x, int y) const { return inside(x, y) && img_->opaque(x0_ + x, y0_ + y); }

    void fill(Rgb c) { rect(0, 15, 0, 15, c); }
    // Inclusive rectangle x a..b, y c..d.
    void rect(int xa, int xb, int yc, int yd, Rgb c) {
        for (int y = yc; y <= yd; ++y)
            for (int x = xa; x <= xb; ++x) set(x, y, c);
    }

private:
    Image* img_;
    int index_, x0_, y0_;
};

// CRC-32 (IEEE, reflected, as in zip and PNG) of the bytes of a label.
std::uint32_t crc32(std::string_view bytes);

// A fresh generator seeded with the CRC-32 of the label's UTF-8 bytes.
MT19937 labelled_rng(std::string_view label);

}  // namespace tv::art
