#pragma once
// What the world's rules see of the local player: its game mode, its feet, whether a screen is up,
// its inventory and its survival stats. The player entity is one (Player derives from it); the
// hand (BlockInteraction) works on this alone, so the rules never need the entity classes.
// Main thread only.

#include "items/inventory.hpp"
#include "rules/stats.hpp"

#include <glm/vec3.hpp>

#include <string>
#include <utility>

namespace tv {

class PlayerBody {
public:
    std::string game_mode;  // "survival", "creative" or "hardcore"
    glm::dvec3 pos3;        // feet (centre of the box's bottom face) after the last step
    bool gui_open = false;  // a screen, the chat bar, the pause menu or the death screen is up
    Inventory inventory;
    Stats stats;            // linked to `inventory` for armour

    bool creative() const { return game_mode == "creative"; }

    PlayerBody(const PlayerBody&) = delete;
    PlayerBody& operator=(const PlayerBody&) = delete;

protected:
    PlayerBody(std::string game_mode_, const glm::dvec3& feet) : game_mode(std::move(game_mode_)), pos3(feet) {
        stats.armor_points = [this] { return inventory.armor_points(); };
        stats.damage_armor = [this](int n) { inventory.damage_armor(n); };
    }
    ~PlayerBody() = default;
};

}  // namespace tv
