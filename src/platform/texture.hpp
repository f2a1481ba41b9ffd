#pragma once
// A texture: an RGBA picture that draws with nearest filtering, clamped at the edges and without
// mipmaps. Texture coordinate v = 1 is the picture's top row (the GPU copy is uploaded bottom
// row first). The GPU copy is made at the first draw.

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

    const Image& image() const { return image_; }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    // Linear filtering instead of nearest (only the font atlas uses it).
    bool smooth() const { return smooth_; }

    // The pixels in upload order: bottom row first, so that v = 0 is the bottom edge.
    std::vector<std::uint8_t> upload_rows() const;
    // The texel that nearest sampling reads at (u, v), clamped to the edges.
    Rgba8 texel(float u, float v) const;

    GpuSlot& gpu() const { return gpu_; }

private:
    Image image_;
    bool smooth_;
    mutable GpuSlot gpu_;
};

}  // namespace tv::platform
