#pragma once
// A texture: an RGBA picture that draws with nearest filtering, clamped at the edges and without
// mipmaps. Texture coordinate v = 1 is the picture's top row (the GPU copy is uploaded bottom
// row first). The GPU copy is made at the first draw; the picture stays, for a later upload.

#include "platform/gpu.hpp"
#include "platform/image.hpp"

#include <filesystem>
#include <memory>

namespace tv::platform {

class Texture {
public:
    explicit Texture(Image image, bool smooth = false);

    // nullptr when the file is missing or unreadable.
    static std::shared_ptr<const Texture> load(const std::filesystem::path& png);
    static std::shared_ptr<const Texture> from_image(Image image);
    // A white picture whose alpha is given per pixel, top row first (a font's glyph coverage),
    // kept in a quarter of the memory of the same picture in RGBA. Throws std::invalid_argument
    // when the alpha does not match the size.
    static std::shared_ptr<const Texture> white_with_alpha(int width, int height, std::vector<std::uint8_t> alpha,
                                                           bool smooth);

    int width() const { return width_; }
    int height() const { return height_; }
    // Linear filtering instead of nearest (only the font atlas uses it).
    bool smooth() const { return smooth_; }

    // The pixels in upload order: bottom row first, so that v = 0 is the bottom edge.
    std::vector<std::uint8_t> upload_rows() const;
    // The texel that nearest sampling reads at (u, v), clamped to the edges.
    Rgba8 texel(float u, float v) const;

    GpuSlot& gpu() const { return gpu_; }

private:
    Texture(int width, int height, std::vector<std::uint8_t> alpha, bool smooth);

    Image image_;                      // the picture, or empty for a white one
    std::vector<std::uint8_t> alpha_;  // a white picture's alpha, a byte a pixel
    int width_ = 0;
    int height_ = 0;
    bool smooth_;
    mutable GpuSlot gpu_;
};

}  // namespace tv::platform
