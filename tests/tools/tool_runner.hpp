#pragma once
// Helpers for the asset generator tests: running a built tool into a scratch root and reading
// back what it wrote.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "art/image.hpp"

namespace tv::testing {

struct ToolRun {
    int status = -1;
    std::string out;  // standard output
};

// Runs <build>/tools/<tool> with the root folder as its argument.
ToolRun run_tool(const std::string& tool, const std::filesystem::path& root);

// A fresh, empty folder under the system's temporary folder, unique to this process and tag.
std::filesystem::path scratch_dir(const std::string& tag);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file);

// Decoded RGBA8 pixels of a PNG file; empty when it cannot be decoded.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};
Decoded decode_png(const std::filesystem::path& file);

// The terrain atlas as the painter makes it, painted once per test program.
const art::Image& terrain_atlas();

}  // namespace tv::testing

namespace tv::art {

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

}  // namespace tv::art
