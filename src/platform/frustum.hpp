#pragma once
// The view volume of a camera as six planes, and the test that leaves out of the draw lists what
// cannot reach the screen.

#include "platform/math.hpp"
#include "platform/mesh.hpp"

#include <array>

namespace tv::platform {

class Frustum {
public:
    // Beyond this distance (in world units, plus a share of the box's distance from the origin
    // for float rounding) outside a plane a box counts as outside; anything nearer may still
    // light a pixel.
    static constexpr float MARGIN = 1.0f / 64.0f;
    static constexpr float RELATIVE_MARGIN = 1e-5f;

    // The volume that the clip matrix `clip` (projection x view) keeps: the points whose clip
    // coordinates satisfy -w <= x, y, z <= w.
    explicit Frustum(const glm::mat4& clip);

    // Whether the box `bounds`, placed in the world by `world`, may show: false only when the
    // whole box lies outside one of the planes. It errs on the side of showing: a box just off a
    // corner of the volume, or within the margin of a plane, counts as seen.
    bool may_see(const Bounds& bounds, const glm::mat4& world) const;

private:
    std::array<glm::vec4, 6> planes_;  // unit normal (pointing inside) and offset
};

}  // namespace tv::platform
