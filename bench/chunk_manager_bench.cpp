// Chunk streaming on real overworld terrain (seed 1737), headless (no GPU upload):
//
//   BM_StreamInner49      wall time from a fresh manager at a new position until the inner
//                         7 x 7 chunks are meshed, calling update() back to back;
//   BM_UpdateWhileWalking main-thread time of one update() while the player walks and the
//                         worker streams in a new row of chunks every 16 frames;
//   BM_EditRemeshThree    one edit at a chunk corner, remeshing the chunk and two neighbours
//                         on the main thread;
//   BM_PeerFillStream     a peer's 32 x 32 x 32 fill (32,768 edits) reaching the game over 30
//                         frames, applied as the network pump does: main-thread time and chunk
//                         remeshes for the whole fill, with each edit remeshed at once (arg 0),
//                         one remesh per touched chunk per frame (arg 1), or the chunks left
//                         lagging until their stream pauses (arg 2, what the game does).

#include "blocks/block_registry.hpp"
#include "platform/app.hpp"
#include "render/chunk_manager.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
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

void BM_PeerFillStream(benchmark::State& state) {
    constexpr int SIDE = 32, FRAMES = 30;
    constexpr double FRAME_SECONDS = 1.0 / 60.0, MAX_LAG = 1.0;  // the game's PEER_REMESH_LAG
    const int how = static_cast<int>(state.range(0));
    auto app = headless_app();
    ChunkManager m(SEED, nullptr);
    settle(m, *app, 8.0, 8.0);
    const std::size_t before = m.stats().remeshes;
    int round = 0;
    for (auto _ : state) {
        const int id = (++round & 1) ? STONE : GLASS;
        const auto t0 = Clock::now();
        int cell = 0;
        for (int frame = 0; frame < FRAMES + 1; ++frame) {  // the last frame brings nothing
            const int until = std::min(SIDE * SIDE * SIDE, (frame + 1) * SIDE * SIDE * SIDE / FRAMES);
            {
                std::optional<ChunkManager::RemeshBatch> batch;
                std::optional<ChunkManager::LagScope> lag;
                if (how == 1) batch.emplace(m.defer_remesh());
                if (how == 2) lag.emplace(m.lag_remesh());
                for (; cell < until; ++cell)  // x outermost, as /fill goes
                    m.apply_remote_edit(-8 + cell / (SIDE * SIDE), 70 + (cell / SIDE) % SIDE, -8 + cell % SIDE, id);
            }
            if (how == 2) m.settle_lagging(FRAME_SECONDS, MAX_LAG);
            app->step();  // lets the replaced entities go, as a frame does
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["remeshes_per_fill"] = static_cast<double>(m.stats().remeshes - before) / round;
}
BENCHMARK(BM_PeerFillStream)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
