/*
 * Builds the game's shader programs from embedded GLSL 1.20 sources, each created once on its
 * first call and kept in a function-local static, so every caller shares one object. The world and
 * chunk programs fog by eye distance, mixing toward fog_color between fog_start and fog_end, which
 * each fogged program is given from FOG_START and FOG_END. The lit chunk program and its solid
 * variant differ only in whether the alpha-cut line is spliced between the two fragment halves.
 * daylight and fog_color are scene-wide inputs set through set_scene_inputs.
 */
#include "render/shaders.hpp"

#include "platform/app.hpp"

namespace tv {

namespace {

// v_dist is the eye-space distance (length of the model-view position), which the fragment stage
// feeds into the fog ramp.
constexpr const char* WORLD_VERTEX = R"(#version 120
uniform mat4 u_mvp;
uniform mat4 u_model_view;
attribute vec4 a_position;
attribute vec2 a_uv;
attribute vec4 a_color;
varying vec2 v_uv;
varying vec4 v_color;
varying float v_dist;
void main() {
    gl_Position = u_mvp * a_position;
    v_uv = a_uv;
    v_color = a_color;
    v_dist = length((u_model_view * a_position).xyz);
}
)";

// The fog factor ramps from 0 at fog_start to 1 at fog_end: with the defaults 40 and 72, a
// fragment 56 away gets f = 0.5, half its own colour and half fog.
constexpr const char* WORLD_FRAGMENT = R"(#version 120
uniform sampler2D u_texture;
uniform vec4 u_color_scale;
uniform float daylight;
uniform float fog_start;
uniform float fog_end;
uniform vec3 fog_color;
varying vec2 v_uv;
varying vec4 v_color;
varying float v_dist;
void main() {
    vec4 t = texture2D(u_texture, v_uv);
    if (t.a < 0.5) discard;
    vec3 rgb = t.rgb * v_color.rgb * u_color_scale.rgb * daylight;
    float f = clamp((v_dist - fog_start) / (fog_end - fog_start), 0.0, 1.0);
    gl_FragColor = vec4(rgb * (1.0 - f) + fog_color * f, 1.0);
}
)";

// The normal attribute carries two light levels rather than a direction: x and y go straight into
// v_light for the fragment stage.
constexpr const char* LIGHT_VERTEX = R"(#version 120
uniform mat4 u_mvp;
uniform mat4 u_model_view;
attribute vec4 a_position;
attribute vec2 a_uv;
attribute vec3 a_normal;
attribute vec4 a_color;
varying vec2 v_uv;
varying vec4 v_color;
varying vec2 v_light;
varying float v_dist;
void main() {
    gl_Position = u_mvp * a_position;
    v_uv = a_uv;
    v_color = a_color;
    v_light = a_normal.xy;
    v_dist = length((u_model_view * a_position).xyz);
}
)";

// The chunk light fragment stage in two halves, the alpha cut between them or not.
constexpr const char* LIGHT_FRAGMENT_HEAD = R"(#version 120
uniform sampler2D u_texture;
uniform float daylight;
uniform float fog_start;
uniform float fog_end;
uniform vec3 fog_color;
varying vec2 v_uv;
varying vec4 v_color;
varying vec2 v_light;
varying float v_dist;
void main() {
    vec4 t = texture2D(u_texture, v_uv);
)";
// This line is the only difference between chunk_light_shader and chunk_solid_shader.
constexpr const char* ALPHA_CUT = "    if (t.a < 0.5) discard;\n";
// The brightest of sky light times daylight and block light, never below 0.05: sky 0.8 at daylight
// 0.5 with block 0.3 gives max(0.4, 0.3) = 0.4.
constexpr const char* LIGHT_FRAGMENT_TAIL = R"(    float lit = max(max(v_light.x * daylight, v_light.y), 0.05);
    vec3 rgb = t.rgb * v_color.rgb * lit;
    float f = clamp((v_dist - fog_start) / (fog_end - fog_start), 0.0, 1.0);
    gl_FragColor = vec4(rgb * (1.0 - f) + fog_color * f, 1.0);
}
)";

// No fog or daylight uniforms; it relies on the unlit vertex stage writing varyings named v_uv and
// v_color, since GLSL links varyings by name.
constexpr const char* UI_FRAGMENT = R"(#version 120
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    vec4 t = texture2D(u_texture, v_uv);
    if (t.a < 0.5) discard;
    gl_FragColor = vec4(t.rgb * v_color.rgb, 1.0);
}
)";

// All four write alpha 1.0: blending them over the frame would change nothing.
constexpr auto OPAQUE = platform::Shader::Alpha::opaque;

// A fresh map on each call, passed to a Shader constructor as the values of the fog uniforms.
std::map<std::string, platform::ShaderValue, std::less<>> fog_defaults() {
    return {{"fog_start", FOG_START}, {"fog_end", FOG_END}};
}

}  // namespace

// The local static is built once, thread-safely, on first use; returning a reference to it spares
// callers a reference-count copy.
const std::shared_ptr<const platform::Shader>& chunk_shader() {
    static const auto s = std::make_shared<const platform::Shader>("chunk_shader", WORLD_VERTEX, WORLD_FRAGMENT,
                                                                   fog_defaults(), OPAQUE);
    return s;
}

const std::shared_ptr<const platform::Shader>& chunk_light_shader() {
    static const auto s = std::make_shared<const platform::Shader>(
        "chunk_light_shader", LIGHT_VERTEX, std::string(LIGHT_FRAGMENT_HEAD) + ALPHA_CUT + LIGHT_FRAGMENT_TAIL,
        fog_defaults(), OPAQUE);
    return s;
}

const std::shared_ptr<const platform::Shader>& chunk_solid_shader() {
    static const auto s = std::make_shared<const platform::Shader>(
        "chunk_solid_shader", LIGHT_VERTEX, std::string(LIGHT_FRAGMENT_HEAD) + LIGHT_FRAGMENT_TAIL, fog_defaults(),
        OPAQUE);
    return s;
}

const std::shared_ptr<const platform::Shader>& ui_shader() {
    // Same vertex stage as the engine's unlit shader; only the fragment stage cuts out alpha.
    static const auto s = std::make_shared<const platform::Shader>(
        "ui_shader", platform::Shader::unlit()->vertex_source(), UI_FRAGMENT,
        std::map<std::string, platform::ShaderValue, std::less<>>{}, OPAQUE);
    return s;
}

// Weather::update writes these same two inputs on the root every frame during a storm, so
// whichever runs later in a frame decides.
void set_scene_inputs(float daylight, const glm::vec3& fog_color) {
    platform::App* a = platform::App::current();
    if (!a) return;
    a->root().set_shader_input("daylight", daylight);
    a->root().set_shader_input("fog_color", fog_color);
}

}  // namespace tv
