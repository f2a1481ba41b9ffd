#pragma once
// Painter of the GUI icon atlas (hearts, hunger, bubbles, panels, slots, furnace flame/arrow).

#include "art/image.hpp"

namespace tv::art {

// The whole 256 x 256 icon atlas; everything outside the sixteen top-row tiles is transparent.
Image build_icon_atlas();

}  // namespace tv::art
