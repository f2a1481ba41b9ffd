#pragma once
// What the player points at: the first targetable block along the look ray within reach, and the
// nearest mob box the ray enters. Pure queries.

#include "world/block_reader.hpp"

#include <glm/vec3.hpp>

#include <cstddef>
#include <optional>
#include <span>

namespace tv {

inline constexpr double REACH = 5.0;

struct BlockHit {
    glm::ivec3 hit;     // the targeted cell
    glm::ivec3 place;   // the cell the ray passed through just before it: where a placed block goes
    glm::ivec3 normal;  // place - hit; (0, 0, 0) when the ray starts inside the hit cell
};

// Marches the ray cell by cell from `origin` along `direction` (any length) and returns the first
// targetable block whose cell the ray enters within `max_dist`. Cells above or below the world are
// passed over. A zero direction hits nothing.
std::optional<BlockHit> raycast(const BlockReader& world, const glm::dvec3& origin, const glm::dvec3& direction,
                                double max_dist = REACH);

// A mob's box: from (x - half, y, z - half) to (x + half, y + box_h, z + half), `pos` its feet.
struct MobBox {
    glm::dvec3 pos;
    double half;
    double box_h;
    bool dead = false;
};

struct MobPick {
    std::optional<std::size_t> index;  // index into the list of the nearest mob hit, if any
    double distance;                   // its entry distance, or max_dist when none
};

// The living mob whose box the ray enters nearest, strictly closer than max_dist; of two at the same
// distance the earlier in the list. A zero direction hits only boxes that contain the origin.
MobPick pick_mob(std::span<const MobBox> mobs, const glm::dvec3& origin, const glm::dvec3& direction,
                 double max_dist = REACH);

// Entry distance t >= 0 of the ray origin + t * d into the box lo..hi (0 when the origin is inside).
std::optional<double> ray_aabb(const glm::dvec3& origin, const glm::dvec3& d, const glm::dvec3& lo,
                               const glm::dvec3& hi);

}  // namespace tv
