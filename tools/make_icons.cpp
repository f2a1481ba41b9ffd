// Paints the GUI icon atlas and saves it as assets/textures/icons.png under the root.
#include "art/icon_painter.hpp"
#include "tool_io.hpp"

int main(int argc, char** argv) { return tv::tools::save_atlas(argc, argv, tv::art::build_icon_atlas(), "icons.png"); }
