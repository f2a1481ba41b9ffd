#pragma once
// One dimension's block edits as the relay keeps them: the last write to every cell, in the order
// of those last writes. Replaying it gives the same blocks as replaying every edit ever received,
// while its size follows the number of cells touched, not the number of edits: a peer rewriting
// one cell forever keeps one entry.

#include "net/messages.hpp"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tv::net {

class EditLog {
public:
    // Records `e`. A cell already in the log moves to the end with its new block; a new cell is
    // only taken when `new_cell_allowed`. False when the edit was refused.
    bool add(const Edit& e, bool new_cell_allowed);
    bool has_cell(const Edit& e) const;
    // The last write of every cell, oldest first.
    std::vector<Edit> snapshot() const;
    std::size_t cells() const { return index_.size(); }
    // Counts the edits taken: two snapshots at one version are alike, so a copy of the log made
    // for one peer serves every other peer until the log changes.
    std::uint64_t version() const { return version_; }
    // Entries held, the replaced ones included. Once they outnumber the live ones by more than
    // the cells plus COMPACT_SLACK, the replaced ones are dropped.
    std::size_t stored() const { return entries_.size(); }
    static constexpr std::size_t COMPACT_SLACK = 4096;

private:
    static std::uint64_t key(const Edit& e);
    void compact();

    std::vector<Edit> entries_;  // in write order; an entry a later write replaced is marked dead
    std::vector<bool> dead_;
    std::unordered_map<std::uint64_t, std::uint32_t> index_;  // cell -> its live entry
    std::uint64_t version_ = 0;
};

}  // namespace tv::net
