#pragma once
// The crack overlay shown over a block while it is being mined: eight 16 x 16 crack pictures that
// grow with the mining progress, and a unit cube whose every face shows a whole picture.
//
// The pictures come from a fixed seed, so they are the same in every run. Build them once per
// process (`stage_textures`) and share them between worlds.

#include "platform/image.hpp"
#include "platform/mesh.hpp"
#include "platform/texture.hpp"

#include <array>
#include <memory>
#include <vector>

namespace tv::crack {

inline constexpr int STAGES = 8;
inline constexpr int SIZE = 16;  // side of a crack picture in pixels
inline constexpr std::uint32_t SEED = 7000;
inline constexpr platform::Rgba8 CLEAR_TEXEL{0, 0, 0, 0};
inline constexpr platform::Rgba8 CRACK_TEXEL{12, 12, 12, 255};

// Branch directions (dx, dy), in the order the branches are drawn; y counts down the picture.
inline constexpr std::array<std::array<int, 2>, 8> DIRS = {
    {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}}};

// The crack picture of stage s (0 = lightest), top row first.
platform::Image build_crack_image(int stage);

// n freshly built crack textures, index 0 the lightest stage (nearest filtering, clamped).
std::vector<std::shared_ptr<const platform::Texture>> build_crack_textures(int n = STAGES);

// The STAGES crack textures of this process, built at the first call and shared afterwards.
const std::vector<std::shared_ptr<const platform::Texture>>& stage_textures();

// The stage shown at a mining progress: floor(clamp(progress, 0, 0.999) x STAGES).
int stage_for(double progress);

// The unit cube (0, 0, 0)..(1, 1, 1): for each cube face in the mesher's face order its four
// corners with the tile parameters as texture coordinates (each face maps the whole picture), the
// face's neighbour offset as normal, white colour, triangles (0, 1, 2) and (0, 2, 3) per face.
platform::MeshData crack_cube_mesh_data();
// The same as a mesh, built once and shared.
const std::shared_ptr<const platform::Mesh>& crack_cube_mesh();

// How the overlay sits on the cell whose minimum corner is `cell`: scaled by SCALE and moved
// OFFSET below the corner on every axis, just outside the block.
inline constexpr float SCALE = 1.01f;
inline constexpr float OFFSET = 0.005f;

}  // namespace tv::crack
