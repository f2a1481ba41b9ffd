// Light plus mesh of one chunk, on one thread with a reused workspace (as a meshing worker runs).
//
// The "typical" chunk is a generated overworld chunk with its generated neighbours.
// The checkerboard is the worst case: every other cell stone in all three axes, so every
// stone block shows all six faces.

#include "blocks/block_registry.hpp"
#include "render/mesher.hpp"
#include "world/biome.hpp"
#include "world/chunk.hpp"
#include "world/overworld.hpp"

#include <benchmark/benchmark.h>

#include <utility>

namespace {

using namespace tv;

struct Terrain {
    BlockArray blocks;
    BiomeArray biome{};
};

// A real overworld chunk of a fixed seed.
Terrain terrain(int cx, int cz) {
    static const WorldGen gen(1737);
    Chunk c = gen.generate(cx, cz);
    return Terrain{std::move(c.blocks), c.biome};
}

BlockArray checkerboard() {
    BlockArray b = make_block_array();
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 128; ++y)
            for (int z = 0; z < 16; ++z)
                if ((x + y + z) % 2 == 0) b[block_index(x, y, z)] = STONE;
    return b;
}

// Chunk (1, 0) of the overworld of seed 1737 with its four neighbours.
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

// The typical chunk meshed over and over by `build` (one of the mesher's entry points that hand
// out records of their own).
template <class Build>
void typical_copied_out(benchmark::State& state, Build build) {
    const Neighbourhood h;
    const mesher::Neighbors nb = h.neighbors();
    mesher::Workspace ws;
    for (auto _ : state) {
        auto m = build(ws, h.centre.blocks, nb, &h.centre.biome);
        benchmark::DoNotOptimize(m);
    }
}

// The same, copied out into owned records as a worker hands them to the main thread.
void BM_LightAndMesh_Typical_CopiedOut(benchmark::State& state) { typical_copied_out(state, mesher::build); }
BENCHMARK(BM_LightAndMesh_Typical_CopiedOut)->Unit(benchmark::kMicrosecond);

// What the streaming worker runs: the meshes in the renderer's form, grouped by section, and the
// links between each section's faces that the view walk follows.
void BM_LightAndMesh_Typical_ForDrawing(benchmark::State& state) {
    typical_copied_out(state, mesher::build_for_drawing);
}
BENCHMARK(BM_LightAndMesh_Typical_ForDrawing)->Unit(benchmark::kMicrosecond);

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
