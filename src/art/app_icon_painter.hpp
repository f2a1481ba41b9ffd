#pragma once
// Painter of the program's desktop icon: a grass block seen from above at an angle, its three
// visible faces drawn texel by texel from the terrain atlas's grass tiles.

#include "art/image.hpp"

namespace tv::art {

// Shading of the two side faces, as fractions of the tile's own colour (the top is unshaded).
inline constexpr int ICON_LEFT_SHADE_PERCENT = 80;
inline constexpr int ICON_RIGHT_SHADE_PERCENT = 60;

// A `size` x `size` icon painted from the 256 x 256 terrain atlas; outside the block the icon is
// transparent.
Image paint_app_icon(const Image& terrain_atlas, int size);

}  // namespace tv::art
