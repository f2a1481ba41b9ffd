#pragma once
// Shader programs as plain data: GLSL 1.20 vertex and fragment sources plus default values of
// their named inputs. The program is compiled at its first draw.
//
// Names the engine layer gives every program:
//   attributes  a_position (vec3/vec4), a_uv (vec2), a_normal (vec3), a_color (vec4)
//   uniforms    u_mvp, u_model_view (mat4), u_texture (sampler2D, unit 0),
//               u_color_scale (vec4: the entity colours multiplied down the tree)
// Every other uniform is a named input: resolved per draw from the nearest entity up the tree
// that set it, else the shader's default, else the engine default (daylight, fog_color).

#include "platform/gpu.hpp"

#include <glm/glm.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace tv::platform {

using ShaderValue = std::variant<float, glm::vec2, glm::vec3, glm::vec4>;

// The value as a vec4 (missing components 0) and how many components it has.
glm::vec4 shader_value_vec4(const ShaderValue& v);
int shader_value_size(const ShaderValue& v);

class Shader {
public:
    // What the fragment stage writes as alpha: anything (blended over what is behind), or 1.0
    // always, where blending would change nothing and the backend skips it.
    enum class Alpha { blended, opaque };

    Shader(std::string name, std::string vertex_source, std::string fragment_source,
           std::map<std::string, ShaderValue, std::less<>> defaults = {}, Alpha alpha = Alpha::blended);

    const std::string& name() const { return name_; }
    const std::string& vertex_source() const { return vertex_; }
    const std::string& fragment_source() const { return fragment_; }
    const std::map<std::string, ShaderValue, std::less<>>& defaults() const { return defaults_; }
    const ShaderValue* default_input(std::string_view input) const;
    Alpha alpha() const { return alpha_; }

    GpuSlot& gpu() const { return gpu_; }

    // What an entity without a shader draws with: texel x vertex colour x entity colour, alpha
    // blended, no light, no fog (flat overlay quads, the crosshair, wireframes).
    static const std::shared_ptr<const Shader>& unlit();
    // Text labels: the glyph coverage as alpha, coloured by vertex and entity colour.
    static const std::shared_ptr<const Shader>& text();

private:
    std::string name_;
    std::string vertex_;
    std::string fragment_;
    std::map<std::string, ShaderValue, std::less<>> defaults_;
    Alpha alpha_;
    mutable GpuSlot gpu_;
};

// The day sky (120, 167, 255) / 255, the engine's default fog colour and window background.
inline constexpr glm::vec3 DAY_SKY_COLOR{120.0f / 255.0f, 167.0f / 255.0f, 1.0f};

// Inputs every draw can fall back on: daylight 1.0 and fog_color the day sky.
const ShaderValue* engine_default_input(std::string_view input);

}  // namespace tv::platform
