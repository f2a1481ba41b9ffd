#include "rules/physics.hpp"

#include "blocks/block_registry.hpp"

#include <algorithm>
#include <cmath>

namespace tv::physics {
namespace {

bool solid(int id) { return id >= 0 && id < 256 && IS_SOLID[id]; }

// Collision top of a solid id, relative to its cell's bottom face.
double top_of(int id) { return COLLIDE_TOP[id]; }

// Horizontal cell range of the shrunk box around (x, z).
struct Columns {
    int x0, x1, z0, z1;
};

Columns columns(double x, double z, double half) {
    return {cell_of(x - half + E), cell_of(x + half - E), cell_of(z - half + E), cell_of(z + half - E)};
}

void offer(std::optional<double>& best, double top) {
    if (!best || top > *best) best = top;
}

// Every solid block's collision top lies above its cell's bottom and at most one block up, so each
// row of cells offers tops higher than any the row below it offers, and none lower than LOWEST_TOP
// above its bottom. The sweeps below rely on both.
constexpr bool tops_within_their_cells() {
    for (std::size_t id = 0; id < 256; ++id)
        if (IS_SOLID[id] && !(COLLIDE_TOP[id] > 0.0 && COLLIDE_TOP[id] <= 1.0)) return false;
    return true;
}
static_assert(tops_within_their_cells());

constexpr double LOWEST_TOP = [] {
    double low = 1.0;
    for (std::size_t id = 0; id < 256; ++id)
        if (IS_SOLID[id]) low = std::min(low, COLLIDE_TOP[id]);
    return low;
}();

// The rows lo..hi that lie inside the world: rows outside it hold nothing, so a sweep reads no
// more than the world's height however far the step reaches. False when none do.
bool within_world(int& lo, int& hi) {
    lo = std::max(lo, 0);
    hi = std::min(hi, WORLD_HEIGHT - 1);
    return lo <= hi;
}

}  // namespace

bool overlaps(const BlockReader& world, double x, double y, double z, double half, double height) {
    const Columns c = columns(x, z, half);
    const double miny = y + E;
    const int y0 = cell_of(miny);
    const int y1 = cell_of(y + height - E);
    for (int bx = c.x0; bx <= c.x1; ++bx)
        for (int by = y0; by <= y1; ++by)
            for (int bz = c.z0; bz <= c.z1; ++bz) {
                int id = world.get_block(bx, by, bz);
                if (solid(id) && miny < by + top_of(id)) return true;
            }
    return false;
}

std::optional<double> obstacle_top(const BlockReader& world, double x, double y, double z, double half,
                                   double height) {
    const Columns c = columns(x, z, half);
    const int y0 = cell_of(y);
    const int y1 = cell_of(y + height);  // exclusive
    std::optional<double> best;
    for (int bx = c.x0; bx <= c.x1; ++bx)
        for (int by = y0; by < y1; ++by)
            for (int bz = c.z0; bz <= c.z1; ++bz) {
                int id = world.get_block(bx, by, bz);
                if (solid(id)) offer(best, by + top_of(id));
            }
    return best;
}

std::optional<double> landing_top(const BlockReader& world, double x, double ny, double z, double half) {
    const Columns c = columns(x, z, half);
    const int by = cell_of(ny + E);
    std::optional<double> best;
    for (int bx = c.x0; bx <= c.x1; ++bx)
        for (int bz = c.z0; bz <= c.z1; ++bz) {
            int id = world.get_block(bx, by, bz);
            if (solid(id) && ny < by + top_of(id)) offer(best, by + top_of(id));
        }
    return best;
}

std::optional<double> fall_top(const BlockReader& world, double x, double y, double ny, double z, double half) {
    // The shrunk feet go from y + E down to ny + E: a top in (ny + E, y + E] was above them at the
    // end and not above them at the start.
    const double from = y + E, to = ny + E;
    if (!(to < from)) return std::nullopt;
    int lo = cell_of(to), hi = cell_of(from - LOWEST_TOP);
    if (!within_world(lo, hi)) return std::nullopt;
    const Columns c = columns(x, z, half);
    // From the top down: the first row that offers anything holds the highest top.
    for (int by = hi; by >= lo; --by) {
        std::optional<double> best;
        for (int bx = c.x0; bx <= c.x1; ++bx)
            for (int bz = c.z0; bz <= c.z1; ++bz) {
                const int id = world.get_block(bx, by, bz);
                if (!solid(id)) continue;
                const double top = by + top_of(id);
                if (top > to && top <= from) offer(best, top);
            }
        if (best) return best;
    }
    return std::nullopt;
}

std::optional<double> rise_ceiling(const BlockReader& world, double x, double y, double ny, double z, double half,
                                   double height) {
    // The shrunk head goes from y + height - E up to ny + height - E: a bottom face in
    // [y + height - E, ny + height - E) was below it at the end and not below it at the start.
    const double from = y + height - E, to = ny + height - E;
    if (!(to > from)) return std::nullopt;
    int lo = cell_of(from);
    if (lo < from) ++lo;
    int hi = cell_of(to);
    if (hi >= to) --hi;
    if (!within_world(lo, hi)) return std::nullopt;
    const Columns c = columns(x, z, half);
    // From the bottom up: the first row with a solid cell is the ceiling.
    for (int by = lo; by <= hi; ++by)
        for (int bx = c.x0; bx <= c.x1; ++bx)
            for (int bz = c.z0; bz <= c.z1; ++bz)
                if (solid(world.get_block(bx, by, bz))) return by;
    return std::nullopt;
}

MoveResult move(const BlockReader& world, const glm::dvec3& pos, const glm::dvec3& vel, double half,
                double height) {
    double x = pos.x, y = pos.y, z = pos.z;
    double vx = vel.x, vy = vel.y, vz = vel.z;
    bool on_ground = false;

    // Vertical first, swept over the whole step so that no speed carries the box through anything:
    // falling, it lands on the highest top its feet went by; rising, it stops just under the lowest
    // bottom face its head went by. A box that found nothing in its way but still overlaps at the
    // end was already inside something when the step began: falling it is lifted onto the top in
    // its feet row (or one row up), rising it is held under the row its head entered.
    double ny = y + vy;
    if (vy <= 0) {
        std::optional<double> top = fall_top(world, x, y, ny, z, half);
        if (!top && overlaps(world, x, ny, z, half, height))
            top = landing_top(world, x, ny, z, half).value_or(std::floor(ny) + 1);
        if (top) {
            ny = *top;
            vy = 0;
            on_ground = true;
        }
    } else {
        const std::optional<double> ceiling = rise_ceiling(world, x, y, ny, z, half, height);
        if (ceiling) {
            ny = *ceiling - height - E;
            vy = 0;
        } else if (overlaps(world, x, ny, z, half, height)) {
            ny = std::floor(ny + height) - height - E;
            vy = 0;
        }
    }
    y = ny;

    // One horizontal axis: blocked, or stepped up onto a low obstacle when standing on something.
    auto horizontal = [&](double& coord, double& v, bool along_x) {
        double next = coord + v;
        double tx = along_x ? next : x;
        double tz = along_x ? z : next;
        if (overlaps(world, tx, y, tz, half, height)) {
            std::optional<double> top;
            if (on_ground) top = obstacle_top(world, tx, y, tz, half, height);
            if (top && *top - y > 0 && *top - y <= STEP_HEIGHT && !overlaps(world, tx, *top, tz, half, height)) {
                y = *top;
            } else {
                next = coord;
                v = 0;
            }
        }
        coord = next;
    };
    horizontal(x, vx, true);
    horizontal(z, vz, false);

    return {{x, y, z}, {vx, vy, vz}, on_ground};
}

}  // namespace tv::physics
