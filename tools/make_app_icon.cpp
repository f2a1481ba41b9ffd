// Paints the desktop icon from the terrain atlas in the sizes the desktop's icon theme looks for
// and saves each as share/icons/hicolor/<n>x<n>/apps/tessarine.png under the root, the layout
// it is installed in.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "art/app_icon_painter.hpp"
#include "art/terrain_painter.hpp"
#include "tool_io.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path root = tv::tools::root_dir(argc, argv);
    const tv::art::Image terrain = tv::art::build_terrain_atlas();
    for (int size : {32, 48, 64, 128, 256}) {
        const std::string n = std::to_string(size);
        const fs::path dir = root / "share" / "icons" / "hicolor" / (n + "x" + n) / "apps";
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path file = fs::absolute(dir / "tessarine.png").lexically_normal();
        if (ec || !tv::tools::write_png(file, tv::art::paint_app_icon(terrain, size))) {
            std::cerr << "cannot write " << file.string() << "\n";
            return 1;
        }
        std::cout << "wrote " << file.string() << "\n";
    }
    return 0;
}
