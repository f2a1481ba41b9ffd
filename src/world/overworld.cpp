/*
 * Builds one overworld chunk from the world seed and the chunk's coordinates. columns samples four
 * noise fields for every column, and generate_from turns each column's samples into a height and a
 * biome, fills the column, then runs bedrock, ores, caves and trees in that order over one block
 * array. Each later stage relies on what the earlier ones left: ores replace only stone, caves
 * remove only ground blocks below the surface, and trees stand on the grass or dirt found at the
 * recorded height. Ores and trees each draw from one generator seeded per chunk, and bedrock draws
 * from one generator per column.
 */
#include "world/overworld.hpp"

#include "blocks/block_registry.hpp"
#include "world/biome.hpp"
#include "world/mt19937.hpp"
#include "world/mt19937_lanes.hpp"

#include <algorithm>
#include <vector>

namespace tv {

namespace {

constexpr std::uint64_t M32 = 0xffffffffull;
constexpr std::uint64_t M48 = 0xffffffffffffull;

constexpr std::uint64_t u64(std::int64_t v) { return static_cast<std::uint64_t>(v); }

// The cap on the surface height leaves room above it for a tree. With h at WORLD_HEIGHT - 12, the
// tallest spruce (top sy + 9, tip at top + 1) reaches WORLD_HEIGHT - 2.
constexpr int MIN_SURFACE = 5;
constexpr int MAX_SURFACE = WORLD_HEIGHT - 12;

// One kind of vein: `veins` random walks per chunk, each `steps` cells long, each starting at a y
// in lowest_y..highest_y inclusive.
struct Ore {
    std::uint8_t block;
    int steps;
    int veins;
    int lowest_y;
    int highest_y;
};
// Every vein draws from one shared generator in this order, so reordering or resizing an entry
// changes every vein after it. Dirt and gravel come last and replace only stone, so they never
// overwrite ore.
constexpr std::array<Ore, 8> ORES = {{
    {COAL_ORE, 16, 20, 0, 127},
    {IRON_ORE, 8, 20, 0, 63},
    {GOLD_ORE, 8, 2, 0, 31},
    {REDSTONE_ORE, 7, 8, 0, 15},
    {DIAMOND_ORE, 7, 1, 0, 15},
    {LAPIS_ORE, 6, 1, 0, 31},
    {GRAVEL, 32, 10, 0, 127},
    {DIRT, 32, 20, 0, 127},
}};

// The blocks a cave may remove.
constexpr std::array<bool, 256> make_ground() {
    std::array<bool, 256> g{};
    // Water, bedrock, logs and leaves are left out of this list, so a cave never drains the sea or
    // opens the floor.
    for (int id : {STONE, DIRT, SAND, GRAVEL, SANDSTONE, COAL_ORE, IRON_ORE, GOLD_ORE, DIAMOND_ORE, REDSTONE_ORE,
                   LAPIS_ORE})
        g[id] = true;
    return g;
}
constexpr std::array<bool, 256> GROUND = make_ground();

constexpr double CAVE_XZ = 0.045;
constexpr double CAVE_Y = 0.07;
// A cell is carved where u² + w² < 0.013. That holds only where both fields are near zero at the
// same time, each within about 0.114 of it.
constexpr double CAVE_LIMIT = 0.013;

void set(BlockArray& blocks, int x, int y, int z, int id) { blocks[block_index(x, y, z)] = static_cast<std::uint8_t>(id); }
int get(const BlockArray& blocks, int x, int y, int z) { return blocks[block_index(x, y, z)]; }

// The trunk fills sy + 1 through top, 4 to 6 blocks. Leaves are placed only into air, so the trunk
// cells inside the crown stay log. The crown is two 5×5 layers with their corners cut, then two
// plus-shaped layers. One draw is taken from g, so each tree shifts the draws that later trees
// get.
void _oak(BlockArray& blocks, MT19937& g, int x, int sy, int z) {
    const int top = sy + static_cast<int>(g.randint(4, 6));
    for (int y = sy + 1; y <= top; ++y) set(blocks, x, y, z, LOG_OAK);
    auto leaf = [&](int lx, int y, int lz) {
        if (get(blocks, lx, y, lz) == AIR) set(blocks, lx, y, lz, LEAVES_OAK);
    };
    for (int y = top - 2; y <= top - 1; ++y)
        for (int dx = -2; dx <= 2; ++dx)
            for (int dz = -2; dz <= 2; ++dz)
                if (!((dx == -2 || dx == 2) && (dz == -2 || dz == 2))) leaf(x + dx, y, z + dz);
    for (int y = top; y <= top + 1; ++y) {
        leaf(x, y, z);
        leaf(x + 1, y, z);
        leaf(x - 1, y, z);
        leaf(x, y, z + 1);
        leaf(x, y, z - 1);
    }
}

void _spruce(BlockArray& blocks, MT19937& g, int x, int sy, int z) {
    const int top = sy + static_cast<int>(g.randint(6, 9));
    for (int y = sy + 1; y <= top; ++y) set(blocks, x, y, z, LOG_SPRUCE);
    // Radii run 0,0,1,1,2,2,0,0,1… downward from the top to sy + 2. For example, top = sy + 6
    // gives five layers with radii 0,0,1,1,2.
    for (int y = top, layer = 0; y >= sy + 2; --y, ++layer) {
        const int r = (layer / 2) % 3;
        for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz)
                if (get(blocks, x + dx, y, z + dz) == AIR) set(blocks, x + dx, y, z + dz, LEAVES_SPRUCE);
    }
    if (get(blocks, x, top + 1, z) == AIR) set(blocks, x, top + 1, z, LEAVES_SPRUCE);
}

}  // namespace

// Each field gets the same seed but a different second argument (100 to 400), so the four fields
// differ. The cave seeds are the seed times 1000003, plus 500 or 600, cut to 32 bits.
WorldGen::WorldGen(std::int64_t seed_)
    : seed(seed_),
      continental(seed_, 100, 0.0055, 4, 0.5, 2.0),
      detail(seed_, 200, 0.045, 2, 0.5, 2.0),
      temp(seed_, 300, 0.004, 2, 0.5, 2.0),
      humid(seed_, 400, 0.004, 2, 0.5, 2.0),
      cave_seed1(static_cast<std::uint32_t>((u64(seed_) * 1000003u + 500u) & M32)),
      cave_seed2(static_cast<std::uint32_t>((u64(seed_) * 1000003u + 600u) & M32)) {}

std::uint64_t WorldGen::vein_seed(std::int64_t seed, int cx, int cz) {
    // Negative coordinates wrap around as unsigned values before they are mixed in, and the sum is
    // kept to 48 bits.
    return (u64(seed) * 6364136223846793005ull + u64(cx) * 341873128712ull + u64(cz) * 132897987541ull) & M48;
}

std::uint64_t WorldGen::tree_seed(std::int64_t seed, int cx, int cz) {
    return (u64(seed) * 2654435761ull + u64(cx) * 668265263ull + u64(cz) * 374761393ull) & M32;
}

std::uint32_t WorldGen::bedrock_seed(std::int64_t seed, std::int64_t wx, std::int64_t wz) {
    return static_cast<std::uint32_t>(((u64(wx) * 73856093u) ^ (u64(wz) * 19349663u) ^ u64(seed)) & M32);
}

WorldGen::Columns WorldGen::columns(int cx, int cz) const {
    // Columns are sampled from the chunk's world origin over a 16×16 grid, stored [x * 16 + z].
    const std::int64_t x0 = static_cast<std::int64_t>(cx) * CHUNK_SIZE;
    const std::int64_t z0 = static_cast<std::int64_t>(cz) * CHUNK_SIZE;
    Columns c;
    continental.grid(c.continental.data(), x0, z0, CHUNK_SIZE, CHUNK_SIZE);
    detail.grid(c.detail.data(), x0, z0, CHUNK_SIZE, CHUNK_SIZE);
    temp.grid(c.temp.data(), x0, z0, CHUNK_SIZE, CHUNK_SIZE);
    humid.grid(c.humid.data(), x0, z0, CHUNK_SIZE, CHUNK_SIZE);
    return c;
}

Chunk WorldGen::generate(int cx, int cz) const { return generate_from(cx, cz, columns(cx, cz)); }

Chunk WorldGen::generate_from(int cx, int cz, const Columns& cols) const {
    const std::int64_t x0 = static_cast<std::int64_t>(cx) * CHUNK_SIZE;
    const std::int64_t z0 = static_cast<std::int64_t>(cz) * CHUNK_SIZE;
    BlockArray blocks = make_block_array();
    BiomeArray biome{};
    Heights heights{};

    for (int x = 0; x < CHUNK_SIZE; ++x)
        for (int z = 0; z < CHUNK_SIZE; ++z) {
            const int c = x * CHUNK_SIZE + z;
            // For example, continental 0.5 and detail -0.2 give an offset of 17 - 1.4 = 15.6.
            const double offset = cols.continental[c] * 34.0 + cols.detail[c] * 7.0;
            // The biome is chosen from the unscaled height. Only afterwards does the biome's
            // HEIGHT_AMP scale the offset into the real surface.
            const int b = biome::select(SEA_LEVEL + offset, SEA_LEVEL, cols.temp[c], cols.humid[c]);
            // Cut toward zero, then clamp (clamping the real first gives the same integer).
            const double hd = SEA_LEVEL + offset * biome::HEIGHT_AMP[b];
            // Writing the test as !(hd >= MIN_SURFACE) also sends a NaN to MIN_SURFACE. For
            // example, 4.7 becomes 5.
            const int h = !(hd >= MIN_SURFACE) ? MIN_SURFACE : hd >= MAX_SURFACE ? MAX_SURFACE : static_cast<int>(hd);
            heights[c] = h;
            biome[c] = static_cast<std::uint8_t>(b);
            _fill_column(blocks, x, z, x0 + x, z0 + z, h, b);
        }
    // Order matters: ores need stone, caves must see the ores to remove them, and trees are placed
    // last so caves cannot cut them.
    _add_bedrock(blocks, x0, z0);
    _add_ores(blocks, cx, cz);
    _carve_caves(blocks, x0, z0, heights);
    _add_trees(blocks, cx, cz, heights, biome);
    return Chunk(cx, cz, std::move(blocks), biome);
}

void WorldGen::_fill_column(BlockArray& blocks, int x, int z, std::int64_t wx, std::int64_t wz, int h, int b) const {
    for (int y = 0; y <= h; ++y) set(blocks, x, y, z, STONE);
    // On land, filler fills from h minus the biome's depth up to h - 1, with the top block at h.
    // Otherwise the top four blocks become a seabed with water up to SEA_LEVEL.
    if (h >= SEA_LEVEL) {
        const int filler = biome::subsurface(b).first;
        for (int y = h - biome::subsurface(b).second; y < h; ++y) set(blocks, x, y, z, filler);
        set(blocks, x, h, z, biome::surface_top(b));
        if (biome::has_snow_layer(b)) set(blocks, x, h + 1, z, SNOW_LAYER);
    } else {
        // C++ % keeps the sign of the dividend, so a negative sum also gives 0 only at multiples
        // of 5. For example, wx = 3, wz = 2 gives gravel.
        const int bed = (wx + wz) % 5 == 0 ? GRAVEL : SAND;
        for (int y = h - 3; y <= h; ++y) set(blocks, x, y, z, bed);
        for (int y = h + 1; y <= SEA_LEVEL; ++y) set(blocks, x, y, z, WATER);
    }
    set(blocks, x, 0, z, BEDROCK);
}

// Bedrock noise: per column, a generator seeded from its world coordinates makes three real
// draws (two outputs each). All 256 columns are seeded side by side.
void WorldGen::_add_bedrock(BlockArray& blocks, std::int64_t x0, std::int64_t z0) const {
    std::array<std::uint32_t, 256> keys;
    for (int x = 0; x < CHUNK_SIZE; ++x)
        for (int z = 0; z < CHUNK_SIZE; ++z) keys[x * CHUNK_SIZE + z] = bedrock_seed(seed, x0 + x, z0 + z);
    std::array<std::uint32_t, 256 * 6> out;
    mt19937_first_outputs(keys.data(), keys.size(), 6, out.data());
    for (int x = 0; x < CHUNK_SIZE; ++x)
        for (int z = 0; z < CHUNK_SIZE; ++z) {
            const std::uint32_t* o = &out[(x * CHUNK_SIZE + z) * 6];
            double draw[3];
            for (int d = 0; d < 3; ++d)
                draw[d] = (static_cast<double>(o[2 * d] >> 5) * 67108864.0 + static_cast<double>(o[2 * d + 1] >> 6)) /
                          9007199254740992.0;
            if (draw[0] < 0.75) set(blocks, x, 1, z, BEDROCK);
            // The stone checks keep a shallow seabed. With h = 5 under the sea, sand covers y 2 to
            // 5, so only y 1 can become bedrock.
            if (draw[1] < 0.5 && get(blocks, x, 2, z) == STONE) set(blocks, x, 2, z, BEDROCK);
            if (draw[2] < 0.25 && get(blocks, x, 3, z) == STONE) set(blocks, x, 3, z, BEDROCK);
        }
}

void WorldGen::_add_ores(BlockArray& blocks, int cx, int cz) const {
    MT19937 g(vein_seed(seed, cx, cz));
    for (const Ore& ore : ORES) {
        for (int v = 0; v < ore.veins; ++v) {
            // Each step always takes three draws, even when the walk has left the chunk. The
            // sequence stays the same, and a walk that wanders out may come back in.
            long long px = g.randint(0, 15);
            long long py = g.randint(ore.lowest_y, ore.highest_y);
            long long pz = g.randint(0, 15);
            for (int s = 0; s < ore.steps; ++s) {
                if (px >= 0 && px <= 15 && pz >= 0 && pz <= 15 && py >= 0 && py <= WORLD_HEIGHT - 1) {
                    const int i = block_index(static_cast<int>(px), static_cast<int>(py), static_cast<int>(pz));
                    if (blocks[i] == STONE) blocks[i] = ore.block;
                }
                px += g.randint(-1, 1);
                py += g.randint(-1, 1);
                pz += g.randint(-1, 1);
            }
        }
    }
}

void WorldGen::_carve_caves(BlockArray& blocks, std::int64_t x0, std::int64_t z0, const Heights& heights) const {
    // The two fields are sampled a slab of x columns at a time to keep the working set small,
    // and only over the heights a cave may reach in that slab (y 5 up to below its highest
    // column's h - 1): each sample is a function of its own cell alone, so leaving out cells
    // that are never looked at changes none of the others.
    constexpr int SLAB = 2;
    constexpr int LOWEST = 5;
    constexpr int SLAB_CELLS = SLAB * WORLD_HEIGHT * CHUNK_SIZE;
    std::vector<double> u(SLAB_CELLS), w(SLAB_CELLS);
    for (int xs = 0; xs < CHUNK_SIZE; xs += SLAB) {
        int top = LOWEST;  // one past the highest y that may be carved in the slab
        for (int c = xs * CHUNK_SIZE; c < (xs + SLAB) * CHUNK_SIZE; ++c) top = std::max(top, heights[c] - 1);
        // For example, if the slab's highest column is h = 40, then top = 39 and sy = 34: rows y 5
        // to 38 are sampled, matching the carving loop's y < h - 1.
        const int sy = top - LOWEST;
        if (sy <= 0) continue;
        noise::value_noise3(u.data(), cave_seed1, x0 + xs, LOWEST, z0, SLAB, sy, CHUNK_SIZE, CAVE_XZ, CAVE_Y);
        noise::value_noise3(w.data(), cave_seed2, x0 + xs, LOWEST, z0, SLAB, sy, CHUNK_SIZE, CAVE_XZ, CAVE_Y);
        for (int x = xs; x < xs + SLAB; ++x)
            for (int z = 0; z < CHUNK_SIZE; ++z) {
                const int h = heights[x * CHUNK_SIZE + z];
                // Stopping at h - 2 leaves the surface block and the one beneath it whole.
                for (int y = LOWEST; y < h - 1; ++y) {
                    const int i = block_index(x, y, z);
                    // Samples are laid out x first, then sy rows of y, then z.
                    const int s = ((x - xs) * sy + (y - LOWEST)) * CHUNK_SIZE + z;
                    if (GROUND[blocks[i]] && u[s] * u[s] + w[s] * w[s] < CAVE_LIMIT) blocks[i] = AIR;
                }
            }
    }
}

void WorldGen::_add_trees(BlockArray& blocks, int cx, int cz, const Heights& heights, const BiomeArray& biome) const {
    MT19937 g(tree_seed(seed, cx, cz));
    // The number of attempts comes from the centre column's biome alone, while each tree's kind
    // comes from its own column.
    const int attempts = biome::tree_density(biome[8 * CHUNK_SIZE + 8]);
    for (int a = 0; a < attempts; ++a) {
        // Keeping 2..13 keeps a radius-2 crown inside columns 0..15.
        const int lx = static_cast<int>(g.randint(2, 13));
        const int lz = static_cast<int>(g.randint(2, 13));
        const int sy = heights[lx * CHUNK_SIZE + lz];
        if (sy < SEA_LEVEL) continue;
        const int ground = get(blocks, lx, sy, lz);
        // Sand or snowy ground refuses a tree. A skipped attempt takes no tree draws, so later
        // trees shift.
        if (ground != GRASS && ground != DIRT) continue;
        if (biome::tree_kind(biome[lx * CHUNK_SIZE + lz]) == biome::TreeKind::spruce)
            _spruce(blocks, g, lx, sy, lz);
        else
            _oak(blocks, g, lx, sy, lz);
    }
}

}  // namespace tv
