#pragma once
// What mobs, arrows and dropped items need of the local player, kept apart from the player class
// so they can be driven by any owner (the game, or a test). The game wires one object for the
// world's player and hands its address to every mob, arrow and dropped item of that world.

#include <glm/vec3.hpp>

namespace tv {

class PlayerLink {
public:
    virtual ~PlayerLink() = default;

    // The centre of the bottom of the player's box.
    virtual glm::dvec3 feet() const = 0;
    virtual bool creative() const = 0;
    virtual bool hardcore() const = 0;
    // Harm through the survival stats (armour applies there).
    virtual void damage(int amount) = 0;
    // Adds to the player's horizontal velocity, in blocks per tick.
    virtual void push(double dvx, double dvz) = 0;
    // Offers `count` of `id` to the inventory; returns what did not fit.
    virtual int add_item(int id, int count) = 0;

protected:
    PlayerLink() = default;
    PlayerLink(const PlayerLink&) = default;
    PlayerLink& operator=(const PlayerLink&) = default;
};

}  // namespace tv
