/*
 * Computes sky and block light for a padded chunk. classify turns block ids into per-cell flag
 * bits, row bitmasks, column tops and an emitter list. flood then fills sky light from the open
 * top of every column and block light from the emitters. Both floods share one bucket queue per
 * level, spread strongest first, and leave it empty for the next chunk, while the grid's guard
 * shell keeps every neighbour step in bounds. compute wraps these steps around a fresh Grid and
 * returns fractions.
 */
#include "render/light.hpp"

#include "blocks/block_registry.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tv::light {
namespace {

// An opaque emitter still closes the sky and hides faces, but it lets block light through, so its
// glow can leave the block.
constexpr std::uint8_t flags_of(int id, bool opaque) {
    const bool emits = LIGHT_EMISSION[id] > 0;
    std::uint8_t f = 0;
    if (opaque) f |= CELL_OPAQUE;
    if (IS_SOLID[id]) f |= CELL_SOLID;
    if (opaque && !emits) f |= CELL_STOPS_BLOCK_LIGHT;
    if (IS_RENDERED[id]) f |= CELL_RENDERED;
    if (emits) f |= CELL_EMITS;
    return f;
}

// Three variants are built: opacity from the block table, opacity forced clear, and opacity forced
// on. The last two serve the mask path of classify; every other bit still comes from the block
// table.
constexpr std::array<std::uint8_t, 256> make_flag_table(bool opaque_override, bool opaque_value) {
    std::array<std::uint8_t, 256> t{};
    for (int id = 0; id < 256; ++id) t[id] = flags_of(id, opaque_override ? opaque_value : IS_OPAQUE[id]);
    return t;
}

constexpr std::array<std::uint8_t, 256> FLAGS = make_flag_table(false, false);
constexpr std::array<std::uint8_t, 256> FLAGS_CLEAR = make_flag_table(true, false);
constexpr std::array<std::uint8_t, 256> FLAGS_OPAQUE = make_flag_table(true, true);

constexpr std::array<std::uint8_t, 256> make_emission_table() {
    std::array<std::uint8_t, 256> t{};
    // Emission is clamped to 0..15 so that it can index the pending lists directly.
    for (int id = 0; id < 256; ++id) t[id] = static_cast<std::uint8_t>(std::clamp(LIGHT_EMISSION[id], 0, MAX_LEVEL));
    return t;
}
constexpr std::array<std::uint8_t, 256> EMISSION = make_emission_table();

constexpr int NEIGHBOUR_STEPS[6] = {grid::STEP_X, -grid::STEP_X, grid::STEP_Y, -grid::STEP_Y, grid::STEP_Z, -grid::STEP_Z};

// Spreads the queued levels outward, strongest first, so every cell is settled by the first
// (and best) level that reaches it. A queued entry whose cell has since been raised is stale.
void spread(std::uint8_t* level, const std::uint8_t* flags, std::uint8_t stop,
            std::array<std::vector<std::int32_t>, MAX_LEVEL + 1>& pending) {
    // Levels are handled from 15 down, so a cell first reached at level l is never improved later.
    // Cells that reach level 1 are not queued, because their neighbours would get 0.
    for (int l = MAX_LEVEL; l >= 2; --l) {
        std::vector<std::int32_t>& current = pending[l];
        std::vector<std::int32_t>& next = pending[l - 1];
        const auto lower = static_cast<std::uint8_t>(l - 1);
        for (std::size_t i = 0; i < current.size(); ++i) {
            const std::int32_t c = current[i];
            // This skips a stale entry: the cell was raised above l after it was queued, for
            // example an emitter outshone by a brighter neighbour. It has already spread from the
            // higher list it was pushed to.
            if (level[c] != l) continue;
            for (int step : NEIGHBOUR_STEPS) {
                const std::int32_t n = c + step;
                // Guard cells carry both stop bits, so a step off the padded array is always
                // refused.
                if ((flags[n] & stop) == 0 && level[n] < lower) {
                    level[n] = lower;
                    if (lower >= 2) next.push_back(n);
                }
            }
        }
        current.clear();
    }
    // Level-1 emitters spread nothing. Both low lists are emptied so that the next flood starts
    // clean.
    pending[1].clear();
    pending[0].clear();
}

void flood_sky(Grid& g) {
    // Every cell above the highest opaque cell of its column sees the open sky.
    for (int px = 0; px < PAD_X; ++px) {
        const std::int16_t* tops = &g.top_opaque[px * PAD_Z];
        for (int py = 0; py < PAD_Y; ++py) {
            std::uint8_t* row = &g.sky[grid::index(px, py, 0)];
            // A column with no opaque cell has top -1, so the whole column is sky.
            for (int pz = 0; pz < PAD_Z; ++pz) row[pz] = py > tops[pz] ? MAX_LEVEL : 0;
        }
    }
    // Only sky cells beside a lower column's open cell can pass anything on: below a column's
    // sky lies its opaque top, and above a sky cell there is more sky.
    std::vector<std::int32_t>& seeds = g.pending[MAX_LEVEL];
    for (int px = 0; px < PAD_X; ++px) {
        for (int pz = 0; pz < PAD_Z; ++pz) {
            // first is the lowest sky cell of this column.
            const int first = g.top_opaque[px * PAD_Z + pz] + 1;
            int side_top[4];
            int side_step[4];
            int sides = 0;
            auto add_side = [&](int qx, int qz, int step) {
                if (qx < 0 || qx >= PAD_X || qz < 0 || qz >= PAD_Z) return;
                const int t = g.top_opaque[qx * PAD_Z + qz];
                // A neighbour column whose sky starts no higher than ours has no dark cells beside
                // our sky cells.
                if (t < first) return;
                side_top[sides] = t;
                side_step[sides] = step;
                ++sides;
            };
            add_side(px - 1, pz, -grid::STEP_X);
            add_side(px + 1, pz, grid::STEP_X);
            add_side(px, pz - 1, -grid::STEP_Z);
            add_side(px, pz + 1, grid::STEP_Z);
            if (sides == 0) continue;
            int highest = side_top[0];
            for (int s = 1; s < sides; ++s) highest = std::max(highest, side_top[s]);
            // Example: our top is at 5 (sky from 6) and a side top is at 9. Our cells 6..9 are
            // checked, but the side cell at 9 is its opaque top, so only 6..8 can seed through
            // that side, and only where the side cell is open.
            for (int py = first; py <= highest; ++py) {
                const int cell = grid::index(px, py, pz);
                for (int s = 0; s < sides; ++s) {
                    if (side_top[s] >= py && (g.flags[cell + side_step[s]] & CELL_OPAQUE) == 0) {
                        seeds.push_back(cell);
                        break;
                    }
                }
            }
        }
    }
    spread(g.sky.data(), g.flags.data(), CELL_OPAQUE, g.pending);
}

void flood_block(Grid& g) {
    // Block light is cleared in full each time. Sky needs no clear, because its first pass writes
    // every padded cell.
    std::memset(g.block.data(), 0, g.block.size());
    if (g.emitters.empty()) return;
    // Emitters start at their own emission and may later be raised by a brighter one nearby.
    for (std::int32_t e : g.emitters) {
        const std::uint8_t l = EMISSION[g.ids[e]];
        g.block[e] = l;
        g.pending[l].push_back(e);
    }
    spread(g.block.data(), g.flags.data(), CELL_STOPS_BLOCK_LIGHT, g.pending);
}

template <class FlagOf>
void classify_with(Grid& g, FlagOf flag_of) {
    g.emitters.clear();
    for (int px = 0; px < PAD_X; ++px) {
        for (int py = 0; py < PAD_Y; ++py) {
            const int base = grid::index(px, py, 0);
            const std::uint8_t* ids = &g.ids[base];
            std::uint8_t* flags = &g.flags[base];
            std::uint32_t opaque_row = 0;
            std::uint32_t rendered_row = 0;
            std::uint8_t any_emits = 0;
            for (int pz = 0; pz < PAD_Z; ++pz) {
                const std::uint8_t f = flag_of(pad_index(px, py, pz), ids[pz]);
                flags[pz] = f;
                // CELL_OPAQUE is already bit 0 and goes straight to bit pz; CELL_RENDERED (8) is
                // first shifted down to bit 0.
                opaque_row |= static_cast<std::uint32_t>(f & CELL_OPAQUE) << pz;
                rendered_row |= static_cast<std::uint32_t>((f & CELL_RENDERED) >> 3) << pz;
                // This is the OR of every flag in the row, so the emitter scan below runs only for
                // rows that hold one. Emitters end up listed in grid index order.
                any_emits |= f;
            }
            g.opaque_rows[px * PAD_Y + py] = opaque_row;
            g.rendered_rows[px * PAD_Y + py] = rendered_row;
            if (any_emits & CELL_EMITS) {
                for (int pz = 0; pz < PAD_Z; ++pz)
                    if (flags[pz] & CELL_EMITS) g.emitters.push_back(base + pz);
            }
        }
    }
    // Column tops, found by walking each slice of rows down from the top until every column
    // of the slice has met its highest opaque cell.
    g.top_opaque.fill(-1);
    // One bit per column of the slice; the 18 columns fit the 32-bit word.
    constexpr std::uint32_t ALL_COLUMNS = (1u << PAD_Z) - 1;
    for (int px = 0; px < PAD_X; ++px) {
        std::int16_t* tops = &g.top_opaque[px * PAD_Z];
        std::uint32_t open = ALL_COLUMNS;
        for (int py = PAD_Y - 1; py >= 0 && open != 0; --py) {
            const std::uint32_t hits = g.opaque_rows[px * PAD_Y + py] & open;
            // Each newly hit column takes this py as its top and leaves the open set. The walk
            // stops as soon as every column of the slice has a top.
            for (std::uint32_t m = hits; m != 0; m &= m - 1) tops[__builtin_ctz(m)] = static_cast<std::int16_t>(py);
            open &= ~hits;
        }
    }
}

}  // namespace

// Flags start as CELL_GUARD everywhere. classify rewrites only padded cells, so the outer shell
// keeps stopping light; ids start as air.
Grid::Grid()
    : ids(grid::VOLUME, 0), flags(grid::VOLUME, CELL_GUARD), sky(grid::VOLUME, 0), block(grid::VOLUME, 0) {
    emitters.reserve(1024);
    for (auto& p : pending) p.reserve(1024);
}

void classify(Grid& g, std::span<const std::uint8_t> opaque) {
    if (opaque.empty()) {
        // With no mask, opacity comes from the block table.
        classify_with(g, [](int, std::uint8_t id) { return FLAGS[id]; });
    } else {
        if (opaque.size() != static_cast<std::size_t>(PAD_VOLUME))
            throw std::invalid_argument("light: opacity mask must cover the padded array");
        // A nonzero mask entry makes the cell opaque; the mask is read by padded index.
        classify_with(g, [opaque](int p, std::uint8_t id) { return opaque[p] ? FLAGS_OPAQUE[id] : FLAGS_CLEAR[id]; });
    }
}

void flood(Grid& g) {
    // Sky is flooded first, then block. The two floods are independent, but both use g.pending,
    // and each leaves it empty.
    flood_sky(g);
    flood_block(g);
}

Light compute(std::span<const std::uint8_t> padded, std::span<const std::uint8_t> opaque) {
    if (padded.size() != static_cast<std::size_t>(PAD_VOLUME) || opaque.size() != static_cast<std::size_t>(PAD_VOLUME))
        throw std::invalid_argument("light: padded array and opacity mask must hold 18 x 130 x 18 cells");
    // A fresh Grid is allocated on every call, unlike the mesher, which reuses its workspace's
    // grid.
    Grid g;
    // pz is contiguous in both layouts, so each row copies as PAD_Z bytes.
    for (int px = 0; px < PAD_X; ++px)
        for (int py = 0; py < PAD_Y; ++py)
            std::memcpy(&g.ids[grid::index(px, py, 0)], &padded[pad_index(px, py, 0)], PAD_Z);
    classify(g, opaque);
    flood(g);

    Light out{std::vector<float>(PAD_VOLUME), std::vector<float>(PAD_VOLUME)};
    for (int px = 0; px < PAD_X; ++px)
        for (int py = 0; py < PAD_Y; ++py)
            for (int pz = 0; pz < PAD_Z; ++pz) {
                const int gi = grid::index(px, py, pz);
                const int pi = pad_index(px, py, pz);
                // Levels become fractions: level 12 becomes 0.8.
                out.sky[pi] = static_cast<float>(g.sky[gi]) / 15.0f;
                out.block[pi] = static_cast<float>(g.block[gi]) / 15.0f;
            }
    return out;
}

}  // namespace tv::light
