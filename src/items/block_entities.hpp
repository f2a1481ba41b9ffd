#pragma once
// State that a furnace or chest block carries beyond its id. Plain objects kept by the game per
// dimension and cell; they know nothing of their position, block or screen.

#include "items/stack.hpp"

#include <array>
#include <span>

namespace tv {

class Furnace {
public:
    static constexpr int INPUT = 0;
    static constexpr int FUEL = 1;
    static constexpr int OUTPUT = 2;
    static constexpr double SMELT_TICKS = 200.0;  // ticks per smelted item
    static constexpr double TPS = 20.0;           // the furnace's own tick rate

    std::array<Slot, 3> slots{};  // input, fuel, output
    double cook = 0.0;            // progress of the current item, in ticks
    double burn = 0.0;            // ticks left on the fuel item now burning
    double burn_max = 0.0;        // full burn time of the fuel item lit last

    // Advances the furnace by dt seconds of frame time; produces at most one item per call.
    void tick(double dt);

    double progress() const;  // smelting arrow, 0..1
    double flame() const;     // flame gauge, burn / burn_max
    bool is_empty() const;

    // Refills the furnace from saved values: the stacks checked, counters that are not finite read
    // as 0, the others clamped to what a furnace can hold (cook to 0..SMELT_TICKS, burn_max to the
    // longest fuel, burn to 0..burn_max).
    void restore(std::span<const Slot> saved_slots, double saved_cook, double saved_burn, double saved_burn_max);

private:
    bool can_smelt() const;
};

class Chest {
public:
    static constexpr int SIZE = 27;
    std::array<Slot, SIZE> slots{};

    bool is_empty() const;
    // Refills the chest from saved stacks, checked, from the first slot.
    void restore(std::span<const Slot> saved_slots);
};

}  // namespace tv
