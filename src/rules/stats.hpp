#pragma once
// The player's health, hunger, saturation and breath, advanced once per tick. `damage` is the one
// way harm reaches the player; worn armour softens it there. Game modes are the callers' business.
// Main thread only.

#include <functional>

namespace tv {

inline constexpr int MAX_HEALTH = 20;
inline constexpr int MAX_HUNGER = 20;
inline constexpr int MAX_OXYGEN = 300;  // ticks of breath

class Stats {
public:
    static constexpr double START_SATURATION = 5.0;
    static constexpr int DROWN_TICKS = 20;   // ticks between drowning hits once out of breath
    static constexpr int DRAIN_TICKS = 160;  // ticks per point of saturation or hunger lost
    static constexpr int REGEN_TICKS = 80;   // ticks per point healed while well fed
    static constexpr int STARVE_TICKS = 80;  // ticks per point lost while starving

    int health = MAX_HEALTH;
    int hunger = MAX_HUNGER;
    double saturation = START_SATURATION;
    int oxygen = MAX_OXYGEN;

    int regen_counter = 0;
    int starve_counter = 0;
    int drain_counter = 0;
    int drown_counter = 0;

    // The armour link to the owner's inventory: the armour points worn and a call that wears every
    // worn piece by n. Unset links mean no armour.
    std::function<int()> armor_points;
    std::function<void(int)> damage_armor;

    bool dead() const { return health <= 0; }

    // Takes `amount` health after armour (4 % off per point, at most 80 %, rounded half to even).
    // Worn armour loses one durability per hit even when nothing gets through. Nothing happens for
    // amounts of 0 or less or to a dead player.
    void damage(int amount);
    void heal(int amount);
    void feed(int food, double sat);
    // Falls deal the whole part of (distance - 3).
    void apply_fall_damage(double fall_distance);
    // Back to the starting values; the armour link stays.
    void reset();
    // One tick: breath and drowning, hunger drain, regeneration, starvation. A dead player's tick does
    // nothing, and a tick that kills stops there.
    void tick(bool head_in_water);
};

// Nearest integer to v, halves to the even neighbour.
double round_half_even(double v);

}  // namespace tv
