/*
 * Builds the mesh of a dropped id and drives one dropped entity. Construction fixes its model,
 * atlas texture, chunk shader, and a larger scale for items than for blocks. Each update
 * recomputes the bob height, turns the sprite, then tries a pickup before checking despawn.
 */
#include "entities/item_entity.hpp"

#include "blocks/block_registry.hpp"
#include "entities/effects.hpp"
#include "items/registry.hpp"
#include "platform/app.hpp"
#include "render/atlas.hpp"
#include "render/mesher.hpp"
#include "render/shaders.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace tv {

platform::MeshData drop_sprite_data(int id) {
    platform::MeshData m;
    if (const Item* item = items::get(id)) {
        const atlas::UvRect r = atlas::tile_uv_rect(item->tile);
        m.positions = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
        m.uvs = {r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1};
        m.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
        m.colors.assign(16, 1.0f);
    } else {
        // Negative ids, item ids without a record and ids without a block record all fall back to
        // STONE, so a drop always gets a mesh.
        const bool known_block = id >= 0 && id < ITEM_BASE && blocks::get(id) != nullptr;
        mesher::MeshData q = mesher::quad_mesh_data(known_block ? id : STONE);
        m.positions = std::move(q.v);
        m.uvs = std::move(q.uv);
        m.normals = std::move(q.n);
        m.colors = std::move(q.c);
    }
    // The second pair of triangles repeats the first with reversed winding, so the flat sprite
    // shows from both sides.
    m.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return m;
}

ItemEntity::ItemEntity(int block_id_, const glm::dvec3& position, PlayerLink* player_,
                       std::shared_ptr<const platform::Texture> texture)
    : block_id(block_id_), player(player_), base_y(position.y), pos3(position) {
    set_model(platform::Mesh::make(drop_sprite_data(block_id)));
    set_texture(std::move(texture));
    set_shader(chunk_shader());
    set_scale(block_id >= ITEM_BASE ? 0.42f : 0.34f);
    set_position(glm::vec3(pos3));
}

void ItemEntity::update(double dt) {
    if (destroyed()) return;
    bob_t += dt;
    age += dt;
    // Height is derived from base_y and the clock, not from the last frame, so it cannot drift: at
    // bob_t = 0.5 it is base_y + sin(1.5) * 0.08, about 0.08 higher.
    pos3.y = base_y + std::sin(BOB_RATE * bob_t) * BOB_HEIGHT;
    set_position(glm::vec3(pos3));

    // Turn with where the viewer stands, not where it looks.
    const glm::vec3 cam = platform::app().camera().position;
    const double yaw = std::atan2(pos3.x - cam.x, pos3.z - cam.z) * 180.0 / std::numbers::pi;
    set_rotation({0.0f, static_cast<float>(yaw), 0.0f});

    if (player) {
        const glm::dvec3 feet = player->feet();
        // The entity goes away only when add_item returns 0; any other result leaves it in place,
        // and it is checked again next frame.
        const glm::dvec3 d = pos3 - glm::dvec3(feet.x, feet.y + 0.9, feet.z);
        if (d.x * d.x + d.y * d.y + d.z * d.z < PICKUP_RADIUS * PICKUP_RADIUS &&
            player->add_item(block_id, 1) == 0) {
            effects::play("pop", 0.5);
            destroy();
            return;
        }
    }
    if (age > DESPAWN) destroy();
}

}  // namespace tv
