#pragma once
// Painter of the mob skin atlas: speckled base colours, blob patterns and fixed face features.

#include <string_view>

#include "art/image.hpp"

namespace tv::art {

// Every pixel of the tile becomes colour + (d, d, d), d drawn uniform in [-spread, spread] row by
// row from the label's own generator; channels clamp to 0..255.
void speckle(Tile& t, Rgb colour, int spread, std::string_view label);

// Every (x, y) of the square cx +- r, cy +- r (rows outer) draws k in {-1, 0, 1} and is set when
// (x - cx)^2 + (y - cy)^2 <= r^2 + k; positions outside the tile draw too but paint nothing.
void blob(Tile& t, int cx, int cy, int r, Rgb colour, MT19937& gen);

struct Pattern {
    std::string_view label;
    int count;
    int centre_lo, centre_hi;
    int radius_lo, radius_hi;  // equal when the radius is fixed (no draw is made then)
    Rgb colour_a;
    Rgb colour_b;
    double below;  // colour_a when a draw in [0, 1) is below this; < 0: always colour_a, no draw
};

// Blobs from the pattern's own generator: per blob cx, cy, then the radius and the colour where
// they vary, then the blob's own draws.
void pattern(Tile& t, const Pattern& p);

// The whole 256 x 256 mob atlas.
Image build_mob_atlas();

}  // namespace tv::art
