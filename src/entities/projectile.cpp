/*
 * Moves each arrow on frame time and ends it at its first hit. Every update adds gravity to the
 * velocity and moves the arrow. It then tests for a hit on a mob (a player's arrow) or on the
 * local player (a mob's arrow), and after that for a solid block, falling below the world and age.
 * Any of these calls finish, which marks the arrow dead and calls the done callback. Every later
 * update returns at once, so a finished arrow neither moves nor hurts again.
 */
#include "entities/projectile.hpp"

#include "entities/mob_models.hpp"
#include "render/mob_atlas.hpp"
#include "render/shaders.hpp"
#include "world/block_reader.hpp"

#include <cmath>
#include <utility>

namespace tv {

Projectile::Projectile(const glm::dvec3& pos, const glm::dvec3& vel_, const BlockWorld& manager_, PlayerLink* player_,
                       std::shared_ptr<const platform::Texture> mob_tex, DoneFn on_done_, Owner owner_,
                       const MobList* mobs_, int damage_)
    : pos3(pos),
      vel(vel_),
      manager(manager_),
      player(player_),
      owner(owner_),
      mobs(mobs_),
      damage(damage_),
      on_done(std::move(on_done_)) {
    // One long box along z, never turned, its base at the arrow's position.
    set_model(build_cuboid(0.12, 0.12, 0.5, mob_atlas::WHITE));
    set_texture(std::move(mob_tex));
    set_shader(chunk_shader());
    set_position(glm::vec3(pos3));
}

void Projectile::update(double dt) {
    if (dead) return;
    age += dt;
    // Gravity is applied before the move, so the step uses the new velocity. Example: a 0.05 s
    // frame lowers vy by 0.9 blocks per second.
    vel.y -= GRAV * dt;
    pos3 += vel * dt;
    set_position(glm::vec3(pos3));

    if (owner == Owner::player) {
        if (mobs) {
            for (const std::shared_ptr<MobBody>& m : *mobs) {
                if (!m || m->dead) continue;
                // The mob's box is widened by 0.2 on each side horizontally. The vertical test
                // below also reaches 0.2 under its feet and up to the top of its box.
                const double reach = m->half + 0.2;
                if (std::abs(pos3.x - m->pos3.x) < reach && std::abs(pos3.z - m->pos3.z) < reach &&
                    m->pos3.y - 0.2 <= pos3.y && pos3.y <= m->pos3.y + m->box_h) {
                    // Knockback is the horizontal flight direction as a unit vector. An arrow
                    // falling straight down has vx = vz = 0, and n = 1 keeps the division finite,
                    // giving a zero push.
                    double n = std::hypot(vel.x, vel.z);
                    if (n == 0.0) n = 1.0;
                    m->hurt(damage, glm::dvec2(vel.x / n, vel.z / n));
                    finish();
                    return;
                }
            }
        }
    } else if (player && !player->creative()) {
        // A creative player is never hit. The player's box is taken as one block wide and 1.8 tall
        // above the feet.
        const glm::dvec3 p = player->feet();
        if (std::abs(pos3.x - p.x) < 0.5 && std::abs(pos3.z - p.z) < 0.5 && p.y - 0.2 <= pos3.y &&
            pos3.y <= p.y + 1.8) {
            player->damage(damage);
            finish();
            return;
        }
    }

    // The block test runs after the hit tests, so an arrow that reaches a mob and a wall in the
    // same frame still hurts the mob.
    if (manager.is_solid(cell_of(pos3.x), cell_of(pos3.y), cell_of(pos3.z))) {
        finish();
        return;
    }
    if (pos3.y < 0 || age > LIFETIME) finish();
}

void Projectile::finish() {
    dead = true;
    if (on_done) on_done(*this);
}

}  // namespace tv
