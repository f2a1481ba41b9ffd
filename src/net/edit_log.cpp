/*
 * Keeps three structures in step: each taken edit is appended to entries_ with a false flag in
 * dead_, and index_ maps the cell's packed key to the position of its live entry. A rewrite of a
 * known cell only flags the old entry, so add stays cheap. compact() later squeezes out the
 * flagged entries and rewrites every stored position, which means positions held in index_ are
 * valid only between compactions.
 */
#include "net/edit_log.hpp"

namespace tv::net {

namespace {

// Cells reach the log already checked: |x|, |z| <= CELL_LIMIT (under 2^25) and y inside the world.
constexpr std::int64_t XZ_BIAS = std::int64_t{1} << 25;
static_assert(CELL_LIMIT < XZ_BIAS);

}  // namespace

// Packs x and z, each biased by 2^25 into 0..2^26-1, into bits 38..63 and 12..37, and y into bits
// 0..11. For example, x = -1 becomes 2^25 - 1. Keys stay distinct only while y fits in 12 bits.
std::uint64_t EditLog::key(const Edit& e) {
    const auto x = static_cast<std::uint64_t>(e.x + XZ_BIAS) & 0x3ffffff;
    const auto z = static_cast<std::uint64_t>(e.z + XZ_BIAS) & 0x3ffffff;
    const auto y = static_cast<std::uint64_t>(e.y) & 0xfff;
    return (x << 38) | (z << 12) | y;
}

bool EditLog::has_cell(const Edit& e) const { return index_.count(key(e)) != 0; }

bool EditLog::add(const Edit& e, bool new_cell_allowed) {
    const std::uint64_t k = key(e);
    auto it = index_.find(k);
    if (it == index_.end()) {
        if (!new_cell_allowed) return false;
        it = index_.emplace(k, 0).first;
    } else {
        // The old entry is flagged before the cell is repointed, so snapshot and compact skip it
        // from now on.
        dead_[it->second] = true;
    }
    it->second = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(e);
    dead_.push_back(false);
    ++version_;
    // With 100 live cells, compaction runs once more than 2*100 + 4096 = 4296 entries are held.
    if (entries_.size() > 2 * index_.size() + COMPACT_SLACK) compact();
    return true;
}

void EditLog::compact() {
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (dead_[i]) continue;
        entries_[out] = entries_[i];
        // Every live key is already in index_, so this only overwrites positions and never adds a
        // cell.
        index_[key(entries_[out])] = static_cast<std::uint32_t>(out);
        ++out;
    }
    entries_.resize(out);
    // Every entry left is live, so all flags restart as false.
    dead_.assign(out, false);
}

std::vector<Edit> EditLog::snapshot() const {
    std::vector<Edit> out;
    out.reserve(index_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!dead_[i]) out.push_back(entries_[i]);
    return out;
}

}  // namespace tv::net
