// Paints the mob skin atlas and saves it as assets/textures/mob.png under the root.
#include "art/mob_painter.hpp"
#include "tool_io.hpp"

int main(int argc, char** argv) { return tv::tools::save_atlas(argc, argv, tv::art::build_mob_atlas(), "mob.png"); }
