// Enlarged copies of the generated atlases for looking at them: every texel becomes a square of
// `scale` pixels, tiles are parted by a dark grid line and holes show as a blue checkerboard.
// Writes <root>/preview/<atlas>_x<scale>.png. Not run by the build: make_preview [root] [scale]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "art/image.hpp"
#include "tool_io.hpp"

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

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path root = tv::tools::root_dir(argc, argv);
    // The second argument gives the scale; anything below 1, or text that is not a number (which
    // atoi reads as 0), becomes 1, and with no argument each texel becomes a 4-pixel square.
    const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    const fs::path out_dir = root / "preview";
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    int status = 0;
    for (const char* name : {"terrain", "icons", "mob"}) {
        const fs::path in = root / "assets" / "textures" / (std::string(name) + ".png");
        int w = 0, h = 0, n = 0;
        // Asking for 4 channels makes stb_image hand back RGBA for every pixel whatever the file
        // holds, so each pixel is read 4 bytes on below; n only receives the file's own channel
        // count.
        unsigned char* px = stbi_load(in.string().c_str(), &w, &h, &n, 4);
        if (!px) {
            std::cerr << "cannot read " << in.string() << "\n";
            // A missing atlas marks the run as failed but the others are still previewed.
            status = 1;
            continue;
        }
        // A tile is 16 texels, so a cell is 16·scale pixels plus its leading grid line: at scale
        // 4, 65.
        const int cell = 16 * scale + 1;
        // One extra row and column close the grid on the far edges; texels past the last whole
        // tile are left out.
        tv::art::Image big((w / 16) * cell + 1, (h / 16) * cell + 1);
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x) {
                if (x % cell == 0 || y % cell == 0) {
                    big.set(x, y, tv::art::Rgb{30, 30, 34});
                    continue;
                }
                // At scale 4, x = 70 lies in tile 70/65 = 1, 5 pixels in, past the grid line, so
                // texel (5-1)/4 = 1 of that tile: sx = 17.
                const int sx = (x / cell) * 16 + (x % cell - 1) / scale, sy = (y / cell) * 16 + (y % cell - 1) / scale;
                const unsigned char* p = px + (static_cast<std::size_t>(sy) * w + sx) * 4;
                // Fully transparent texels show as a checkerboard of two blues in 4-pixel squares.
                if (p[3] != 0)
                    big.set(x, y, tv::art::Rgb{p[0], p[1], p[2]});
                else
                    big.set(x, y, ((x / 4 + y / 4) % 2) ? tv::art::Rgb{96, 112, 140} : tv::art::Rgb{128, 144, 172});
            }
        // Freed before writing, so the failure path below does not keep the pixels.
        stbi_image_free(px);
        const fs::path out = out_dir / (std::string(name) + "_x" + std::to_string(scale) + ".png");
        if (!tv::tools::write_png(out, big)) {
            std::cerr << "cannot write " << out.string() << "\n";
            status = 1;
            continue;
        }
        std::cout << "wrote " << out.string() << "\n";
    }
    return status;
}
