/*
 * Converts shader values to a zero-padded vec4 and gives their component count. It also looks up a
 * shader's own input defaults, holds two built-in programs, and supplies the engine-wide input
 * fallbacks. Both built-ins share one vertex stage that passes uv and vertex colour through to the
 * fragment stage. Both lookups return nullptr for a name they do not know.
 */
#include "platform/shader.hpp"

namespace tv::platform {

glm::vec4 shader_value_vec4(const ShaderValue& v) {
    return std::visit(
        [](const auto& x) -> glm::vec4 {
            using T = std::decay_t<decltype(x)>;
            // The value is padded with zeros: a vec2 (0.3, 0.7) becomes (0.3, 0.7, 0, 0).
            if constexpr (std::is_same_v<T, float>) return {x, 0.0f, 0.0f, 0.0f};
            else if constexpr (std::is_same_v<T, glm::vec2>) return {x, 0.0f, 0.0f};
            else if constexpr (std::is_same_v<T, glm::vec3>) return {x, 0.0f};
            else return x;
        },
        v);
}

// This relies on the variant's alternative order float, vec2, vec3, vec4. For example, index 2
// (vec3) gives 3 components.
int shader_value_size(const ShaderValue& v) { return static_cast<int>(v.index()) + 1; }

Shader::Shader(std::string name, std::string vertex_source, std::string fragment_source,
               std::map<std::string, ShaderValue, std::less<>> defaults, Alpha alpha)
    : name_(std::move(name)),
      vertex_(std::move(vertex_source)),
      fragment_(std::move(fragment_source)),
      defaults_(std::move(defaults)),
      alpha_(alpha) {}

const ShaderValue* Shader::default_input(std::string_view input) const {
    // The map's std::less<> comparator lets a string_view be looked up without building a
    // std::string.
    auto it = defaults_.find(input);
    return it == defaults_.end() ? nullptr : &it->second;
}

namespace {

constexpr const char* PLAIN_VERTEX = R"(#version 120
uniform mat4 u_mvp;
attribute vec4 a_position;
attribute vec2 a_uv;
attribute vec4 a_color;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_Position = u_mvp * a_position;
    v_uv = a_uv;
    v_color = a_color;
}
)";

constexpr const char* UNLIT_FRAGMENT = R"(#version 120
uniform sampler2D u_texture;
uniform vec4 u_color_scale;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = texture2D(u_texture, v_uv) * v_color * u_color_scale;
}
)";

// Only the texture's alpha is read, and the colour comes wholly from vertex and entity colour. So
// a white picture with coverage alpha can be tinted to any colour.
constexpr const char* TEXT_FRAGMENT = R"(#version 120
uniform sampler2D u_texture;
uniform vec4 u_color_scale;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    vec4 c = v_color * u_color_scale;
    gl_FragColor = vec4(c.rgb, c.a * texture2D(u_texture, v_uv).a);
}
)";

}  // namespace

const std::shared_ptr<const Shader>& Shader::unlit() {
    // The shader is built once on the first call (static initialisation is thread-safe) and shared
    // by every caller. It has no input defaults and blended alpha.
    static const auto s = std::make_shared<const Shader>("unlit", PLAIN_VERTEX, UNLIT_FRAGMENT);
    return s;
}

const std::shared_ptr<const Shader>& Shader::text() {
    static const auto s = std::make_shared<const Shader>("text", PLAIN_VERTEX, TEXT_FRAGMENT);
    return s;
}

const ShaderValue* engine_default_input(std::string_view input) {
    // These values are static so the returned pointers stay valid after the call.
    static const ShaderValue daylight = 1.0f;
    static const ShaderValue fog = DAY_SKY_COLOR;
    if (input == "daylight") return &daylight;
    if (input == "fog_color") return &fog;
    return nullptr;
}

}  // namespace tv::platform
