#pragma once
// The overworld: heights and biomes from four fractal noise fields, stone with the biome's
// surface and filler, seabeds under sea water, a bedrock floor, ore and dirt or gravel veins,
// caves, and oak or spruce trees. A pure function of (seed, cx, cz): nothing crosses a chunk
// border and nothing is kept between calls.

#include "world/generator.hpp"
#include "world/noise.hpp"

#include <array>
#include <cstdint>

namespace tv {

class WorldGen final : public ChunkGenerator {
public:
    // The four climate and height samples of every column of one chunk, indexed [x * 16 + z].
    struct Columns {
        std::array<double, 256> continental{};
        std::array<double, 256> detail{};
        std::array<double, 256> temp{};
        std::array<double, 256> humid{};
    };

    explicit WorldGen(std::int64_t seed);

    Chunk generate(int cx, int cz) const override;
    std::int64_t world_seed() const override { return seed; }

    // The noise samples of chunk (cx, cz).
    Columns columns(int cx, int cz) const;
    // The chunk built from given samples (generate() is generate_from(cx, cz, columns(cx, cz))).
    Chunk generate_from(int cx, int cz, const Columns& cols) const;

    // Seeds of the per-chunk and per-column generators.
    static std::uint64_t vein_seed(std::int64_t seed, int cx, int cz);
    static std::uint64_t tree_seed(std::int64_t seed, int cx, int cz);
    static std::uint32_t bedrock_seed(std::int64_t seed, std::int64_t wx, std::int64_t wz);

    const std::int64_t seed;
    const Noise2D continental;
    const Noise2D detail;
    const Noise2D temp;
    const Noise2D humid;
    const std::uint32_t cave_seed1;
    const std::uint32_t cave_seed2;

private:
    using Heights = std::array<int, 256>;

    void _fill_column(BlockArray& blocks, int x, int z, std::int64_t wx, std::int64_t wz, int h, int b) const;
    void _add_bedrock(BlockArray& blocks, std::int64_t x0, std::int64_t z0) const;
    void _add_ores(BlockArray& blocks, int cx, int cz) const;
    void _carve_caves(BlockArray& blocks, std::int64_t x0, std::int64_t z0, const Heights& heights) const;
    void _add_trees(BlockArray& blocks, int cx, int cz, const Heights& heights, const BiomeArray& biome) const;
};

}  // namespace tv
