/*
 * Applies the player's survival rules and every change to health and food. Each counter in tick
 * advances only while its condition holds and restarts from zero otherwise, so an effect needs
 * that many unbroken ticks.
 */
#include "rules/stats.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tv {

double round_half_even(double v) {
    double lower = std::floor(v);
    double diff = v - lower;
    // Example: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2, because the fmod of -3 is -1, which is
    // odd.
    if (diff < 0.5) return lower;
    if (diff > 0.5) return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

void Stats::damage(int amount) {
    if (amount <= 0 || dead()) return;
    int points = armor_points ? armor_points() : 0;
    if (points > 0) {
        // Example: 20 or more points keep 0.2, so a 1-point hit rounds to 0 and still wears the
        // armour.
        double kept = 1.0 - std::min(0.8, points * 0.04);
        amount = static_cast<int>(std::max(0.0, round_half_even(amount * kept)));
        if (damage_armor) damage_armor(1);
    }
    if (amount <= 0) return;
    health = std::max(0, health - amount);
}

void Stats::heal(int amount) {
    // Summing in long long keeps a large amount from overflowing int before the cap.
    health = static_cast<int>(std::min<long long>(MAX_HEALTH, static_cast<long long>(health) + amount));
}

void Stats::feed(int food, double sat) {
    hunger = static_cast<int>(std::min<long long>(MAX_HUNGER, static_cast<long long>(hunger) + food));
    saturation = std::min(static_cast<double>(hunger), saturation + sat);
}

void Stats::apply_fall_damage(double fall_distance) {
    // A 5.7 fall deals 2. A NaN fails d > 0, and huge falls are held to INT_MAX.
    double d = std::trunc(fall_distance - 3.0);
    if (d > 0) damage(d >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(d));
}

void Stats::reset() {
    health = MAX_HEALTH;
    hunger = MAX_HUNGER;
    saturation = START_SATURATION;
    oxygen = MAX_OXYGEN;
    regen_counter = starve_counter = drain_counter = drown_counter = 0;
}

void Stats::tick(bool head_in_water) {
    if (dead()) return;

    if (head_in_water) {
        oxygen = oxygen > 0 ? oxygen - 1 : 0;
        if (oxygen == 0) {
            // From full breath, the 300th tick empties it and the first 2-point hit comes on the
            // 319th.
            if (++drown_counter >= DROWN_TICKS) {
                drown_counter = 0;
                damage(2);
                if (dead()) return;  // a drowned player is not healed back by the same tick
            }
        }
    } else {
        oxygen = oxygen >= MAX_OXYGEN - 4 ? MAX_OXYGEN : oxygen + 4;
        drown_counter = 0;
    }

    if (++drain_counter >= DRAIN_TICKS) {
        drain_counter = 0;
        if (saturation > 0)
            saturation = std::max(0.0, saturation - 1.0);
        else if (hunger > 0)
            hunger -= 1;
    }

    if (hunger >= 18 && health < MAX_HEALTH) {
        if (++regen_counter >= REGEN_TICKS) {
            regen_counter = 0;
            heal(1);
        }
    } else {
        regen_counter = 0;
    }

    if (hunger <= 0) {
        if (++starve_counter >= STARVE_TICKS) {
            starve_counter = 0;
            damage(1);
        }
    } else {
        starve_counter = 0;
    }
}

}  // namespace tv
