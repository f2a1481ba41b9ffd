#pragma once
// Read access to the blocks of one dimension. The chunk manager implements it; collision and the
// look ray read the world only through it, so they run just as well over small hand-built worlds.

#include <cmath>

namespace tv {

class BlockReader {
public:
    virtual ~BlockReader() = default;
    // The block id of cell (x, y, z): air (0) below y 0, at y 128 and above, and in chunks that are
    // not loaded.
    virtual int get_block(int x, int y, int z) const = 0;

protected:
    BlockReader() = default;
    BlockReader(const BlockReader&) = default;
    BlockReader& operator=(const BlockReader&) = default;
};

// The cell that holds coordinate v (floor, so -0.5 lies in cell -1). Positions far outside any
// world (beyond +-2^30) and NaN are pinned, so no cell index can overflow.
inline int cell_of(double v) {
    constexpr double LIMIT = 1073741824.0;
    if (std::isnan(v)) return 0;
    double f = std::floor(v);
    if (f < -LIMIT) f = -LIMIT;
    if (f > LIMIT) f = LIMIT;
    return static_cast<int>(f);
}

}  // namespace tv
