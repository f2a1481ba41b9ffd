#pragma once
// Arrows in flight: a small box that flies under gravity on frame time, hurts what it hits and
// finishes on a solid block, below the world or when it is too old. A player's arrow hurts mobs;
// a mob's arrow hurts the local player. A finished arrow stays put and harmless until its owner
// removes it. Main thread only.

#include "entities/mob.hpp"
#include "entities/player_link.hpp"
#include "platform/entity.hpp"
#include "platform/texture.hpp"
#include "world/block_world.hpp"

#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace tv {

class Projectile : public platform::Entity {
public:
    static constexpr double GRAV = 18.0;     // blocks per second squared
    static constexpr double LIFETIME = 5.0;  // seconds

    enum class Owner { player, mob };
    using MobList = std::vector<std::shared_ptr<MobBody>>;
    using DoneFn = std::function<void(Projectile&)>;

    // `mobs` is read at every frame (the owner's live list); it may be null. A mob's arrow never
    // looks at it.
    Projectile(const glm::dvec3& pos, const glm::dvec3& vel, const BlockWorld& manager, PlayerLink* player,
               std::shared_ptr<const platform::Texture> mob_tex, DoneFn on_done = {}, Owner owner = Owner::mob,
               const MobList* mobs = nullptr, int damage = 4);

    void update(double dt) override;

    glm::dvec3 pos3;
    glm::dvec3 vel;  // blocks per second
    const BlockWorld& manager;
    PlayerLink* player;
    Owner owner;
    const MobList* mobs;
    int damage;
    DoneFn on_done;
    double age = 0.0;
    bool dead = false;

private:
    void finish();
};

}  // namespace tv
