#include "art/app_icon_painter.hpp"

#include <algorithm>
#include <cmath>

#include "render/atlas.hpp"

namespace tv::art {

namespace {

// One face of the block: the atlas tile it shows and its shade in percent.
struct Face {
    int tile;
    int shade;
};

Rgba texel(const Image& atlas, const Face& face, double u, double v) {
    const int tx = std::min(15, std::max(0, static_cast<int>(std::floor(u * 16.0))));
    const int ty = std::min(15, std::max(0, static_cast<int>(std::floor(v * 16.0))));
    Rgba c = atlas.get((face.tile % 16) * 16 + tx, (face.tile / 16) * 16 + ty);
    c.r = c.r * face.shade / 100;
    c.g = c.g * face.shade / 100;
    c.b = c.b * face.shade / 100;
    return c;
}

bool unit(double t) { return t >= 0.0 && t < 1.0; }

}  // namespace

Image paint_app_icon(const Image& terrain_atlas, int size) {
    Image img(size, size);
    const Face top{atlas::world_tile("grass_top"), 100};
    const Face left{atlas::world_tile("grass_side"), ICON_LEFT_SHADE_PERCENT};
    const Face right{atlas::world_tile("grass_side"), ICON_RIGHT_SHADE_PERCENT};

    // An isometric cube: the top is a rhombus 2w wide and 2h high (h = w / sqrt 3), each side
    // face hangs d = 2h below its upper edge. Its whole height 4h fills 94 % of the icon.
    const double w = 0.94 * size * std::sqrt(3.0) / 4.0;
    const double h = w / std::sqrt(3.0);
    const double d = 2.0 * h;
    const double cx = size / 2.0;
    const double y0 = (size - (2.0 * h + d)) / 2.0;

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - y0;
            // Top: u runs from the back corner to the right one, v to the left one.
            const double tu = (dx / w + dy / h) / 2.0, tv = (dy / h - dx / w) / 2.0;
            if (unit(tu) && unit(tv)) {
                img.set(x, y, texel(terrain_atlas, top, tu, tv));
                continue;
            }
            // Left side: from the left corner to the front one; right side: front to right.
            const double su = dx < 0.0 ? 1.0 + dx / w : dx / w;
            const double edge = dx < 0.0 ? h + h * su : 2.0 * h - h * su;  // the face's upper edge
            const double sv = (dy - edge) / d;
            if (unit(su) && unit(sv)) img.set(x, y, texel(terrain_atlas, dx < 0.0 ? left : right, su, sv));
        }
    return img;
}

}  // namespace tv::art
