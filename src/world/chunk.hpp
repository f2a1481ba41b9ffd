#pragma once
// One column of the world: 16 x 128 x 16 block ids and a 16 x 16 biome map.

#include "config.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tv {

namespace platform {
class Entity;
}

// Floored division and modulo (the result takes the divisor's sign: -1 mod 16 = 15).
constexpr int floor_div(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
constexpr int floor_mod(int a, int b) {
    int m = a % b;
    if (m != 0 && ((m < 0) != (b < 0))) m += b;
    return m;
}

inline constexpr int CHUNK_VOLUME = CHUNK_SIZE * WORLD_HEIGHT * CHUNK_SIZE;

// Flat index of local cell (x, y, z) in a chunk's block array, laid out [x][y][z].
constexpr int block_index(int x, int y, int z) { return (x * WORLD_HEIGHT + y) * CHUNK_SIZE + z; }

using BlockArray = std::vector<std::uint8_t>;       // CHUNK_VOLUME entries, [x][y][z]
using BiomeArray = std::array<std::uint8_t, 256>;   // [x][z] -> x * 16 + z

inline BlockArray make_block_array() { return BlockArray(CHUNK_VOLUME, 0); }

struct Chunk {
    int cx = 0;
    int cz = 0;
    BlockArray blocks;
    BiomeArray biome{};
    // The chunk's scene meshes, owned by the chunk manager: `entity` holds the cube faces of
    // its opaque blocks, `entity_t` the faces drawn from both sides (box-model blocks, then the
    // transparent blocks and every cross-model block).
    std::shared_ptr<platform::Entity> entity;
    std::shared_ptr<platform::Entity> entity_t;

    Chunk() = default;
    Chunk(int cx_, int cz_, BlockArray blocks_, const BiomeArray& biome_)
        : cx(cx_), cz(cz_), blocks(std::move(blocks_)), biome(biome_) {}

    std::uint8_t get(int x, int y, int z) const { return blocks[block_index(x, y, z)]; }
    void set(int x, int y, int z, std::uint8_t id) { blocks[block_index(x, y, z)] = id; }
    std::uint8_t biome_at(int x, int z) const { return biome[x * CHUNK_SIZE + z]; }
};

}  // namespace tv
