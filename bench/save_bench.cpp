// Saving and loading a world whose edit log holds the cap of cells (EDIT_LOG_CELLS), the largest
// edits file the game can write (far-away cells, so every coordinate is wide):
//
//   BM_SnapshotAtCap      main-thread cost of an autosave's snapshot: copying the edit log, the
//                         only part of a save that grows with the world (the rest is a few
//                         hundred bytes);
//   BM_WriteAtCap         the writer thread's work: collapsing, writing and syncing the four files;
//   BM_ReadEditsAtCap     reading the world back (load_world_from), edits file included;
//   BM_ApplyEditsAtCap    laying the read edits into a chunk manager, as loading a world does.
//
// The peak memory of a load is measured in the real game by bench/save_timing.sh.

#include "edits_at_cap.hpp"

#include "render/chunk_manager.hpp"
#include "world/save.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace tv;
namespace fs = std::filesystem;

save::SaveRecord world_at_cap() {
    save::SaveRecord r;
    r.level.name = "Bench";
    r.level.seed = 1737;
    r.edits = {{"overworld", bench::edits_at_cap()}, {"nether", {}}};
    return r;
}

fs::path bench_dir() { return fs::temp_directory_path() / ("tv_save_bench_" + std::to_string(::getpid())); }

void BM_SnapshotAtCap(benchmark::State& state) {
    const std::vector<save::BlockEdit> log = bench::edits_at_cap();
    for (auto _ : state) {
        std::vector<save::BlockEdit> copy = log;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SnapshotAtCap)->Unit(benchmark::kMillisecond);

void BM_WriteAtCap(benchmark::State& state) {
    const save::SaveRecord r = world_at_cap();
    const fs::path dir = bench_dir();
    for (auto _ : state) {
        const save::SaveResult result = save::save_world_to(dir, r);
        if (!result) state.SkipWithError(result.error.c_str());
    }
    state.counters["edits_MB"] = static_cast<double>(fs::file_size(dir / "edits.json")) / 1e6;
    fs::remove_all(dir);
}
BENCHMARK(BM_WriteAtCap)->Unit(benchmark::kMillisecond);

void BM_ReadEditsAtCap(benchmark::State& state) {
    const fs::path dir = bench_dir();
    save::save_world_to(dir, world_at_cap());
    for (auto _ : state) {
        std::optional<save::SaveRecord> r = save::load_world_from(dir);
        if (!r || r->edits.at(0).edits.size() != EDIT_LOG_CELLS) state.SkipWithError("the world did not come back whole");
        benchmark::DoNotOptimize(r);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ReadEditsAtCap)->Unit(benchmark::kMillisecond);

void BM_ApplyEditsAtCap(benchmark::State& state) {
    const std::vector<save::BlockEdit> edits = bench::edits_at_cap();
    for (auto _ : state) {
        ChunkManager m(1737, nullptr);
        {
            auto batch = m.defer_remesh();
            for (const save::BlockEdit& e : edits) m.apply_saved_edit(e.x, e.y, e.z, e.id);
        }
        if (m.edit_log().size() != EDIT_LOG_CELLS) state.SkipWithError("edits were refused");
        m.stop();
    }
}
BENCHMARK(BM_ApplyEditsAtCap)->Unit(benchmark::kMillisecond);

}  // namespace
