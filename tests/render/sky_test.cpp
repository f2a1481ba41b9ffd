// The sky: sun and moon by the clock, stars at night, the cloud layer and its drift.

#include "render/sky.hpp"

#include "platform/app.hpp"
#include "render/atlas.hpp"
#include "render/shaders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using tv::DayNight;
using tv::Sky;
namespace sky = tv::sky;
namespace platform = tv::platform;

namespace {

// The fixture gives each test an App, so every entity a Sky makes is counted in app.scene(). It
// also gives a blank 256 x 256 atlas, since only the meshes' UVs are checked and the pixels never
// are.
class SkyTest : public ::testing::Test {
protected:
    SkyTest() : app(std::make_unique<platform::HeadlessBackend>(0.05)) {}

    // The clock at `time` with its phase brought in line.
    static DayNight clock_at(double time) {
        DayNight c(time);
        c.update(0.0);
        return c;
    }

    // Hidden stars stay in the list, so the size of stars says nothing about how many show; only
    // enabled entities count.
    static int shown_stars(const Sky& s) {
        int n = 0;
        for (const auto& st : s.stars) n += st.entity->enabled() ? 1 : 0;
        return n;
    }

    // The expectations are in doubles while the entities store float positions, so each component
    // is compared within a tolerance.
    static void expect_near(const glm::vec3& got, const glm::dvec3& want, double tol) {
        EXPECT_NEAR(got.x, want.x, tol);
        EXPECT_NEAR(got.y, want.y, tol);
        EXPECT_NEAR(got.z, want.z, tol);
    }

    // The entity's front (the side quads show) points at the viewer: local +z points away.
    static void expect_faces(const platform::Entity& e, const glm::dvec3& viewer) {
        const glm::vec3 away = glm::normalize(e.world_position() - glm::vec3(viewer));
        // A dot product of 1 means forward is that very unit vector, not just in the same
        // half-space.
        EXPECT_NEAR(glm::dot(e.forward(), away), 1.0f, 1e-4f);
    }

    platform::App app;
    std::shared_ptr<const platform::Texture> atlas = platform::Texture::from_image(platform::Image(256, 256));
};

}  // namespace

// The four times are 6000 ticks apart: the sun is on the horizon at +x at 0, highest at 6000, at
// -x at 12000 and lowest at 18000, while z of 0.504 and 0.330 tilts its circle off the x-y plane.
TEST_F(SkyTest, SunAndMoonCircleOppositeEachOtherAtAFixedDistance) {
    const struct {
        double time;
        glm::dvec3 sun;
    } cases[] = {
        {0.0, {0.864, 0.0, 0.504}},
        {6000.0, {0.0, 0.944, 0.330}},
        {12000.0, {-0.864, 0.0, 0.504}},
        {18000.0, {0.0, -0.944, 0.330}},  // the moon is highest
    };
    // An off-centre camera shows that sun and moon follow it, each 260 units away along opposite
    // ways of the sun's direction.
    const glm::dvec3 cam(10.5, 70.0, -300.25);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const glm::dvec3 s = sky::sun_direction(c.time);
        expect_near(glm::vec3(s), c.sun, 1e-3);
        EXPECT_NEAR(glm::length(s), 1.0, 1e-12);

        DayNight clock = clock_at(c.time);
        Sky sk(atlas, clock);
        sk.update(0.05, cam);
        expect_near(sk.sun->position(), cam + 260.0 * s, 1e-3);
        expect_near(sk.moon->position(), cam - 260.0 * s, 1e-3);
        expect_faces(*sk.sun, cam);
        expect_faces(*sk.moon, cam);
        // Each case builds its own Sky, so it is destroyed before the next one is made in the same
        // scene.
        sk.destroy();
    }
}

TEST_F(SkyTest, StarsComeOutAtNightByTheClocksOwnDaylight) {
    // Stars need clock daylight below 0.55: five eighths into the dusk ramp (13125), three eighths
    // into the dawn ramp (22875).
    const struct {
        double time;
        bool stars;
    } cases[] = {{6000, false}, {13100, false}, {13150, true}, {18000, true}, {22850, true}, {22900, false}};
    const glm::dvec3 cam(-40.0, 90.0, 17.0);
    // The cases sit 25 ticks either side of 13125 and 22875, so any slip in the ramp or the 0.55
    // cut shows up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        DayNight clock = clock_at(c.time);
        Sky sk(atlas, clock);
        EXPECT_EQ(shown_stars(sk), 0);  // a new sky starts without stars
        sk.update(0.05, cam);
        // update is what turns stars on or off: STAR_COUNT of them at night, none by day.
        EXPECT_EQ(shown_stars(sk), c.stars ? sky::STAR_COUNT : 0);
        if (c.stars) {
            for (const auto& st : sk.stars) {
                // Each star sits 260 units from the camera along its own fixed direction, the same
                // distance as the sun and moon.
                expect_near(st.entity->position(), cam + 260.0 * st.dir, 1e-3);
                expect_faces(*st.entity, cam);
            }
        }
        sk.destroy();
    }
}

// Two calls must give the same 70 directions, so every Sky has the same stars.
TEST_F(SkyTest, StarsAreTheSameInEverySkyAndLieAboveTheHorizon) {
    const auto a = sky::star_directions();
    const auto b = sky::star_directions();
    ASSERT_EQ(a.size(), 70u);
    EXPECT_EQ(a, b);
    // A set of (x, z) pairs catches duplicates: for unit vectors with y at or above 0.15, equal x
    // and z force equal y.
    std::set<std::pair<double, double>> distinct;
    for (const auto& d : a) {
        EXPECT_NEAR(glm::length(d), 1.0, 1e-12);
        EXPECT_GE(d.y, 0.15);
        EXPECT_LE(d.y, 1.0);
        distinct.insert({d.x, d.z});
    }
    EXPECT_EQ(distinct.size(), 70u);
    DayNight clock = clock_at(18000.0);
    Sky sk(atlas, clock);
    ASSERT_EQ(sk.stars.size(), 70u);
    // The Sky keeps its stars in the order star_directions() gives them.
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(sk.stars[i].dir, a[i]);
}

TEST_F(SkyTest, ShowingAndHidingAndDestroying) {
    DayNight clock = clock_at(6000.0);
    Sky sk(atlas, clock);
    EXPECT_TRUE(sk.sun->enabled() && sk.moon->enabled() && sk.clouds->enabled());
    sk.set_visible(false);
    EXPECT_FALSE(sk.sun->enabled() || sk.moon->enabled() || sk.clouds->enabled());
    EXPECT_EQ(shown_stars(sk), 0);
    sk.set_visible(true);  // by day this shows the stars too, until the next update
    EXPECT_TRUE(sk.sun->enabled() && sk.moon->enabled() && sk.clouds->enabled());
    EXPECT_EQ(shown_stars(sk), 70);
    // The daytime update turns the stars off again.
    sk.update(0.05, {0, 80, 0});
    EXPECT_EQ(shown_stars(sk), 0);

    // After two destroys, a later update and set_visible must re-enable nothing. The 73 entities
    // (sun, moon, clouds and 70 stars) leave the scene only when the App steps.
    const std::size_t before = app.scene().size();
    sk.destroy();
    sk.destroy();
    sk.update(0.05, {0, 80, 0});
    sk.set_visible(true);
    EXPECT_TRUE(sk.sun->destroyed() && sk.moon->destroyed() && sk.clouds->destroyed());
    for (const auto& st : sk.stars) EXPECT_TRUE(st.entity->destroyed());
    app.step();
    EXPECT_EQ(app.scene().size(), before - 73);
}

// The sun, the moon and a star are each one quad in the local x-y plane, with half-widths 17, 13
// and 1.1, textured from its atlas tile and drawn two-sided with the UI shader.
TEST_F(SkyTest, SkyMeshesAndShaders) {
    DayNight clock = clock_at(6000.0);
    Sky sk(atlas, clock);
    const struct {
        const platform::Entity* e;
        float half;
        const char* tile;
    } quads[] = {{sk.sun.get(), 17.0f, "sun"}, {sk.moon.get(), 13.0f, "moon"}, {sk.stars[0].entity.get(), 1.1f, "star"}};
    for (const auto& q : quads) {
        SCOPED_TRACE(q.tile);
        const auto& m = q.e->model()->data();
        // The corners run counter-clockwise from (-half, -half), and the indices split the quad
        // into triangles 0-1-2 and 0-2-3.
        EXPECT_EQ(m.positions, (std::vector<float>{-q.half, -q.half, 0, q.half, -q.half, 0, q.half, q.half, 0, -q.half, q.half, 0}));
        const auto r = tv::atlas::tile_uv_rect(*tv::atlas::tile(q.tile));
        EXPECT_EQ(m.uvs, (std::vector<float>{r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1}));
        EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(q.e->shader(), tv::ui_shader());
        EXPECT_TRUE(q.e->two_sided());
    }
    // Every star has a mesh of its own.
    EXPECT_NE(sk.stars[0].entity->model(), sk.stars[1].entity->model());
    // The cloud layer takes the chunk shader instead, the one that carries the fog_start and
    // fog_end defaults.
    EXPECT_EQ(sk.clouds->shader(), tv::chunk_shader());
    EXPECT_TRUE(sk.clouds->two_sided());
}

TEST_F(SkyTest, CloudLayerPattern) {
    const char* rows[9] = {"..#.#..#.", "#..#.#..#", ".#..#.#..", "#.#..#.#.", ".#.#..#.#",
                           "..#.#..#.", "#..#.#..#", ".#..#.#..", "#.#..#.#."};
    std::set<std::pair<float, float>> want;
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(sky::cloud_cell(i, j), rows[j][i] == '#') << i << "," << j;
            // Cell (i, j) has its corner at 26 i - 117, so the nine 26-unit cells span -117 to 117
            // around the layer's origin; for example, cell 8 starts at 91.
            if (rows[j][i] == '#') want.insert({26.0f * i - 117.0f, 26.0f * j - 117.0f});
        }
    const auto m = sky::cloud_mesh();
    // The pattern has 32 cloud cells, one quad each: 32 x 4 vertices and 32 x 6 indices.
    ASSERT_EQ(m.vertex_count(), 128u);
    ASSERT_EQ(m.indices.size(), 192u);
    std::set<std::pair<float, float>> got;
    // Each quad is 12 floats of positions: its cell corner, then +26 in x, +26 in both, and +26 in
    // z, all at y 0.
    for (std::size_t q = 0; q < 32; ++q) {
        const float* p = &m.positions[q * 12];
        got.insert({p[0], p[2]});
        EXPECT_EQ(std::vector<float>(p, p + 12),
                  (std::vector<float>{p[0], 0, p[2], p[0] + 26, 0, p[2], p[0] + 26, 0, p[2] + 26, p[0], 0, p[2] + 26}));
        const auto b = static_cast<std::uint32_t>(q * 4);
        EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin() + q * 6, m.indices.begin() + q * 6 + 6),
                  (std::vector<std::uint32_t>{b, b + 1, b + 2, b, b + 2, b + 3}));
        // This is the y of the quad's first normal, so 1 means the layer faces straight up.
        EXPECT_EQ(m.normals[q * 12 + 1], 1.0f);
    }
    // Comparing sets checks that the quads cover exactly the '#' cells, in any order.
    EXPECT_EQ(got, want);
}

TEST_F(SkyTest, CloudsFollowTheCameraInWholeCellsAndDrift) {
    // kx and kz are the camera's cell, halves rounded to the even neighbour.
    const struct {
        double cam_x, cam_z, layer_x, layer_z;
    } cases[] = {{39.0, 0.0, 52.0, 0.0}, {13.0, 13.0, 0.0, 0.0}, {65.0, -39.0, 52.0, -52.0},
                 {-13.0, 12.9, 0.0, 0.0}, {-39.0, 13.1, -52.0, 26.0}, {1000.0, -1000.0, 988.0, -988.0}};
    // Worked examples: 39 / 26 is 1.5, which rounds to the even 2, so the layer is at x 52. 65 /
    // 26 is 2.5, which rounds to 2, also 52. 13.1 / 26 is just over 0.5, giving 26. The height
    // stays 108 whatever the camera's.
    for (const auto& c : cases) {
        DayNight clock = clock_at(6000.0);
        Sky sk(atlas, clock);
        sk.update(0.0, {c.cam_x, 64.0, c.cam_z});
        EXPECT_EQ(sk.clouds->position(), glm::vec3(c.layer_x, 108.0, c.layer_z)) << c.cam_x << "," << c.cam_z;
        sk.destroy();
    }

    DayNight clock = clock_at(6000.0);
    Sky sk(atlas, clock);
    const glm::dvec3 cam(39.0, 64.0, 0.0);
    // The drift is 0.6 blocks a second along +x, so 10 s gives 6.
    sk.update(10.0, cam);
    EXPECT_NEAR(sk.clouds->position().x, 52.0 + 6.0, 1e-4);
    sk.update(33.0, cam);  // 43 s: just before the wrap
    EXPECT_NEAR(sk.clouds->position().x, 52.0 + 25.8, 1e-4);
    sk.update(0.5, cam);  // 43.5 s: 26.1 blocks of drift, the layer steps back a cell
    EXPECT_NEAR(sk.clouds->position().x, 52.0 + 0.1, 1e-4);
    // _cloud_t keeps the whole 26.1; only the offset put on the layer wraps back by one 26-block
    // cell.
    EXPECT_NEAR(sk._cloud_t, 26.1, 1e-9);
}
