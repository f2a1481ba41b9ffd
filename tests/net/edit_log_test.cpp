#include "net/edit_log.hpp"

#include "blocks/block_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

namespace tv::net {
namespace {

using Cells = std::map<std::tuple<int, int, int>, int>;

Cells replay(const std::vector<Edit>& edits) {
    Cells world;
    for (const Edit& e : edits) world[{e.x, e.y, e.z}] = e.bid;
    return world;
}

// The log keeps one entry per cell, in the order of the last writes, and replaying it builds the
// same blocks as replaying every edit: across rewrites, far cells, and enough churn to compact.
TEST(EditLog, KeepsTheLastWritePerCellAndReplaysToTheSameWorld) {
    std::vector<Edit> all;
    for (int round = 0; round < 50; ++round)
        for (int i = 0; i < 300; ++i)
            all.push_back(Edit{(i * 7919) % 1000 - 500, (i + round) % 128, i % 3 ? -CELL_LIMIT + i : CELL_LIMIT - i,
                               (round + i) % 2 ? STONE : DIRT});
    all.push_back(Edit{0, 0, 0, GLASS});
    EditLog log;
    for (const Edit& e : all) ASSERT_TRUE(log.add(e, true));
    const std::vector<Edit> kept = log.snapshot();
    EXPECT_EQ(replay(kept), replay(all));
    EXPECT_EQ(kept.size(), replay(all).size());
    EXPECT_EQ(log.cells(), kept.size());
    EXPECT_EQ(kept.back(), (Edit{0, 0, 0, GLASS}));
    // Order of last writes: a rewritten cell moves behind the cells written since.
    EditLog order;
    for (const Edit& e : {Edit{1, 1, 1, STONE}, Edit{2, 2, 2, STONE}, Edit{1, 1, 1, DIRT}}) order.add(e, true);
    EXPECT_EQ(order.snapshot(), (std::vector<Edit>{{2, 2, 2, STONE}, {1, 1, 1, DIRT}}));
}

// The last write of every cell, oldest first, from a plain record of every write.
std::vector<Edit> last_writes(const std::vector<Edit>& all) {
    std::map<std::tuple<int, int, int>, std::size_t> last;
    for (std::size_t i = 0; i < all.size(); ++i) last[{all[i].x, all[i].y, all[i].z}] = i;
    std::vector<std::size_t> order;
    for (const auto& [cell, i] : last) order.push_back(i);
    std::sort(order.begin(), order.end());
    std::vector<Edit> out;
    for (std::size_t i : order) out.push_back(all[i]);
    return out;
}

// Rewriting the same cells over and over until the log has dropped its replaced entries several
// times: after every compaction, and between them, the log holds the last write of every cell in
// the order of those writes, and it never holds much more than its cells.
TEST(EditLog, RewritesUntilItCompactsAndStillReplaysTheSame) {
    struct Case {
        const char* name;
        int cells;
        int writes;
        bool far;  // cells at the edge of the world
    };
    const Case cases[] = {
        {"one cell", 1, 30'000, false},
        {"a few cells", 7, 40'000, false},
        {"a build site", 2'000, 60'000, false},
        {"cells far apart", 300, 30'000, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto cell = [&](int i) {
            return k.far ? Edit{i % 2 ? CELL_LIMIT - i : -CELL_LIMIT + i, i % 128, i % 3 ? -CELL_LIMIT : CELL_LIMIT, AIR}
                         : Edit{i % 50 - 25, 60 + i / 50 % 60, i / 3000 - 1, AIR};
        };
        const int blocks[] = {STONE, DIRT, GLASS, AIR, COBBLESTONE};
        std::mt19937 pick(1234);
        EditLog log;
        std::vector<Edit> all;
        int compactions = 0;
        for (int w = 0; w < k.writes; ++w) {
            Edit e = cell(static_cast<int>(pick() % static_cast<unsigned>(k.cells)));
            e.bid = blocks[pick() % std::size(blocks)];
            const std::size_t before = log.stored();
            ASSERT_TRUE(log.add(e, true));
            all.push_back(e);
            const bool compacted = log.stored() < before;
            compactions += compacted ? 1 : 0;
            ASSERT_LE(log.stored(), 2 * log.cells() + EditLog::COMPACT_SLACK) << "after " << w + 1 << " writes";
            if (compacted || w % 4999 == 0) {
                ASSERT_EQ(log.snapshot(), last_writes(all)) << "after " << w + 1 << " writes, " << compactions << " compactions";
            }
        }
        EXPECT_GE(compactions, 3);
        const std::vector<Edit> kept = log.snapshot();
        EXPECT_EQ(kept, last_writes(all));
        EXPECT_EQ(replay(kept), replay(all));
        EXPECT_EQ(log.cells(), kept.size());
    }
}

TEST(EditLog, ANewCellIsTakenOnlyWhenAllowedWhileKnownCellsAlwaysAre) {
    EditLog log;
    EXPECT_TRUE(log.add(Edit{1, 64, 1, STONE}, true));
    EXPECT_FALSE(log.add(Edit{2, 64, 2, STONE}, false));
    EXPECT_TRUE(log.add(Edit{1, 64, 1, DIRT}, false));
    EXPECT_EQ(log.snapshot(), (std::vector<Edit>{{1, 64, 1, DIRT}}));
    EXPECT_TRUE(log.has_cell(Edit{1, 64, 1, AIR}));
    EXPECT_FALSE(log.has_cell(Edit{2, 64, 2, STONE}));
}

// The version tells two snapshots apart: every edit taken raises it, a rewrite of a known cell
// (the cell count stays) included, and one writing the block the cell has (which still moves the
// cell to the end); a refused one leaves it. The relay hands a copy of the log made at one version to every peer
// asking at that version, so a version that stood still would welcome a joiner without the edit.
TEST(EditLog, EveryEditTakenRaisesTheVersionAndNothingElseDoes) {
    struct Step {
        const char* name;
        Edit edit;
        bool new_cell_allowed;
        bool taken;
    };
    const Step steps[] = {
        {"a new cell", {1, 64, 1, STONE}, true, true},
        {"another new cell", {2, 64, 2, STONE}, true, true},
        {"a known cell rewritten", {1, 64, 1, DIRT}, true, true},
        {"a known cell rewritten with the block it has", {1, 64, 1, DIRT}, true, true},
        {"a known cell past the cell limit", {2, 64, 2, GLASS}, false, true},
        {"a new cell past the cell limit, refused", {3, 64, 3, STONE}, false, false},
    };
    EditLog log;
    std::uint64_t version = log.version();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(log.add(s.edit, s.new_cell_allowed), s.taken);
        if (s.taken) {
            EXPECT_GT(log.version(), version);
        } else {
            EXPECT_EQ(log.version(), version);
        }
        version = log.version();
    }
    // Rewrites of one cell until the log compacts: each still raises it.
    bool compacted = false;
    for (int i = 0; !compacted; ++i) {
        const std::size_t stored = log.stored();
        ASSERT_TRUE(log.add(Edit{1, 64, 1, i % 2 ? STONE : AIR}, false));
        ASSERT_GT(log.version(), version) << "after " << i + 1 << " rewrites";
        version = log.version();
        compacted = log.stored() < stored;
    }
}

}  // namespace
}  // namespace tv::net
