/*
 * Finds what the look ray points at. raycast walks the grid cell by cell, each step crossing
 * whichever axis boundary the ray meets first, and tests each cell against the targetable table.
 * pick_mob normalises the direction and runs each living mob's box through ray_aabb, keeping the
 * nearest entry. Neither changes the world.
 */
#include "rules/raycast.hpp"

#include "blocks/block_registry.hpp"
#include "config.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tv {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Ids outside 0..255 are never targetable, so the table is not read out of range.
bool targetable(int id) { return id >= 0 && id < 256 && IS_TARGETABLE[id]; }

double length(const glm::dvec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Stepping state of one axis of the voxel march.
struct Axis {
    int step;
    double t_max;    // ray distance to the next cell boundary on this axis
    double t_delta;  // ray distance between two boundaries
};

// Sets up one axis from position p in cell b. Example: p = 2.3 and d = 0.5 give t_max = (3 - 2.3)
// / 0.5 = 1.4 and t_delta = 2; d = -0.5 gives t_max = 0.3 / 0.5 = 0.6. A zero component, at INF,
// never wins the smallest t_max.
Axis axis(double p, int b, double d) {
    if (d > 0) return {1, (b + 1 - p) / d, 1 / d};
    if (d < 0) return {-1, (p - b) / (-d), 1 / (-d)};
    return {0, INF, INF};
}

// int(max_dist * 4) + 3 iterations, held to a sane range for odd inputs.
int march_limit(double max_dist) {
    double n = max_dist * 4;
    // Catches zero, negative and NaN distances; REACH 5 gives 23 iterations.
    if (!(n > 0)) return 3;
    return static_cast<int>(std::min(n, 1.0e6)) + 3;
}

}  // namespace

std::optional<BlockHit> raycast(const BlockReader& world, const glm::dvec3& origin, const glm::dvec3& direction,
                                double max_dist) {
    double mag = length(direction);
    if (mag == 0) return std::nullopt;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return std::nullopt;
    const glm::dvec3 d(direction.x / mag, direction.y / mag, direction.z / mag);

    glm::ivec3 cell(cell_of(origin.x), cell_of(origin.y), cell_of(origin.z));
    Axis ax = axis(origin.x, cell.x, d.x);
    Axis ay = axis(origin.y, cell.y, d.y);
    Axis az = axis(origin.z, cell.z, d.z);
    glm::ivec3 prev = cell;
    double t = 0;

    const int limit = march_limit(max_dist);
    for (int i = 0; i < limit; ++i) {
        // The start cell is tested before any step, so a targetable block around the origin is hit
        // with prev equal to cell and a zero normal.
        if (cell.y >= 0 && cell.y < WORLD_HEIGHT && targetable(world.get_block(cell.x, cell.y, cell.z)))
            return BlockHit{cell, prev, prev - cell};
        prev = cell;
        // Ties go to x, then y.
        if (ax.t_max <= ay.t_max && ax.t_max <= az.t_max) {
            t = ax.t_max;
            ax.t_max += ax.t_delta;
            cell.x += ax.step;
        } else if (ay.t_max <= az.t_max) {
            t = ay.t_max;
            ay.t_max += ay.t_delta;
            cell.y += ay.step;
        } else {
            t = az.t_max;
            az.t_max += az.t_delta;
            cell.z += az.step;
        }
        // A cell entered exactly at max_dist is still tested on the next round; a NaN t also stops
        // the march.
        if (!(t <= max_dist)) break;
    }
    return std::nullopt;
}

std::optional<double> ray_aabb(const glm::dvec3& origin, const glm::dvec3& d, const glm::dvec3& lo,
                               const glm::dvec3& hi) {
    double tmin = 0.0;
    double tmax = INF;
    for (int a = 0; a < 3; ++a) {
        // An axis the ray runs along crosses no slab, so the origin must already lie between that
        // axis's faces.
        if (std::abs(d[a]) < 1e-8) {
            if (origin[a] < lo[a] || origin[a] > hi[a]) return std::nullopt;
            continue;
        }
        double t1 = (lo[a] - origin[a]) / d[a];
        double t2 = (hi[a] - origin[a]) / d[a];
        if (t1 > t2) std::swap(t1, t2);
        // With tmin starting at 0, a box wholly behind the origin leaves tmax below tmin and
        // misses, while an origin inside keeps 0.
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return std::nullopt;
    }
    return tmin;
}

MobPick pick_mob(std::span<const MobBox> mobs, const glm::dvec3& origin, const glm::dvec3& direction,
                 double max_dist) {
    double mag = length(direction);
    if (mag == 0) mag = 1;
    const glm::dvec3 d(direction.x / mag, direction.y / mag, direction.z / mag);
    MobPick best{std::nullopt, max_dist};
    for (std::size_t i = 0; i < mobs.size(); ++i) {
        const MobBox& m = mobs[i];
        if (m.dead) continue;
        glm::dvec3 lo(m.pos.x - m.half, m.pos.y, m.pos.z - m.half);
        glm::dvec3 hi(m.pos.x + m.half, m.pos.y + m.box_h, m.pos.z + m.half);
        std::optional<double> t = ray_aabb(origin, d, lo, hi);
        // The comparison is strict and starts from max_dist, so a hit exactly at max_dist misses
        // and a later box at an equal distance never replaces an earlier one.
        if (t && *t < best.distance) best = {i, *t};
    }
    return best;
}

}  // namespace tv
