#pragma once
// The nether: a closed volume of netherrack between a bedrock floor and roof, hollowed by
// value-noise caverns over a lava sea, with deposit veins and glowstone under cavern ceilings.

#include "world/generator.hpp"

#include <cstdint>

namespace tv {

class NetherGen final : public ChunkGenerator {
public:
    static constexpr int CEIL = 120;       // top of the netherrack volume
    static constexpr int ROOF = 4;         // bedrock roof thickness: y 117..120
    static constexpr int LAVA_LEVEL = 31;  // highest y of the lava sea

    explicit NetherGen(std::int64_t seed);

    Chunk generate(int cx, int cz) const override;
    std::int64_t world_seed() const override { return seed; }

    // Seeds of the per-chunk generators.
    static std::uint64_t deposit_seed(std::int64_t seed, int cx, int cz);
    static std::uint64_t glowstone_seed(std::int64_t seed, int cx, int cz);

    const std::int64_t seed;
    const std::uint32_t cave_seed1;
    const std::uint32_t cave_seed2;

private:
    void _deposits(BlockArray& blocks, int cx, int cz) const;
    void _glowstone(BlockArray& blocks, int cx, int cz) const;
};

}  // namespace tv
