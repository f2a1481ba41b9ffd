#pragma once
// An RGBA8 picture with pixel access, read from and written to PNG files.
// Rows are stored top row first: pixel (x, y) counts y from the top.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace tv::platform {

using Rgba8 = std::array<std::uint8_t, 4>;

class Image {
public:
    Image() = default;
    Image(int width, int height, Rgba8 fill = {0, 0, 0, 0});
    // Takes width * height * 4 bytes, top row first; throws std::invalid_argument on a size mismatch.
    Image(int width, int height, std::vector<std::uint8_t> rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    Rgba8 pixel(int x, int y) const;
    void set_pixel(int x, int y, Rgba8 color);  // ignores pixels outside the picture

    std::span<const std::uint8_t> bytes() const { return rgba_; }
    std::span<std::uint8_t> bytes() { return rgba_; }

    // nullopt when the file is missing or not a readable picture.
    static std::optional<Image> load_png(const std::filesystem::path& path);
    static std::optional<Image> decode_png(std::span<const std::uint8_t> data);
    bool save_png(const std::filesystem::path& path) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace tv::platform
