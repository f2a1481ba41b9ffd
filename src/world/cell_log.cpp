/*
 * Keeps a dimension's edited cells as an append-only log of BlockEdit entries in fixed-size pages,
 * with a per-chunk list and, for larger chunks, a per-chunk hash table to find an entry by its
 * cell. set() either rewrites the id of an existing entry or appends a new one and links it into
 * its chunk. find() goes through the chunk index and then through that chunk's list or table.
 * Pages are copy-on-write: pages() and copying mark them shared, and writable() copies a shared
 * page before writing to it.
 */
#include "world/cell_log.hpp"

#include "world/chunk.hpp"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace tv::save {

namespace {

// Counts up from 1 across all threads, so each log gets a log number no other log has and that
// never equals a default Version's 0.
std::uint64_t new_log_serial() {
    static std::atomic<std::uint64_t> serial{0};
    return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The tables keep only the low bits of a hash, so high bits are folded down and multiplied through
// before masking.
std::size_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

// A cell's place within its chunk (16 x 128 x 16 cells), spread over the bits.
std::size_t local_hash(int x, int y, int z) {
    // Gives every cell of a chunk its own number below 16*128*16: (17, 5, -1) becomes ((1*128 +
    // 5)*16 + 15) = 2143.
    const auto local = static_cast<std::uint32_t>(((x & (CHUNK_SIZE - 1)) * WORLD_HEIGHT + (y & (WORLD_HEIGHT - 1))) * CHUNK_SIZE +
                                                  (z & (CHUNK_SIZE - 1)));
    return mix(local);
}

std::size_t chunk_hash(int cx, int cz) {
    // Both chunk coordinates are packed into one 64-bit value, cx in the high half, and mixed
    // together.
    return mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cz));
}

// The smallest power of two that keeps `n` entries at most half full (16 at least).
std::size_t slots_for(std::size_t n) {
    // For example, n = 20 doubles 16 to 32 and then to 64, the first size that is at least 40.
    std::size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    return slots;
}

}  // namespace

std::vector<BlockEdit> CellPages::to_vector() const {
    std::vector<BlockEdit> out;
    out.reserve(size_);
    for_each_run([&](const BlockEdit* run, std::size_t n) { out.insert(out.end(), run, run + n); });
    return out;
}

bool operator==(const CellPages& a, const CellPages& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

CellLog::CellLog() : version_{new_log_serial(), 0} {}

// The copy takes the entries by sharing their pages and copies only the used part of each
// next-link page. Both logs' pages are then marked shared, so whichever log writes first copies
// the page. It starts at version changes 0 under a new log number.
CellLog::CellLog(const CellLog& other)
    : pages_(other.pages_), size_(other.size_), chunks_(other.chunks_), chunk_index_(other.chunk_index_),
      version_{new_log_serial(), 0} {
    next_.reserve(other.next_.size());
    for (std::size_t p = 0; p < other.next_.size(); ++p) {
        next_.push_back(std::unique_ptr<NextPage>(new NextPage));
        std::copy_n(other.next_[p]->at, std::min(CELL_PAGE, size_ - p * CELL_PAGE), next_.back()->at);
    }
    for (const PageRef& p : other.pages_) p.shared = true;
    for (PageRef& p : pages_) p.shared = true;
}

CellLog::CellLog(CellLog&& other) noexcept
    : pages_(std::move(other.pages_)), size_(std::exchange(other.size_, 0)), next_(std::move(other.next_)),
      chunks_(std::move(other.chunks_)), chunk_index_(std::move(other.chunk_index_)),
      last_chunk_(std::exchange(other.last_chunk_, END)), version_(std::exchange(other.version_, {new_log_serial(), 0})) {
    // A moved-from vector is only in a valid state, so the vectors are cleared here to leave the
    // source empty as the header promises.
    other.pages_.clear();
    other.next_.clear();
    other.chunks_.clear();
    other.chunk_index_.clear();
}

CellLog& CellLog::operator=(CellLog&& other) noexcept {
    if (this != &other) {
        pages_ = std::move(other.pages_);
        size_ = std::exchange(other.size_, 0);
        next_ = std::move(other.next_);
        chunks_ = std::move(other.chunks_);
        chunk_index_ = std::move(other.chunk_index_);
        last_chunk_ = std::exchange(other.last_chunk_, END);
        version_ = std::exchange(other.version_, {new_log_serial(), 0});
        other.pages_.clear();
        other.next_.clear();
        other.chunks_.clear();
        other.chunk_index_.clear();
    }
    return *this;
}

CellLog& CellLog::operator=(const CellLog& other) {
    // Builds the copy first and then moves it in, so a throwing copy leaves this log unchanged.
    if (this != &other) *this = CellLog(other);
    return *this;
}

CellPages CellLog::pages() const {
    CellPages out;
    out.pages_.reserve(pages_.size());
    for (const PageRef& p : pages_) {
        // Once it is marked shared, the log will copy this page before changing it, so the
        // snapshot's view stays fixed.
        p.shared = true;
        out.pages_.push_back(p.page);
    }
    out.size_ = size_;
    return out;
}

std::vector<BlockEdit> CellLog::to_vector() const { return pages().to_vector(); }

BlockEdit& CellLog::writable(std::size_t i) {
    PageRef& p = pages_[i >> CELL_PAGE_SHIFT];
    if (p.shared) {
        // The entries written so far go into a page of the log's own.
        const std::size_t start = i & ~(CELL_PAGE - 1), used = std::min(CELL_PAGE, size_ - start);
        auto copy = std::make_shared<CellPage>();
        std::copy_n(p.page->cells(), used, copy->cells());
        p.page = std::move(copy);
        p.shared = false;
    }
    return p.page->cells()[i & (CELL_PAGE - 1)];
}

std::uint32_t CellLog::find_chunk(int cx, int cz) const {
    // Edits come a chunk at a time, so the chunk found last is checked before probing.
    if (last_chunk_ != END && chunks_[last_chunk_].cx == cx && chunks_[last_chunk_].cz == cz) return last_chunk_;
    if (chunk_index_.empty()) return END;
    const std::size_t mask = chunk_index_.size() - 1;
    // The index is kept at most half full, so probing always reaches an empty slot and ends.
    for (std::size_t at = chunk_hash(cx, cz) & mask;; at = (at + 1) & mask) {
        const std::uint32_t place = chunk_index_[at];
        if (place == 0) return END;
        const Chunk& c = chunks_[place - 1];
        if (c.cx == cx && c.cz == cz) return last_chunk_ = place - 1;
    }
}

std::uint32_t CellLog::add_chunk(int cx, int cz) {
    // The index grows before the insert. With 8 chunks in 16 slots, a ninth needs 18 > 16 slots,
    // so the index is rebuilt with slots_for(9) = 32.
    if (2 * (chunks_.size() + 1) > chunk_index_.size()) grow_chunk_index(slots_for(chunks_.size() + 1));
    const auto place = static_cast<std::uint32_t>(chunks_.size());
    chunks_.push_back({cx, cz, END, END, 0, {}});
    const std::size_t mask = chunk_index_.size() - 1;
    std::size_t at = chunk_hash(cx, cz) & mask;
    while (chunk_index_[at] != 0) at = (at + 1) & mask;
    chunk_index_[at] = place + 1;
    return last_chunk_ = place;
}

void CellLog::grow_chunk_index(std::size_t slots) {
    chunk_index_.assign(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        std::size_t at = chunk_hash(chunks_[i].cx, chunks_[i].cz) & mask;
        while (chunk_index_[at] != 0) at = (at + 1) & mask;
        chunk_index_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

void CellLog::table_insert(Chunk& c, std::uint32_t place) const {
    const BlockEdit& e = (*this)[place];
    const std::size_t mask = c.table.size() - 1;
    std::size_t at = local_hash(e.x, e.y, e.z) & mask;
    while (c.table[at] != 0) at = (at + 1) & mask;
    c.table[at] = place + 1;
}

void CellLog::grow_table(Chunk& c, std::size_t slots) const {
    c.table.assign(slots, 0);
    // The rebuild walks the chunk's list, which must already include any entry being added.
    for (std::uint32_t at = c.first; at != END; at = next(at)) table_insert(c, at);
}

std::uint32_t CellLog::find(int x, int y, int z) const {
    const std::uint32_t ci = find_chunk(floor_div(x, CHUNK_SIZE), floor_div(z, CHUNK_SIZE));
    if (ci == END) return END;
    const Chunk& c = chunks_[ci];
    const auto same = [&](std::uint32_t place) {
        const BlockEdit& e = (*this)[place];
        return e.x == x && e.y == y && e.z == z;
    };
    // A chunk with at most LISTED_CELLS cells has no table, so its list is searched instead.
    if (c.table.empty()) {
        for (std::uint32_t at = c.first; at != END; at = next(at))
            if (same(at)) return at;
        return END;
    }
    const std::size_t mask = c.table.size() - 1;
    for (std::size_t at = local_hash(x, y, z) & mask;; at = (at + 1) & mask) {
        const std::uint32_t place = c.table[at];
        if (place == 0) return END;
        if (same(place - 1)) return place - 1;
    }
}

bool CellLog::contains(int x, int y, int z) const { return find(x, y, z) != END; }

std::optional<int> CellLog::last_id(int x, int y, int z) const {
    const std::uint32_t at = find(x, y, z);
    if (at == END) return std::nullopt;
    return (*this)[at].id;
}

void CellLog::reserve(std::size_t cells) {
    // Places are 32-bit and END is reserved, so a count at END or above can never be indexed. Only
    // the page-pointer vectors are reserved here, not the pages themselves.
    if (cells >= END) throw std::length_error("too many edited cells");
    next_.reserve((cells + CELL_PAGE - 1) / CELL_PAGE);
    pages_.reserve((cells + CELL_PAGE - 1) / CELL_PAGE);
}

bool CellLog::set(int x, int y, int z, int id) {
    // The count goes up even when the same id is written again, so the version changes on every
    // set.
    ++version_.changes;
    if (const std::uint32_t place = find(x, y, z); place != END) {
        writable(place).id = id;
        return false;
    }
    // The check comes before any state changes, so a throw leaves the log as it was.
    if (size_ + 1 >= END) throw std::length_error("too many edited cells");
    const auto place = static_cast<std::uint32_t>(size_);
    if ((size_ & (CELL_PAGE - 1)) == 0) {
        pages_.push_back({std::make_shared<CellPage>(), false});
        next_.push_back(std::unique_ptr<NextPage>(new NextPage));  // (written as it is used, not cleared)
    }
    // At this point size_ does not yet count the new entry, so writable() copies only the older
    // entries of a shared page.
    writable(place) = {x, y, z, id};
    ++size_;
    next(place) = END;

    const int cx = floor_div(x, CHUNK_SIZE), cz = floor_div(z, CHUNK_SIZE);
    std::uint32_t ci = find_chunk(cx, cz);
    if (ci == END) ci = add_chunk(cx, cz);
    Chunk& c = chunks_[ci];
    if (c.first == END) c.first = place;
    else next(c.last) = place;
    c.last = place;
    ++c.count;
    // At the 17th cell, the table is empty and 34 > 0, so grow_table(64) builds it from the list,
    // which already holds this cell. At the 33rd cell, 66 > 64 grows it to 128; in between, each
    // cell is only inserted.
    if (c.count > LISTED_CELLS) {
        if (2 * c.count > c.table.size()) grow_table(c, slots_for(c.count));
        else table_insert(c, place);
    }
    return true;
}

bool operator==(const CellLog& a, const CellLog& b) {
    // Equality compares only the entries in order; versions and chunk indexes play no part.
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

bool operator==(const CellLog& a, const std::vector<BlockEdit>& b) {
    if (a.size_ != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace tv::save
