#pragma once
// What a chunk manager needs from a dimension's terrain: a fresh chunk for any chunk
// coordinates. Implementations are immutable after construction and are called from the
// streaming worker and the main thread at the same time.

#include "world/chunk.hpp"

#include <cstdint>

namespace tv {

class ChunkGenerator {
public:
    virtual ~ChunkGenerator() = default;

    // A new chunk at (cx, cz); the same arguments always give the same blocks and biomes.
    virtual Chunk generate(int cx, int cz) const = 0;

    // The world seed the terrain follows from.
    virtual std::int64_t world_seed() const = 0;
};

}  // namespace tv
