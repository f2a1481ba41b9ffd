/*
 * Draws the block-breaking crack overlay: each stage's image is random-walk branches from the
 * centre, seeded the same way each time so the result is the same on every call. The stage images
 * become textures, built once for STAGES stages, and stage_for picks one from breaking progress. A
 * unit cube mesh with plain white vertices carries them.
 */
#include "render/crack.hpp"

#include "render/mesher.hpp"
#include "world/mt19937.hpp"

#include <algorithm>
#include <cmath>

namespace tv::crack {

namespace {

// Paints a 2x2 block with its top-left at (x, y), skipping pixels outside the image, so walks may
// stray past the edges.
void darken(platform::Image& img, int x, int y) {
    for (int py = y; py <= y + 1; ++py)
        for (int px = x; px <= x + 1; ++px)
            if (px >= 0 && px < SIZE && py >= 0 && py < SIZE) img.set_pixel(px, py, CRACK_TEXEL);
}

}  // namespace

platform::Image build_crack_image(int stage) {
    platform::Image img(SIZE, SIZE, CLEAR_TEXEL);
    // Later stages walk longer branches and, up to the size of DIRS, more of them.
    const int reach = 2 + stage;
    const int branches = std::min(3 + stage, static_cast<int>(DIRS.size()));
    MT19937 rng(SEED);  // every stage starts the same sequence again
    darken(img, 7, 7);
    for (int b = 0; b < branches; ++b) {
        const auto [dx, dy] = DIRS[static_cast<std::size_t>(b)];
        int x = 7, y = 7;
        for (int step = 0; step < reach; ++step) {
            // Each step follows the branch direction, with a random jitter of -1..1 on each axis.
            x += dx + static_cast<int>(rng.randint(-1, 1));
            y += dy + static_cast<int>(rng.randint(-1, 1));
            darken(img, x, y);
        }
    }
    return img;
}

std::vector<std::shared_ptr<const platform::Texture>> build_crack_textures(int n) {
    std::vector<std::shared_ptr<const platform::Texture>> out;
    for (int s = 0; s < n; ++s) out.push_back(platform::Texture::from_image(build_crack_image(s)));
    return out;
}

const std::vector<std::shared_ptr<const platform::Texture>>& stage_textures() {
    // Built on the first call only, then shared.
    static const std::vector<std::shared_ptr<const platform::Texture>> textures = build_crack_textures(STAGES);
    return textures;
}

int stage_for(double progress) {
    if (!(progress > 0.0)) progress = 0.0;  // NaN counts as no progress
    // Capping below 1 keeps the result at most STAGES-1, even for progress of 1.0 or more.
    progress = std::min(progress, 0.999);
    return static_cast<int>(std::floor(progress * STAGES));
}

platform::MeshData crack_cube_mesh_data() {
    platform::MeshData m;
    std::uint32_t base = 0;
    for (const mesher::Face& f : mesher::FACES) {
        for (const mesher::FaceCorner& c : f.corners) {
            for (int a = 0; a < 3; ++a) m.positions.push_back(static_cast<float>(c.offset[static_cast<std::size_t>(a)]));
            m.uvs.push_back(static_cast<float>(c.uu));
            m.uvs.push_back(static_cast<float>(c.vv));
            for (int a = 0; a < 3; ++a) m.normals.push_back(static_cast<float>(f.nb[static_cast<std::size_t>(a)]));
            for (int a = 0; a < 4; ++a) m.colors.push_back(1.0f);
        }
        // Two triangles per face; the step of 4 relies on each face having exactly four corners.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
        base += 4;
    }
    return m;
}

const std::shared_ptr<const platform::Mesh>& crack_cube_mesh() {
    static const std::shared_ptr<const platform::Mesh> mesh = platform::Mesh::make(crack_cube_mesh_data());
    return mesh;
}

}  // namespace tv::crack
