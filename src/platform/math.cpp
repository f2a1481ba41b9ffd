/*
 * Builds rotation and placement matrices from (pitch, yaw, roll) in degrees, and converts between
 * those angles and the direction +z ends up in. compose_transform starts from rotation_matrix,
 * then scales its axes and sets the position; forward_of and pitch_yaw_towards go between angles
 * and a direction with roll left out.
 */
#include "platform/math.hpp"

#include <cmath>

namespace tv::platform {

namespace {
constexpr float DEG = 3.14159265358979323846f / 180.0f;
}

glm::mat4 rotation_matrix(const glm::vec3& pyr) {
    const float p = pyr.x * DEG, y = pyr.y * DEG, r = pyr.z * DEG;
    const float cp = std::cos(p), sp = std::sin(p);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cr = std::cos(r), sr = std::sin(r);
    // Columns are the images of the local axes.
    glm::mat4 ry(1.0f), rx(1.0f), rz(1.0f);
    // Yaw: the +z column is (sin y, 0, cos y), so a yaw of 90 sends +z to +x.
    ry[0] = {cy, 0, -sy, 0};
    ry[2] = {sy, 0, cy, 0};
    // Pitch: the +z column is (0, -sin p, cos p), so a pitch of 90 sends +z to -y.
    rx[1] = {0, cp, sp, 0};
    rx[2] = {0, -sp, cp, 0};
    // Roll: the +x column is (cos r, sin r, 0), so a roll of 90 sends +x to +y.
    rz[0] = {cr, sr, 0, 0};
    rz[1] = {-sr, cr, 0, 0};
    // Applied to a point, roll acts first, then pitch, then yaw.
    return ry * rx * rz;
}

glm::mat4 compose_transform(const glm::vec3& position, const glm::vec3& pyr, const glm::vec3& scale) {
    glm::mat4 m = rotation_matrix(pyr);
    // Scaling each rotated column equals rotating after scaling along the local axes.
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

glm::vec3 forward_of(float pitch_deg, float yaw_deg) {
    const float p = pitch_deg * DEG, y = yaw_deg * DEG;
    // Pitch 0 and yaw 90 give (1, 0, 0); pitch 90 gives (0, -1, 0) for any yaw.
    return {std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p)};
}

glm::vec2 pitch_yaw_towards(const glm::vec3& d) {
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    if (h == 0.0f && d.y == 0.0f) return {0.0f, 0.0f};
    // Straight up or down the yaw is undefined and set to 0; (0, 1, 0) gives pitch -atan2(1, 0) =
    // -90.
    const float yaw = h == 0.0f ? 0.0f : std::atan2(d.x, d.z) / DEG;
    const float pitch = -std::atan2(d.y, h) / DEG;
    return {pitch, yaw};
}

}  // namespace tv::platform
