/*
 * Builds the sky's meshes and keeps them around the camera. The constructor spawns entities for
 * the sun, the moon, STAR_COUNT stars and the cloud layer, all on one atlas texture. update puts
 * the sun and moon at opposite ends of the sun direction, DIST from the camera, shows the stars
 * only at low daylight and slides the clouds with a drift that wraps every cell. After destroy a
 * flag makes update and set_visible return at once, and the destructor calls destroy.
 */
#include "render/sky.hpp"

#include "render/atlas.hpp"
#include "render/shaders.hpp"
#include "world/mt19937.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tv::sky {

namespace {

// A tile name the atlas lacks falls back to the cobblestone tile instead of failing.
atlas::UvRect rect_of(std::string_view tile) {
    return atlas::tile_uv_rect(atlas::tile(tile).value_or(atlas::world_tile("cobblestone")));
}

}  // namespace

// The corners run counter-clockwise seen from +z; colors holds 4 vertices x RGBA, all white, so
// the texel shows unchanged.
platform::MeshData sky_quad(double size, std::string_view tile) {
    const float h = static_cast<float>(size / 2.0);
    const atlas::UvRect r = rect_of(tile);
    platform::MeshData m;
    m.positions = {-h, -h, 0.0f, h, -h, 0.0f, h, h, 0.0f, -h, h, 0.0f};
    m.uvs = {r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1};
    m.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    m.colors.assign(16, 1.0f);
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// Cell (i, j) covers x from 26i - 117, so the 9 cells span -117..117 around the origin: i = 0
// gives -117..-91, i = 8 gives 91..117. b is taken before appending, so the indices point at this
// cell's four vertices.
platform::MeshData cloud_mesh() {
    const atlas::UvRect r = rect_of("cloud");
    platform::MeshData m;
    for (int i = 0; i < CLOUD_GRID; ++i) {
        for (int j = 0; j < CLOUD_GRID; ++j) {
            if (!cloud_cell(i, j)) continue;
            const float x0 = static_cast<float>(CLOUD_TILE * i - 117);
            const float z0 = static_cast<float>(CLOUD_TILE * j - 117);
            const float t = static_cast<float>(CLOUD_TILE);
            const auto b = static_cast<std::uint32_t>(m.vertex_count());
            m.positions.insert(m.positions.end(), {x0, 0, z0, x0 + t, 0, z0, x0 + t, 0, z0 + t, x0, 0, z0 + t});
            m.uvs.insert(m.uvs.end(), {r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1});
            for (int k = 0; k < 4; ++k) m.normals.insert(m.normals.end(), {0.0f, 1.0f, 0.0f});
            m.colors.insert(m.colors.end(), 16, 1.0f);
            m.indices.insert(m.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
    }
    return m;
}

// One full turn every 24000 ticks: time 0 gives (0.6, 0, 0.35), on the horizon; time 6000 gives
// (0, 1, 0.35) / 1.06, nearly overhead and tilted toward +z.
glm::dvec3 sun_direction(double time) {
    const double theta = time / 24000.0 * 2.0 * std::numbers::pi;
    const glm::dvec3 s(0.6 * std::cos(theta), std::sin(theta), 0.35);
    return s / std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
}

// A fixed seed, so every call yields the same 70 directions. e is the height component, at least
// 0.15 so no star sits near or below the horizon, and h the horizontal radius that makes the
// vector unit length.
std::vector<glm::dvec3> star_directions() {
    MT19937 rng(STAR_SEED);
    std::vector<glm::dvec3> dirs;
    dirs.reserve(STAR_COUNT);
    for (int i = 0; i < STAR_COUNT; ++i) {
        const double a = rng.uniform(0.0, 2.0 * std::numbers::pi);
        const double e = rng.uniform(0.15, 1.0);
        const double h = std::sqrt(std::max(0.0, 1.0 - e * e));
        dirs.emplace_back(std::cos(a) * h, e, std::sin(a) * h);
    }
    return dirs;
}

// 2.5 gives 2 and 3.5 gives 4; for -2.5 the floor is -3, fmod(-3, 2) is -1, so the result is -2.
double round_half_even(double x) {
    const double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5) return f + 1.0;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

}  // namespace tv::sky

namespace tv {

namespace {

// Two-sided, so each quad shows whichever way it ends up facing.
std::shared_ptr<platform::Entity> make_sky_entity(platform::MeshData mesh, const std::shared_ptr<const platform::Texture>& texture,
                                                  const std::shared_ptr<const platform::Shader>& shader) {
    auto e = platform::spawn<platform::Entity>();
    e->set_model(platform::Mesh::make(std::move(mesh)));
    e->set_texture(texture);
    e->set_shader(shader);
    e->set_two_sided(true);
    return e;
}

}  // namespace

// Stars start hidden; update shows them at night. The clouds use chunk_shader, so unlike the sun,
// moon and stars they take fog and daylight.
Sky::Sky(std::shared_ptr<const platform::Texture> texture, const DayNight& clock) : daynight(&clock) {
    sun = make_sky_entity(sky::sky_quad(sky::SUN_SIZE, "sun"), texture, ui_shader());
    moon = make_sky_entity(sky::sky_quad(sky::MOON_SIZE, "moon"), texture, ui_shader());
    for (const glm::dvec3& d : sky::star_directions()) {
        auto e = make_sky_entity(sky::sky_quad(sky::STAR_SIZE, "star"), texture, ui_shader());
        e->set_enabled(false);
        stars.push_back({std::move(e), d});
    }
    clouds = make_sky_entity(sky::cloud_mesh(), texture, chunk_shader());
}

// Every sky quad stays a fixed distance from the camera, so walking never brings it closer; face
// turns each toward the camera.
void Sky::update(double dt, const glm::dvec3& cam_pos) {
    if (destroyed_) return;
    const glm::vec3 cam(cam_pos);
    const glm::dvec3 s = sky::sun_direction(daynight->time);
    sun->set_position(glm::vec3(cam_pos + sky::DIST * s));
    sun->face(cam);
    moon->set_position(glm::vec3(cam_pos - sky::DIST * s));
    moon->face(cam);

    // Below 0.55 daylight each star is re-placed every frame; otherwise only stars still shown are
    // switched off.
    if (daynight->daylight < sky::NIGHT_BELOW) {
        for (Star& st : stars) {
            st.entity->set_enabled(true);
            st.entity->set_position(glm::vec3(cam_pos + sky::DIST * st.dir));
            st.entity->face(cam);
        }
    } else {
        for (Star& st : stars)
            if (st.entity->enabled()) st.entity->set_enabled(false);
    }

    // fmod keeps the sign of its input, so a negative offset is shifted up by one cell; the last
    // check turns a NaN, or a value rounded to exactly 26, into 0. The layer snaps to the camera's
    // nearest cell plus that drift: camera x 60 gives 60 / 26 = 2.31, kx = 2, so x = 52 + offset.
    _cloud_t += sky::CLOUD_SPEED * dt;
    double offset = std::fmod(_cloud_t, static_cast<double>(sky::CLOUD_TILE));
    if (offset < 0.0) offset += sky::CLOUD_TILE;
    if (!(offset < sky::CLOUD_TILE)) offset = 0.0;
    const double kx = sky::round_half_even(cam_pos.x / sky::CLOUD_TILE);
    const double kz = sky::round_half_even(cam_pos.z / sky::CLOUD_TILE);
    clouds->set_position(glm::vec3(static_cast<float>(sky::CLOUD_TILE * kx + offset), static_cast<float>(sky::CLOUD_Y),
                                   static_cast<float>(sky::CLOUD_TILE * kz)));
}

// Showing the sky by day switches on every star too, until the next update hides them again.
void Sky::set_visible(bool flag) {
    if (destroyed_) return;
    sun->set_enabled(flag);
    moon->set_enabled(flag);
    clouds->set_enabled(flag);
    for (Star& st : stars) st.entity->set_enabled(flag);
}

// The flag is set first, so a second call, such as the destructor's after an explicit destroy,
// does nothing.
void Sky::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    sun->destroy();
    moon->destroy();
    clouds->destroy();
    for (Star& st : stars) st.entity->destroy();
}

}  // namespace tv
