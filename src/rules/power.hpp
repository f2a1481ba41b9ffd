#pragma once
// The power network. Levers, buttons, pressure plates and lit redstone torches power the redstone
// wire next to them; power runs along the wire, losing one level per wire, lights lamps, switches
// torches off and holds doors open.
//
// It has two halves. `recompute` is a pure pass over the present world: it decides every lamp,
// torch and door from the block states as they stand, then writes the changes. `PowerNetwork` is
// the bookkeeping the game controller owns: which cells of the current dimension hold power blocks,
// when pressed buttons spring back, which plates are stood on, and that one pass runs at the next
// tick after any block change. There are no repeaters and no clocks: one pass per change, never
// repeated until things settle, so a torch that switches in a pass acts only in the next one.
//
// All of it runs on the main thread.

#include "world/block_world.hpp"
#include "world/cell_log.hpp"
#include "world/save.hpp"

#include <glm/vec3.hpp>

#include <compare>
#include <map>
#include <set>
#include <span>

namespace tv::power {

struct Cell {
    int x = 0, y = 0, z = 0;
    auto operator<=>(const Cell&) const = default;
};

using CellSet = std::set<Cell>;

inline constexpr int MAX_LEVEL = 15;           // the level of a wire next to a source
inline constexpr double BUTTON_SECONDS = 1.0;  // a pressed button springs back this long after its last press

// The six face neighbours, in the order +x, -x, +y, -y, +z, -z.
inline constexpr Cell N6[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// The power level of every powered wire cell: the wires next to a source among `positions` get
// MAX_LEVEL, and each further wire one less than the best neighbour it was reached from. Wire
// connects in all six directions. Cells that are not loaded read as air and so carry nothing.
std::map<Cell, int> wire_levels(const BlockReader& world, const CellSet& positions);

// One pass over the tracked power-block cells `positions`. Every decision reads the world as it
// stands before the pass; the changes are written at the end through set_block, lamps and torches
// first (in cell order), then doors. A door moves with the door halves directly above and below it.
// `prev_doors` is the result of the previous pass: those doors close again once nothing powers
// them. Returns the door cells held open by power.
CellSet recompute(BlockWorld& world, const CellSet& positions, const CellSet& prev_doors);

// The controller's bookkeeping of the network of the current dimension.
class PowerNetwork {
public:
    // The chunk manager's block-change hook: called for every block change applied to the current
    // dimension. Tracks power blocks, starts button timers and makes a pass due. Ignored while a
    // pass is writing its own changes.
    void on_block_change(int x, int y, int z, int id);

    // Starts over from a chunk manager's edit log, after loading a world or changing dimension:
    // the tracked cells are those whose last edit is a power block. Held doors and button timers
    // are forgotten (a button pressed at that moment stays pressed until pressed again), and a
    // pass is due. Only power blocks are kept on the way, so a log of millions of cells costs one
    // pass over it and memory for the power blocks alone.
    void rebuild(std::span<const save::BlockEdit> edit_log);
    void rebuild(const save::CellLog& edit_log);

    // One step of play, every frame: buttons whose second is up spring back, plates follow who
    // stands on them (the local player's feet and the feet of every mob), then the pass runs when
    // one is due. The button and plate writes reach on_block_change through the world and so make
    // the pass of this same tick due. An exception from the pass leaves the tick, with the
    // network ready to take block changes again.
    void tick(double dt, BlockWorld& world, const glm::dvec3& player_feet, std::span<const glm::dvec3> mob_feet);

    const CellSet& redstone() const { return redstone_; }
    const CellSet& rs_doors() const { return rs_doors_; }
    const std::map<Cell, double>& button_timers() const { return button_timers_; }
    bool dirty() const { return rs_dirty_; }
    bool updating() const { return rs_updating_; }

private:
    void update_plates(BlockWorld& world, const glm::dvec3& player_feet, std::span<const glm::dvec3> mob_feet);

    CellSet redstone_;                      // cells of the current dimension holding a power block
    CellSet rs_doors_;                      // doors the last pass held open
    std::map<Cell, double> button_timers_;  // pressed button -> seconds until it springs back
    bool rs_dirty_ = false;                 // a pass is due
    bool rs_updating_ = false;              // a pass is writing its changes right now
};

}  // namespace tv::power
