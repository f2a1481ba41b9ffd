#include "rules/power.hpp"

#include "blocks/block_registry.hpp"

#include <cmath>
#include <deque>
#include <utility>
#include <vector>

namespace tv::power {
namespace {

Cell operator+(const Cell& a, const Cell& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

int block_at(const BlockReader& world, const Cell& c) { return world.get_block(c.x, c.y, c.z); }

bool is_door(int id) { return id == DOOR_CLOSED || id == DOOR_OPEN; }
bool is_lamp(int id) { return id == LAMP_OFF || id == LAMP_ON; }
bool is_rtorch(int id) { return id == RTORCH_ON || id == RTORCH_OFF; }
bool is_plate(int id) { return id == PLATE_OFF || id == PLATE_ON; }

// The world as it stood when the pass began, with the wire levels worked out from it.
class Snapshot {
public:
    Snapshot(const BlockReader& world, const CellSet& positions)
        : world_(world), levels_(wire_levels(world, positions)) {}

    int block(const Cell& c) const { return block_at(world_, c); }

    int level(const Cell& c) const {
        auto it = levels_.find(c);
        return it == levels_.end() ? 0 : it->second;
    }

    const std::map<Cell, int>& levels() const { return levels_; }

    bool powered(const Cell& c) const { return blocks::is_redstone_source(block(c)) || level(c) > 0; }

    // One of the six neighbours of c is powered, leaving out the cell `except`.
    bool next_to_power(const Cell& c, const Cell* except = nullptr) const {
        for (const Cell& d : N6) {
            Cell n = c + d;
            if (except && n == *except) continue;
            if (powered(n)) return true;
        }
        return false;
    }

private:
    const BlockReader& world_;
    std::map<Cell, int> levels_;
};

}  // namespace

std::map<Cell, int> wire_levels(const BlockReader& world, const CellSet& positions) {
    std::map<Cell, int> levels;
    std::deque<Cell> queue;
    auto raise = [&](const Cell& n, int lv) {
        if (block_at(world, n) != REDSTONE_WIRE) return;
        auto [it, fresh] = levels.try_emplace(n, lv);
        if (!fresh) {
            if (it->second >= lv) return;
            it->second = lv;
        }
        queue.push_back(n);
    };
    for (const Cell& c : positions) {
        if (!blocks::is_redstone_source(block_at(world, c))) continue;
        for (const Cell& d : N6) raise(c + d, MAX_LEVEL);
    }
    while (!queue.empty()) {
        Cell c = queue.front();
        queue.pop_front();
        int lv = levels[c];
        if (lv <= 1) continue;
        for (const Cell& d : N6) raise(c + d, lv - 1);
    }
    return levels;
}

CellSet recompute(BlockWorld& world, const CellSet& positions, const CellSet& prev_doors) {
    const Snapshot before(world, positions);
    std::vector<std::pair<Cell, int>> changes;

    // Lamps and redstone torches, in cell order.
    for (const Cell& c : positions) {
        int id = before.block(c);
        int want = id;
        if (is_lamp(id)) {
            want = before.next_to_power(c) ? LAMP_ON : LAMP_OFF;
        } else if (is_rtorch(id)) {
            // A torch goes off when the block it stands on is powered or touches power; its own
            // power does not count.
            Cell mount = c + Cell{0, -1, 0};
            bool off = before.powered(mount) || before.next_to_power(mount, &c);
            want = off ? RTORCH_OFF : RTORCH_ON;
        }
        if (want != id) changes.emplace_back(c, want);
    }

    // Doors touching power are held open.
    CellSet held;
    auto hold_around = [&](const Cell& c) {
        for (const Cell& d : N6) {
            Cell n = c + d;
            if (is_door(before.block(n))) held.insert(n);
        }
    };
    for (const Cell& c : positions)
        if (before.powered(c)) hold_around(c);
    for (const auto& [c, lv] : before.levels())
        if (lv > 0) hold_around(c);

    for (const Cell& c : held)
        if (before.block(c) == DOOR_CLOSED) changes.emplace_back(c, DOOR_OPEN);
    // A door that lost its power closes, unless its other half is still held open: closing this
    // half would shut that one too.
    for (const Cell& c : prev_doors) {
        if (held.count(c) || before.block(c) != DOOR_OPEN) continue;
        if (held.count(c + Cell{0, 1, 0}) || held.count(c + Cell{0, -1, 0})) continue;
        changes.emplace_back(c, DOOR_CLOSED);
    }

    for (const auto& [c, id] : changes) {
        world.set_block(c.x, c.y, c.z, id);
        if (!is_door(id)) continue;
        for (int dy : {1, -1}) {
            Cell half{c.x, c.y + dy, c.z};
            if (is_door(block_at(world, half))) world.set_block(half.x, half.y, half.z, id);
        }
    }
    return held;
}

void PowerNetwork::on_block_change(int x, int y, int z, int id) {
    if (rs_updating_) return;
    Cell c{x, y, z};
    if (blocks::is_redstone_block(id)) {
        redstone_.insert(c);
        if (id == BUTTON_ON) button_timers_[c] = BUTTON_SECONDS;
    } else {
        redstone_.erase(c);
        button_timers_.erase(c);
    }
    rs_dirty_ = true;
}

namespace {

// The cells whose last edit in `log` (in order) is a power block.
template <class Log>
CellSet power_cells(const Log& log) {
    CellSet out;
    for (const save::BlockEdit& e : log) {
        if (blocks::is_redstone_block(e.id)) out.insert({e.x, e.y, e.z});
        else if (!out.empty()) out.erase({e.x, e.y, e.z});
    }
    return out;
}

}  // namespace

void PowerNetwork::rebuild(std::span<const save::BlockEdit> edit_log) {
    redstone_ = power_cells(edit_log);
    rs_doors_.clear();
    button_timers_.clear();
    rs_dirty_ = true;
}

void PowerNetwork::rebuild(const save::CellLog& edit_log) {
    // The log holds each cell once, with its last id.
    redstone_.clear();
    for (const save::BlockEdit& e : edit_log)
        if (blocks::is_redstone_block(e.id)) redstone_.insert({e.x, e.y, e.z});
    rs_doors_.clear();
    button_timers_.clear();
    rs_dirty_ = true;
}

void PowerNetwork::tick(double dt, BlockWorld& world, const glm::dvec3& player_feet,
                        std::span<const glm::dvec3> mob_feet) {
    if (!(dt > 0.0)) dt = 0.0;  // a frame never runs time backwards, and NaN would stall every timer

    // Buttons. The timers are settled before any write, since the writes come back to
    // on_block_change.
    std::vector<Cell> expired;
    for (auto& [c, left] : button_timers_) {
        left -= dt;
        if (left <= 0.0) expired.push_back(c);
    }
    for (const Cell& c : expired) button_timers_.erase(c);
    for (const Cell& c : expired)
        if (block_at(world, c) == BUTTON_ON) world.set_block(c.x, c.y, c.z, BUTTON_OFF);

    update_plates(world, player_feet, mob_feet);

    if (!rs_dirty_) return;
    rs_dirty_ = false;
    rs_updating_ = true;
    struct ClearOnExit {
        bool& flag;
        ~ClearOnExit() { flag = false; }
    } clear{rs_updating_};
    rs_doors_ = recompute(world, redstone_, rs_doors_);
}

void PowerNetwork::update_plates(BlockWorld& world, const glm::dvec3& player_feet,
                                 std::span<const glm::dvec3> mob_feet) {
    auto stands_on = [](const glm::dvec3& p, const Cell& c) {
        return std::floor(p.x) == c.x && std::floor(p.z) == c.z && std::abs(p.y - c.y) < 0.5;
    };
    // The writes below come back to on_block_change, so walk a copy of the tracked cells.
    const std::vector<Cell> cells(redstone_.begin(), redstone_.end());
    for (const Cell& c : cells) {
        int id = block_at(world, c);
        if (!is_plate(id)) continue;
        bool pressed = stands_on(player_feet, c);
        for (const glm::dvec3& p : mob_feet) pressed = pressed || stands_on(p, c);
        int want = pressed ? PLATE_ON : PLATE_OFF;
        if (want != id) world.set_block(c.x, c.y, c.z, want);
    }
}

}  // namespace tv::power
