#pragma once
// A small hand-built world for tests: cells are set one by one or as boxes; everything else is air,
// as are y outside 0..127 and the cells of chunks marked unloaded.

#include "config.hpp"
#include "world/block_world.hpp"
#include "world/chunk.hpp"

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace tv::fakes {

class FakeWorld : public BlockWorld {
public:
    using BlockWorld::set_block;

    // Block writes as the chunk manager makes them: refused outside 0..127 and in unloaded chunks.
    bool set_block(int x, int y, int z, int id, bool /*notify*/) override {
        if (y < 0 || y >= WORLD_HEIGHT || !is_loaded(x, z)) return false;
        set(x, y, z, id);
        writes.push_back({x, y, z, id});
        if (on_write) on_write(x, y, z, id);
        return true;
    }

    bool is_loaded(double x, double z) const override {
        return !unloaded_.count({floor_div(cell_of(x), CHUNK_SIZE), floor_div(cell_of(z), CHUNK_SIZE)});
    }

    struct Write {
        int x, y, z, id;
    };
    std::vector<Write> writes;  // every accepted set_block, in order
    // Called after every accepted set_block, as the chunk manager calls its block-change hook.
    std::function<void(int x, int y, int z, int id)> on_write;

    int get_block(int x, int y, int z) const override {
        if (y < 0 || y >= WORLD_HEIGHT) return 0;
        if (unloaded_.count({floor_div(x, CHUNK_SIZE), floor_div(z, CHUNK_SIZE)})) return 0;
        auto it = cells_.find({x, y, z});
        return it == cells_.end() ? 0 : it->second;
    }

    FakeWorld& set(int x, int y, int z, int id) {
        if (id == 0)
            cells_.erase({x, y, z});
        else
            cells_[{x, y, z}] = id;
        return *this;
    }

    // Every cell of the box x0..x1, y0..y1, z0..z1 (inclusive).
    FakeWorld& fill(int x0, int y0, int z0, int x1, int y1, int z1, int id) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z) set(x, y, z, id);
        return *this;
    }

    FakeWorld& unload_chunk(int cx, int cz) {
        unloaded_.insert({cx, cz});
        return *this;
    }

    // Makes an unloaded chunk loaded again (its cells keep what was set in them).
    FakeWorld& load_chunk(int cx, int cz) {
        unloaded_.erase({cx, cz});
        return *this;
    }

private:
    std::map<std::tuple<int, int, int>, int> cells_;
    std::set<std::pair<int, int>> unloaded_;
};

}  // namespace tv::fakes
