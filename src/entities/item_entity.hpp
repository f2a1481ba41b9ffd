#pragma once
// A dropped block or item: a small flat sprite that hovers where it was dropped, bobs, turns
// about the vertical axis toward the camera's position, goes into the player's inventory when the
// player's middle comes close, and vanishes after five minutes. No gravity, collision or merging.
// Main thread only.

#include "entities/player_link.hpp"
#include "platform/entity.hpp"
#include "platform/mesh.hpp"
#include "platform/texture.hpp"

#include <glm/vec3.hpp>

#include <memory>

namespace tv {

class ItemEntity : public platform::Entity {
public:
    static constexpr double PICKUP_RADIUS = 1.4;  // blocks from the player's feet + 0.9
    static constexpr double DESPAWN = 300.0;      // seconds
    static constexpr double BOB_HEIGHT = 0.08;
    static constexpr double BOB_RATE = 3.0;       // radians per second

    // `texture` is the terrain atlas.
    ItemEntity(int block_id, const glm::dvec3& position, PlayerLink* player,
               std::shared_ptr<const platform::Texture> texture);

    void update(double dt) override;

    int block_id;
    PlayerLink* player;
    double base_y;
    glm::dvec3 pos3;  // current position, bob included
    double bob_t = 0.0;
    double age = 0.0;
};

// The sprite of an id: an item shows its own icon tile, a block the top tile of its quad. An id
// without a record (an edited save) shows the stone tile. Both windings, normals (0, 0, -1).
platform::MeshData drop_sprite_data(int id);

}  // namespace tv
