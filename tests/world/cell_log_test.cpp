// A dimension's log of edited cells: each cell once with its last id, in first-edit order, found
// again through its chunk; a snapshot of its pages stays as it was taken whatever the log does
// next; and the edits file's text, made a piece at a time, is the object of the lists.

#include "world/cell_log.hpp"

#include "world/chunk.hpp"
#include "world/edits_text.hpp"
#include "world/save.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

namespace tv::save {
namespace {

using Key = std::tuple<int, int, int>;

// What a log must hold after a run of edits, worked out the plain way.
struct Reference {
    std::vector<BlockEdit> entries;
    std::map<Key, std::size_t> at;

    bool set(int x, int y, int z, int id) {
        const auto [it, fresh] = at.try_emplace({x, y, z}, entries.size());
        if (fresh) entries.push_back({x, y, z, id});
        else entries[it->second].id = id;
        return fresh;
    }
    std::vector<BlockEdit> chunk(int cx, int cz) const {
        std::vector<BlockEdit> out;
        for (const BlockEdit& e : entries)
            if (floor_div(e.x, CHUNK_SIZE) == cx && floor_div(e.z, CHUNK_SIZE) == cz) out.push_back(e);
        return out;
    }
};

std::vector<BlockEdit> chunk_of(const CellLog& log, int cx, int cz) {
    std::vector<BlockEdit> out;
    log.for_chunk(cx, cz, [&](const BlockEdit& e) { out.push_back(e); });
    return out;
}

// Edits as play and loading make them: fills of whole chunks (past the size a chunk finds its cells
// by walking), lone cells each in a chunk of its own, cells on both sides of the origin's chunk
// borders, all written again and again in changing orders.
std::vector<BlockEdit> mixed_edits() {
    std::vector<BlockEdit> out;
    for (int pass = 0; pass < 3; ++pass) {
        for (int x = -20; x < 20; ++x)  // a fill across four chunks around the origin
            for (int y = 60; y < 64; ++y)
                for (int z = -20; z < 20; z += 3) out.push_back({pass == 1 ? -x - 1 : x, y, z, 1 + (x + y + z + pass) % 5});
        for (int i = 0; i < 300; ++i) out.push_back({i * 97 - 14000, i % 128, -i * 61 + 9000, (i + pass) % 7});  // lone cells
        for (int i = 0; i < 40; ++i) out.push_back({-1, 70, i - 20, pass});   // the border x = -1 | 0
        for (int i = 0; i < 40; ++i) out.push_back({0, 70, i - 20, pass + 1});
        for (int i = 0; i < 17; ++i) out.push_back({100, 5, 100 + i, pass});  // one past the listed size
    }
    return out;
}

TEST(CellLog, HoldsEachCellOnceWithItsLastIdInFirstEditOrderAndFindsItThroughItsChunk) {
    CellLog log;
    Reference want;
    for (const BlockEdit& e : mixed_edits()) {
        ASSERT_EQ(log.contains(e.x, e.y, e.z), want.at.count({e.x, e.y, e.z}) == 1) << e.x << " " << e.y << " " << e.z;
        EXPECT_EQ(log.set(e.x, e.y, e.z, e.id), want.set(e.x, e.y, e.z, e.id)) << "new cell or not";
    }
    EXPECT_EQ(log, want.entries);
    EXPECT_EQ(log.to_vector(), want.entries);
    EXPECT_FALSE(log.contains(-21, 60, 0));
    EXPECT_FALSE(log.contains(5, 59, 5));

    // Each chunk's cells, in the order they were first edited; every chunk with cells, once.
    std::map<std::pair<int, int>, int> chunks;
    log.for_each_chunk([&](int cx, int cz) { ++chunks[{cx, cz}]; });
    std::map<std::pair<int, int>, int> want_chunks;
    for (const BlockEdit& e : want.entries) want_chunks[{floor_div(e.x, CHUNK_SIZE), floor_div(e.z, CHUNK_SIZE)}] = 1;
    EXPECT_EQ(chunks, want_chunks);
    for (const auto& [c, n] : want_chunks) EXPECT_EQ(chunk_of(log, c.first, c.second), want.chunk(c.first, c.second));
    EXPECT_TRUE(chunk_of(log, 500, 500).empty());

    // Moved, the log goes whole; the one moved from is empty and takes edits again.
    CellLog moved = std::move(log);
    EXPECT_EQ(moved, want.entries);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(log.contains(0, 60, 0));
    EXPECT_TRUE(log.set(0, 60, 0, 3));
    EXPECT_EQ(log, (std::vector<BlockEdit>{{0, 60, 0, 3}}));
    EXPECT_EQ(chunk_of(log, 0, 0), log.to_vector());
}

// A log of several pages, its chunks written in turn so that each chunk's cells lie on every page:
// each chunk's cells are found through it, in the log and in a copy; the copy and the log then go
// on apart, each with what it was given.
TEST(CellLog, AChunksCellsAreFoundOnEveryPageAndACopyGoesOnWithAnIndexOfItsOwn) {
    CellLog log;
    Reference want;
    const auto cell = [](int chunk, int k) { return BlockEdit{chunk * CHUNK_SIZE + k % 16, k / 16 % 128, k / 2048, chunk + 1}; };
    const int cells = 3 * static_cast<int>(CELL_PAGE) + 100;
    for (int i = 0; i < cells; ++i) {
        const BlockEdit e = cell(i % 4, i / 4);
        ASSERT_TRUE(log.set(e.x, e.y, e.z, e.id));
        want.set(e.x, e.y, e.z, e.id);
    }
    for (int c = 0; c < 4; ++c) EXPECT_EQ(chunk_of(log, c, 0), want.chunk(c, 0)) << c;
    EXPECT_TRUE(log.contains(cell(2, 5000).x, cell(2, 5000).y, cell(2, 5000).z));
    EXPECT_FALSE(log.contains(cell(2, 20000).x, cell(2, 20000).y, cell(2, 20000).z));

    CellLog copy = log;
    Reference copied = want;
    for (int k = cells / 4 + 1; k < cells / 4 + 30; ++k) {
        const BlockEdit a = cell(0, k), b = cell(1, k);
        EXPECT_TRUE(log.set(a.x, a.y, a.z, 7));
        want.set(a.x, a.y, a.z, 7);
        EXPECT_TRUE(copy.set(b.x, b.y, b.z, 8));
        copied.set(b.x, b.y, b.z, 8);
    }
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(chunk_of(log, c, 0), want.chunk(c, 0)) << c;
        EXPECT_EQ(chunk_of(copy, c, 0), copied.chunk(c, 0)) << c;
    }
    EXPECT_EQ(log, want.entries);
    EXPECT_EQ(copy, copied.entries);
}

TEST(CellLog, ASnapshotStaysAsItWasTakenWhateverTheLogDoesNext) {
    CellLog log;
    const int cells = static_cast<int>(CELL_PAGE + CELL_PAGE / 2);  // a full page and half of the next
    for (int i = 0; i < cells; ++i) log.set(i % 64, i / 64 % 128, i / 8192, 1);
    const CellPages snapshot = log.pages();
    const std::vector<BlockEdit> taken = log.to_vector();
    const CellLog copy = log;  // a copy shares the pages as a snapshot does

    // Rewrites in both pages, and new cells into the page the snapshot shares.
    log.set(0, 0, 0, 9);
    log.set(32, 56, 2, 9);  // entry 20000, on the second page
    for (int i = 0; i < 100; ++i) log.set(1000 + i, 3, 3, 8);
    EXPECT_EQ(snapshot.to_vector(), taken) << "a snapshot changed under the writer";
    EXPECT_EQ(copy, taken) << "a copy changed with the log";
    EXPECT_EQ(log.size(), taken.size() + 100);
    EXPECT_EQ(log[0].id, 9);
    EXPECT_EQ(log[20000].id, 9);
    EXPECT_EQ(snapshot[20000].id, 1);
    EXPECT_EQ(log.back(), (BlockEdit{1099, 3, 3, 8}));

    // A second snapshot holds the rewrites; the first still does not.
    const CellPages later = log.pages();
    log.set(0, 0, 0, 10);
    EXPECT_EQ(later[0].id, 9);
    EXPECT_EQ(snapshot[0].id, 1);
    EXPECT_EQ(log[0].id, 10);
}

// The save writer reads a snapshot on its own thread while the game goes on writing the log.
TEST(CellLog, ASnapshotIsReadOnAnotherThreadWhileTheLogIsWritten) {
    CellLog log;
    for (int i = 0; i < 3 * static_cast<int>(CELL_PAGE); ++i) log.set(i, 64, 0, 1);
    const CellPages snapshot = log.pages();
    std::atomic<bool> done{false};
    std::atomic<std::size_t> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::size_t n = 0;
            snapshot.for_each_run([&](const BlockEdit* run, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i) n += run[i].id != 1;
            });
            wrong += n;
        }
    });
    for (int round = 2; round < 40; ++round)
        for (int i = 0; i < 3 * static_cast<int>(CELL_PAGE); i += 97) log.set(i, 64, 0, round);
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0u);
}

// The text of the dimensions as json_text writes their object, with each list collapsed.
std::string whole_text(const std::vector<DimensionEdits>& dims) {
    nlohmann::ordered_json whole = nlohmann::ordered_json::object();
    for (const DimensionEdits& d : dims) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const BlockEdit& e : d.cells.empty() ? _dedupe_edits(d.edits) : d.cells.to_vector())
            list.push_back({e.x, e.y, e.z, e.id});
        whole[d.dim] = list;
    }
    return json_text(whole);
}

std::string in_pieces(const std::vector<DimensionEdits>& dims, std::size_t piece) {
    EditsText text(dims);
    std::string out, next;
    while (text.next(next, piece)) {
        EXPECT_FALSE(next.empty());
        out += next;
    }
    EXPECT_FALSE(text.next(next, piece)) << "more after the end";
    return out;
}

TEST(EditsText, ThePiecesMakeTheObjectOfTheListsAndItsSizeIsKnownBefore) {
    CellLog log;
    for (const BlockEdit& e : mixed_edits()) log.set(e.x, e.y, e.z, e.id);
    const std::vector<BlockEdit> raw = mixed_edits();
    DimensionEdits from_log("overworld");
    from_log.cells = log.pages();
    const std::vector<std::vector<DimensionEdits>> tables = {
        {},
        {{"overworld"}},
        {from_log, {"nether", {{0, 127, 0, 255}, {0, 127, 0, 3}}}},
        {{"overworld", raw}, {"nether"}, {"overworld", {{-2147483647 - 1, 0, 2147483647, 255}}}},
        {{"caf\xc3\xa9 \"x\"", {{7, 7, 7, 7}}}, {"end"}, {"overworld", raw}},
    };
    for (std::size_t t = 0; t < tables.size(); ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const std::string want = whole_text(tables[t]);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{100}, EditsText::PIECE})
            EXPECT_EQ(in_pieces(tables[t], piece), want) << "pieces of " << piece;
        EXPECT_EQ(edits_text(tables[t]), want);
        // A bound while it stays within the cap, the length itself where the bound would not.
        EXPECT_GE(EditsText(tables[t]).size_within(std::size_t{1} << 30), want.size());
        EXPECT_EQ(EditsText(tables[t]).size_within(want.size()), want.size());
        EXPECT_EQ(EditsText(tables[t]).size_within(0), want.size());
    }
    // The log's cells are written as they stand, the same text as the edits they came from.
    EXPECT_EQ(edits_text({from_log}), edits_text({{"overworld", raw}}));
}

}  // namespace
}  // namespace tv::save
