/*
 * Matches a grid of slots against the crafting tables and looks up smelting and fuel. Both sides
 * are cropped before comparing, so a shaped pattern matches anywhere in the grid; the shapeless
 * recipe is tried only when no shaped one matched.
 */
#include "items/recipes.hpp"

namespace tv::recipes {
namespace {

// A filled cell whose id can never appear in a pattern (a corrupt negative id).
constexpr int FOREIGN = -2;

// Cropped once at compile time, so match crops only the player's grid.
constexpr std::array<Pattern, SHAPED.size()> crop_all() {
    std::array<Pattern, SHAPED.size()> out{};
    for (std::size_t i = 0; i < SHAPED.size(); ++i) out[i] = crop(SHAPED[i].pattern);
    return out;
}

constexpr std::array<Pattern, SHAPED.size()> CROPPED = crop_all();

}  // namespace

Slot match(std::span<const Slot> cells, int w, int h) {
    if (w < 1 || w > 3 || h < 1 || h > 3 || cells.size() < static_cast<std::size_t>(w * h)) return std::nullopt;
    Pattern grid;
    grid.w = w;
    grid.h = h;
    for (int i = 0; i < w * h; ++i) {
        const Slot& s = cells[i];
        // A negative id becomes FOREIGN, so it neither passes for EMPTY nor equals any pattern
        // cell.
        grid.cells[i] = !s ? EMPTY : (s->id < 0 ? FOREIGN : s->id);
    }
    const Pattern cropped = crop(grid);
    if (cropped.w == 0) return std::nullopt;

    for (std::size_t i = 0; i < SHAPED.size(); ++i)
        if (CROPPED[i] == cropped) return Stack{SHAPED[i].output, SHAPED[i].count, std::nullopt};

    // Matches when the count of filled cells equals filled and each filled cell holds an accepted
    // id: one log of any listed kind, anywhere, gives four planks.
    for (const Shapeless& r : SHAPELESS) {
        int filled = 0;
        bool all_accepted = true;
        for (int i = 0; i < w * h; ++i) {
            if (grid.cells[i] == EMPTY) continue;
            ++filled;
            bool ok = false;
            for (int id : r.accepted) ok = ok || id == grid.cells[i];
            all_accepted = all_accepted && ok;
        }
        if (filled == r.filled && all_accepted) return Stack{r.output, r.count, std::nullopt};
    }
    return std::nullopt;
}

std::optional<int> smelt_output(int id) {
    for (const Smelt& s : SMELTING)
        if (s.input == id) return s.output;
    return std::nullopt;
}

int fuel_ticks(int id) {
    for (const Fuel& f : FUEL)
        if (f.id == id) return f.ticks;
    return 0;
}

}  // namespace tv::recipes
