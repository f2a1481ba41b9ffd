/*
 * Builds a nether chunk in passes over one block array, each reading what the earlier ones left:
 * fill the netherrack volume between bedrock layers, carve caverns where two value-noise fields
 * are both near zero, turn cavern air at or below LAVA_LEVEL into lava, grow deposit veins by
 * random walks, then hang glowstone under cavern ceilings. The noise depends only on the cave
 * seeds and block coordinates; veins and glowstone each draw from an MT19937 seeded from the world
 * seed and chunk coordinates.
 */
#include "world/nether.hpp"

#include "blocks/block_registry.hpp"
#include "world/mt19937.hpp"
#include "world/noise.hpp"

#include <array>
#include <vector>

namespace tv {

namespace {

constexpr std::uint64_t M32 = 0xffffffffull;
constexpr std::uint64_t M48 = 0xffffffffffffull;

constexpr std::uint64_t u64(std::int64_t v) { return static_cast<std::uint64_t>(v); }

struct Deposit {
    std::uint8_t block;
    int steps;
    int veins;
};
// Walked in this order from one shared generator, 14 + 5 + 4 + 3 + 3 = 29 veins a chunk;
// reordering entries or changing a count shifts every later draw, so every later vein moves.
constexpr std::array<Deposit, 5> DEPOSITS = {{
    {NETHER_QUARTZ_ORE, 8, 14},
    {MAGMA_BLOCK, 6, 5},
    {SOUL_SAND, 18, 4},
    {BASALT, 12, 3},
    {BLACKSTONE, 12, 3},
}};

constexpr int CAVERN_LOW = 5;
constexpr int CAVERN_HIGH = 115;
constexpr double CAVERN_XZ = 0.06;
constexpr double CAVERN_Y = 0.09;
// A cell opens when u² + w² < 0.045, which needs both |u| and |w| below about 0.212 at once.
constexpr double CAVERN_LIMIT = 0.045;

}  // namespace

NetherGen::NetherGen(std::int64_t seed_)
    : seed(seed_),
      cave_seed1(static_cast<std::uint32_t>((u64(seed_) * 2654435761ull + 700u) & M32)),
      cave_seed2(static_cast<std::uint32_t>((u64(seed_) * 2654435761ull + 800u) & M32)) {}

// Example: seed 1 at chunk (0, 0) gives 99991, a one-word key; the 48-bit mask keeps every key to
// at most two words.
std::uint64_t NetherGen::deposit_seed(std::int64_t seed, int cx, int cz) {
    return (u64(seed) * 99991u + u64(cx) * 341873128712ull + u64(cz) * 132897987541ull) & M48;
}

std::uint64_t NetherGen::glowstone_seed(std::int64_t seed, int cx, int cz) {
    return (u64(seed) * 40503u + u64(cx) * 15485863u + u64(cz) * 32452843u) & M48;
}

Chunk NetherGen::generate(int cx, int cz) const {
    const std::int64_t x0 = static_cast<std::int64_t>(cx) * CHUNK_SIZE;
    const std::int64_t z0 = static_cast<std::int64_t>(cz) * CHUNK_SIZE;
    BlockArray blocks = make_block_array();

    // The volume: bedrock floor, netherrack, bedrock roof, open air above.
    for (int x = 0; x < CHUNK_SIZE; ++x)
        for (int y = 0; y <= CEIL; ++y) {
            // y 0 and y 117..120 (above CEIL - ROOF = 116) are bedrock, y 1..116 netherrack.
            const std::uint8_t id = (y == 0 || y > CEIL - ROOF) ? BEDROCK : NETHERRACK;
            for (int z = 0; z < CHUNK_SIZE; ++z) blocks[block_index(x, y, z)] = id;
        }

    // Caverns, and the lava sea in their lower part. The two fields are sampled a slab of x
    // columns at a time to keep the working set small.
    constexpr int SLAB = 2;
    constexpr int SLAB_CELLS = SLAB * WORLD_HEIGHT * CHUNK_SIZE;
    std::vector<double> u(SLAB_CELLS), w(SLAB_CELLS);
    for (int xs = 0; xs < CHUNK_SIZE; xs += SLAB) {
        noise::value_noise3(u.data(), cave_seed1, x0 + xs, 0, z0, SLAB, WORLD_HEIGHT, CHUNK_SIZE, CAVERN_XZ, CAVERN_Y);
        noise::value_noise3(w.data(), cave_seed2, x0 + xs, 0, z0, SLAB, WORLD_HEIGHT, CHUNK_SIZE, CAVERN_XZ, CAVERN_Y);
        for (int x = xs; x < xs + SLAB; ++x)
            for (int y = CAVERN_LOW; y <= CAVERN_HIGH; ++y)
                for (int z = 0; z < CHUNK_SIZE; ++z) {
                    const int i = block_index(x, y, z);
                    // Slab-local index into u and w, which value_noise3 fills [x][y][z] with sy =
                    // WORLD_HEIGHT and sz = CHUNK_SIZE; this matches only while block_index orders
                    // x outermost, then y, then z.
                    const int s = block_index(x - xs, y, z);
                    if (blocks[i] == NETHERRACK && u[s] * u[s] + w[s] * w[s] < CAVERN_LIMIT) blocks[i] = AIR;
                }
    }
    for (int x = 0; x < CHUNK_SIZE; ++x)
        for (int y = 0; y <= LAVA_LEVEL; ++y)
            for (int z = 0; z < CHUNK_SIZE; ++z) {
                const int i = block_index(x, y, z);
                if (blocks[i] == AIR) blocks[i] = LAVA;
            }

    _deposits(blocks, cx, cz);
    _glowstone(blocks, cx, cz);

    return Chunk(cx, cz, std::move(blocks), BiomeArray{});
}

void NetherGen::_deposits(BlockArray& blocks, int cx, int cz) const {
    MT19937 g(deposit_seed(seed, cx, cz));
    for (const Deposit& d : DEPOSITS) {
        for (int v = 0; v < d.veins; ++v) {
            // Each vein makes 3 + 3 * steps randint calls, whether or not its walk stays in the
            // chunk, so the draw count never depends on the terrain.
            long long px = g.randint(0, 15);
            long long py = g.randint(6, 114);
            long long pz = g.randint(0, 15);
            for (int s = 0; s < d.steps; ++s) {
                if (px >= 0 && px <= 15 && pz >= 0 && pz <= 15 && py >= 1 && py <= 119) {
                    const int i = block_index(static_cast<int>(px), static_cast<int>(py), static_cast<int>(pz));
                    if (blocks[i] == NETHERRACK) blocks[i] = d.block;
                }
                px += g.randint(-1, 1);
                py += g.randint(-1, 1);
                pz += g.randint(-1, 1);
            }
        }
    }
}

void NetherGen::_glowstone(BlockArray& blocks, int cx, int cz) const {
    MT19937 g(glowstone_seed(seed, cx, cz));
    // gx and gz in 1..14 keep every plus-shaped offset inside 0..15.
    const long long clusters = g.randint(1, 3);
    for (long long c = 0; c < clusters; ++c) {
        const int gx = static_cast<int>(g.randint(1, 14));
        const int gz = static_cast<int>(g.randint(1, 14));
        // Takes the highest netherrack block with air directly below, places glowstone on the air
        // cells of a plus shape under it, then stops for this cluster.
        for (int y = CAVERN_HIGH; y >= LAVA_LEVEL; --y) {
            if (blocks[block_index(gx, y, gz)] != NETHERRACK || blocks[block_index(gx, y - 1, gz)] != AIR) continue;
            static constexpr int OFFSETS[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& o : OFFSETS) {
                const int i = block_index(gx + o[0], y - 1, gz + o[1]);
                if (blocks[i] == AIR) blocks[i] = GLOWSTONE;
            }
            break;
        }
    }
}

}  // namespace tv
