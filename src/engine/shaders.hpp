#pragma once
// The game's three shader programs and the scene-wide inputs they read.
//
// chunk_light_shader: chunk meshes; lit by max(sky x daylight, block, 0.05) from the normal
//                     attribute (x sky, y block), fogged.
// chunk_shader:       every other world object; texel x vertex colour x entity colour x daylight,
//                     fogged.
// ui_shader:          the interface, sun, moon and stars; texel x vertex colour, no fog or light.
// All three cut texels with alpha below 0.5 and write opaque colour.

#include "config.hpp"
#include "platform/shader.hpp"

#include <glm/glm.hpp>

#include <memory>

namespace tv {

inline constexpr float FOG_START = (RENDER_DISTANCE - 1.5f) * CHUNK_SIZE;  // 40
inline constexpr float FOG_END = (RENDER_DISTANCE + 0.5f) * CHUNK_SIZE;    // 72

const std::shared_ptr<const platform::Shader>& chunk_shader();
const std::shared_ptr<const platform::Shader>& chunk_light_shader();
const std::shared_ptr<const platform::Shader>& ui_shader();

// Sets `daylight` and `fog_color` on the 3-D scene root of the current App (nothing without one).
void set_scene_inputs(float daylight, const glm::vec3& fog_color);

}  // namespace tv
