/*
 * Tests the figures that mirror other players and mobs seen over the network. They cover easing
 * toward a set_state target, facing the target yaw, rejecting non-finite states, building part
 * models, forwarding hits, and the player's layout and tint. Each test gets a headless App
 * stepping 0.05 s per frame and a plain white 16×16 texture shared by every part. Avatars are
 * driven either through update(dt) directly or through app->step(). Each one is destroyed before
 * the next case spawns another.
 */
#include "entities/remote_avatar.hpp"

#include "platform/app.hpp"
#include "platform/image.hpp"
#include "render/atlas.hpp"
#include "render/mob_atlas.hpp"
#include "render/shaders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tv {
namespace {

class RemoteAvatarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 0.05 s headless frame is what app->step() advances in the yaw test.
        app = std::make_unique<platform::App>(std::make_unique<platform::HeadlessBackend>(0.05));
        tex = platform::Texture::from_image(platform::Image(16, 16, platform::Rgba8{255, 255, 255, 255}));
    }
    void TearDown() override { app.reset(); }

    std::unique_ptr<platform::App> app;
    std::shared_ptr<const platform::Texture> tex;
};

// The y span (lowest, highest) of a mesh's vertices.
std::pair<float, float> y_span(const platform::MeshData& m) {
    float lo = 1e9f, hi = -1e9f;
    // Positions are packed as x, y, z triples, so starting at index 1 with a stride of 3 reads
    // only the y values.
    for (std::size_t i = 1; i < m.positions.size(); i += 3) {
        lo = std::min(lo, m.positions[i]);
        hi = std::max(hi, m.positions[i]);
    }
    return {lo, hi};
}

// True when the vertex's (u, v) pair lies inside the tile's UV rectangle, edges included. Vertex 0
// is on the top face and vertex 12 on the +z face.
bool uv_in_tile(const platform::MeshData& m, std::size_t vertex, int tile) {
    const atlas::UvRect r = atlas::tile_uv_rect(tile);
    const float u = m.uvs[vertex * 2], v = m.uvs[vertex * 2 + 1];
    return u >= r.u0 && u <= r.u1 && v >= r.v0 && v <= r.v1;
}

TEST_F(RemoteAvatarTest, AvatarsEaseTowardTheirTargetByTheFramesShare) {
    struct Case {
        double dt;
        double k;  // share of the gap covered per frame
    };
    const Case cases[] = {
        {1.0 / 60.0, 0.2}, {0.05, 0.6}, {1.0 / 12.0, 1.0}, {0.1, 1.0}, {0.5, 1.0}, {0.0, 0.0}, {-0.1, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    const glm::dvec3 target{10.0, 70.0, -30.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        auto mob = platform::spawn<RemoteMob>("zombie", tex, 3);
        auto player = platform::spawn<RemotePlayer>(tex, 2);
        mob->set_state(target.x, target.y, target.z, 45.0);
        player->set_state(target.x, target.y, target.z, 45.0);
        // Nothing moves before the next frame.
        EXPECT_EQ(mob->pos3, glm::dvec3(0.0));
        EXPECT_EQ(player->pos, glm::dvec3(0.0));

        // After two frames the gap left is (1−k)². With k = 0.6 that is 0.16, so 0.84 of the way
        // is covered.
        const double k2 = 1.0 - (1.0 - c.k) * (1.0 - c.k);  // covered after two frames
        for (const double share : {c.k, k2}) {
            mob->update(c.dt);
            player->update(c.dt);
            const glm::dvec3 want = target * share;
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(mob->pos3[i], want[i], 1e-9);
                EXPECT_NEAR(player->pos[i], want[i], 1e-9);
                // position() is the float copy, so it gets a looser tolerance than the double
                // fields.
                EXPECT_NEAR(mob->position()[i], want[i], 1e-4);
                EXPECT_NEAR(player->position()[i], want[i], 1e-4);
            }
        }
        // A share of 1 must land exactly on the target, with no rounding left over.
        if (c.k == 1.0) {
            EXPECT_EQ(mob->pos3, target);  // straight onto the target, exactly
            EXPECT_EQ(player->pos, target);
        }
        mob->destroy();
        player->destroy();
    }
}

TEST_F(RemoteAvatarTest, FrameLoopDrivesTheAvatarsAndTheyFaceTheirYawAtOnce) {
    struct Case {
        double yaw;
        glm::vec3 front;  // where the +z face of the model points
    };
    // The forward vector is (sin yaw, 0, cos yaw). At -135° both sin and cos are −√½.
    const Case cases[] = {{0.0, {0, 0, 1}}, {90.0, {1, 0, 0}}, {-135.0, {-0.70710678f, 0, -0.70710678f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        auto mob = platform::spawn<RemoteMob>("pig", tex, 1);
        auto player = platform::spawn<RemotePlayer>(tex, 1);
        mob->set_state(0.0, 10.0, 0.0, c.yaw);
        player->set_state(0.0, 10.0, 0.0, c.yaw);
        app->step();  // one headless frame of 0.05 s
        // One 0.05 s frame covers a 0.6 share of the 10-block drop from y 10 to 0, which leaves y
        // at 6. The facing, by contrast, takes the full yaw in that same frame.
        EXPECT_NEAR(mob->pos3.y, 6.0, 1e-9);
        EXPECT_NEAR(player->pos.y, 6.0, 1e-9);
        for (platform::Entity* e : {static_cast<platform::Entity*>(mob.get()), static_cast<platform::Entity*>(player.get())}) {
            const glm::vec3 f = e->forward();
            EXPECT_NEAR(f.x, c.front.x, 1e-5);
            EXPECT_NEAR(f.y, c.front.y, 1e-5);
            EXPECT_NEAR(f.z, c.front.z, 1e-5);
        }
        mob->destroy();
        player->destroy();
        app->step();
    }
}

TEST_F(RemoteAvatarTest, NonFiniteStatesAreIgnored) {
    auto mob = platform::spawn<RemoteMob>("cow", tex, 1);
    auto player = platform::spawn<RemotePlayer>(tex, 4);
    mob->set_state(1.0, 2.0, 3.0, 10.0);
    player->set_state(1.0, 2.0, 3.0, 10.0);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // A non-finite value in any field, yaw included, drops the whole state. The last finite target
    // (1, 2, 3, 10) stays in place.
    mob->set_state(nan, 0.0, 0.0, 0.0);
    player->set_state(0.0, inf, 0.0, 0.0);
    mob->set_state(0.0, 0.0, 0.0, nan);
    // Here dt 1.0 gives a share of 1, so pos3 lands exactly on the kept target.
    mob->update(1.0);
    player->update(1.0);
    EXPECT_EQ(mob->pos3, glm::dvec3(1.0, 2.0, 3.0));
    EXPECT_EQ(mob->target_yaw, 10.0);
    EXPECT_EQ(player->pos, glm::dvec3(1.0, 2.0, 3.0));
}

TEST_F(RemoteAvatarTest, MirroredMobHasItsKindsModelAndUnscaledBox) {
    // Each kind in MODELS must be built with its own box size, unit scale, and one child entity
    // per model part, in the same order.
    for (const MobModel& model : MODELS) {
        SCOPED_TRACE(std::string(model.kind));
        auto mob = platform::spawn<RemoteMob>(model.kind, tex, 9);
        EXPECT_EQ(mob->kind, model.kind);
        EXPECT_EQ(mob->half, model.half);
        EXPECT_EQ(mob->box_h, model.height);
        EXPECT_FALSE(mob->dead);
        EXPECT_EQ(mob->scale(), glm::vec3(1.0f));
        ASSERT_EQ(mob->parts.size(), model.parts().size());
        for (std::size_t i = 0; i < mob->parts.size(); ++i) {
            const ModelPart& p = model.parts()[i];
            const platform::Entity& e = *mob->parts[i];
            EXPECT_EQ(e.parent(), mob.get());
            EXPECT_EQ(e.texture(), tex);
            EXPECT_EQ(e.shader(), chunk_shader());
            EXPECT_EQ(e.position(), glm::vec3(glm::dvec3(p.pos.x, p.pos.y, p.pos.z)));
            const platform::MeshData& m = e.model()->data();
            const auto [lo, hi] = y_span(m);
            // A part pivoted at the top hangs down from 0 to −size.y. Any other part stands up
            // from 0.
            EXPECT_FLOAT_EQ(lo, p.pivot == Pivot::top ? static_cast<float>(-p.size.y) : 0.0f);
            EXPECT_FLOAT_EQ(hi - lo, static_cast<float>(p.size.y));
            EXPECT_TRUE(uv_in_tile(m, 0, p.body_tile));                         // top face
            // The front face uses the part's face_tile if it has one, and body_tile otherwise.
            EXPECT_TRUE(uv_in_tile(m, 12, p.face_tile.value_or(p.body_tile)));  // front (+z) face
        }
        mob->destroy();
    }
    // Sizes do not travel: every mirrored slime is a full one.
    auto slime = platform::spawn<RemoteMob>("slime", tex, 1);
    EXPECT_EQ(slime->half, 0.4);
    EXPECT_EQ(slime->box_h, 0.8);
}

TEST_F(RemoteAvatarTest, MirroredMobOfAnUnknownKindIsRefused) {
    // An unknown kind throws instead of producing an empty figure.
    EXPECT_THROW(platform::spawn<RemoteMob>("dragon", tex, 1), std::invalid_argument);
}

TEST_F(RemoteAvatarTest, HitOnAMirroredMobGoesToTheHostAndChangesNothingHere) {
    std::vector<std::pair<int, int>> sent;
    // The callback receives the mirror's id (42) and the damage, and is the only effect a hit has
    // here.
    auto mob = platform::spawn<RemoteMob>("zombie", tex, 42, [&](int id, int dmg) { sent.emplace_back(id, dmg); });
    mob->set_state(5.0, 64.0, 5.0, 30.0);
    // A full-share update first puts the mob on its target, so the check after the hit is not
    // muddied by easing.
    mob->update(1.0);
    mob->hurt(7, glm::dvec2(1.0, 0.0));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair(42, 7));
    mob->update(1.0);
    EXPECT_EQ(mob->pos3, glm::dvec3(5.0, 64.0, 5.0));  // no knock-back
    EXPECT_EQ(mob->scale(), glm::vec3(1.0f));        // no swelling
    EXPECT_FALSE(mob->dead);

    auto quiet = platform::spawn<RemoteMob>("pig", tex, 1);
    // A mirror spawned without a callback can still be hurt; the hit just goes nowhere.
    EXPECT_NO_THROW(quiet->hurt(3));
}

TEST_F(RemoteAvatarTest, PlayerFigureIsTwoBlocksTallWithItsTiles) {
    auto p = platform::spawn<RemotePlayer>(tex, 5);
    struct Want {
        const char* name;
        glm::vec3 pos;
        int tile;
        int front_tile;
    };
    using namespace mob_atlas;
    const Want want[] = {
        {"head", {0, 1.5f, 0}, P_SKIN, P_FACE},        {"body", {0, 0.75f, 0}, P_SHIRT, P_SHIRT},
        {"arm_l", {-0.37f, 1.5f, 0}, P_SKIN, P_SKIN}, {"arm_r", {0.37f, 1.5f, 0}, P_SKIN, P_SKIN},
        {"leg_l", {-0.13f, 0.75f, 0}, P_LEGS, P_LEGS}, {"leg_r", {0.13f, 0.75f, 0}, P_LEGS, P_LEGS},
    };
    float lo = 1e9f, hi = -1e9f;
    for (const Want& w : want) {
        SCOPED_TRACE(w.name);
        platform::Entity* e = p->part(w.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->parent(), p.get());
        EXPECT_EQ(e->position(), w.pos);
        EXPECT_EQ(e->texture(), tex);
        EXPECT_EQ(e->shader(), chunk_shader());
        const platform::MeshData& m = e->model()->data();
        EXPECT_TRUE(uv_in_tile(m, 0, w.tile));
        EXPECT_TRUE(uv_in_tile(m, 12, w.front_tile));
        const auto [a, b] = y_span(m);
        lo = std::min(lo, a + w.pos.y);
        hi = std::max(hi, b + w.pos.y);
    }
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 2.0f);
    // part() returns null for a name the player figure does not have.
    EXPECT_EQ(p->part("tail"), nullptr);
}

TEST_F(RemoteAvatarTest, PlayerTintFollowsTheIdModuloSeven) {
    struct Case {
        int pid;
        glm::vec3 tint;
    };
    const Case cases[] = {
        {0, {1.0f, 1.0f, 1.0f}}, {1, {1.0f, 0.7f, 0.7f}}, {8, {1.0f, 0.7f, 0.7f}},
        {3, {0.7f, 0.8f, 1.0f}}, {7, {1.0f, 1.0f, 1.0f}}, {13, {0.7f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        auto p = platform::spawn<RemotePlayer>(tex, c.pid);
        for (const auto& part : p->parts) {
            const platform::MeshData& m = part->model()->data();
            // The top face is drawn at full shade, so its colour is the tint itself; the bottom at half.
            EXPECT_FLOAT_EQ(m.colors[0], c.tint.r);
            EXPECT_FLOAT_EQ(m.colors[1], c.tint.g);
            EXPECT_FLOAT_EQ(m.colors[2], c.tint.b);
            // Colours are RGBA per vertex, so index 4·4+1 is the green of vertex 4, the first
            // vertex of the half-shaded bottom face.
            EXPECT_FLOAT_EQ(m.colors[4 * 4 + 1], 0.5f * c.tint.g);
        }
        p->destroy();
    }
}

}  // namespace
}  // namespace tv
