/*
 * Paints the 256 x 256 terrain atlas: first every world tile listed in atlas::WORLD_TILES, then
 * the picture of every item in items::ITEMS. Block faces are built from noise fields (white,
 * smooth, cells), which by_rank maps onto palettes, with fixed rectangles and pixels on top. Item
 * pictures come from character sprite maps coloured through legends, with an outline. Each world
 * tile gets a generator labelled with its own name, so a painter's draws affect only its own tile,
 * but any added or moved draw changes everything after it in that tile. Item tiles are painted
 * after world tiles, so an item on the same tile index paints over it.
 */
#include "art/terrain_painter.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "art/sprite_maps.hpp"
#include "items/registry.hpp"
#include "render/atlas.hpp"
#include "render/mob_atlas.hpp"

namespace tv::art {

namespace {

using Field = std::array<double, 256>;
using Palette = std::vector<Rgb>;

// A full turn in radians, used so sine patterns repeat exactly over the 16-pixel tile.
constexpr double TAU = 6.283185307179586;

// Row-major index y * 16 + x with no wrapping; callers keep x and y within 0..15.
double& at(Field& f, int x, int y) { return f[static_cast<std::size_t>(y * 16 + x)]; }
double at(const Field& f, int x, int y) { return f[static_cast<std::size_t>(y * 16 + x)]; }

// Draws 256 values, in row order, from the tile's generator.
Field white(MT19937& g) {
    Field f;
    for (double& v : f) v = g.random();
    return f;
}

// Value noise on a lattice of cw x ch pixels that wraps at the tile's edges, so a block face
// tiles without seams.
Field smooth(MT19937& g, int cw, int ch) {
    // The lattice has 16 / cw by 16 / ch points, so cw and ch must divide 16. The call sites use
    // 1, 2, 4 and 8; smooth(g, 2, 8) makes 8 * 2 = 16 draws.
    const int nx = 16 / cw, ny = 16 / ch;
    std::vector<double> lat(static_cast<std::size_t>(nx * ny));
    for (double& v : lat) v = g.random();
    // The modulo wraps lattice index nx back to 0, so the last column of cells blends towards the
    // first and opposite tile edges match.
    auto L = [&](int i, int j) { return lat[static_cast<std::size_t>((j % ny) * nx + (i % nx))]; };
    // Smoothstep easing flattens the blend near lattice points, which hides the grid.
    auto ease = [](double u) { return u * u * (3.0 - 2.0 * u); };
    Field f;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int i = x / cw, j = y / ch;
            // u and v are the positions within a cell after easing. For example, with cw = 4 and x
            // = 6, the cell is i = 1 and the fraction is 0.5, which stays 0.5 after easing.
            const double u = ease(static_cast<double>(x % cw) / cw), v = ease(static_cast<double>(y % ch) / ch);
            const double top = L(i, j) + (L(i + 1, j) - L(i, j)) * u;
            const double bottom = L(i, j + 1) + (L(i + 1, j + 1) - L(i, j + 1)) * u;
            at(f, x, y) = top + (bottom - top) * v;
        }
    }
    return f;
}

// A weighted sum of fields. Weights are not normalised, which does not matter because by_rank only
// uses the ordering of values.
Field mix(std::initializer_list<std::pair<Field, double>> parts) {
    // Initialised to zero so the sums start clean.
    Field f{};
    for (const auto& [p, w] : parts)
        for (std::size_t i = 0; i < f.size(); ++i) f[i] += p[i] * w;
    return f;
}

// Colours the tile by rank: the lowest share[0] of the field's values take palette[0], and so on,
// so every palette entry covers a known part of the tile whatever the noise.
void by_rank(Tile& t, const Field& f, const Palette& pal, const std::vector<double>& shares) {
    // Sorts pixel indices by field value. Sorting is stable, so equal values keep row-major order
    // and the result is repeatable.
    std::array<int, 256> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return f[static_cast<std::size_t>(a)] < f[static_cast<std::size_t>(b)]; });
    std::size_t band = 0;
    // edge is the rank at which the current band ends: the cumulative share times 256.
    double edge = shares[0] * 256.0;
    for (int rank = 0; rank < 256; ++rank) {
        while (band + 1 < pal.size() && rank >= edge) edge += shares[++band] * 256.0;
        // Turns the sorted index back into (x, y) as index % 16 and index / 16.
        t.set(order[static_cast<std::size_t>(rank)] % 16, order[static_cast<std::size_t>(rank)] / 16, pal[band]);
    }
}

// ---------------------------------------------------------------- cells (stones, pebbles, glow)

struct Cells {
    // For each pixel, the index of its nearest point, which is j * n + i in the point list.
    std::array<int, 256> id;
    // Small near the boundary between two cells and zero on it, so a threshold on gap draws
    // joints.
    std::array<double, 256> gap;  // second-nearest minus nearest distance
};

// Jittered points on an n x n grid; distances wrap so the pattern tiles.
Cells cells(MT19937& g, int n) {
    // Two draws per point, x then y, row by row. Each point sits in the middle 70% of its grid
    // cell, so no two points come too close.
    std::vector<std::pair<double, double>> pts;
    // The grid cell width; for n = 3 it is 16 / 3, about 5.33 pixels.
    const double step = 16.0 / n;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) pts.emplace_back((i + 0.15 + 0.7 * g.random()) * step, (j + 0.15 + 0.7 * g.random()) * step);
    Cells c;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            double d1 = 1e9, d2 = 1e9;
            int best = 0;
            for (std::size_t k = 0; k < pts.size(); ++k) {
                double dx = std::fabs(x + 0.5 - pts[k].first), dy = std::fabs(y + 0.5 - pts[k].second);
                // Distances are measured around the torus, taking the shorter way across the tile
                // edge, so cells continue across the seams.
                dx = std::min(dx, 16.0 - dx);
                dy = std::min(dy, 16.0 - dy);
                const double d = std::sqrt(dx * dx + dy * dy);
                // Keeps the nearest and second-nearest distances in a single pass over the points.
                if (d < d1) {
                    d2 = d1;
                    d1 = d;
                    best = static_cast<int>(k);
                } else if (d < d2) {
                    d2 = d;
                }
            }
            c.id[static_cast<std::size_t>(y * 16 + x)] = best;
            c.gap[static_cast<std::size_t>(y * 16 + x)] = d2 - d1;
        }
    }
    return c;
}

bool is_gap(const Cells& c, int x, int y, double width) {
    // Wraps a neighbour's coordinate into 0..15, so x - 1 = -1 reads column 15. This is valid for
    // x and y from -16 to 31.
    x = (x + 16) % 16;
    y = (y + 16) % 16;
    return c.gap[static_cast<std::size_t>(y * 16 + x)] < width;
}

// Rounded stones or pebbles: joints in `mortar`, each stone one colour of `stones`, lit from the
// top left.
void cobbled(Tile& t, MT19937& g, int n, double joint, Rgb mortar, const Palette& stones, int light, int jitter) {
    const Cells c = cells(g, n);
    std::vector<Rgb> colour;
    // Picks a stone colour for each of the n * n cells before the pixel loop.
    for (int k = 0; k < n * n; ++k) colour.push_back(stones[static_cast<std::size_t>(g.randint(0, static_cast<long long>(stones.size()) - 1))]);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // A jitter value is drawn for every pixel, joints included, so each pixel uses one
            // draw.
            const int d = static_cast<int>(g.randint(-jitter, jitter));
            if (is_gap(c, x, y, joint)) {
                // Joints get half the jitter, which keeps the mortar flatter than the stones.
                t.set(x, y, add(mortar, d / 2));
                continue;
            }
            Rgb col = colour[static_cast<std::size_t>(c.id[static_cast<std::size_t>(y * 16 + x)])];
            // A pixel just below or right of a joint is lightened; one just above or left of a
            // joint is darkened. The light test comes first, so a pixel next to joints on both
            // sides is lightened.
            if (is_gap(c, x - 1, y - 1, joint) || is_gap(c, x, y - 1, joint))
                col = add(col, light);
            else if (is_gap(c, x + 1, y + 1, joint) || is_gap(c, x, y + 1, joint))
                col = add(col, -light);
            t.set(x, y, add(col, d));
        }
    }
}

// ---------------------------------------------------------------- base materials

void stone_base(Tile& t, MT19937& g) {
    // Values of a braced initialiser list are evaluated left to right, so the draws go 16 for the
    // 4x4 lattice, then 64 for the 2x2, then 256 for the white noise.
    by_rank(t, mix({{smooth(g, 4, 4), 0.55}, {smooth(g, 2, 2), 0.2}, {white(g), 0.25}}),
            {{100, 100, 102}, {114, 114, 116}, {126, 126, 128}, {140, 140, 142}}, {0.12, 0.36, 0.37, 0.15});
}

void dirt_base(Tile& t, MT19937& g) {
    by_rank(t, mix({{smooth(g, 2, 2), 0.4}, {white(g), 0.6}}),
            {{94, 66, 44}, {116, 82, 56}, {132, 94, 66}, {148, 108, 77}}, {0.12, 0.33, 0.38, 0.17});
}

// Shared by grass_top and the grass side band, so the two faces use the same greens.
const Palette GRASS_GREENS = {{72, 124, 44}, {88, 144, 54}, {104, 162, 64}, {122, 180, 76}};

void grass_top(Tile& t, MT19937& g) {
    by_rank(t, mix({{smooth(g, 2, 2), 0.35}, {white(g), 0.65}}), GRASS_GREENS, {0.14, 0.34, 0.36, 0.16});
}

// Dirt with a band of `top` colours that hangs down in uneven tufts.
void side_band(Tile& t, MT19937& g, const Palette& top) {
    // Paints the whole tile as dirt first; the band then overwrites only the top rows.
    dirt_base(t, g);
    for (int x = 0; x < 16; ++x) {
        // The band is 3 or 4 rows deep, and 30% of columns hang 1 or 2 rows lower, so at most 6
        // rows.
        int depth = 3 + static_cast<int>(g.randint(0, 1));
        if (g.random() < 0.3) depth += static_cast<int>(g.randint(1, 2));
        for (int y = 0; y < depth; ++y) {
            const double r = g.random();
            // 20% of band pixels get top[3], 40% get top[2] and 40% get top[1]. The lowest pixel
            // of each column is always top[0], which edges the tuft.
            Rgb c = r < 0.2 ? top[3] : (r < 0.6 ? top[2] : top[1]);
            if (y == depth - 1) c = top[0];
            t.set(x, y, c);
        }
    }
}

// Ore: stone with a few clusters of specks, lit from the top left.
void ore(Tile& t, MT19937& g, Rgb light, Rgb mid, Rgb dark) {
    stone_base(t, g);
    std::vector<std::pair<int, int>> centres;
    // Places up to 6 clusters within 80 tries. Centres fall in 1..13, so pixels from cx - 1 to cx
    // + 2 stay on the tile.
    for (int tries = 0; tries < 80 && centres.size() < 6; ++tries) {
        const int cx = static_cast<int>(g.randint(1, 13)), cy = static_cast<int>(g.randint(1, 13));
        bool clear = true;
        for (auto [ox, oy] : centres)
            if (std::abs(ox - cx) < 4 && std::abs(oy - cy) < 4) clear = false;
        if (!clear) continue;
        centres.emplace_back(cx, cy);
        std::vector<std::pair<int, int>> px = {{cx, cy}, {cx + 1, cy}, {cx, cy + 1}, {cx + 1, cy + 1}};
        const std::pair<int, int> extra[] = {{cx - 1, cy}, {cx + 2, cy + 1}, {cx, cy - 1}, {cx + 1, cy + 2}};
        // Each of the four extra pixels is added with a 60% chance, one draw apiece, which varies
        // the cluster's shape.
        for (auto e : extra)
            if (g.random() < 0.6) px.push_back(e);
        auto has = [&](int x, int y) { return std::find(px.begin(), px.end(), std::make_pair(x, y)) != px.end(); };
        for (auto [x, y] : px) {
            Rgb c = mid;
            // A pixel with no cluster neighbour to its left or above takes the light colour.
            // Otherwise, one missing a neighbour to its right or below takes the dark colour.
            // Inner pixels stay mid.
            if (!has(x - 1, y) && !has(x, y - 1))
                c = light;
            else if (!has(x + 1, y) || !has(x, y + 1))
                c = dark;
            t.set(x, y, c);
        }
    }
}

void planks(Tile& t, MT19937& g, const Palette& wood, Rgb seam) {
    // A 4x1 lattice stretches the noise across, giving horizontal grain.
    const Field grain = mix({{smooth(g, 4, 1), 0.6}, {white(g), 0.4}});
    // The braced list is evaluated in order: one joint column per board, in ranges that alternate
    // so joints on adjacent boards do not line up.
    const int joints[4] = {static_cast<int>(g.randint(2, 5)), static_cast<int>(g.randint(9, 13)),
                           static_cast<int>(g.randint(5, 8)), static_cast<int>(g.randint(11, 14))};
    by_rank(t, grain, wood, {0.2, 0.5, 0.3});
    for (int board = 0; board < 4; ++board) {
        // Rows 3, 7, 11 and 15 are seam lines, so each board is three rows tall.
        for (int x = 0; x < 16; ++x) t.set(x, board * 4 + 3, seam);
        for (int y = board * 4; y < board * 4 + 3; ++y) {
            t.set(joints[board], y, seam);
            // The pixel right of each joint takes the palette's last colour, which bevels the butt
            // end. Joints reach at most 14, so this stays within column 15.
            t.set(joints[board] + 1, y, wood.back());
        }
    }
}

const Palette OAK = {{150, 116, 68}, {164, 128, 76}, {178, 142, 88}};
constexpr Rgb OAK_SEAM{112, 86, 50};

// Bark: vertical streaks.
void bark(Tile& t, MT19937& g, const Palette& pal) {
    // Lattice cells taller than they are wide give vertical streaks.
    by_rank(t, mix({{smooth(g, 2, 8), 0.6}, {smooth(g, 1, 4), 0.25}, {white(g), 0.15}}), pal, {0.15, 0.35, 0.35, 0.15});
}

void leaves(Tile& t, MT19937& g, const Palette& pal, double holes) {
    by_rank(t, mix({{smooth(g, 2, 2), 0.45}, {white(g), 0.55}}), pal, {0.18, 0.32, 0.32, 0.18});
    // A second field decides where holes go; its smooth part clusters them.
    const Field h = mix({{smooth(g, 2, 2), 0.4}, {white(g), 0.6}});
    std::array<int, 256> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return h[static_cast<std::size_t>(a)] < h[static_cast<std::size_t>(b)]; });
    // The lowest holes * 256 values are cleared; 0.22 clears 56 pixels.
    const int n = static_cast<int>(holes * 256);
    for (int i = 0; i < n; ++i) t.clear(order[static_cast<std::size_t>(i)] % 16, order[static_cast<std::size_t>(i)] / 16);
}

void bricks(Tile& t, MT19937& g, const Palette& pal, Rgb mortar, int jitter) {
    for (int row = 0; row < 4; ++row) {
        // Odd courses shift by 4 pixels so vertical joints do not line up.
        const int off = (row % 2) * 4;
        Rgb brick[3];
        // Three colours are drawn per course before its pixels, so the course's bricks keep steady
        // colours.
        for (Rgb& b : brick) b = pal[static_cast<std::size_t>(g.randint(0, static_cast<long long>(pal.size()) - 1))];
        for (int y = row * 4; y < row * 4 + 4; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int bx = (x + off) % 16;
                const int d = static_cast<int>(g.randint(-jitter, jitter));
                // Mortar fills the bottom row of each course and every column where bx % 8 == 7,
                // leaving bricks 7 pixels wide and 3 tall.
                if (y == row * 4 + 3 || bx % 8 == 7) {
                    t.set(x, y, add(mortar, d / 2));
                    continue;
                }
                // With bx / 8 being 0 or 1, the two bricks in a course take different colours, and
                // the pair shifts by one colour each course.
                Rgb c = brick[(bx / 8 + row) % 3];
                // The top row of each brick is lightened by 12.
                if (y == row * 4) c = add(c, 12);
                t.set(x, y, add(c, d));
            }
        }
    }
}

// A square frame of width 1 in `c`.
void border(Tile& t, Rgb c) {
    // Four one-pixel lines along the tile's edges.
    t.rect(0, 15, 0, 0, c);
    t.rect(0, 15, 15, 15, c);
    t.rect(0, 0, 0, 15, c);
    t.rect(15, 15, 0, 15, c);
}

// ---------------------------------------------------------------- sprites

constexpr Rgb OUTLINE{30, 25, 22};

// Paints a map: letters through the legend, '.' left as a hole, and a dark outline on the hole
// cells next to a filled one.
void sprite(Tile& t, const sprites::SpriteMap& m, const std::map<char, Rgb>& legend, bool outline = true) {
    // Cells outside the map count as empty, so shapes touching the edge get no outline past it.
    auto filled = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < 16 && y < 16 && m[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '.';
    };
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (filled(x, y)) {
                // legend.at throws std::out_of_range for a letter with no colour.
                t.set(x, y, legend.at(m[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
            } else if (outline && (filled(x - 1, y) || filled(x + 1, y) || filled(x, y - 1) || filled(x, y + 1))) {
                t.set(x, y, OUTLINE);
            }
        }
    }
}

// Three tones of one material; shade_legend maps them to 'a', 'b' and 'c'.
struct Shade {
    Rgb mid, light, dark;
};

std::map<char, Rgb> shade_legend(const Shade& s) { return {{'a', s.mid}, {'b', s.light}, {'c', s.dark}}; }

constexpr Rgb STICK_LIGHT{137, 103, 55};
constexpr Rgb STICK_DARK{96, 70, 36};

// Indexed by item.tier, from 0 to 4.
const Shade TIERS[5] = {
    {{164, 126, 72}, {192, 152, 94}, {120, 90, 48}},     // wood
    {{128, 128, 128}, {162, 162, 162}, {88, 88, 88}},    // stone
    {{204, 204, 204}, {240, 240, 240}, {148, 148, 148}}, // iron
    {{244, 204, 58}, {255, 240, 140}, {196, 146, 30}},   // gold
    {{80, 220, 204}, {184, 252, 242}, {30, 156, 148}},   // diamond
};

// Leather first, then copies of the iron, gold and diamond tiers.
const Shade ARMOUR[4] = {
    {{150, 90, 48}, {182, 120, 72}, {108, 62, 30}},      // leather
    TIERS[2], TIERS[3], TIERS[4],
};

// Adds the two stick tones to a tier's head tones.
std::map<char, Rgb> tool_legend(const Shade& s) {
    return {{'H', s.mid}, {'L', s.light}, {'D', s.dark}, {'s', STICK_LIGHT}, {'d', STICK_DARK}};
}

// Spots of a spawn egg, one colour per kind.
Rgb egg_spots(std::string_view kind) {
    static const std::map<std::string_view, Rgb> spots = {
        {"pig", {196, 104, 118}},  {"cow", {44, 34, 26}},     {"sheep", {232, 170, 162}}, {"chicken", {210, 60, 50}},
        {"zombie", {64, 150, 160}}, {"skeleton", {86, 86, 84}}, {"creeper", {24, 24, 24}},  {"pigman", {110, 150, 100}},
        {"ghast", {176, 176, 180}}, {"blaze", {210, 80, 24}},  {"spider", {200, 36, 36}},  {"slime", {56, 128, 46}},
        {"squid", {40, 58, 112}},  {"wolf", {150, 118, 96}},
    };
    // at throws for a kind with no entry.
    return spots.at(kind);
}

void egg(Tile& t, const mob_atlas::MobSkin& m) {
    const Rgb base{m.r, m.g, m.b};
    sprite(t, sprites::EGG, {{'a', base}, {'b', add(base, 40)}, {'c', mix(base, {0, 0, 0}, 3, 10)}});
    // The spots come from a generator of their own, so they do not depend on any world tile's
    // draws.
    MT19937 g = labelled_rng(std::string(m.kind) + "_egg");
    const Rgb spot = egg_spots(m.kind);
    // Places up to 6 spots within 200 tries. Only cells marked 'a' in the egg map are used, and x
    // stays at most 12 so x + 1 is still inside the map.
    for (int placed = 0, tries = 0; placed < 6 && tries < 200; ++tries) {
        const int x = static_cast<int>(g.randint(3, 12)), y = static_cast<int>(g.randint(2, 13));
        if (sprites::EGG[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != 'a') continue;
        t.set(x, y, spot);
        // The 60% draw is only made when the neighbour is also 'a', because && stops early; this
        // changes how many draws later tries see.
        if (sprites::EGG[static_cast<std::size_t>(y)][static_cast<std::size_t>(x + 1)] == 'a' && g.random() < 0.6) t.set(x + 1, y, spot);
        ++placed;
    }
}

// ---------------------------------------------------------------- block pictures

using Painter = std::function<void(Tile&, MT19937&)>;

void tnt_side(Tile& t, MT19937& g) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Every fourth column is lighter (x % 4 == 0) or darker (x % 4 == 3), giving vertical
            // stripes.
            Rgb c = (x % 4 == 3) ? Rgb{164, 36, 28} : Rgb{200, 50, 38};
            if (x % 4 == 0) c = Rgb{216, 68, 52};
            t.set(x, y, add(c, static_cast<int>(g.randint(-4, 4))));
        }
    // A pale band over rows 4 to 11, with darker rows at both edges.
    t.rect(0, 15, 4, 11, {232, 230, 222});
    t.rect(0, 15, 4, 4, {204, 200, 190});
    t.rect(0, 15, 11, 11, {204, 200, 190});
    static constexpr std::string_view LETTERS[5] = {
        "###.#..#.###",
        ".#..##.#..#.",
        ".#..#.##..#.",
        ".#..#..#..#.",
        ".#..#..#..#.",
    };
    // Each '#' of the 5 x 12 pattern becomes one dark pixel, placed from (2, 6), so the pattern
    // covers columns 2..13 and rows 6..10.
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 12; ++i)
            if (LETTERS[j][static_cast<std::size_t>(i)] == '#') t.set(2 + i, 6 + j, {34, 30, 30});
}

void tnt_end(Tile& t, MT19937& g, bool fuse) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int cx = x % 4, cy = y % 4;
            Rgb c{200, 50, 38};
            // Each 4x4 cell is dark on its last row and column and light on its first. The dark
            // test comes first, so corners where both meet are dark.
            if (cx == 3 || cy == 3) c = {150, 34, 26};
            else if (cx == 0 || cy == 0) c = {222, 74, 56};
            t.set(x, y, add(c, static_cast<int>(g.randint(-3, 3))));
        }
    if (fuse) {
        t.rect(6, 9, 6, 9, {70, 66, 62});
        t.rect(7, 8, 7, 8, {150, 146, 140});
    }
}

void crop(Tile& t, MT19937& g, int stage) {
    // Heights per growth stage; stage must be 0..3.
    const int heights[4] = {4, 7, 11, 14};
    const Rgb young_light{92, 170, 56}, young_dark{58, 126, 36};
    const Rgb ripe_light{206, 182, 84}, ripe_dark{164, 140, 56};
    for (int stalk = 0; stalk < 5; ++stalk) {
        // Five stalks three columns apart, each shifted by 0 or 1.
        const int x = 1 + stalk * 3 + static_cast<int>(g.randint(0, 1));
        const int h = heights[stage] - static_cast<int>(g.randint(0, 2));
        const int lean = stalk % 2 == 0 ? -1 : 1;
        for (int k = 0; k < h; ++k) {
            const int y = 15 - k;
            // Each stalk leans one pixel sideways in its top third; even stalks lean left and odd
            // ones right.
            const int xx = x + (k > h * 2 / 3 ? lean : 0);
            // At stage 3 the whole stalk is ripe; at stage 2 only its upper half is.
            const bool ripe = stage == 3 || (stage == 2 && k > h / 2);
            t.set(xx, y, ripe ? (k % 2 ? ripe_light : ripe_dark) : (k % 2 ? young_light : young_dark));
            // From stage 1 on, a leaf pixel on the side away from the lean appears every third
            // pixel.
            if (stage >= 1 && k % 3 == 1 && k < h - 1) t.set(xx - lean, y, ripe ? ripe_dark : young_dark);
        }
        if (stage == 3) {
            // At stage 3 an ear of four pixels, with a diagonal companion, hangs from the top of
            // each stalk.
            const int top = 15 - h + 1, xx = x + lean;
            for (int k = 0; k < 4; ++k) {
                t.set(xx, top + k, k % 2 ? Rgb{226, 198, 96} : Rgb{188, 156, 58});
                t.set(xx + 1, top + k + 1, Rgb{214, 184, 78});
            }
        }
    }
}

void torch_like(Tile& t, Rgb tip, Rgb mid, Rgb low) {
    // A two-pixel-wide stick in rows 6..15, one light column and one dark.
    for (int y = 6; y < 16; ++y) {
        t.set(7, y, STICK_LIGHT);
        t.set(8, y, STICK_DARK);
    }
    t.set(7, 3, tip);
    t.set(8, 3, mid);
    t.rect(7, 8, 4, 4, mid);
    t.rect(7, 8, 5, 5, low);
    t.set(7, 2, tip);
}

void door(Tile& t, MT19937& g) {
    // A 1x4 lattice gives vertical grain.
    by_rank(t, mix({{smooth(g, 1, 4), 0.6}, {white(g), 0.4}}), {{150, 112, 64}, {162, 124, 72}, {174, 136, 82}}, {0.3, 0.4, 0.3});
    border(t, {92, 66, 36});
    // Two inset panels, in rows 2..6 and 9..13. Their top and left edges are dark and their bottom
    // edge light, which makes them look sunk in.
    for (int panel = 0; panel < 2; ++panel) {
        const int y0 = panel == 0 ? 2 : 9;
        t.rect(3, 12, y0, y0 + 4, {128, 94, 52});
        t.rect(3, 12, y0, y0, {104, 76, 42});
        t.rect(3, 3, y0, y0 + 4, {104, 76, 42});
        t.rect(4, 12, y0 + 4, y0 + 4, {176, 138, 86});
    }
    t.rect(12, 13, 7, 8, {70, 70, 74});
    t.set(12, 7, {150, 150, 156});
}

void trapdoor(Tile& t, MT19937& g) {
    by_rank(t, mix({{smooth(g, 4, 1), 0.6}, {white(g), 0.4}}), {{146, 108, 62}, {160, 122, 70}, {172, 134, 80}}, {0.3, 0.4, 0.3});
    border(t, {92, 66, 36});
    // Four 5x5 panels in a 2x2 arrangement, each with a darker top edge.
    for (int y0 : {2, 9})
        for (int x0 : {2, 9}) {
            t.rect(x0, x0 + 4, y0, y0 + 4, {84, 60, 32});
            t.rect(x0, x0 + 4, y0, y0, {64, 46, 24});
        }
}

void lamp(Tile& t, MT19937& g, bool on) {
    // On and off use different palettes and frames. Both make the same draws, but each tile has
    // its own labelled generator.
    const Palette glass = on ? Palette{{236, 168, 72}, {250, 200, 100}, {255, 230, 156}}
                             : Palette{{88, 62, 38}, {102, 74, 46}, {118, 88, 56}};
    by_rank(t, mix({{smooth(g, 2, 2), 0.5}, {white(g), 0.5}}), glass, {0.3, 0.4, 0.3});
    const Rgb frame = on ? Rgb{128, 88, 48} : Rgb{66, 46, 28};
    border(t, frame);
    // A cross through the middle splits the tile into four panes.
    t.rect(7, 8, 0, 15, frame);
    t.rect(0, 15, 7, 8, frame);
}

void chest(Tile& t, MT19937& g, bool side) {
    planks(t, g, {{156, 108, 50}, {168, 118, 56}, {180, 130, 64}}, {120, 82, 38});
    border(t, {78, 54, 24});
    // The side adds a lid line across row 5 and a latch.
    if (side) {
        t.rect(1, 14, 5, 5, {78, 54, 24});
        t.rect(7, 8, 4, 7, {196, 196, 202});
        t.rect(7, 8, 7, 7, {128, 128, 134});
    }
}

void furnace(Tile& t, MT19937& g, bool front) {
    by_rank(t, mix({{smooth(g, 2, 2), 0.4}, {white(g), 0.6}}), {{108, 108, 110}, {120, 120, 122}, {132, 132, 134}}, {0.3, 0.4, 0.3});
    border(t, {82, 82, 84});
    if (front) {
        t.rect(4, 11, 3, 4, {62, 62, 64});
        t.rect(3, 12, 7, 7, {150, 150, 152});
        t.rect(4, 11, 8, 13, {28, 28, 30});
        t.rect(4, 11, 12, 12, {60, 60, 62});
    } else {
        t.rect(2, 13, 2, 2, {146, 146, 148});
        t.rect(2, 2, 2, 13, {146, 146, 148});
        t.rect(3, 13, 13, 13, {96, 96, 98});
        t.rect(13, 13, 3, 13, {96, 96, 98});
    }
}

void crafting_top(Tile& t, MT19937& g) {
    planks(t, g, OAK, OAK_SEAM);
    border(t, {96, 68, 36});
    t.rect(1, 14, 1, 1, {190, 154, 100});
    // Lines at 5 and 10 split the inner area into a 3x3 grid.
    for (int k : {5, 10}) {
        t.rect(k, k, 1, 14, {122, 90, 50});
        t.rect(1, 14, k, k, {122, 90, 50});
    }
}

void crafting_side(Tile& t, MT19937& g) {
    planks(t, g, OAK, OAK_SEAM);
    t.rect(0, 15, 0, 2, {104, 76, 42});
    t.rect(0, 15, 2, 2, {84, 60, 32});
    // saw
    for (int y = 5; y < 13; ++y) t.rect(2, 2 + (y - 5) / 2, y, y, {176, 176, 182});
    t.rect(2, 3, 4, 5, {110, 80, 44});
    // hammer
    t.rect(9, 13, 5, 6, {120, 120, 126});
    t.rect(9, 13, 5, 5, {170, 170, 176});
    t.rect(11, 11, 7, 13, STICK_LIGHT);
}

void lever(Tile& t, MT19937& g) {
    stone_base(t, g);
    t.rect(7, 7, 1, 10, STICK_LIGHT);
    t.rect(8, 8, 1, 10, STICK_DARK);
    t.rect(7, 8, 1, 1, {80, 58, 30});
    t.rect(3, 12, 11, 15, {112, 112, 114});
    t.rect(3, 12, 11, 11, {150, 150, 152});
    t.rect(3, 3, 11, 15, {140, 140, 142});
    t.rect(12, 12, 12, 15, {84, 84, 86});
}

void button(Tile& t, MT19937& g) {
    // Two nearly equal greys, half the pixels each.
    by_rank(t, white(g), {{124, 124, 126}, {132, 132, 134}}, {0.5, 0.5});
    // A light top and left and a dark bottom and right make a raised bevel.
    t.rect(0, 15, 0, 0, {164, 164, 166});
    t.rect(0, 0, 0, 15, {164, 164, 166});
    t.rect(1, 15, 15, 15, {92, 92, 94});
    t.rect(15, 15, 1, 15, {92, 92, 94});
}

void wire(Tile& t, MT19937& g) {
    const Field f = white(g);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A cross-shaped band 4 pixels wide; pixels outside it are left unset.
            const bool band = (y >= 6 && y <= 9) || (x >= 6 && x <= 9);
            if (!band) continue;
            const bool core = (y >= 7 && y <= 8) || (x >= 7 && x <= 8);
            const double v = at(f, x, y);
            // The 2-pixel core is always painted; outside it, pixels with values below 0.3 are
            // skipped, which roughens the wire's edges.
            if (!core && v < 0.3) continue;
            t.set(x, y, v < 0.45 ? Rgb{150, 12, 6} : (v < 0.8 ? Rgb{196, 22, 12} : Rgb{236, 48, 30}));
        }
}

void sun(Tile& t) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Chebyshev distance from the centre gives square rings. Pixels 6..9 form the 4x4
            // core, and the outermost ring (d > 6) is two pixels wide: columns and rows 0, 1, 14
            // and 15.
            const double d = std::max(std::fabs(x - 7.5), std::fabs(y - 7.5));
            Rgb c{255, 252, 214};
            if (d > 6) c = {255, 196, 64};
            else if (d > 4) c = {255, 220, 96};
            else if (d > 2) c = {255, 238, 156};
            t.set(x, y, c);
        }
}

void moon(Tile& t, MT19937& g) {
    by_rank(t, white(g), {{206, 210, 222}, {214, 218, 230}}, {0.5, 0.5});
    border(t, {184, 188, 204});
    struct Crater {
        double x, y, r;
    };
    // Craters are painted in list order, so a later one overwrites an earlier one where they
    // overlap.
    for (Crater c : {Crater{4.5, 4.5, 1.6}, Crater{10.5, 6.0, 2.2}, Crater{6.0, 11.0, 1.3}, Crater{11.5, 11.5, 1.0}})
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const double dx = x + 0.5 - c.x, dy = y + 0.5 - c.y;
                // Distances are measured from pixel centres. The lower-right part of each crater
                // (dx + dy > 0.5) is lighter.
                if (dx * dx + dy * dy <= c.r * c.r) t.set(x, y, (dx + dy > 0.5) ? Rgb{186, 190, 206} : Rgb{168, 174, 192});
            }
}

void star(Tile& t) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Manhattan distance gives a diamond. Pixels with d above 8 are left unset, which
            // leaves the corners open.
            const double d = std::fabs(x - 7.5) + std::fabs(y - 7.5);
            if (d <= 4.0) t.set(x, y, {255, 255, 246});
            else if (d <= 8.0) t.set(x, y, {232, 230, 200});
        }
}

void snow_flake(Tile& t) {
    static constexpr sprites::SpriteMap FLAKE = {{
        "................",
        ".......bb.......",
        "...b...aa...b...",
        "....b..aa..b....",
        ".....b.aa.b.....",
        "......baab......",
        "..aaaaaaaaaaaa..",
        ".baaaaaaaaaaaab.",
        ".baaaaaaaaaaaab.",
        "..aaaaaaaaaaaa..",
        "......baab......",
        ".....b.aa.b.....",
        "....b..aa..b....",
        "...b...aa...b...",
        ".......bb.......",
        "................",
    }};
    // Checks the map's shape at compile time.
    static_assert(sprites::well_formed(FLAKE));
    // No outline, so the empty cells stay unset.
    sprite(t, FLAKE, {{'a', {250, 252, 255}}, {'b', {214, 224, 242}}}, false);
}

void ladder(Tile& t) {
    for (int y = 0; y < 16; ++y) {
        t.set(2, y, {150, 112, 64});
        t.set(3, y, {112, 82, 44});
        t.set(12, y, {150, 112, 64});
        t.set(13, y, {112, 82, 44});
    }
    // Four rungs, each with a darker row beneath it.
    for (int r : {1, 5, 9, 13}) {
        t.rect(4, 11, r, r, {160, 122, 72});
        t.rect(4, 11, r + 1, r + 1, {118, 86, 48});
    }
}

void glass(Tile& t) {
    // Only the frame is painted; the interior stays unset, which is why glass is listed in
    // world_tile_has_holes.
    border(t, {206, 228, 234});
    t.rect(0, 0, 0, 15, {226, 242, 246});
    t.rect(0, 15, 0, 0, {226, 242, 246});
    // A few glints near two corners.
    for (auto [x, y] : {std::pair{3, 4}, {4, 3}, {3, 5}, {5, 3}, {10, 12}, {11, 11}, {12, 10}})
        t.set(x, y, {236, 248, 250});
}

void water(Tile& t, MT19937& g) {
    Field waves{};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            at(waves, x, y) = std::sin(TAU * (y / 8.0 + 0.12 * std::sin(TAU * x / 16.0)));
    // The waves carry the largest weight, so the palette bands follow them.
    by_rank(t, mix({{waves, 0.5}, {smooth(g, 4, 2), 0.35}, {white(g), 0.15}}),
            {{36, 70, 168}, {44, 84, 186}, {54, 98, 200}, {76, 124, 218}}, {0.2, 0.35, 0.3, 0.15});
}

void lava(Tile& t, MT19937& g) {
    by_rank(t, mix({{smooth(g, 4, 4), 0.55}, {smooth(g, 2, 2), 0.3}, {white(g), 0.15}}),
            {{178, 44, 8}, {214, 82, 14}, {240, 124, 24}, {252, 168, 44}, {255, 214, 96}}, {0.12, 0.28, 0.3, 0.2, 0.1});
}

void portal(Tile& t, MT19937& g) {
    Field swirl{};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            at(swirl, x, y) = std::sin(TAU * (x / 8.0) + 2.0 * std::sin(TAU * y / 16.0)) +
                              0.6 * std::sin(TAU * (y / 8.0) + 1.5 * std::cos(TAU * x / 16.0));
    // Sines with periods of 8 and 16 pixels keep the swirl seamless at the edges.
    by_rank(t, mix({{swirl, 0.7}, {white(g), 0.3}}),
            {{58, 10, 108}, {84, 26, 150}, {112, 44, 192}, {148, 80, 224}, {190, 140, 246}}, {0.2, 0.28, 0.26, 0.18, 0.08});
}

void glowstone(Tile& t, MT19937& g) {
    // A 4x4 cell grid with a wide joint; lit stones between brown seams.
    cobbled(t, g, 4, 0.9, {150, 104, 52}, {{255, 232, 150}, {252, 212, 112}, {236, 184, 84}, {214, 156, 64}}, 16, 4);
}

void magma(Tile& t, MT19937& g) {
    // The cells' 18 draws come before the 256 white draws.
    const Cells c = cells(g, 3);
    const Field f = white(g);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double v = at(f, x, y);
            // Near cell boundaries the pixels glow orange; everywhere else they are dark rock.
            if (is_gap(c, x, y, 0.8)) t.set(x, y, v < 0.5 ? Rgb{255, 150, 40} : Rgb{246, 108, 22});
            else t.set(x, y, v < 0.3 ? Rgb{64, 18, 10} : (v < 0.8 ? Rgb{92, 28, 14} : Rgb{120, 40, 20}));
        }
}

void soul_sand(Tile& t, MT19937& g) {
    by_rank(t, mix({{smooth(g, 2, 2), 0.4}, {white(g), 0.6}}),
            {{66, 50, 40}, {80, 62, 50}, {94, 74, 60}, {110, 88, 72}}, {0.15, 0.35, 0.35, 0.15});
    // Three darker pixels at each of four fixed spots.
    for (auto [x, y] : {std::pair{2, 3}, {9, 2}, {5, 10}, {12, 11}}) {
        t.set(x, y, {44, 32, 26});
        t.set(x + 2, y, {44, 32, 26});
        t.set(x + 1, y + 2, {50, 38, 30});
    }
}

void log_top(Tile& t, MT19937& g) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double dx = x - 7.5, dy = y - 7.5;
            // Distance from the centre, plus up to 0.4 of jitter, makes the rings wobble.
            const double d = std::sqrt(dx * dx + dy * dy) + 0.4 * g.random();
            // The colour flips every 1.6 pixels of distance, and the centre (d < 1.6) gets its own
            // colour.
            Rgb c = (static_cast<int>(d / 1.6) % 2 == 0) ? Rgb{178, 142, 86} : Rgb{156, 120, 70};
            if (d < 1.6) c = {140, 106, 60};
            t.set(x, y, c);
        }
    border(t, {92, 70, 42});
    // Darker notches every third pixel along the top row and the right column, at k = 0, 3, ...,
    // 15.
    for (int k = 0; k < 16; k += 3) {
        t.set(k, 0, {74, 56, 34});
        t.set(15, k, {74, 56, 34});
    }
}

void birch(Tile& t, MT19937& g) {
    by_rank(t, mix({{smooth(g, 2, 8), 0.5}, {white(g), 0.5}}), {{204, 202, 194}, {218, 216, 208}, {232, 231, 224}}, {0.25, 0.45, 0.3});
    for (int k = 0; k < 7; ++k) {
        // y is drawn before x, because declarators initialise in order.
        const int y = static_cast<int>(g.randint(0, 15)), x = static_cast<int>(g.randint(0, 15));
        const int len = static_cast<int>(g.randint(2, 4));
        // Marks of 2 to 4 pixels wrap around the right edge, with a lighter first pixel.
        for (int i = 0; i < len; ++i) t.set((x + i) % 16, y, i == 0 ? Rgb{80, 78, 70} : Rgb{44, 42, 38});
    }
}

void sandstone(Tile& t, MT19937& g, int face) {
    const Palette sand = {{206, 190, 140}, {216, 202, 152}, {224, 212, 164}};
    by_rank(t, mix({{smooth(g, 4, 1), 0.5}, {white(g), 0.5}}), sand, {0.25, 0.5, 0.25});
    // face 0 is the top, 1 the side and 2 the bottom. The bottom's pit draws come after the base
    // draws.
    if (face == 1) {  // side: carved bands
        t.rect(0, 15, 0, 2, {226, 214, 168});
        t.rect(0, 15, 3, 3, {184, 168, 120});
        t.rect(0, 15, 12, 12, {184, 168, 120});
        t.rect(0, 15, 13, 15, {200, 184, 134});
    } else if (face == 2) {  // bottom: a few darker pits
        for (int k = 0; k < 8; ++k) t.set(static_cast<int>(g.randint(0, 15)), static_cast<int>(g.randint(0, 15)), {190, 174, 126});
    }
}

void bed(Tile& t, MT19937& g) {
    const Field f = white(g);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double v = at(f, x, y);
            Rgb c;
            // Rows 0..3 are the pillow, rows 4..11 the blanket, and rows 12..15 wood with a darker
            // line every fifth column.
            if (y < 4) c = v < 0.5 ? Rgb{232, 232, 232} : Rgb{240, 240, 240};
            else if (y < 12) c = v < 0.3 ? Rgb{158, 30, 30} : (v < 0.8 ? Rgb{178, 38, 36} : Rgb{194, 50, 46});
            else c = (x % 5 == 4) ? Rgb{104, 74, 40} : Rgb{140, 100, 56};
            t.set(x, y, c);
        }
    t.rect(0, 15, 3, 3, {204, 204, 206});
    t.rect(0, 15, 4, 4, {204, 62, 56});
    t.rect(0, 15, 11, 11, {132, 24, 24});
}

void farmland(Tile& t, MT19937& g) {
    by_rank(t, white(g), {{70, 46, 30}, {84, 58, 38}, {96, 68, 46}}, {0.3, 0.4, 0.3});
    // Furrows every fourth row: a dark line with a light line beneath.
    for (int y = 0; y < 16; y += 4) {
        t.rect(0, 15, y, y, {54, 34, 22});
        t.rect(0, 15, y + 1, y + 1, {108, 78, 52});
    }
}

void rain(Tile& t) {
    // A 4-pixel-wide streak down the middle; the rest of the tile is left unset.
    for (int y = 0; y < 16; ++y) {
        t.set(6, y, {136, 158, 218});
        t.set(7, y, {176, 196, 240});
        t.set(8, y, {176, 196, 240});
        t.set(9, y, {136, 158, 218});
    }
}

std::map<std::string_view, Painter> world_painters() {
    // Keys are string_views, so every key must outlive the map; the string literals used here do.
    std::map<std::string_view, Painter> p;
    auto rank = [](Palette pal, std::vector<double> shares, double smooth_weight, int cell) {
        // The palette and shares are captured by value, so the returned painters stay valid after
        // rank returns.
        return [pal, shares, smooth_weight, cell](Tile& t, MT19937& g) {
            by_rank(t, mix({{smooth(g, cell, cell), smooth_weight}, {white(g), 1.0 - smooth_weight}}), pal, shares);
        };
    };
    const Palette netherrack = {{84, 32, 32}, {104, 42, 40}, {120, 54, 50}, {140, 70, 64}};
    const Palette mycelium = {{96, 82, 96}, {110, 94, 110}, {122, 106, 120}, {138, 124, 136}};

    p["grass_top"] = grass_top;
    p["stone"] = stone_base;
    p["dirt"] = dirt_base;
    p["grass_side"] = [](Tile& t, MT19937& g) { side_band(t, g, GRASS_GREENS); };
    p["planks_oak"] = [](Tile& t, MT19937& g) { planks(t, g, OAK, OAK_SEAM); };
    p["netherrack"] = rank(netherrack, {0.15, 0.35, 0.35, 0.15}, 0.3, 2);
    p["soul_sand"] = soul_sand;
    p["soul_soil"] = rank({{56, 42, 34}, {68, 52, 42}, {80, 62, 50}, {94, 74, 60}}, {0.15, 0.35, 0.35, 0.15}, 0.4, 4);
    p["glowstone"] = glowstone;
    p["obsidian"] = [](Tile& t, MT19937& g) {
        by_rank(t, mix({{smooth(g, 4, 4), 0.5}, {white(g), 0.5}}), {{14, 10, 22}, {22, 16, 34}, {34, 24, 52}, {56, 40, 84}},
                {0.3, 0.36, 0.26, 0.08});
    };
    p["lava"] = lava;
    p["magma_block"] = magma;
    p["basalt"] = [](Tile& t, MT19937& g) {
        by_rank(t, mix({{smooth(g, 2, 8), 0.6}, {white(g), 0.4}}), {{58, 58, 62}, {72, 72, 76}, {86, 86, 90}, {102, 102, 106}},
                {0.2, 0.3, 0.3, 0.2});
    };
    p["blackstone"] = rank({{28, 26, 30}, {38, 36, 42}, {50, 48, 54}, {70, 68, 74}}, {0.25, 0.35, 0.32, 0.08}, 0.4, 2);
    p["nether_quartz_ore"] = [netherrack](Tile& t, MT19937& g) {
        by_rank(t, mix({{smooth(g, 2, 2), 0.3}, {white(g), 0.7}}), netherrack, {0.15, 0.35, 0.35, 0.15});
        // The specks use their own fixed generator; only the base draws come from g.
        MT19937 specks = labelled_rng("quartz_specks");
        for (int k = 0; k < 9; ++k) {
            const int x = static_cast<int>(specks.randint(1, 13)), y = static_cast<int>(specks.randint(1, 13));
            t.set(x, y, {240, 236, 228});
            t.set(x + 1, y, {214, 206, 198});
            if (k % 2) t.set(x, y + 1, {196, 186, 178});
        }
    };
    p["cobblestone"] = [](Tile& t, MT19937& g) {
        cobbled(t, g, 3, 1.0, {92, 92, 94}, {{118, 118, 120}, {126, 126, 128}, {134, 134, 136}}, 12, 4);
    };
    p["bedrock"] = rank({{30, 30, 30}, {56, 56, 56}, {86, 86, 86}, {120, 120, 120}}, {0.25, 0.25, 0.25, 0.25}, 0.5, 2);
    p["sand"] = rank({{206, 194, 146}, {218, 207, 160}, {226, 216, 172}, {236, 228, 192}}, {0.12, 0.38, 0.35, 0.15}, 0.2, 2);
    p["gravel"] = [](Tile& t, MT19937& g) {
        cobbled(t, g, 4, 0.8, {84, 80, 78},
                {{140, 134, 130}, {118, 112, 108}, {160, 154, 150}, {126, 116, 104}, {104, 100, 98}}, 14, 5);
    };
    p["log_oak_side"] = [](Tile& t, MT19937& g) { bark(t, g, {{74, 56, 34}, {92, 70, 42}, {108, 84, 52}, {124, 97, 60}}); };
    p["log_oak_top"] = log_top;
    p["nether_brick"] = [](Tile& t, MT19937& g) { bricks(t, g, {{70, 30, 34}, {80, 34, 38}, {90, 40, 44}}, {34, 14, 18}, 4); };
    p["bricks"] = [](Tile& t, MT19937& g) { bricks(t, g, {{150, 70, 54}, {164, 80, 62}, {138, 62, 48}}, {186, 176, 166}, 5); };
    p["bed"] = bed;
    p["nether_portal"] = portal;
    p["torch"] = [](Tile& t, MT19937&) { torch_like(t, {255, 246, 180}, {255, 206, 84}, {232, 140, 36}); };
    p["ladder"] = [](Tile& t, MT19937&) { ladder(t); };
    p["chest_top"] = [](Tile& t, MT19937& g) { chest(t, g, false); };
    p["chest_side"] = [](Tile& t, MT19937& g) { chest(t, g, true); };
    p["tnt_side"] = tnt_side;
    p["gold_ore"] = [](Tile& t, MT19937& g) { ore(t, g, {255, 236, 120}, {246, 204, 58}, {192, 140, 28}); };
    p["iron_ore"] = [](Tile& t, MT19937& g) { ore(t, g, {236, 206, 184}, {214, 176, 150}, {168, 132, 108}); };
    p["coal_ore"] = [](Tile& t, MT19937& g) { ore(t, g, {70, 70, 70}, {42, 42, 42}, {22, 22, 22}); };
    p["tnt_top"] = [](Tile& t, MT19937& g) { tnt_end(t, g, true); };
    p["tnt_bottom"] = [](Tile& t, MT19937& g) { tnt_end(t, g, false); };
    p["farmland"] = farmland;
    for (int s = 0; s < 4; ++s) {
        // A static array of literals, so the string_view keys stay valid.
        static const char* names[4] = {"crop_0", "crop_1", "crop_2", "crop_3"};
        p[names[s]] = [s](Tile& t, MT19937& g) { crop(t, g, s); };
    }
    p["crafting_table_top"] = crafting_top;
    p["furnace_front"] = [](Tile& t, MT19937& g) { furnace(t, g, true); };
    p["furnace_top"] = [](Tile& t, MT19937& g) { furnace(t, g, false); };
    p["rain"] = [](Tile& t, MT19937&) { rain(t); };
    p["snow_flake"] = [](Tile& t, MT19937&) { snow_flake(t); };
    p["door"] = door;
    p["glass"] = [](Tile& t, MT19937&) { glass(t); };
    p["diamond_ore"] = [](Tile& t, MT19937& g) { ore(t, g, {190, 255, 248}, {92, 226, 212}, {36, 160, 156}); };
    p["redstone_ore"] = [](Tile& t, MT19937& g) { ore(t, g, {255, 90, 76}, {220, 28, 22}, {150, 12, 10}); };
    p["leaves_oak"] = [](Tile& t, MT19937& g) { leaves(t, g, {{40, 96, 28}, {54, 120, 38}, {70, 142, 50}, {90, 162, 64}}, 0.22); };
    p["trapdoor"] = trapdoor;
    p["redstone_wire"] = wire;
    p["lever"] = lever;
    p["button"] = button;
    p["redstone_torch"] = [](Tile& t, MT19937&) { torch_like(t, {255, 120, 100}, {236, 40, 28}, {172, 20, 12}); };
    p["crafting_table_side"] = crafting_side;
    p["redstone_torch_off"] = [](Tile& t, MT19937&) { torch_like(t, {132, 52, 46}, {104, 30, 26}, {78, 22, 18}); };
    p["redstone_lamp_off"] = [](Tile& t, MT19937& g) { lamp(t, g, false); };
    p["redstone_lamp_on"] = [](Tile& t, MT19937& g) { lamp(t, g, true); };
    p["sun"] = [](Tile& t, MT19937&) { sun(t); };
    p["wool"] = [](Tile& t, MT19937& g) {
        Field weave{};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) at(weave, x, y) = ((x / 2 + y / 2) % 2) ? 1.0 : 0.0;
        by_rank(t, mix({{weave, 0.4}, {white(g), 0.6}}), {{214, 214, 214}, {226, 226, 226}, {236, 236, 236}, {244, 244, 244}},
                {0.2, 0.3, 0.3, 0.2});
    };
    p["moon"] = moon;
    p["snow"] = rank({{226, 232, 240}, {236, 240, 246}, {244, 247, 251}, {250, 252, 255}}, {0.1, 0.3, 0.4, 0.2}, 0.3, 2);
    p["ice"] = [](Tile& t, MT19937& g) {
        by_rank(t, mix({{smooth(g, 4, 4), 0.6}, {white(g), 0.4}}), {{146, 186, 240}, {162, 200, 246}, {180, 214, 250}},
                {0.3, 0.4, 0.3});
        for (int k = 0; k < 16; ++k) {
            // Two broken diagonal streaks whose rows wrap at 16.
            if (k % 8 < 5) t.set(k, (20 - k) % 16, {226, 240, 255});
            if (k % 6 < 3) t.set(k, (29 - k) % 16, {210, 230, 252});
        }
    };
    p["star"] = [](Tile& t, MT19937&) { star(t); };
    p["cloud"] = rank({{236, 239, 244}, {243, 245, 249}, {250, 251, 254}}, {0.2, 0.5, 0.3}, 0.7, 4);
    p["mycelium_side"] = [mycelium](Tile& t, MT19937& g) { side_band(t, g, mycelium); };
    p["mycelium_top"] = [mycelium](Tile& t, MT19937& g) {
        by_rank(t, mix({{smooth(g, 2, 2), 0.3}, {white(g), 0.7}}), mycelium, {0.15, 0.35, 0.35, 0.15});
        // Ten light specks; they may land on the same pixel.
        for (int k = 0; k < 10; ++k) t.set(static_cast<int>(g.randint(0, 15)), static_cast<int>(g.randint(0, 15)), {176, 164, 174});
    };
    p["log_spruce_side"] = [](Tile& t, MT19937& g) { bark(t, g, {{46, 32, 20}, {58, 42, 26}, {70, 50, 32}, {84, 62, 38}}); };
    p["log_birch_side"] = birch;
    p["leaves_spruce"] = [](Tile& t, MT19937& g) { leaves(t, g, {{34, 68, 42}, {44, 86, 52}, {56, 104, 62}, {70, 122, 74}}, 0.2); };
    p["lapis_ore"] = [](Tile& t, MT19937& g) { ore(t, g, {90, 130, 230}, {40, 78, 196}, {24, 48, 140}); };
    p["sandstone_top"] = [](Tile& t, MT19937& g) { sandstone(t, g, 0); };
    p["sandstone_side"] = [](Tile& t, MT19937& g) { sandstone(t, g, 1); };
    p["water"] = water;
    p["sandstone_bottom"] = [](Tile& t, MT19937& g) { sandstone(t, g, 2); };
    return p;
}

// ---------------------------------------------------------------- item pictures

// Paints an item's sprite; false when no picture is known for it.
bool paint_item(Tile& t, const Item& item) {
    using namespace sprites;
    // Indexed by the enum's integer value; the array order is pickaxe, axe, shovel, sword. Items
    // whose type is none never reach the lookup.
    static const SpriteMap* const TOOL_SHAPES[4] = {&PICKAXE, &AXE, &SHOVEL, &SWORD};  // by tool type
    static const SpriteMap* const ARMOUR_SHAPES[4] = {&HELMET, &CHEST, &LEGS, &BOOTS};  // by armour slot
    if (item.tool_type != ToolType::none) {
        // tool_type and tier pick the shape and colours; tier must be 0..4.
        sprite(t, *TOOL_SHAPES[static_cast<int>(item.tool_type)], tool_legend(TIERS[item.tier]));
        return true;
    }
    if (item.armor_slot >= 0) {
        // The material comes from the tile index: tiles 80..83 give 0 (leather) and 84..87 give 1,
        // so each material spans four consecutive tiles.
        const int material = (item.tile - 80) / 4;
        sprite(t, *ARMOUR_SHAPES[item.armor_slot], shade_legend(ARMOUR[material]));
        return true;
    }
    if (item.spawn_kind) {
        const mob_atlas::MobSkin* m = mob_atlas::find(item.spawn_kind);
        // A kind with no skin leaves the tile unpainted and reports false.
        if (!m) return false;
        egg(t, *m);
        return true;
    }

    static const std::map<char, Rgb> bucket = {{'a', {180, 180, 186}}, {'b', {222, 222, 228}}, {'c', {118, 118, 124}}};
    // The legend is taken by value, so bucket stays unchanged for the other buckets.
    auto with = [](std::map<char, Rgb> legend, char key, Rgb c) {
        legend[key] = c;
        return legend;
    };
    struct Picture {
        std::string_view name;
        const SpriteMap* map;
        std::map<char, Rgb> legend;
    };
    // Built once, on first use; it is searched linearly by name.
    static const std::vector<Picture> PICTURES = {
        {"stick", &STICK, {{'s', STICK_LIGHT}, {'d', STICK_DARK}}},
        {"coal", &LUMP, shade_legend({{52, 52, 54}, {92, 92, 96}, {28, 28, 30}})},
        {"charcoal", &LUMP, shade_legend({{70, 56, 44}, {106, 88, 70}, {44, 34, 26}})},
        {"iron_ingot", &INGOT, shade_legend(TIERS[2])},
        {"gold_ingot", &INGOT, shade_legend(TIERS[3])},
        {"diamond", &GEM, shade_legend(TIERS[4])},
        {"raw_pork", &MEAT, {{'a', {236, 128, 130}}, {'b', {250, 190, 190}}, {'c', {180, 80, 84}}, {'e', {250, 234, 222}}}},
        {"cooked_pork", &MEAT, {{'a', {160, 96, 52}}, {'b', {204, 144, 92}}, {'c', {110, 62, 30}}, {'e', {222, 192, 150}}}},
        {"leather", &LEATHER, shade_legend(ARMOUR[0])},
        {"feather", &FEATHER, shade_legend({{204, 204, 206}, {246, 246, 248}, {150, 150, 150}})},
        {"arrow", &ARROW, {{'s', STICK_LIGHT}, {'b', {240, 240, 240}}, {'e', {176, 176, 182}}}},
        {"bone", &BONE, {{'a', {204, 200, 186}}, {'b', {242, 240, 230}}}},
        {"gunpowder", &POWDER, shade_legend({{96, 96, 96}, {136, 136, 136}, {62, 62, 62}})},
        {"flint_and_steel", &FLINT_STEEL, {{'e', {206, 206, 212}}, {'a', {70, 70, 74}}, {'b', {112, 112, 118}}, {'c', {44, 44, 48}}}},
        {"bow", &BOW, {{'s', STICK_LIGHT}, {'w', {232, 232, 232}}}},
        {"bucket", &BUCKET, with(bucket, 'f', {70, 70, 76})},
        {"water_bucket", &BUCKET, with(bucket, 'f', {52, 92, 212})},
        {"lava_bucket", &BUCKET, with(bucket, 'f', {244, 116, 24})},
        {"nether_quartz", &CRYSTAL, shade_legend({{222, 216, 208}, {252, 250, 246}, {168, 158, 150}})},
        {"wheat_seeds", &SEEDS, {{'a', {76, 146, 48}}, {'b', {150, 206, 96}}}},
        {"wheat", &WHEAT, {{'a', {210, 176, 70}}, {'b', {238, 208, 112}}, {'s', {170, 150, 60}}}},
        {"bread", &BREAD, shade_legend({{190, 128, 58}, {224, 172, 98}, {140, 88, 36}})},
        {"hoe", &HOE, tool_legend(TIERS[2])},
        {"string", &STRING, {{'a', {236, 236, 236}}}},
        {"slimeball", &BALL, shade_legend({{110, 200, 90}, {182, 242, 162}, {62, 142, 50}})},
        {"ink_sac", &SAC, shade_legend({{44, 44, 60}, {96, 96, 126}, {22, 22, 32}})},
        {"redstone", &DUST, shade_legend({{200, 22, 12}, {255, 84, 62}, {130, 10, 6}})},
    };
    for (const Picture& p : PICTURES) {
        if (p.name != item.name) continue;
        sprite(t, *p.map, p.legend);
        return true;
    }
    // Items with no tool type, no armour slot, no spawn kind and no listed name get no picture.
    return false;
}

}  // namespace

bool world_tile_has_holes(std::string_view name) {
    // World tiles whose painters leave some pixels unset or clear them.
    static constexpr std::string_view HOLES[] = {
        "glass",  "leaves_oak", "leaves_spruce", "torch",  "redstone_torch", "redstone_torch_off", "ladder", "crop_0",
        "crop_1", "crop_2",     "crop_3",        "redstone_wire", "rain", "snow_flake",         "star",
    };
    return std::find(std::begin(HOLES), std::end(HOLES), name) != std::end(HOLES);
}

Image build_terrain_atlas() {
    // Checks every sprite map used by the item pictures at compile time.
    static_assert(sprites::well_formed(sprites::PICKAXE) && sprites::well_formed(sprites::AXE) &&
                  sprites::well_formed(sprites::SHOVEL) && sprites::well_formed(sprites::SWORD) &&
                  sprites::well_formed(sprites::HOE) && sprites::well_formed(sprites::STICK) &&
                  sprites::well_formed(sprites::LUMP) && sprites::well_formed(sprites::INGOT) &&
                  sprites::well_formed(sprites::GEM) && sprites::well_formed(sprites::MEAT) &&
                  sprites::well_formed(sprites::LEATHER) && sprites::well_formed(sprites::FEATHER) &&
                  sprites::well_formed(sprites::ARROW) && sprites::well_formed(sprites::BONE) &&
                  sprites::well_formed(sprites::POWDER) && sprites::well_formed(sprites::FLINT_STEEL) &&
                  sprites::well_formed(sprites::BOW) && sprites::well_formed(sprites::BUCKET) &&
                  sprites::well_formed(sprites::CRYSTAL) && sprites::well_formed(sprites::SEEDS) &&
                  sprites::well_formed(sprites::WHEAT) && sprites::well_formed(sprites::BREAD) &&
                  sprites::well_formed(sprites::STRING) && sprites::well_formed(sprites::BALL) &&
                  sprites::well_formed(sprites::SAC) && sprites::well_formed(sprites::DUST) &&
                  sprites::well_formed(sprites::HELMET) && sprites::well_formed(sprites::CHEST) &&
                  sprites::well_formed(sprites::LEGS) && sprites::well_formed(sprites::BOOTS) &&
                  sprites::well_formed(sprites::EGG));
    Image img(256, 256);
    // The map is built once and shared by all tiles.
    const auto painters = world_painters();
    for (const atlas::NamedTile& w : atlas::WORLD_TILES) {
        Tile t(img, w.index);
        // The generator is labelled with the tile's name, so a tile's pixels do not depend on its
        // position in WORLD_TILES.
        MT19937 g = labelled_rng(w.name);
        // at throws if a WORLD_TILES name has no painter.
        painters.at(w.name)(t, g);
    }
    for (const Item& item : items::ITEMS) {
        Tile t(img, item.tile);
        // The result is ignored; an item with no picture leaves its tile as it was.
        paint_item(t, item);
    }
    return img;
}

}  // namespace tv::art
