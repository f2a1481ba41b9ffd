// Paints the terrain atlas (block faces, sky, weather and item sprites) and saves it as
// assets/textures/terrain.png under the root.
#include "art/terrain_painter.hpp"
#include "tool_io.hpp"

int main(int argc, char** argv) {
    return tv::tools::save_atlas(argc, argv, tv::art::build_terrain_atlas(), "terrain.png");
}
