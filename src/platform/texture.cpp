#include "platform/texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tv::platform {

Texture::Texture(Image image, bool smooth) : image_(std::move(image)), smooth_(smooth) {}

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
    auto src = image_.bytes();
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + row * y, src.data() + row * (h - 1 - y), row);
    return out;
}

Rgba8 Texture::texel(float u, float v) const {
    const int w = width(), h = height();
    if (w == 0 || h == 0) return {0, 0, 0, 0};
    const int x = std::clamp(static_cast<int>(std::floor(u * w)), 0, w - 1);
    const int from_bottom = std::clamp(static_cast<int>(std::floor(v * h)), 0, h - 1);
    return image_.pixel(x, h - 1 - from_bottom);
}

}  // namespace tv::platform
