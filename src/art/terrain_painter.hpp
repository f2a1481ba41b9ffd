#pragma once
// Painter of the terrain atlas terrain.png: every world tile (block faces, sky, weather) and the
// sprite of every registered item at the item's tile, all from seeded noise and hand-drawn maps.

#include <string_view>

#include "art/image.hpp"

namespace tv::art {

// World tiles that are drawn with holes (alpha 0): see-through blocks, cross-model plants and
// torches, wire, and the weather and star sprites. Every other world tile is fully opaque.
bool world_tile_has_holes(std::string_view name);

// The whole 256 x 256 terrain atlas; tiles that no name uses stay transparent.
Image build_terrain_atlas();

}  // namespace tv::art
