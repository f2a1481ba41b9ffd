/*
 * Builds textures from either a full RGBA image or one alpha byte per pixel drawn as white. From
 * whichever form is kept, it produces upload bytes and CPU-side texels. Upload flips the rows so
 * the bottom row comes first, and texel counts v up from the bottom to match.
 */
#include "platform/texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tv::platform {

Texture::Texture(Image image, bool smooth)
    : image_(std::move(image)), width_(image_.width()), height_(image_.height()), smooth_(smooth) {}

Texture::Texture(int width, int height, std::vector<std::uint8_t> alpha, bool smooth)
    : alpha_(std::move(alpha)), width_(width), height_(height), smooth_(smooth) {
    // Negative sizes throw, and so does an alpha count other than width times height; for example,
    // 4 x 2 needs exactly 8 bytes.
    if (width < 0 || height < 0 || alpha_.size() != static_cast<std::size_t>(width) * height)
        throw std::invalid_argument("alpha does not match the texture's size");
}

std::shared_ptr<const Texture> Texture::white_with_alpha(int width, int height, std::vector<std::uint8_t> alpha,
                                                         bool smooth) {
    // This uses new rather than make_shared because the constructor it calls is private.
    return std::shared_ptr<const Texture>(new Texture(width, height, std::move(alpha), smooth));
}

std::shared_ptr<const Texture> Texture::load(const std::filesystem::path& png) {
    auto img = Image::load_png(png);
    if (!img) return nullptr;
    return std::make_shared<const Texture>(std::move(*img));
}

std::shared_ptr<const Texture> Texture::from_image(Image image) {
    return std::make_shared<const Texture>(std::move(image));
}

std::vector<std::uint8_t> Texture::upload_rows() const {
    const int w = width(), h = height();
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> out(row * h);
    if (image_.empty()) {
        for (int y = 0; y < h; ++y) {
            // Output row y takes source row h-1-y: with h = 4, output row 0 is the picture's row
            // 3.
            const std::uint8_t* a = alpha_.data() + static_cast<std::size_t>(w) * (h - 1 - y);
            std::uint8_t* o = out.data() + row * y;
            for (int x = 0; x < w; ++x, o += 4) {
                o[0] = o[1] = o[2] = 255;
                o[3] = a[x];
            }
        }
        return out;
    }
    auto src = image_.bytes();
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + row * y, src.data() + row * (h - 1 - y), row);
    return out;
}

Rgba8 Texture::texel(float u, float v) const {
    const int w = width(), h = height();
    // An empty texture samples as transparent black.
    if (w == 0 || h == 0) return {0, 0, 0, 0};
    // The coordinate is floored, then clamped: u = 1.0 with w = 16 gives 16, which is clamped to
    // column 15, and a negative u gives 0.
    const int x = std::clamp(static_cast<int>(std::floor(u * w)), 0, w - 1);
    const int from_bottom = std::clamp(static_cast<int>(std::floor(v * h)), 0, h - 1);
    // from_bottom counts rows up from the bottom, so it is turned back into a top-first row index
    // for both forms.
    if (image_.empty()) return {255, 255, 255, alpha_[static_cast<std::size_t>(h - 1 - from_bottom) * w + x]};
    return image_.pixel(x, h - 1 - from_bottom);
}

}  // namespace tv::platform
