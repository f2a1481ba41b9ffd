#pragma once
// Voxel collision: one tick of an axis-aligned box through the block world. The box is feet-centred:
// x +- half, y .. y + height, z +- half. Slabs collide only up to their top; a box on the ground steps
// up onto anything at most STEP_HEIGHT above its feet. Pure functions over block reads.

#include "config.hpp"
#include "world/block_reader.hpp"

#include <glm/vec3.hpp>

#include <optional>

namespace tv::physics {

// Every test uses the box shrunk by E on all six sides, so touching a face is not overlapping it.
inline constexpr double E = 0.0001;
inline constexpr double HALF = PLAYER_WIDTH / 2;

struct MoveResult {
    glm::dvec3 pos;
    glm::dvec3 vel;
    bool on_ground;
};

// Moves the box at `pos` by `vel` (blocks per tick): vertical axis first, then X, then Z. The vertical
// step sweeps the whole way, so a fall at any speed lands on the highest top the feet went by and a
// rise stops under the lowest ceiling the head went by; each horizontal axis tests only its end
// position. on_ground is true when this tick's vertical step landed on something.
MoveResult move(const BlockReader& world, const glm::dvec3& pos, const glm::dvec3& vel, double half = HALF,
                double height = PLAYER_HEIGHT);

// True when the shrunk box at (x, y, z) intersects a colliding cell.
bool overlaps(const BlockReader& world, double x, double y, double z, double half, double height);

// The highest collision top of the solid cells in the step-up probe at feet height y: the rows from
// floor(y) up to, not including, floor(y + height).
std::optional<double> obstacle_top(const BlockReader& world, double x, double y, double z, double half,
                                   double height);

// The highest collision top of the solid cells in the feet row that the feet at `ny` are below: where
// a box that was already inside something when it fell is lifted to.
std::optional<double> landing_top(const BlockReader& world, double x, double ny, double z, double half);

// The highest collision top that the shrunk feet go by falling from y to ny: a top above them at
// ny and not above them at y. Nothing when ny is not below y.
std::optional<double> fall_top(const BlockReader& world, double x, double y, double ny, double z, double half);

// The lowest bottom face of a solid cell that the shrunk head goes by rising from y to ny: a face
// below it at ny and not below it at y. Nothing when ny is not above y.
std::optional<double> rise_ceiling(const BlockReader& world, double x, double y, double ny, double z, double half,
                                   double height);

}  // namespace tv::physics
