/*
 * Runs a built tool as a child process through the shell, capturing its standard output and exit
 * status, and supplies the other pieces the tool tests compare against: a fresh scratch folder per
 * process and tag, a file's raw bytes, and a PNG's pixels decoded to RGBA8. The terrain atlas is
 * painted on first use and then shared by every later caller in the test program.
 */
#include "tool_runner.hpp"

#include "art/terrain_painter.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tv::testing {

namespace fs = std::filesystem;

ToolRun run_tool(const std::string& tool, const fs::path& root) {
    const fs::path exe = fs::path(TV_BUILD_DIR) / "tools" / tool;
    // Both paths are single-quoted so that spaces survive the shell, and leak detection is turned
    // off for the child alone.
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 '" + exe.string() + "' '" + root.string() + "'";
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    // A child that did not exit normally, for example one killed by a signal, reports -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

fs::path scratch_dir(const std::string& tag) {
    const fs::path dir = fs::temp_directory_path() / ("tv_tools_" + std::to_string(getpid()) + "_" + tag);
    // Removing the folder first clears whatever an earlier run left under the same process id and
    // tag.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::uint8_t> read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Decoded decode_png(const fs::path& file) {
    Decoded d;
    int n = 0;
    unsigned char* p = stbi_load(file.string().c_str(), &d.width, &d.height, &n, 4);
    if (!p) return {};
    // Because four channels are requested, the buffer always holds width × height × 4 bytes,
    // whatever n reports; a 16 × 16 image gives 1024.
    d.rgba.assign(p, p + static_cast<std::size_t>(d.width) * d.height * 4);
    stbi_image_free(p);
    return d;
}

const art::Image& terrain_atlas() {
    static const art::Image img = art::build_terrain_atlas();
    return img;
}

}  // namespace tv::testing
