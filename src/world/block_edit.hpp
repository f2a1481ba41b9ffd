#pragma once
// One block edit of a world: the cell (x, y, z) and the block id written there.

namespace tv::save {

struct BlockEdit {
    int x = 0, y = 0, z = 0, id = 0;
    bool operator==(const BlockEdit&) const = default;
};

}  // namespace tv::save
