// Saving and loading a world of many edited cells, each at the cap of play (EDIT_LOG_CELLS, what
// a world made in this game holds at most) and at the cap of saves (MAX_SAVED_CELLS, what the game
// opens of a world an earlier build saved), with far-away cells whose every coordinate is wide:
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
//   BM_PowerRebuildAtCap the power network's rebuild from that log (it keeps power blocks only).
//
// The whole opening, its peak memory and the frames of a world at the cap are measured in the
// real game by bench/save_timing.sh.

#include "edits_at_cap.hpp"

#include "render/chunk_manager.hpp"
#include "rules/power.hpp"
#include "util/files.hpp"
#include "world/edits_file.hpp"
#include "world/save.hpp"

#include <benchmark/benchmark.h>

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

constexpr auto PLAY_CAP = static_cast<std::int64_t>(EDIT_LOG_CELLS);
constexpr auto SAVE_CAP = static_cast<std::int64_t>(save::MAX_SAVED_CELLS);

BENCHMARK(BM_SnapshotAtCap)->Args({PLAY_CAP, 0})->Args({PLAY_CAP, 1})->Args({SAVE_CAP, 0})->Args({SAVE_CAP, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAtCap)->Arg(PLAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeepEditsAtCap)->Arg(PLAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadEditsAtCap)->Arg(PLAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApplyEditsAtCap)->Arg(PLAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PowerRebuildAtCap)->Arg(PLAY_CAP)->Arg(SAVE_CAP)->Unit(benchmark::kMillisecond);

}  // namespace
