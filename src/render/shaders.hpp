#pragma once
// The game's three shader programs and the scene-wide inputs they read.
//
// chunk_light_shader: chunk meshes; lit by max(sky x daylight, block, 0.05) from the normal
//                     attribute (x sky, y block), fogged.
// chunk_solid_shader: chunk_light_shader without the alpha cut, for terrain faces whose tiles
//                     have no texel below alpha 0.5 (the cube faces of opaque blocks): the same
//                     picture, and a rasteriser can test depth before it shades.
// chunk_shader:       every other world object; texel x vertex colour x entity colour x daylight,
//                     fogged.
// ui_shader:          the interface, sun, moon and stars; texel x vertex colour, no fog or light.
// All of them cut texels with alpha below 0.5 (chunk_solid_shader meets none) and write opaque
// colour.

#include "config.hpp"
#include "platform/shader.hpp"

#include <glm/glm.hpp>

#include <memory>

namespace tv {

inline constexpr float FOG_START = (RENDER_DISTANCE - 1.5f) * CHUNK_SIZE;  // 40
inline constexpr float FOG_END = (RENDER_DISTANCE + 0.5f) * CHUNK_SIZE;    // 72

const std::shared_ptr<const platform::Shader>& chunk_shader();
const std::shared_ptr<const platform::Shader>& chunk_light_shader();
const std::shared_ptr<const platform::Shader>& chunk_solid_shader();
const std::shared_ptr<const platform::Shader>& ui_shader();

// Sets `daylight` and `fog_color` on the 3-D scene root of the current App (nothing without one).
void set_scene_inputs(float daylight, const glm::vec3& fog_color);

}  // namespace tv
