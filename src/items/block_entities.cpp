#include "items/block_entities.hpp"

#include "items/recipes.hpp"

#include <algorithm>
#include <cmath>

namespace tv {
namespace {

// A saved counter within 0..most, the range a furnace ever holds; 0 for anything not finite.
double counter(double v, double most) { return std::isfinite(v) ? std::clamp(v, 0.0, most) : 0.0; }

}  // namespace

bool Furnace::can_smelt() const {
    const Slot& in = slots[INPUT];
    if (!in) return false;
    const std::optional<int> result = recipes::smelt_output(in->id);
    if (!result) return false;
    const Slot& out = slots[OUTPUT];
    return !out || (out->id == *result && out->count < max_stack(*result));
}

void Furnace::tick(double dt) {
    // Slots may have been written from outside since the last call.
    for (Slot& s : slots) s = sanitize_stack(s);
    if (!(dt >= 0.0)) dt = 0.0;

    const double adv = dt * TPS;
    if (burn > 0) burn = std::max(0.0, burn - adv);
    const bool smelting = can_smelt();

    if (burn <= 0 && smelting && slots[FUEL]) {
        const int ticks = recipes::fuel_ticks(slots[FUEL]->id);
        if (ticks > 0) {
            burn = burn_max = ticks;
            Slot& fuel = slots[FUEL];
            if (--fuel->count <= 0) fuel.reset();
        }
    }

    if (burn > 0 && smelting) {
        cook += adv;
        if (cook >= SMELT_TICKS) {
            cook -= SMELT_TICKS;
            const int result = *recipes::smelt_output(slots[INPUT]->id);
            Slot& out = slots[OUTPUT];
            if (out)
                out->count += 1;
            else
                out = Stack{result, 1, std::nullopt};
            Slot& in = slots[INPUT];
            if (--in->count <= 0) in.reset();
        }
    } else {
        cook = std::max(0.0, cook - 2 * adv);
    }
}

double Furnace::progress() const { return std::min(1.0, cook / SMELT_TICKS); }

double Furnace::flame() const { return burn_max == 0 ? 0.0 : burn / burn_max; }

bool Furnace::is_empty() const {
    return std::none_of(slots.begin(), slots.end(), [](const Slot& s) { return s.has_value(); });
}

void Furnace::restore(std::span<const Slot> saved_slots, double saved_cook, double saved_burn, double saved_burn_max) {
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = i < saved_slots.size() ? sanitize_stack(saved_slots[i]) : Slot{};
    // Cooking never holds more than one item's worth at rest; fuel burns no longer than the
    // longest fuel, and never longer than the fuel that was lit.
    cook = counter(saved_cook, SMELT_TICKS);
    burn_max = counter(saved_burn_max, recipes::MAX_FUEL_TICKS);
    burn = counter(saved_burn, burn_max);
}

bool Chest::is_empty() const {
    return std::none_of(slots.begin(), slots.end(), [](const Slot& s) { return s.has_value(); });
}

void Chest::restore(std::span<const Slot> saved_slots) {
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = i < saved_slots.size() ? sanitize_stack(saved_slots[i]) : Slot{};
}

}  // namespace tv
