#include "net/edit_log.hpp"

#include "blocks/block_registry.hpp"

#include <gtest/gtest.h>

#include <map>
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

TEST(EditLog, ANewCellIsTakenOnlyWhenAllowedWhileKnownCellsAlwaysAre) {
    EditLog log;
    EXPECT_TRUE(log.add(Edit{1, 64, 1, STONE}, true));
    EXPECT_FALSE(log.add(Edit{2, 64, 2, STONE}, false));
    EXPECT_TRUE(log.add(Edit{1, 64, 1, DIRT}, false));
    EXPECT_EQ(log.snapshot(), (std::vector<Edit>{{1, 64, 1, DIRT}}));
    EXPECT_TRUE(log.has_cell(Edit{1, 64, 1, AIR}));
    EXPECT_FALSE(log.has_cell(Edit{2, 64, 2, STONE}));
}

}  // namespace
}  // namespace tv::net
