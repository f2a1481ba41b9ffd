/*
 * Generates each coordinate first with a fresh generator, then has six threads share one generator
 * for three rounds over all coordinates, and requires every chunk's blocks and biomes to match the
 * alone result.
 */
#pragma once
// Shared check for the generators: one generator object used by several threads at once gives
// exactly the chunks that fresh generators give one at a time.

#include "world/generator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace tv::testing {

inline void expect_concurrent_equals_alone(const std::function<std::unique_ptr<ChunkGenerator>()>& make,
                                           const std::vector<std::pair<int, int>>& coords) {
    std::vector<Chunk> alone;
    for (auto [cx, cz] : coords) alone.push_back(make()->generate(cx, cz));

    const std::unique_ptr<ChunkGenerator> shared = make();
    std::vector<std::vector<Chunk>> results(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < coords.size(); ++i) {
                    // Each thread starts at a different offset, so the threads ask for different
                    // chunks at the same moment.
                    const auto [cx, cz] = coords[(i + t) % coords.size()];
                    results[t].push_back(shared->generate(cx, cz));
                }
        });
    for (auto& th : threads) th.join();
    for (std::size_t t = 0; t < results.size(); ++t)
        for (std::size_t i = 0; i < results[t].size(); ++i) {
            // The index i restarts its cycle each round, so the coordinate is recovered from i mod
            // n; for example n = 4, t = 2 and i = 5 give k = 3.
            const std::size_t k = (i % coords.size() + t) % coords.size();
            ASSERT_EQ(results[t][i].blocks, alone[k].blocks) << "thread " << t << " chunk " << k;
            ASSERT_EQ(results[t][i].biome, alone[k].biome);
        }
}

}  // namespace tv::testing
