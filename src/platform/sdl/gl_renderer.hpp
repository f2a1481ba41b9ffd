#pragma once
// Draws a scene with OpenGL 2.1. GPU copies of meshes, textures and shader programs are made at
// their first draw and released (at the next draw, with the context current) when the CPU-side
// object goes away.

#include "platform/image.hpp"
#include "platform/scene.hpp"
#include "platform/shader.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tv::platform::sdl {

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    void draw(const Scene& scene, const glm::vec3& background, glm::ivec2 viewport, float aspect);
    std::optional<Image> read_frame(glm::ivec2 viewport) const;
    std::size_t live_objects() const;
    // Compiles and links `shader`'s program now (it is kept for its draws): the first line of the
    // driver's log when that fails, nothing when it works.
    std::optional<std::string> prepare(const Shader& shader);

    struct Shared;

private:
    struct Frame;
    void draw_items(const glm::mat4& proj, const glm::mat4& view, bool overlay);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Frame> frame_;
};

}  // namespace tv::platform::sdl
