// Chunk streaming on real overworld terrain (seed 1737), headless (no GPU upload):
//
//   BM_StreamInner49      wall time from a fresh manager at a new position until the inner
//                         7 x 7 chunks are meshed, calling update() back to back;
//   BM_UpdateWhileWalking main-thread time of one update() while the player walks and the
//                         worker streams in a new row of chunks every 16 frames;
//   BM_EditRemeshThree    one edit at a chunk corner, remeshing the chunk and two neighbours
//                         on the main thread.

#include "blocks/block_registry.hpp"
#include "platform/app.hpp"
#include "render/chunk_manager.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace tv;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t SEED = 1737;

std::unique_ptr<platform::App> headless_app() {
    return std::make_unique<platform::App>(std::make_unique<platform::HeadlessBackend>(1.0 / 60.0));
}

int inner_meshed(const ChunkManager& m, const ChunkKey& p) {
    int n = 0;
    for (int dx = -RENDER_DISTANCE + 1; dx < RENDER_DISTANCE; ++dx)
        for (int dz = -RENDER_DISTANCE + 1; dz < RENDER_DISTANCE; ++dz) n += m.is_meshed(p.cx + dx, p.cz + dz);
    return n;
}

void settle(ChunkManager& m, platform::App& app, double x, double z) {
    const ChunkKey p = chunk_key_of(cell_of(x), cell_of(z));
    while (inner_meshed(m, p) < 49 || !m.requested_gen().empty() || m.mesh_requests_pending() > 0) {
        m.update(x, z);
        app.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_StreamInner49(benchmark::State& state) {
    auto app = headless_app();
    int n = 0;
    for (auto _ : state) {
        ++n;
        const double x = 8.0 + 4096.0 * n, z = 8.0 - 4096.0 * n;  // fresh terrain every time
        const ChunkKey p = chunk_key_of(cell_of(x), cell_of(z));
        const auto t0 = Clock::now();
        auto m = std::make_unique<ChunkManager>(SEED, nullptr);
        while (inner_meshed(*m, p) < 49) m->update(x, z);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        m.reset();
        app->step();
    }
}
BENCHMARK(BM_StreamInner49)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UpdateWhileWalking(benchmark::State& state) {
    auto app = headless_app();
    ChunkManager m(SEED, nullptr);
    double x = 8.0;
    const double z = 8.0;
    settle(m, *app, x, z);
    std::vector<double> samples;
    samples.reserve(state.max_iterations);
    for (auto _ : state) {
        x += 1.0;  // one block a frame: a new row of chunks every 16 frames
        const auto t0 = Clock::now();
        m.update(x, z);
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(t);
        samples.push_back(t);
        app->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))] * 1e6; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samples.back() * 1e6;
    state.counters["meshes_built"] = static_cast<double>(m.stats().meshes_built);
}
BENCHMARK(BM_UpdateWhileWalking)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(800);

void BM_EditRemeshThree(benchmark::State& state) {
    auto app = headless_app();
    ChunkManager m(SEED, nullptr);
    settle(m, *app, 8.0, 8.0);
    const std::size_t before = m.stats().remeshes;
    int n = 0;
    for (auto _ : state) {
        const int id = (++n & 1) ? STONE : AIR;
        const auto t0 = Clock::now();
        m.set_block(0, 100, 15, id);  // local (0, 100, 15): the chunk, its west and its south neighbour
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (n % 32 == 0) app->step();  // let the replaced entities go
    }
    state.counters["remeshes_per_edit"] = static_cast<double>(m.stats().remeshes - before) / n;
}
BENCHMARK(BM_EditRemeshThree)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
