#include "platform/frustum.hpp"

#include <cmath>

namespace tv::platform {

Frustum::Frustum(const glm::mat4& m) {
    // Row i of the matrix (glm keeps columns): clip coordinate i of a point is row i . (p, 1).
    const auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const glm::vec4 w = row(3);
    planes_ = {w + row(0), w - row(0), w + row(1), w - row(1), w + row(2), w - row(2)};
    for (glm::vec4& p : planes_) {
        const float len = glm::length(glm::vec3(p));
        if (len > 0.0f) p /= len;
    }
}

bool Frustum::may_see(const Bounds& bounds, const glm::mat4& world) const {
    // The box in the world: its centre moved by `world`, its half extents those of the box
    // around the turned and scaled one.
    const glm::vec3 half = (bounds.hi - bounds.lo) * 0.5f;
    const glm::vec3 centre(world * glm::vec4(bounds.centre(), 1.0f));
    glm::vec3 reach(0.0f);
    for (int axis = 0; axis < 3; ++axis) reach += glm::abs(glm::vec3(world[axis])) * half[axis];
    const float slack =
        MARGIN + RELATIVE_MARGIN * (std::abs(centre.x) + std::abs(centre.y) + std::abs(centre.z) + reach.x + reach.y + reach.z);
    for (const glm::vec4& p : planes_) {
        const glm::vec3 n(p);
        // The signed distance of the box's point deepest inside the plane.
        const float deepest = glm::dot(n, centre) + p.w + glm::dot(glm::abs(n), reach);
        if (deepest < -slack) return false;
    }
    return true;
}

}  // namespace tv::platform
