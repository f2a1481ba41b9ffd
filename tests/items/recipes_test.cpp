/*
 * Checks recipes::match, the SHAPED recipe table, and the smelting and fuel lookups. Grids are
 * written as strings of legend letters, which grid_of turns into row-major Slot vectors and craft
 * matches as square n x n grids. Table-driven cases pin specific outputs. A sweep over SHAPED then
 * places each pattern at every offset of 2 x 2 and 3 x 3 grids, removes or swaps single cells,
 * mirrors and flips the pattern, and compares it with earlier recipes. An exhaustive 2 x 2
 * enumeration checks that the small grid yields only outputs of small patterns.
 */
#include "items/recipes.hpp"

#include "print_stack.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tv {
namespace {

using recipes::match;

// Grid cells by letter; '.' is an empty cell.
const std::map<char, int> LEGEND = {
    {'P', PLANKS},     {'S', STICK},     {'C', COBBLESTONE}, {'X', STONE},      {'L', LOG_OAK},
    {'s', LOG_SPRUCE}, {'b', LOG_BIRCH}, {'K', COAL},        {'k', CHARCOAL},   {'G', GUNPOWDER},
    {'A', SAND},       {'I', IRON_INGOT}, {'g', GOLD_INGOT}, {'D', DIAMOND},    {'W', WHEAT},
    {'R', REDSTONE},   {'O', GLOWSTONE}, {'r', REDSTONE_ORE}, {'d', DIRT},
};

// Fills cells row by row, left to right, so row r, column c lands at index r * width + c. Each
// filled cell is a one-item stack with no durability. LEGEND.at throws on an unknown letter, so
// test grids may use only '.' and legend letters.
std::vector<Slot> grid_of(const std::vector<std::string>& rows) {
    std::vector<Slot> cells;
    for (const std::string& r : rows)
        for (char c : r) cells.push_back(c == '.' ? Slot{} : Slot{Stack{LEGEND.at(c), 1, std::nullopt}});
    return cells;
}

// Uses the row count as both width and height, so each case must give n strings of n letters.
// {"P.", ".."} becomes a 2 x 2 grid with planks at index 0.
Slot craft(const std::vector<std::string>& rows) {
    const int n = static_cast<int>(rows.size());
    return match(grid_of(rows), n, n);
}

// The expected stack has no durability, so equality also checks that match leaves durability
// unset.
Slot out(int id, int count) { return Stack{id, count, std::nullopt}; }

TEST(Recipes, GridsGiveTheirResults) {
    struct Case {
        std::vector<std::string> rows;
        Slot want;
    };
    // The same shape at different offsets must give the same result. The mirrored tools and the
    // swapped lever and button grids show that both the positions and the items matter.
    const Case cases[] = {
        {{"..", ".."}, std::nullopt},
        {{"P.", ".."}, std::nullopt},
        {{"PP", "PP"}, out(CRAFTING_TABLE, 1)},
        {{"P.", "P."}, out(STICK, 4)},
        {{".P", ".P"}, out(STICK, 4)},
        {{"P..", "P..", "..."}, out(STICK, 4)},
        {{"...", "..P", "..P"}, out(STICK, 4)},
        {{"PP", ".."}, out(PLATE_OFF, 1)},
        {{"...", "...", ".PP"}, out(PLATE_OFF, 1)},
        {{"CCC", "C.C", "CCC"}, out(FURNACE, 1)},
        {{"CCC", "CCC", "CCC"}, std::nullopt},
        {{".K", ".S"}, out(TORCH, 4)},
        {{"k.", "S."}, out(TORCH, 4)},
        {{"PPP", "P.P", "PPP"}, out(CHEST, 1)},
        {{"GAG", "AGA", "GAG"}, out(TNT, 1)},
        {{"S.S", "SSS", "S.S"}, out(LADDER, 3)},
        {{"II.", ".S.", ".S."}, out(HOE, 1)},
        {{".II", "..S", "..S"}, out(HOE, 1)},
        {{"II.", "S..", "S.."}, std::nullopt},  // mirrored hoe
        {{"WWW", "...", "..."}, out(BREAD, 1)},
        {{"...", "XXX", "..."}, out(SLAB_STONE, 6)},
        {{"...", "...", "CCC"}, out(SLAB_COBBLE, 6)},
        {{"PPP", "...", "..."}, out(SLAB_WOOD, 6)},
        {{"SSS", "SSS", "..."}, out(FENCE, 2)},
        {{"...", "SPS", "SPS"}, out(FENCE_GATE, 1)},
        {{"PP.", "PP.", "PP."}, out(DOOR_CLOSED, 1)},
        {{"PPP", "PPP", "..."}, out(TRAPDOOR_CLOSED, 2)},
        {{"R.", "S."}, out(RTORCH_ON, 1)},
        {{"r.", "S."}, std::nullopt},  // the ore is not the dust
        {{"S.", "C."}, out(LEVER_OFF, 1)},
        {{"C.", "S."}, std::nullopt},
        {{"..", ".X"}, out(BUTTON_OFF, 1)},
        {{"..", ".C"}, std::nullopt},
        {{".R.", "ROR", ".R."}, out(LAMP_OFF, 1)},
        {{"PPP", ".S.", ".S."}, out(items::tool_id(0, 0), 1)},
        {{"CC.", "CS.", ".S."}, out(items::tool_id(1, 1), 1)},
        {{"SC.", "CS.", ".S."}, std::nullopt},
        {{"CC.", "SC.", "S.."}, std::nullopt},  // mirrored axe
        {{".I.", ".S.", ".S."}, out(items::tool_id(2, 2), 1)},
        {{"..g", "..g", "..S"}, out(items::tool_id(3, 3), 1)},
        {{"DDD", ".S.", ".S."}, out(items::tool_id(0, 4), 1)},
        {{"L.", ".."}, out(PLANKS, 4)},
        {{"..", ".s"}, out(PLANKS, 4)},
        {{"...", ".b.", "..."}, out(PLANKS, 4)},
        {{"L.", ".L"}, std::nullopt},
        {{"Ls", ".."}, std::nullopt},
        {{"L.", "P."}, std::nullopt},
        {{"d.", ".."}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Labels a failure with its grid rows; otherwise only the two stacks would be shown.
        SCOPED_TRACE(testing::PrintToString(c.rows));
        EXPECT_EQ(craft(c.rows), c.want);
    }
}

TEST(Recipes, CountsAndWearAreIgnoredAndOddGridsMatchNothing) {
    std::vector<Slot> cells(4);
    cells[0] = Stack{PLANKS, 1, std::nullopt};
    // Cells 0 and 2 form the left column of a 2 x 2 grid. The count of 64 is ignored, so the two
    // planks still make sticks.
    cells[2] = Stack{PLANKS, 64, std::nullopt};
    EXPECT_EQ(match(cells, 2, 2), out(STICK, 4));
    cells[0] = Stack{AIR, 5, std::nullopt};  // a corrupt stack is a filled cell, not an empty one
    EXPECT_EQ(match(cells, 2, 2), std::nullopt);
    // A negative id in a filled cell also blocks every recipe.
    cells[0] = Stack{-1, 5, std::nullopt};
    EXPECT_EQ(match(cells, 2, 2), std::nullopt);
    // Non-square shapes over the same cells are expected to give nothing.
    EXPECT_EQ(match(cells, 4, 1), std::nullopt);
    EXPECT_EQ(match(cells, 3, 3), std::nullopt);  // fewer cells than the grid
    // An empty grid with zero width and height gives nothing rather than failing.
    EXPECT_EQ(match({}, 0, 0), std::nullopt);
}

// Places `p` with its top-left corner at (row, col) of an n x n grid.
std::vector<Slot> place(const recipes::Pattern& p, int n, int row, int col) {
    // Cells the pattern does not cover stay empty. The caller must keep row + p.h and col + p.w
    // within n, or the index runs past the vector.
    std::vector<Slot> cells(n * n);
    for (int r = 0; r < p.h; ++r)
        for (int c = 0; c < p.w; ++c)
            if (p.at(r, c) != recipes::EMPTY) cells[(row + r) * n + col + c] = Stack{p.at(r, c), 1, std::nullopt};
    return cells;
}

TEST(Recipes, EveryRecipeMatchesItsOwnPatternAnywhereAndNoOtherShape) {
    // Pins the recipe count so that the index list for small recipes below stays aligned with the
    // table.
    ASSERT_EQ(recipes::SHAPED.size(), 42u);
    for (std::size_t i = 0; i < recipes::SHAPED.size(); ++i) {
        const recipes::Shaped& rec = recipes::SHAPED[i];
        const recipes::Pattern& p = rec.pattern;
        const Slot want = out(rec.output, rec.count);
        SCOPED_TRACE(testing::Message() << "recipe " << i + 1 << " -> " << rec.output);
        ASSERT_EQ(recipes::crop(p), p);  // written without blank border rows or columns

        // Only recipes 1, 2, 4, 5 and 18..21 fit the small grid; each matches at every offset.
        const bool small = i <= 1 || i == 3 || i == 4 || (i >= 17 && i <= 20);
        // A pattern fits the 2 x 2 grid only when both sides are at most 2, and this must agree
        // with the index list.
        EXPECT_EQ(p.w <= 2 && p.h <= 2, small);
        for (int n : {2, 3}) {
            // Offsets run only while the pattern still fits. A 1-wide, 2-high pattern in a 3 x 3
            // grid has 2 x 3 = 6 placements, and each must give the same output.
            for (int row = 0; row + p.h <= n; ++row) {
                for (int col = 0; col + p.w <= n; ++col) {
                    EXPECT_EQ(match(place(p, n, row, col), n, n), want);
                }
            }
        }

        // Perturbations use the top-left placement in a 3 x 3 grid, so each of the 9 cells is
        // either a pattern cell or padding.
        const std::vector<Slot> base = place(p, 3, 0, 0);
        for (std::size_t cell = 0; cell < base.size(); ++cell) {
            std::vector<Slot> g = base;
            if (g[cell]) {
                g[cell].reset();  // one ingredient missing
                // Only inequality is required here, since the remaining cells may still form some
                // other recipe.
                EXPECT_NE(match(g, 3, 3), want) << "without cell " << cell;
                g[cell] = Stack{DIRT, 1, std::nullopt};  // one ingredient replaced
                // Dirt must block the match both when it replaces an ingredient and when it fills
                // padding.
                EXPECT_EQ(match(g, 3, 3), std::nullopt) << "dirt in cell " << cell;
            } else {
                g[cell] = Stack{DIRT, 1, std::nullopt};  // something extra
                EXPECT_EQ(match(g, 3, 3), std::nullopt) << "extra dirt in cell " << cell;
            }
        }

        // Builds the left-right mirror and the upside-down copy of the pattern from p.at, with the
        // same width and height.
        recipes::Pattern mirror = p, flip = p;
        for (int r = 0; r < p.h; ++r)
            for (int c = 0; c < p.w; ++c) {
                mirror.cells[r * p.w + c] = p.at(r, p.w - 1 - c);
                flip.cells[r * p.w + c] = p.at(p.h - 1 - r, c);
            }
        // Symmetric patterns equal their own mirror and are skipped. The others must not give this
        // recipe's output when reversed.
        if (!(mirror == p)) {
            EXPECT_NE(match(place(mirror, 3, 0, 0), 3, 3), want) << "mirrored";
        }
        if (!(flip == p)) {
            EXPECT_NE(match(place(flip, 3, 0, 0), 3, 3), want) << "upside down";
        }

        // Compares cropped shapes with every earlier recipe, so no two recipes share a pattern; j
        // is streamed to name the clash.
        for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(recipes::crop(recipes::SHAPED[j].pattern) == recipes::crop(p)) << j;
    }
}

TEST(Recipes, TheSmallGridNeverMakesALargeRecipe) {
    // Every filling of the 2 x 2 grid from the ingredients of the large recipes.
    const int alphabet[] = {-1, PLANKS, STICK, COBBLESTONE, IRON_INGOT, GUNPOWDER, SAND, REDSTONE, GLOWSTONE, WHEAT};
    // There are k = 10 alphabet entries, where -1 means an empty cell, so the loop below covers
    // 10^4 grids.
    const int k = static_cast<int>(std::size(alphabet));
    // PLANKS is allowed in addition to the outputs of the patterns that fit 2 x 2.
    std::set<int> small_outputs = {PLANKS};
    for (const recipes::Shaped& r : recipes::SHAPED)
        if (r.pattern.w <= 2 && r.pattern.h <= 2) small_outputs.insert(r.output);
    int crafted = 0;
    for (int code = 0; code < k * k * k * k; ++code) {
        std::vector<Slot> cells(4);
        // Reads code as four base-k digits, least significant first. With k = 10, code 1302 gives
        // cells STICK, empty, COBBLESTONE, PLANKS.
        for (int c = 0, v = code; c < 4; ++c, v /= k)
            if (alphabet[v % k] >= 0) cells[c] = Stack{alphabet[v % k], 1, std::nullopt};
        const Slot r = match(cells, 2, 2);
        if (!r) continue;
        ++crafted;
        EXPECT_EQ(small_outputs.count(r->id), 1u) << r->id;
    }
    // Guards against a sweep that passes only because match never succeeds.
    EXPECT_GT(crafted, 0);
}

TEST(Recipes, SmeltingAndFuel) {
    struct Case {
        int id;
        std::optional<int> smelts_to;
        int fuel;
    };
    // Logs both smelt to charcoal and burn for 300 ticks, while coal and charcoal burn but smelt
    // to nothing. AIR and a negative id give nothing and 0.
    for (Case c : {Case{IRON_ORE, IRON_INGOT, 0}, Case{GOLD_ORE, GOLD_INGOT, 0}, Case{SAND, GLASS, 0},
                   Case{COBBLESTONE, STONE, 0}, Case{RAW_PORK, COOKED_PORK, 0}, Case{LOG_OAK, CHARCOAL, 300},
                   Case{LOG_SPRUCE, CHARCOAL, 300}, Case{LOG_BIRCH, CHARCOAL, 300}, Case{STONE, std::nullopt, 0},
                   Case{COAL, std::nullopt, 1600}, Case{CHARCOAL, std::nullopt, 1600}, Case{PLANKS, std::nullopt, 300},
                   Case{CRAFTING_TABLE, std::nullopt, 300}, Case{STICK, std::nullopt, 100},
                   Case{DIAMOND, std::nullopt, 0}, Case{AIR, std::nullopt, 0}, Case{-7, std::nullopt, 0}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(recipes::smelt_output(c.id), c.smelts_to);
        EXPECT_EQ(recipes::fuel_ticks(c.id), c.fuel);
    }
}

}  // namespace
}  // namespace tv
