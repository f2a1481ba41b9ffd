/*
 * Keeps an RGBA8 picture as one byte array of width x height x 4 bytes, row by row from the top,
 * and moves it to and from PNG through stb_image and stb_image_write. The constructors check that
 * the array matches the size; pixel reads throw outside the picture, while writes outside it are
 * dropped. Loading reads the whole file into memory and hands it to decode_png, which always asks
 * stb for four channels.
 */
#include "platform/image.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace tv::platform {

Image::Image(int width, int height, Rgba8 fill) : width_(width), height_(height) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative image size");
    // The size is widened before multiplying so that large sizes do not overflow int; 2 x 3 pixels
    // give 24 bytes.
    rgba_.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < rgba_.size(); i += 4)
        for (int c = 0; c < 4; ++c) rgba_[i + c] = fill[c];
}

Image::Image(int width, int height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {
    if (width < 0 || height < 0 || rgba_.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::invalid_argument("image data does not match its size");
}

Rgba8 Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("pixel outside the image");
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {rgba_[i], rgba_[i + 1], rgba_[i + 2], rgba_[i + 3]};
}

void Image::set_pixel(int x, int y, Rgba8 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
    for (int k = 0; k < 4; ++k) rgba_[i + k] = c[k];
}

std::optional<Image> Image::decode_png(std::span<const std::uint8_t> data) {
    // stb takes the length as an int, so empty data and data longer than INT32_MAX are refused
    // before the call.
    if (data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, so the buffer is always w
    // x h x 4 bytes; `n` only receives the file's own count.
    stbi_uc* px = stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &n, 4);
    if (!px) return std::nullopt;
    // The pixels are copied into a vector so that stb's buffer can be freed with stb's own call
    // right after.
    std::vector<std::uint8_t> bytes(px, px + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(px);
    return Image(w, h, std::move(bytes));
}

std::optional<Image> Image::load_png(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode_png(data);
}

bool Image::save_png(const std::filesystem::path& path) const {
    // A picture with a zero side is never written and reports failure.
    if (empty()) return false;
    // The last argument is the byte length of one row: four bytes per pixel.
    return stbi_write_png(path.string().c_str(), width_, height_, 4, rgba_.data(), width_ * 4) != 0;
}

}  // namespace tv::platform
