#pragma once
// A fixed pool of small camera-facing quads for the shards of broken blocks and the puffs of
// explosions. One pool lives for the whole run: `init` makes it on the terrain atlas at start-up,
// and every module function does nothing until then (or after `shutdown`). Main thread only.

#include "platform/entity.hpp"

#include <glm/glm.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tv::particles {

inline constexpr int POOL = 90;

// The unit square on an atlas tile, both windings; an unknown tile name takes cobblestone.
platform::MeshData particle_quad(std::string_view tile);

// One pool entity; shown while it is a live particle.
class Particle : public platform::Entity {
public:
    glm::dvec3 pos{0.0};
    glm::dvec3 _vel{0.0};   // blocks a second
    double _life = 0.0;     // seconds left
    double _max = 1.0;      // the life it was given
    double _scale0 = 0.1;   // the scale it was given
    double _grav = 9.0;     // downward acceleration, blocks a second squared
};

class ParticleSystem {
public:
    explicit ParticleSystem(std::shared_ptr<const platform::Texture> texture);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Shards of block `bid` broken with its cell centre at `pos`.
    void block_break(const glm::dvec3& pos, int bid, int n = 8);
    // An explosion burst at `pos`.
    void explosion(const glm::dvec3& pos, int n = 26);
    // Ages, moves, shrinks and turns every live particle towards the camera at `camera`.
    void update(double dt, const glm::dvec3& camera);
    // Hides every particle.
    void clear();

    // Shows the first free pool entity as a particle; dropped when all are live.
    void spawn(const glm::dvec3& pos, std::string_view tile, const glm::dvec3& vel, double life, double scale, double grav);
    // The quad of a tile, built at its first use.
    const std::shared_ptr<const platform::Mesh>& quad(std::string_view tile);
    int live_count() const;

    std::shared_ptr<const platform::Texture> texture;
    std::vector<std::shared_ptr<Particle>> pool;

private:
    std::map<std::string, std::shared_ptr<const platform::Mesh>, std::less<>> quads_;
};

// The pool, or nullptr before init.
ParticleSystem* system();

// Makes the pool on the terrain atlas (a pool made before is let go) and returns it.
ParticleSystem* init(std::shared_ptr<const platform::Texture> texture);
void block_break(const glm::dvec3& pos, int bid);
void explosion(const glm::dvec3& pos);
void update(double dt, const glm::dvec3& camera);
void clear();
// Lets the pool go (its entities are destroyed); the module functions do nothing again.
void shutdown();

}  // namespace tv::particles
