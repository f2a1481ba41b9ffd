/*
 * Finds the project root and writes generated files beneath it. save_atlas chains the steps:
 * root_dir picks the root, the textures folder is created, write_png encodes the image, and a
 * status line goes to stdout or stderr. stb_image_write is compiled in here as static functions,
 * with its warnings silenced.
 */
#include "tool_io.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <system_error>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tv::tools {

namespace fs = std::filesystem;

fs::path root_dir(int argc, char** argv) {
    // An empty first argument is skipped, so the executable's location decides.
    if (argc > 1 && argv[1][0] != '\0') return fs::absolute(argv[1]);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Falls back to argv[0] where /proc/self/exe cannot be read.
    if (ec || exe.empty()) exe = fs::absolute(argv[0]);
    // Two steps up: /r/tools/gen gives /r.
    return exe.parent_path().parent_path();
}

bool write_png(const fs::path& file, const art::Image& img) {
    const std::string name = file.string();
    // Four channels with rows width*4 bytes apart, so bytes() must hold packed RGBA rows.
    return stbi_write_png(name.c_str(), img.width(), img.height(), 4, img.bytes().data(), img.width() * 4) != 0;
}

bool write_file(const fs::path& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close so a failed final flush also yields false.
    return static_cast<bool>(out);
}

int save_atlas(int argc, char** argv, const art::Image& img, const std::string& name) {
    const fs::path dir = root_dir(argc, argv) / "assets" / "textures";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::cerr << "cannot create " << dir.string() << ": " << ec.message() << "\n";
        return 1;
    }
    // Normalized so the printed path has no "." or ".." parts.
    const fs::path file = fs::absolute(dir / name).lexically_normal();
    if (!write_png(file, img)) {
        std::cerr << "cannot write " << file.string() << "\n";
        return 1;
    }
    std::cout << "wrote " << file.string() << "\n";
    return 0;
}

}  // namespace tv::tools
