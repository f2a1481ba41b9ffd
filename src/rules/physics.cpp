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

MoveResult move(const BlockReader& world, const glm::dvec3& pos, const glm::dvec3& vel, double half,
                double height) {
    double x = pos.x, y = pos.y, z = pos.z;
    double vx = vel.x, vy = vel.y, vz = vel.z;
    bool on_ground = false;

    // Vertical first: land on the highest top in the feet row, or stop just under a ceiling.
    double ny = y + vy;
    if (overlaps(world, x, ny, z, half, height)) {
        if (vy <= 0) {
            std::optional<double> top = landing_top(world, x, ny, z, half);
            ny = top ? *top : std::floor(ny) + 1;
            on_ground = true;
        } else {
            ny = std::floor(ny + height) - height - E;
        }
        vy = 0;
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
