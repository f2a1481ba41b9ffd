#pragma once
// The edit log of a world of `cells` edited cells (by default EDIT_LOG_CELLS, the relay's cap) as
// the largest edits file the game writes for that many: 32 x 28 x 32 fills, 64 blocks apart, far
// out and high up where every coordinate is widest (some 34 bytes an entry). For the save
// benchmarks.

#include "config.hpp"
#include "world/save.hpp"

#include <cstddef>
#include <vector>

namespace tv::bench {

inline std::vector<save::BlockEdit> edits_at_cap(std::size_t cells = EDIT_LOG_CELLS) {
    constexpr int FILL = 32 * 28 * 32;
    std::vector<save::BlockEdit> out;
    out.reserve(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        const int fill = static_cast<int>(i / FILL), cell = static_cast<int>(i % FILL);
        out.push_back({-999'000'000 - 64 * (fill % 16) - cell / (28 * 32), 100 + (cell / 32) % 28,
                       -999'000'000 - 64 * (fill / 16) - cell % 32, 1 + cell % 4});
    }
    return out;
}

}  // namespace tv::bench
