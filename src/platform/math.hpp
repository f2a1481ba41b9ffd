#pragma once
// Small vector helpers of the engine layer. The world frame is left-handed: x right, y up,
// z forward. Rotations are (pitch, yaw, roll) in degrees about x, y and z; a positive yaw turns
// +z towards +x, a positive pitch turns +z towards -y (looks down), a positive roll turns +x
// towards +y (counter-clockwise on the screen of a camera looking along +z).

#include <glm/glm.hpp>

namespace tv::platform {

using Color = glm::vec4;  // RGBA, 0..1 (may exceed 1)

inline constexpr Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color YELLOW{1.0f, 1.0f, 0.0f, 1.0f};

// Rotation matrix for (pitch, yaw, roll) in degrees: R = Ry(yaw) * Rx(pitch) * Rz(roll).
glm::mat4 rotation_matrix(const glm::vec3& pitch_yaw_roll);

// Local-to-parent transform: translate * rotate * scale.
glm::mat4 compose_transform(const glm::vec3& position, const glm::vec3& pitch_yaw_roll, const glm::vec3& scale);

// The unit direction that +z takes under (pitch, yaw): (sin y cos p, -sin p, cos y cos p).
glm::vec3 forward_of(float pitch_deg, float yaw_deg);

// (pitch, yaw) in degrees that turn +z towards direction d (roll 0). A zero vector gives (0, 0).
glm::vec2 pitch_yaw_towards(const glm::vec3& d);

}  // namespace tv::platform
