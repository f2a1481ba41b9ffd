// Particles: the fixed pool, break shards and explosion puffs, their motion and the module
// functions that do nothing before the pool exists.

#include "render/particles.hpp"

#include "blocks/block_registry.hpp"
#include "fx_fixture.hpp"
#include "render/atlas.hpp"
#include "render/shaders.hpp"
#include "world/random.hpp"

#include <cmath>
#include <set>

namespace particles = tv::particles;
namespace platform = tv::platform;
using particles::POOL;

namespace {

// Each test gets a fresh pool from init with a blank 256x256 atlas; the fixture keeps the returned
// pointer so tests can reach the pool directly as well as through the module functions.
class ParticlesTest : public tv::fxtest::FxTest {
protected:
    ParticlesTest() { sys = particles::init(atlas); }

    int live() { return sys->live_count(); }

    // Reads uvs 0,1 and 4,5, the u and v of corners 0 and 2 of the quad, which are its opposite
    // corners (-0.5,-0.5) and (0.5,0.5), so the result lines up with a tile's u0, v0, u1, v1
    // rectangle.
    static glm::vec4 uv_rect_of(const platform::Entity& e) {
        const auto& uv = e.model()->data().uvs;
        return {uv[0], uv[1], uv[4], uv[5]};
    }
    static glm::vec4 tile_rect(const char* name) {
        const auto r = tv::atlas::tile_uv_rect(*tv::atlas::tile(name));
        return {r.u0, r.v0, r.u1, r.v1};
    }

    // The image content is never looked at; the tests only compare this texture pointer with each
    // particle's texture.
    std::shared_ptr<const platform::Texture> atlas = platform::Texture::from_image(platform::Image(256, 256));
    particles::ParticleSystem* sys = nullptr;
    // Passed to update as the point the particles turn to face.
    glm::dvec3 camera{0.0, 80.0, -20.0};
};

}  // namespace

// Seeding, calling every module function and then drawing once shows whether any of them consumed
// random numbers; reseeding to 77 must give the same next draw.
TEST(ParticlesBeforeInit, EveryFunctionReturnsAtOnce) {
    particles::shutdown();
    ASSERT_EQ(particles::system(), nullptr);
    tv::rng::seed(77);
    particles::block_break({0.5, 64.5, 0.5}, tv::STONE);
    particles::explosion({0.0, 64.0, 0.0});
    particles::update(0.05, {0.0, 70.0, 0.0});
    particles::clear();
    const double next = tv::rng::random();
    tv::rng::seed(77);
    EXPECT_EQ(next, tv::rng::random());  // not a single draw was taken
    EXPECT_EQ(particles::system(), nullptr);
}

// Every pool entry starts hidden at zero scale with default life 0, max 1, size 0.1 and gravity 9
// on the cobblestone tile.
TEST_F(ParticlesTest, PoolIsMadeOnceHiddenAndOnlyReplacedByAnotherInit) {
    ASSERT_EQ(particles::system(), sys);
    ASSERT_EQ(sys->pool.size(), static_cast<std::size_t>(POOL));
    for (const auto& p : sys->pool) {
        EXPECT_FALSE(p->enabled());
        EXPECT_EQ(p->scale(), glm::vec3(0.0f));
        EXPECT_EQ(p->_life, 0.0);
        EXPECT_EQ(p->_max, 1.0);
        EXPECT_EQ(p->_scale0, 0.1);
        EXPECT_EQ(p->_grav, 9.0);
        EXPECT_EQ(uv_rect_of(*p), tile_rect("cobblestone"));
        EXPECT_EQ(p->shader(), tv::chunk_shader());
        EXPECT_EQ(p->texture(), atlas);
        EXPECT_TRUE(p->two_sided());
    }
    // Forty rounds of bursts and updates must leave the scene's entity count as it was, so
    // spawning reuses the pool's entities instead of adding new ones.
    const std::size_t entities = app.scene().size();
    for (int i = 0; i < 40; ++i) {
        particles::block_break({0.5, 64.5, 0.5}, i % 2 ? tv::GRASS : tv::SAND);
        particles::explosion({3.0, 60.0, 1.0});
        particles::update(0.3, camera);
    }
    EXPECT_EQ(app.scene().size(), entities);  // bursts never make entities
    EXPECT_EQ(sys->pool.size(), static_cast<std::size_t>(POOL));
    // One quad per tile, shared by every particle of that tile.
    std::map<glm::vec4, const platform::Mesh*, bool (*)(const glm::vec4&, const glm::vec4&)> by_tile(
        [](const glm::vec4& a, const glm::vec4& b) { return std::tie(a.x, a.y, a.z, a.w) < std::tie(b.x, b.y, b.z, b.w); });
    for (const auto& p : sys->pool) {
        // emplace reports false when a tile rectangle was already seen; its first mesh must then
        // be the very same mesh, not an equal copy.
        auto [it, fresh] = by_tile.emplace(uv_rect_of(*p), p->model().get());
        if (!fresh) {
            EXPECT_EQ(it->second, p->model().get());
        }
    }

    // A second init builds a new pool; after one app step the scene count is back to its old
    // value, so the first pool's entities left as the new ones came in.
    auto* again = particles::init(atlas);
    EXPECT_NE(again, nullptr);
    app.step();
    EXPECT_EQ(app.scene().size(), entities);  // the old pool went with the new one's arrival
}

// A break adds 8 shards and an explosion 26 puffs (34 - 8); 51 more make 85, and since only 5 of
// the next 8 shards fit, POOL is 90.
TEST_F(ParticlesTest, BurstSizesAndAFullPoolDropsTheRest) {
    particles::block_break({0.5, 64.5, 0.5}, tv::STONE);
    EXPECT_EQ(live(), 8);
    particles::explosion({0.0, 64.0, 0.0});
    EXPECT_EQ(live(), 34);
    sys->explosion({0.0, 64.0, 0.0}, 51);  // the developer hooks pass their own counts
    EXPECT_EQ(live(), 85);
    particles::block_break({0.5, 64.5, 0.5}, tv::STONE);
    EXPECT_EQ(live(), POOL);  // 5 of the 8 shards found a place
    particles::explosion({0.0, 64.0, 0.0});
    EXPECT_EQ(live(), POOL);
    // Zero and negative counts add nothing and do not fail.
    sys->block_break({0.5, 64.5, 0.5}, tv::STONE, 0);
    sys->block_break({0.5, 64.5, 0.5}, tv::STONE, -4);
    EXPECT_EQ(live(), POOL);
    particles::clear();
    EXPECT_EQ(live(), 0);
}

// Seed 9 makes the draws repeatable; each case fills the whole pool 40 times and checks every
// particle against its start ranges.
TEST_F(ParticlesTest, ShardsAndPuffsStartWithinTheirRanges) {
    tv::rng::seed(9);
    const glm::dvec3 at(10.5, 64.5, -3.5);
    struct Range {
        double lo, hi;
    };
    const struct {
        bool puff;
        Range vx, vy, vz, dx, dy, dz, life, scale;
        double grav;
    } cases[] = {
        {false, {-1.6, 1.6}, {1.5, 3.5}, {-1.6, 1.6}, {-0.3, 0.3}, {0.2, 0.2}, {-0.3, 0.3}, {0.4, 0.7}, {0.08, 0.16}, 9.0},
        {true, {-4, 4}, {-1, 5}, {-4, 4}, {0, 0}, {0.3, 0.3}, {0, 0}, {0.5, 1.0}, {0.25, 0.5}, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.puff ? "puff" : "shard");
        double life_lo = 9, life_hi = 0;
        for (int round = 0; round < 40; ++round) {
            particles::clear();
            if (c.puff) {
                sys->explosion(at, POOL);
            } else {
                sys->block_break(at, tv::STONE, POOL);
            }
            for (const auto& p : sys->pool) {
                ASSERT_TRUE(p->enabled());
                // The 1e-12 slack lets values that land exactly on a range end pass despite
                // floating rounding.
                auto in = [](double v, Range r) { return v >= r.lo - 1e-12 && v <= r.hi + 1e-12; };
                EXPECT_TRUE(in(p->_vel.x, c.vx) && in(p->_vel.y, c.vy) && in(p->_vel.z, c.vz));
                EXPECT_TRUE(in(p->pos.x - at.x, c.dx) && in(p->pos.y - at.y, c.dy) && in(p->pos.z - at.z, c.dz));
                EXPECT_TRUE(in(p->_life, c.life)) << p->_life;
                // _max keeps the starting life so later shrinking can use the fraction of life
                // left.
                EXPECT_EQ(p->_max, p->_life);
                EXPECT_TRUE(in(p->_scale0, c.scale));
                EXPECT_EQ(p->scale(), glm::vec3(static_cast<float>(p->_scale0)));
                EXPECT_EQ(p->_grav, c.grav);
                // The entity position is the float copy of the double pos.
                EXPECT_EQ(p->position(), glm::vec3(p->pos));
                life_lo = std::min(life_lo, p->_life);
                life_hi = std::max(life_hi, p->_life);
            }
        }
        // The draws spread over the whole range.
        EXPECT_LT(life_lo, c.life.lo + 0.02);
        EXPECT_GT(life_hi, c.life.hi - 0.02);
    }
}

// AIR, unregistered ids and negative ids all fall back to the stone tile.
TEST_F(ParticlesTest, TilesOfShardsAndPuffs) {
    const struct {
        int bid;
        const char* tile;
    } cases[] = {{tv::GRASS, "grass_top"}, {tv::STONE, "stone"}, {tv::LOG_OAK, "log_oak_top"}, {tv::SAND, "sand"},
                 {tv::AIR, "stone"},       {250, "stone"},        {-3, "stone"},                {999, "stone"}};
    for (const auto& c : cases) {
        particles::clear();
        particles::block_break({0.5, 64.5, 0.5}, c.bid);
        EXPECT_EQ(uv_rect_of(*sys->pool[0]), tile_rect(c.tile)) << c.bid;
    }
    // A tile name the atlas lacks shows cobblestone.
    particles::clear();
    // Arguments are position, tile name, velocity, life, starting size and gravity.
    sys->spawn({0, 0, 0}, "no_such_tile", {0, 0, 0}, 1.0, 0.1, 9.0);
    EXPECT_EQ(uv_rect_of(*sys->pool[0]), tile_rect("cobblestone"));
    const auto& m = sys->pool[0]->model()->data();
    // A unit quad centred on the origin in the xy plane; the indices list each triangle in both
    // windings, so the quad shows from either side.
    EXPECT_EQ(m.positions, (std::vector<float>{-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0}));
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}));

    // Explosions mix glowstone (about a third) and cobblestone puffs.
    tv::rng::seed(3);
    int glow = 0, cobble = 0;
    for (int round = 0; round < 20; ++round) {
        particles::clear();
        sys->explosion({0, 0, 0}, POOL);
        for (const auto& p : sys->pool) {
            const glm::vec4 r = uv_rect_of(*p);
            // The comparison adds 1 on a match and 0 otherwise; the two counts together must cover
            // every puff.
            glow += r == tile_rect("glowstone");
            cobble += r == tile_rect("cobblestone");
        }
    }
    EXPECT_EQ(glow + cobble, 20 * POOL);
    EXPECT_NEAR(glow / double(20 * POOL), 0.35, 0.05);
}

TEST_F(ParticlesTest, MotionShrinkingAndFacingTheCamera) {
    // Thrown up at 3.5 blocks a second under gravity 9: about two thirds of a block, then down.
    sys->spawn({0.0, 64.0, 0.0}, "stone", {0.0, 3.5, 0.0}, 10.0, 0.2, 9.0);
    const auto& p = sys->pool[0];
    double top = 0.0;
    for (int i = 0; i < 120; ++i) {
        particles::update(1.0 / 120.0, camera);
        top = std::max(top, p->pos.y - 64.0);
    }
    EXPECT_NEAR(top, 3.5 * 3.5 / 18.0, 0.02);
    EXPECT_LT(p->pos.y, 64.0 + top);

    // One step: velocity first, then position with the new velocity.
    particles::clear();
    // With dt 0.5: vel.y = 2 - 2 x 0.5 = 1, then pos = (1 + 0.5, 2 + 0.5, 3 - 0.5); using the old
    // velocity would give y = 3 instead.
    sys->spawn({1.0, 2.0, 3.0}, "stone", {1.0, 2.0, -1.0}, 1.0, 0.2, 2.0);
    const auto& q = sys->pool[0];
    particles::update(0.5, camera);
    EXPECT_DOUBLE_EQ(q->_vel.y, 1.0);
    EXPECT_DOUBLE_EQ(q->pos.x, 1.5);
    EXPECT_DOUBLE_EQ(q->pos.y, 2.5);
    EXPECT_DOUBLE_EQ(q->pos.z, 2.5);
    EXPECT_DOUBLE_EQ(q->_life, 0.5);
    // Half its life gone: 0.4 + 0.6 x 0.5 of its starting size.
    EXPECT_FLOAT_EQ(q->scale().x, static_cast<float>(0.2 * 0.7));
    const glm::vec3 away = glm::normalize(q->world_position() - glm::vec3(camera));
    // forward must point along the line from the camera to the particle.
    EXPECT_NEAR(glm::dot(q->forward(), away), 1.0f, 1e-4f);
}

// After 0.375 s all 34 still live, since no life is under 0.4 s; after 0.625 s in all, a particle
// lives only if its _max exceeds 0.625; one more second passes every life, which tops out at 1.0.
TEST_F(ParticlesTest, LivesRunOutAndClearKeepsTheFields) {
    particles::block_break({0.5, 64.5, 0.5}, tv::STONE);
    particles::explosion({0.0, 64.0, 0.0});
    particles::update(0.375, camera);
    EXPECT_EQ(live(), 34);  // nothing lives less than 0.4 s
    particles::update(0.25, camera);
    for (int i = 0; i < 34; ++i) EXPECT_EQ(sys->pool[i]->enabled(), sys->pool[i]->_max > 0.625) << sys->pool[i]->_max;
    particles::update(1.0, camera);  // at least as long as every remaining life
    EXPECT_EQ(live(), 0);

    particles::explosion({0.0, 64.0, 0.0});
    const double life = sys->pool[0]->_life;
    const glm::dvec3 vel = sys->pool[0]->_vel;
    // clear only hides particles; life and velocity stay as they were, and update leaves hidden
    // particles untouched.
    particles::clear();
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(sys->pool[0]->_life, life);
    EXPECT_EQ(sys->pool[0]->_vel, vel);
    particles::update(0.1, camera);  // hidden particles stand still
    EXPECT_EQ(sys->pool[0]->_life, life);
}
