#include "world/nether.hpp"
#include "world/overworld.hpp"

#include <benchmark/benchmark.h>

namespace {

// One chunk per iteration, walking along a row so no two iterations build the same chunk.
void BM_NetherChunk(benchmark::State& state) {
    const tv::NetherGen gen(1737);
    int cx = 0;
    for (auto _ : state) {
        tv::Chunk c = gen.generate(cx++ % 64, 3);
        benchmark::DoNotOptimize(c.blocks.data());
    }
}
BENCHMARK(BM_NetherChunk)->Unit(benchmark::kMicrosecond);

void BM_OverworldChunk(benchmark::State& state) {
    const tv::WorldGen gen(1737);
    int cx = 0;
    for (auto _ : state) {
        tv::Chunk c = gen.generate(cx++ % 64, -5);
        benchmark::DoNotOptimize(c.blocks.data());
    }
}
BENCHMARK(BM_OverworldChunk)->Unit(benchmark::kMicrosecond);

}  // namespace
