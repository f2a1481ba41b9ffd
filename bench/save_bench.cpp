// Saving and loading a world of many edited cells, each at the relay's cap (EDIT_LOG_CELLS, what a
// hosted or joined world holds at most) and at the cap of saves (MAX_SAVED_CELLS, what a world
// played alone holds at most, and the most the game opens), with far-away cells whose every
// coordinate is wide:
//
//   BM_SnapshotAtCap     main-thread cost of an autosave's snapshot of the edit log: the log's pages
//                        shared (arg 0, what the game does), or the entries copied into the memory
//                        of the last copy (arg 1, for comparison: what the snapshot cost when it
//                        copied them);
//   BM_WriteAtCap        the writer thread's work: writing and syncing the files, the edits file
//                        a piece at a time from the shared pages;
//   BM_KeepEditsAtCap    the same for a save that keeps the edits file as it stands (the start save
//                        of a world opened, and any save while no cell changed);
//   BM_ReadEditsAtCap    reading the world back (load_world_from): its edits file counted (when it
//                        is that large) and read;
//   BM_ApplyEditsAtCap   laying the read edits into a chunk manager, as loading a world does (the
//                        edit log and its index of cells);
//   BM_PowerRebuildAtCap the power network's rebuild from that log (it keeps power blocks only);
//   BM_FillIntoLogOf     a /fill's worth of new cells (32 x 32 x 32) into the log of a world that
//                        holds that many already: the log's share of the fill, the same in a new
//                        world and in a full one;
//   BM_GrowLogToCap      a log grown from nothing to the cap of saves a /fill's worth at a time, as
//                        play grows it: the slowest of those fills ("slowest_fill_ms"), which a log
//                        that moved all it held to grow would make tens of milliseconds.
//
// The whole opening, its peak memory and the frames of a world at the cap are measured in the
// real game by bench/save_timing.sh; a world filled to the cap in play by bench/fill_timing.sh.

#include "edits_at_cap.hpp"

#include "render/chunk_manager.hpp"
#include "rules/power.hpp"
#include "util/files.hpp"
#include "world/edits_file.hpp"
#include "world/save.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace tv;
namespace fs = std::filesystem;

save::SaveRecord world_of(std::vector<save::BlockEdit> edits) {
    save::SaveRecord r;
    r.level.name = "Bench";
    r.level.seed = 1737;
    r.edits = {{"overworld", std::move(edits)}, {"nether", {}}};
    return r;
}

// A chunk manager's log of the edits.
std::unique_ptr<ChunkManager> logged(const std::vector<save::BlockEdit>& edits) {
    auto m = std::make_unique<ChunkManager>(1737, nullptr);
    m->reserve_edits(edits.size());
    auto batch = m->defer_remesh();
    for (const save::BlockEdit& e : edits) m->apply_saved_edit(e.x, e.y, e.z, e.id);
    return m;
}

// The record a save of the game hands to the writer: the log's pages.
save::SaveRecord snapshot_of(const ChunkManager& m) {
    save::SaveRecord r = world_of({});
    r.edits[0].cells = m.edit_log().pages();
    return r;
}

fs::path bench_dir() { return fs::temp_directory_path() / ("tv_save_bench_" + std::to_string(::getpid())); }

std::size_t cells_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void BM_SnapshotAtCap(benchmark::State& state) {
    const auto m = logged(bench::edits_at_cap(cells_of(state)));
    const bool copy = state.range(1) != 0;
    std::vector<save::BlockEdit> entries;  // copies go into memory already touched, as they did
    for (auto _ : state) {
        if (copy) {
            entries.assign(m->edit_log().begin(), m->edit_log().end());
            benchmark::DoNotOptimize(entries.data());
        } else {
            save::CellPages pages = m->edit_log().pages();
            benchmark::DoNotOptimize(pages);
        }
    }
    m->stop();
}

void BM_WriteAtCap(benchmark::State& state) {
    const auto m = logged(bench::edits_at_cap(cells_of(state)));
    const save::SaveRecord r = snapshot_of(*m);
    const fs::path dir = bench_dir();
    files::make_folders(dir);
    const files::Folder folder = files::Folder::open(dir);
    for (auto _ : state) {
        const save::SaveResult result = save::save_world_in(folder, r);
        if (!result) state.SkipWithError(result.error.c_str());
    }
    state.counters["edits_MB"] = static_cast<double>(fs::file_size(dir / "edits.json")) / 1e6;
    fs::remove_all(dir);
    m->stop();
}

void BM_KeepEditsAtCap(benchmark::State& state) {
    const auto m = logged(bench::edits_at_cap(cells_of(state)));
    const save::SaveRecord r = snapshot_of(*m);
    const fs::path dir = bench_dir();
    files::make_folders(dir);
    const files::Folder folder = files::Folder::open(dir);
    std::optional<save::FileStamp> stamp = save::save_world_in(folder, r).edits_stamp;
    for (auto _ : state) {
        const save::SaveResult result = save::save_world_in(folder, r, stamp);
        if (!result || result.edits_stamp != stamp) state.SkipWithError("the edits file was written again");
    }
    fs::remove_all(dir);
    m->stop();
}

void BM_ReadEditsAtCap(benchmark::State& state) {
    const fs::path dir = bench_dir();
    {
        const auto m = logged(bench::edits_at_cap(cells_of(state)));
        save::save_world_to(dir, snapshot_of(*m));
        m->stop();
    }
    for (auto _ : state) {
        std::optional<save::SaveRecord> r = save::load_world_from(dir);
        if (!r || r->edits.at(0).edits.size() != cells_of(state)) state.SkipWithError("the world did not come back whole");
        benchmark::DoNotOptimize(r);
    }
    fs::remove_all(dir);
}

void BM_ApplyEditsAtCap(benchmark::State& state) {
    const std::vector<save::BlockEdit> edits = bench::edits_at_cap(cells_of(state));
    for (auto _ : state) {
        const auto m = logged(edits);
        if (m->edit_log().size() != edits.size()) state.SkipWithError("edits were refused");
        state.PauseTiming();
        m->stop();
        state.ResumeTiming();
    }
}

void BM_PowerRebuildAtCap(benchmark::State& state) {
    std::vector<save::BlockEdit> edits = bench::edits_at_cap(cells_of(state));
    for (std::size_t i = 0; i < edits.size(); i += 1000) edits[i].id = REDSTONE_WIRE;  // a few power blocks among them
    const auto m = logged(edits);
    power::PowerNetwork net;
    for (auto _ : state) {
        net.rebuild(m->edit_log());
        benchmark::DoNotOptimize(net.redstone().size());
    }
    m->stop();
}

// The cells of a /fill of 32 x 32 x 32 new cells, `n`th of its kind, into `log`, far from every
// cell edits_at_cap() makes.
void fill_new_cells(save::CellLog& log, int n) {
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            for (int z = 0; z < 32; ++z) log.set(1'000'000 + 32 * (n % 512) + x, 32 + y, 1'000'000 + 32 * (n / 512) + z, STONE);
}

void BM_FillIntoLogOf(benchmark::State& state) {
    save::CellLog log;
    for (const save::BlockEdit& e : bench::edits_at_cap(cells_of(state))) log.set(e.x, e.y, e.z, e.id);
    int n = 0;
    for (auto _ : state) fill_new_cells(log, n++);
}

void BM_GrowLogToCap(benchmark::State& state) {
    double slowest = 0.0;
    for (auto _ : state) {
        save::CellLog log;
        for (int n = 0; log.size() + 32768 <= save::MAX_SAVED_CELLS; ++n) {
            const auto t0 = std::chrono::steady_clock::now();
            fill_new_cells(log, n);
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        state.PauseTiming();
        log = save::CellLog();
        state.ResumeTiming();
    }
    state.counters["slowest_fill_ms"] = slowest;
}

constexpr auto RELAY_CAP = static_cast<std::int64_t>(EDIT_LOG_CELLS);
constexpr auto SAVE_CAP = static_cast<std::int64_t>(save::MAX_SAVED_CELLS);

BENCHMARK(BM_SnapshotAtCap)->Args({RELAY_CAP, 0})->Args({RELAY_CAP, 1})->Args({SAVE_CAP, 0})->Args({SAVE_CAP, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAtCap)->Arg(RELAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeepEditsAtCap)->Arg(RELAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadEditsAtCap)->Arg(RELAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApplyEditsAtCap)->Arg(RELAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PowerRebuildAtCap)->Arg(RELAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillIntoLogOf)->Arg(0)->Arg(SAVE_CAP - 20 * 32768)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GrowLogToCap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
