// Light plus mesh of one chunk, on one thread with a reused workspace (as a meshing worker runs).
//
// The "typical" chunk is synthetic terrain made here: stone under a hilly grass and dirt
// surface, a sea with sand and gravel beds, worm-like caves, a few oaks and scattered ores.
// The checkerboard is the worst case: every other cell stone in all three axes, so every
// stone block shows all six faces.

#include "blocks/registry.hpp"
#include "engine/mesher.hpp"
#include "world/biome.hpp"
#include "world/chunk.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace tv;

std::uint32_t hash(int a, int b, int c) {
    std::uint32_t h = static_cast<std::uint32_t>(a) * 73856093u ^ static_cast<std::uint32_t>(b) * 19349663u ^
                      static_cast<std::uint32_t>(c) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

int surface(int wx, int wz) {
    const double h = 64.0 + 8.0 * std::sin(wx * 0.11) + 6.0 * std::cos(wz * 0.13) + 3.0 * std::sin((wx + wz) * 0.07);
    return static_cast<int>(h);
}

bool cave(int wx, int y, int wz) {
    const double a = std::sin(wx * 0.15 + y * 0.1) + std::cos(wz * 0.12 - y * 0.08);
    const double b = std::sin(wz * 0.09 + y * 0.13) - std::cos(wx * 0.1 + y * 0.05);
    return std::abs(a) < 0.22 && std::abs(b) < 0.5;
}

void oak(BlockArray& blocks, int x, int base, int z) {
    const int top = base + 5;
    auto put = [&](int bx, int by, int bz, std::uint8_t id, bool only_air) {
        if (bx < 0 || bx > 15 || bz < 0 || bz > 15 || by < 0 || by > 127) return;
        std::uint8_t& cell = blocks[block_index(bx, by, bz)];
        if (!only_air || cell == AIR) cell = id;
    };
    for (int y = top - 2; y <= top + 1; ++y) {
        const int r = y < top ? 2 : 1;
        for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz) {
                if (std::abs(dx) == r && std::abs(dz) == r) continue;
                put(x + dx, y, z + dz, LEAVES_OAK, true);
            }
    }
    for (int y = base; y < top; ++y) put(x, y, z, LOG_OAK, false);
}

struct Terrain {
    BlockArray blocks = make_block_array();
    BiomeArray biome{};
};

Terrain terrain(int cx, int cz) {
    Terrain t;
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            const int wx = cx * 16 + x;
            const int wz = cz * 16 + z;
            const int h = surface(wx, wz);
            t.biome[x * 16 + z] = h < 62 ? biome::OCEAN : (hash(wx, 0, wz) % 3 == 0 ? biome::FOREST : biome::PLAINS);
            for (int y = 0; y <= h; ++y) {
                std::uint8_t id = STONE;
                if (y == 0) id = BEDROCK;
                else if (y > h - 4) id = h >= 64 ? (y == h ? GRASS : DIRT) : ((wx + wz) % 5 == 0 ? GRAVEL : SAND);
                else if (hash(wx, y, wz) % 97 == 0) id = COAL_ORE;
                else if (y < 16 && hash(wz, y, wx) % 211 == 0) id = IRON_ORE;
                if (y >= 5 && y <= h - 2 && cave(wx, y, wz)) id = AIR;
                t.blocks[block_index(x, y, z)] = id;
            }
            for (int y = h + 1; y <= 63; ++y) t.blocks[block_index(x, y, z)] = WATER;
        }
    for (int i = 0; i < 3; ++i) {
        const int x = 2 + static_cast<int>(hash(cx, i, cz) % 12);
        const int z = 2 + static_cast<int>(hash(cz, i + 7, cx) % 12);
        const int h = surface(cx * 16 + x, cz * 16 + z);
        if (h >= 64 && t.blocks[block_index(x, h, z)] == GRASS) oak(t.blocks, x, h + 1, z);
    }
    return t;
}

BlockArray checkerboard() {
    BlockArray b = make_block_array();
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 128; ++y)
            for (int z = 0; z < 16; ++z)
                if ((x + y + z) % 2 == 0) b[block_index(x, y, z)] = STONE;
    return b;
}

// Chunk (1, 0) of the synthetic terrain has three oaks, a shore with a little water and sand,
// and caves (about 1900 carved cells); its neighbours are generated around it.
struct Neighbourhood {
    Terrain centre = terrain(1, 0);
    Terrain west = terrain(0, 0), east = terrain(2, 0), north = terrain(1, -1), south = terrain(1, 1);
    mesher::Neighbors neighbors() const { return {west.blocks, east.blocks, north.blocks, south.blocks}; }
};

void report(benchmark::State& state, const mesher::MeshViews& v) {
    const double faces = (v.opaque ? v.opaque->vertex_count() / 4.0 : 0) + (v.transparent ? v.transparent->vertex_count() / 4.0 : 0);
    state.counters["faces"] = faces;
}

void BM_LightAndMesh_Typical(benchmark::State& state) {
    const Neighbourhood h;
    const mesher::Neighbors nb = h.neighbors();
    mesher::Workspace ws;
    mesher::MeshViews v;
    for (auto _ : state) {
        v = mesher::build_into(ws, h.centre.blocks, nb, &h.centre.biome);
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
    report(state, v);
}
BENCHMARK(BM_LightAndMesh_Typical)->Unit(benchmark::kMicrosecond);

// The same, copied out into owned records as a worker hands them to the main thread.
void BM_LightAndMesh_Typical_CopiedOut(benchmark::State& state) {
    const Neighbourhood h;
    const mesher::Neighbors nb = h.neighbors();
    mesher::Workspace ws;
    for (auto _ : state) {
        mesher::Meshes m = mesher::build(ws, h.centre.blocks, nb, &h.centre.biome);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_LightAndMesh_Typical_CopiedOut)->Unit(benchmark::kMicrosecond);

void BM_LightAndMesh_Checkerboard(benchmark::State& state) {
    const BlockArray c = checkerboard();
    // 16 is even, so the same array continues the pattern across every border.
    const mesher::Neighbors nb = state.range(0) ? mesher::Neighbors{c, c, c, c} : mesher::Neighbors{};
    mesher::Workspace ws;
    mesher::MeshViews v;
    for (auto _ : state) {
        v = mesher::build_into(ws, c, nb, nullptr);
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
    report(state, v);
}
BENCHMARK(BM_LightAndMesh_Checkerboard)->Arg(1)->Arg(0)->ArgName("neighbours")->Unit(benchmark::kMillisecond);

}  // namespace
