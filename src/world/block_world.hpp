#pragma once
// Read and write access to the blocks of one dimension. The chunk manager implements it; the
// power network, portals and world rules change the world only through it.

#include "blocks/block_registry.hpp"
#include "world/block_reader.hpp"

namespace tv {

class BlockWorld : public BlockReader {
public:
    // Writes `id` into cell (x, y, z): false (and nothing else happens) when y is outside 0..127 or
    // the cell's chunk is not loaded. `notify` false keeps the write from going to the network.
    virtual bool set_block(int x, int y, int z, int id, bool notify) = 0;
    bool set_block(int x, int y, int z, int id) { return set_block(x, y, z, id, true); }

    // Whether the chunk holding world column (x, z) is loaded.
    virtual bool is_loaded(double x, double z) const = 0;

    bool is_solid(int x, int y, int z) const {
        int id = get_block(x, y, z);
        return id >= 0 && id < 256 && IS_SOLID[id];
    }

    // Many writes in a row (a blast, a portal's platform): until the returned scope, and every
    // scope around it, ends, a world may put off the work each write would do on its own (the
    // chunk manager then remeshes each touched chunk once instead of after every write). The
    // world must outlive the scope.
    class WriteBurst {
    public:
        explicit WriteBurst(BlockWorld& w) : w_(&w) { w_->begin_burst(); }
        WriteBurst(WriteBurst&& o) noexcept : w_(o.w_) { o.w_ = nullptr; }
        WriteBurst(const WriteBurst&) = delete;
        WriteBurst& operator=(const WriteBurst&) = delete;
        WriteBurst& operator=(WriteBurst&&) = delete;
        ~WriteBurst() {
            if (w_) w_->end_burst();
        }

    private:
        BlockWorld* w_;
    };
    [[nodiscard]] WriteBurst burst() { return WriteBurst(*this); }

protected:
    virtual void begin_burst() {}
    virtual void end_burst() {}
};

}  // namespace tv
