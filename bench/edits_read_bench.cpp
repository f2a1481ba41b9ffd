// Reading an edits file large enough that only a count tells whether it loads. The cap of entries
// is lowered to a million, so that a file of that many entries (some 34 MB) is such a file:
//
//   BM_CountEdits           the count alone, as the world list makes it on its thread;
//   BM_KeepCounted/own      keeping the file with its count handed in (Play after the list):
//                           one plain pass in the game's own form;
//   BM_KeepCounted/compact  the same lists written without blanks, which only the reader of any
//                           form reads: what keeping the game's own form would cost without its
//                           plain pass;
//   BM_KeepUncounted        keeping with no count handed in (the loading counts first).
//
// Keeping a counted file of the game's own form should take not much longer than counting it,
// well below the compact file's time; bytes_per_second says so. The memory of the lists is kept
// from one run to the next (no fresh pages each time), so that what is timed is the reading.

#include "edits_at_cap.hpp"

#include "world/edits_file.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace {

using namespace tv;
namespace fs = std::filesystem;

constexpr std::size_t CELLS = 1'000'000;

fs::path file_path(bool compact) {
    return fs::temp_directory_path() / ("tv_edits_read_bench_" + std::to_string(::getpid()) + (compact ? "_compact" : "_own"));
}

// The edits file of a million cells, the game's own text or the compact one, made on first use.
fs::path edits_file(bool compact) {
    static bool made[2] = {false, false};
    const fs::path path = file_path(compact);
    if (!made[compact]) {
        std::vector<save::BlockEdit> edits = bench::edits_at_cap();
        for (std::size_t i = edits.size(); i < CELLS; ++i) edits.push_back({static_cast<int>(i), 64, -static_cast<int>(i), 1});
        std::string text = save::edits_text({{"overworld", std::move(edits)}, {"nether", {}}});
        if (compact) std::erase(text, ' ');
        std::ofstream(path, std::ios::binary) << text;
        made[compact] = true;
    }
    return path;
}

struct Setup {
    Setup() {
        // Large blocks come from the heap and stay there once freed.
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    ~Setup() {
        std::error_code ec;
        fs::remove(file_path(false), ec);
        fs::remove(file_path(true), ec);
    }
};
const Setup setup;

void check_kept(benchmark::State& state, const save::EditsRead& read) {
    if (read.status != files::ReadStatus::ok || read.cells != CELLS) state.SkipWithError("the file did not read whole");
}

void BM_CountEdits(benchmark::State& state) {
    const save::SavedCellsCap cap(CELLS);
    const fs::path path = edits_file(false);
    for (auto _ : state) {
        const save::EditsCount count = save::count_edits_file(path);
        if (count.status != files::ReadStatus::ok || count.cells != CELLS) state.SkipWithError("the count is wrong");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_CountEdits)->Unit(benchmark::kMillisecond);

void BM_KeepCounted(benchmark::State& state) {
    const save::SavedCellsCap cap(CELLS);
    const fs::path path = edits_file(state.range(0) != 0);
    if (!save::edits_need_count(fs::file_size(path))) state.SkipWithError("a file that needs no count");
    const save::EditsCount count = save::count_edits_file(path);
    for (auto _ : state) check_kept(state, save::read_edits_file(path, &count));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_KeepCounted)->ArgName("compact")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_KeepUncounted(benchmark::State& state) {
    const save::SavedCellsCap cap(CELLS);
    const fs::path path = edits_file(false);
    for (auto _ : state) check_kept(state, save::read_edits_file(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_KeepUncounted)->Unit(benchmark::kMillisecond);

}  // namespace
