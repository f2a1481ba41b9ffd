/*
 * Keeps a fixed pool of particle entities made once and reused: `spawn` shows the first hidden one
 * with a tile quad, motion and lifetime, and `update` ages, moves, shrinks and turns each live one
 * until its life runs out and it is hidden again. Quad meshes are cached per tile name. The free
 * functions forward to one pool held in a function-local slot, so they do nothing before `init` or
 * after `shutdown`.
 */
#include "render/particles.hpp"

#include "blocks/block_registry.hpp"
#include "render/atlas.hpp"
#include "render/shaders.hpp"
#include "world/random.hpp"

#include <cmath>

namespace tv::particles {

// The index list holds the two triangles once in each winding, (0,1,2)/(0,2,3) and then reversed,
// so the square shows from either side.
platform::MeshData particle_quad(std::string_view tile) {
    const atlas::UvRect r = atlas::tile_uv_rect(atlas::tile(tile).value_or(atlas::world_tile("cobblestone")));
    platform::MeshData m;
    m.positions = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    m.uvs = {r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1};
    m.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    m.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return m;
}

// All POOL entities are made here, hidden at scale 0 on the cobblestone quad, so spawning never
// creates entities; only a first use of a new tile builds a mesh.
ParticleSystem::ParticleSystem(std::shared_ptr<const platform::Texture> tex) : texture(std::move(tex)) {
    pool.reserve(POOL);
    for (int i = 0; i < POOL; ++i) {
        auto p = platform::spawn<Particle>();
        p->set_texture(texture);
        p->set_shader(chunk_shader());
        p->set_two_sided(true);
        p->set_batched(true);  // the whole pool goes to the renderer as one draw
        // After the opaque terrain: shards and puffs are small and often partly inside or behind
        // blocks, whose pixels then hide them before they are shaded.
        p->set_draw_bin(platform::DrawBin::cutout);
        p->set_model(quad("cobblestone"));
        p->set_scale(0.0f);
        p->set_enabled(false);
        pool.push_back(std::move(p));
    }
}

ParticleSystem::~ParticleSystem() {
    for (auto& p : pool) p->destroy();
}

// The `std::less<>` map finds by string_view without building a string; a std::string key is made
// only on insert, and map inserts keep the returned reference valid.
const std::shared_ptr<const platform::Mesh>& ParticleSystem::quad(std::string_view tile) {
    auto it = quads_.find(tile);
    if (it == quads_.end()) it = quads_.emplace(std::string(tile), platform::Mesh::make(particle_quad(tile))).first;
    return it->second;
}

// A linear scan for the first hidden entity; with all 90 live the request is simply dropped.
void ParticleSystem::spawn(const glm::dvec3& pos, std::string_view tile, const glm::dvec3& vel, double life, double scale,
                           double grav) {
    for (auto& p : pool) {
        if (p->enabled()) continue;
        p->set_model(quad(tile));
        p->pos = pos;
        p->set_position(glm::vec3(pos));
        p->set_scale(static_cast<float>(scale));
        p->_scale0 = scale;
        p->_vel = vel;
        p->_life = p->_max = life;
        p->_grav = grav;
        p->set_enabled(true);
        return;
    }
}

void ParticleSystem::block_break(const glm::dvec3& pos, int bid, int n) {
    // An id outside TILE_TOP, or one whose entry is null, falls back to the stone tile.
    const char* top = (bid >= 0 && bid < static_cast<int>(TILE_TOP.size())) ? TILE_TOP[static_cast<std::size_t>(bid)] : nullptr;
    const std::string_view tile = top ? top : "stone";
    for (int i = 0; i < n; ++i) {
        const double vx = rng::uniform(-1.6, 1.6);
        const double vy = rng::uniform(1.5, 3.5);
        const double vz = rng::uniform(-1.6, 1.6);
        const double ox = rng::uniform(-0.3, 0.3);
        const double oz = rng::uniform(-0.3, 0.3);
        const double life = rng::uniform(0.4, 0.7);
        const double scale = rng::uniform(0.08, 0.16);
        spawn({pos.x + ox, pos.y + 0.2, pos.z + oz}, tile, {vx, vy, vz}, life, scale, 9.0);
    }
}

void ParticleSystem::explosion(const glm::dvec3& pos, int n) {
    for (int i = 0; i < n; ++i) {
        // About 35% of the puffs use the glowstone tile.
        const std::string_view tile = rng::random() < 0.35 ? "glowstone" : "cobblestone";
        const double vx = rng::uniform(-4.0, 4.0);
        const double vy = rng::uniform(-1.0, 5.0);
        const double vz = rng::uniform(-4.0, 4.0);
        const double life = rng::uniform(0.5, 1.0);
        const double scale = rng::uniform(0.25, 0.5);
        // Gravity 2.0 against 9.0 for shards, so puffs drift rather than fall.
        spawn({pos.x, pos.y + 0.3, pos.z}, tile, {vx, vy, vz}, life, scale, 2.0);
    }
}

void ParticleSystem::update(double dt, const glm::dvec3& camera) {
    const glm::vec3 cam(camera);
    for (auto& p : pool) {
        if (!p->enabled()) continue;
        p->_life -= dt;
        // Expiry is checked before moving, so a particle is never drawn past its life.
        if (p->_life <= 0.0) {
            p->set_enabled(false);
            continue;
        }
        p->_vel.y -= p->_grav * dt;
        p->pos += p->_vel * dt;
        p->set_position(glm::vec3(p->pos));
        // Scale shrinks linearly from full to 40%: life 0.3 of 0.6 gives left 0.5 and scale0 ×
        // 0.7; a non-positive _max counts as no life left.
        const double left = p->_max > 0.0 ? p->_life / p->_max : 0.0;
        p->set_scale(static_cast<float>(p->_scale0 * (0.4 + 0.6 * left)));
        p->face(cam);
    }
}

void ParticleSystem::clear() {
    for (auto& p : pool) p->set_enabled(false);
}

int ParticleSystem::live_count() const {
    int n = 0;
    for (const auto& p : pool) n += p->enabled() ? 1 : 0;
    return n;
}

namespace {
std::unique_ptr<ParticleSystem>& sys_slot() {
    static std::unique_ptr<ParticleSystem> _sys;
    return _sys;
}
}  // namespace

ParticleSystem* system() { return sys_slot().get(); }

ParticleSystem* init(std::shared_ptr<const platform::Texture> texture) {
    // Resetting first runs the old pool's destructor, destroying its entities before the new pool
    // makes its own.
    sys_slot().reset();
    sys_slot() = std::make_unique<ParticleSystem>(std::move(texture));
    return sys_slot().get();
}

void block_break(const glm::dvec3& pos, int bid) {
    if (auto* s = system()) s->block_break(pos, bid);
}

void explosion(const glm::dvec3& pos) {
    if (auto* s = system()) s->explosion(pos);
}

void update(double dt, const glm::dvec3& camera) {
    if (auto* s = system()) s->update(dt, camera);
}

void clear() {
    if (auto* s = system()) s->clear();
}

void shutdown() { sys_slot().reset(); }

}  // namespace tv::particles
