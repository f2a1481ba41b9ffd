#pragma once
// The cells one dimension of a running world has edited: each cell once, with the id written to it
// last, in the order in which the cells were first edited. This is what the edits file holds of the
// dimension, and what a chunk writes back into itself when it is generated again.
//
// Worlds that an earlier game saved hold millions of cells, so the log costs a few words a cell
// and a save never copies it: the entries live in pages that a snapshot (pages()) shares. A page a
// snapshot holds is never written again; the log writes into a copy of it instead, so a snapshot
// stays as it was taken, may be read on any thread, and costs a few pointers when taken.
//
// The log itself belongs to one thread (the main thread, like the chunk manager that owns it).

#include "world/block_edit.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace tv::save {

inline constexpr std::size_t CELL_PAGE_SHIFT = 14;
inline constexpr std::size_t CELL_PAGE = std::size_t{1} << CELL_PAGE_SHIFT;  // entries a page holds

// The storage of CELL_PAGE entries. Made without filling it: the log writes each entry as it grows
// into it, so a page costs memory only as far as it is used.
struct CellPage {
    CellPage() noexcept {}  // (not "= default": that would clear all of it first)
    CellPage(const CellPage&) = delete;
    CellPage& operator=(const CellPage&) = delete;
    BlockEdit* cells() { return std::launder(reinterpret_cast<BlockEdit*>(raw)); }
    const BlockEdit* cells() const { return std::launder(reinterpret_cast<const BlockEdit*>(raw)); }

private:
    alignas(BlockEdit) unsigned char raw[CELL_PAGE * sizeof(BlockEdit)];
};

// The entries of a log as a snapshot took them: they never change.
class CellPages {
public:
    CellPages() = default;
    CellPages(const CellPages&) = default;
    CellPages& operator=(const CellPages&) = default;
    // Pages moved from are empty.
    CellPages(CellPages&& other) noexcept : pages_(std::move(other.pages_)), size_(std::exchange(other.size_, 0)) {}
    CellPages& operator=(CellPages&& other) noexcept {
        pages_ = std::move(other.pages_);
        size_ = std::exchange(other.size_, 0);
        other.pages_.clear();
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const BlockEdit& operator[](std::size_t i) const { return pages_[i >> CELL_PAGE_SHIFT]->cells()[i & (CELL_PAGE - 1)]; }
    // Calls f(first, count) for each run of entries that lie together, in order.
    template <class F>
    void for_each_run(F&& f) const {
        for (std::size_t p = 0; p * CELL_PAGE < size_; ++p) f(pages_[p]->cells(), std::min(CELL_PAGE, size_ - p * CELL_PAGE));
    }
    std::vector<BlockEdit> to_vector() const;
    friend bool operator==(const CellPages& a, const CellPages& b);

private:
    friend class CellLog;
    std::vector<std::shared_ptr<const CellPage>> pages_;
    std::size_t size_ = 0;
};

class CellLog {
public:
    // Changes the log went through: two logs (or one at two times) with the same version hold the
    // same entries. A log's first version is unlike any other log's.
    struct Version {
        std::uint64_t log = 0, changes = 0;
        bool operator==(const Version&) const = default;
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = BlockEdit;
        using difference_type = std::ptrdiff_t;
        using pointer = const BlockEdit*;
        using reference = const BlockEdit&;
        const_iterator() = default;
        const_iterator(const CellLog* log, std::size_t at) : log_(log), at_(static_cast<difference_type>(at)) {}
        reference operator*() const { return (*log_)[static_cast<std::size_t>(at_)]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() { return *this += 1; }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator& operator--() { return *this -= 1; }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --*this;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }
        auto operator<=>(const const_iterator& o) const { return at_ <=> o.at_; }

    private:
        const CellLog* log_ = nullptr;
        difference_type at_ = 0;
    };

    CellLog();
    // A copy shares the pages, as a snapshot does, and has an index of its own.
    CellLog(const CellLog& other);
    CellLog& operator=(const CellLog& other);
    // A log moved from is empty.
    CellLog(CellLog&& other) noexcept;
    CellLog& operator=(CellLog&& other) noexcept;

    // --- reading ---
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const BlockEdit& operator[](std::size_t i) const { return pages_[i >> CELL_PAGE_SHIFT].page->cells()[i & (CELL_PAGE - 1)]; }
    const BlockEdit& front() const { return (*this)[0]; }
    const BlockEdit& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    bool contains(int x, int y, int z) const;
    // The id written last to the cell; none when the log holds no entry of it.
    std::optional<int> last_id(int x, int y, int z) const;
    Version version() const { return version_; }
    // The entries as they stand now, for another thread or for later: every page is shared from
    // now on, so whatever the log does next leaves them as they are.
    CellPages pages() const;
    std::vector<BlockEdit> to_vector() const;

    // The cells of chunk (cx, cz) (16 x 16 columns), in the order they were first edited.
    template <class F>
    void for_chunk(int cx, int cz, F&& f) const {
        const std::uint32_t c = find_chunk(cx, cz);
        if (c == END) return;
        for (std::uint32_t at = chunks_[c].first; at != END; at = next(at)) f((*this)[at]);
    }
    // Every chunk that holds cells, in the order each first got one: f(cx, cz).
    template <class F>
    void for_each_chunk(F&& f) const {
        for (const Chunk& c : chunks_) f(c.cx, c.cz);
    }

    // --- writing ---
    // Writes `id` as the last id of the cell: its entry changes, or a new entry ends the log.
    // True when the cell is new to the log.
    bool set(int x, int y, int z, int id);
    // Makes room for `cells` cells in all, so that filling the log up to there moves nothing.
    void reserve(std::size_t cells);

    friend bool operator==(const CellLog& a, const CellLog& b);
    friend bool operator==(const CellLog& a, const std::vector<BlockEdit>& b);

private:
    static constexpr std::uint32_t END = 0xffffffffu;
    // A chunk with more cells than this finds them through a table of its own; a smaller one by
    // walking its list.
    static constexpr std::uint32_t LISTED_CELLS = 16;

    struct PageRef {
        std::shared_ptr<CellPage> page;
        // A snapshot holds the page too: it is copied before it is written. (Marking a page shared
        // changes nothing the log holds, so a const log may do it.)
        mutable bool shared = false;
    };
    // The cells of one chunk: a list through next() in first-edit order and, past LISTED_CELLS, an
    // open-addressing table (at most half full) of the places of its entries plus one (0: empty).
    // Edits come a chunk at a time, so the table in use is small and near at hand.
    struct Chunk {
        int cx = 0, cz = 0;
        std::uint32_t first = END, last = END, count = 0;
        std::vector<std::uint32_t> table;
    };

    // Per entry, the next entry of its chunk (END: the last), in pages like the entries': a log of
    // millions of cells grows without ever moving what it holds.
    struct NextPage {
        std::uint32_t at[CELL_PAGE];
    };
    std::uint32_t next(std::uint32_t i) const { return next_[i >> CELL_PAGE_SHIFT]->at[i & (CELL_PAGE - 1)]; }
    std::uint32_t& next(std::uint32_t i) { return next_[i >> CELL_PAGE_SHIFT]->at[i & (CELL_PAGE - 1)]; }

    BlockEdit& writable(std::size_t i);
    // The place of the cell's entry in the log, or END.
    std::uint32_t find(int x, int y, int z) const;
    std::uint32_t find_chunk(int cx, int cz) const;
    std::uint32_t add_chunk(int cx, int cz);
    void grow_chunk_index(std::size_t slots);
    void table_insert(Chunk& c, std::uint32_t place) const;
    void grow_table(Chunk& c, std::size_t slots) const;

    std::vector<PageRef> pages_;
    std::size_t size_ = 0;
    std::vector<std::unique_ptr<NextPage>> next_;
    std::vector<Chunk> chunks_;  // in the order each first got a cell
    // Open addressing, at most half full: the place of each chunk in chunks_ plus one (0: empty).
    std::vector<std::uint32_t> chunk_index_;
    mutable std::uint32_t last_chunk_ = END;  // the chunk looked up last, tried first
    Version version_;
};

}  // namespace tv::save
