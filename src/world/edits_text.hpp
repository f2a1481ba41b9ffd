#pragma once
// The text of the edits file, as a save writes it: the object of the dimensions in the save-file
// form ({"overworld": [[x, y, z, id], ...], "nether": [...]}), one entry per cell.

#include "world/save.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace tv::save {

// The text made a piece at a time, so that the file of a world of millions of cells is written
// without its text ever being held whole. A name given twice holds the last list, at the place of
// the first; each dimension's entries are its `cells` as they stand when it has any, else its
// `edits` collapsed by _dedupe_edits. The dimensions must outlive it and stay as they are.
class EditsText {
public:
    static constexpr std::size_t PIECE = std::size_t{1} << 20;

    explicit EditsText(const std::vector<DimensionEdits>& dims);
    // The length of the whole text in bytes, at most: a bound taken from the count of entries
    // and the widest entry, or the exact length where that bound passes `cap`.
    std::size_t size_within(std::size_t cap) const;
    // Replaces `out` by the next piece of the text (whole entries, some `bytes` long); false when
    // the text is done.
    bool next(std::string& out, std::size_t bytes = PIECE);

private:
    struct Dim {
        const DimensionEdits* source = nullptr;
        std::vector<BlockEdit> collapsed;  // its edits collapsed, when it has no cells
        std::size_t size() const { return source->cells.empty() ? collapsed.size() : source->cells.size(); }
        const BlockEdit& at(std::size_t i) const { return source->cells.empty() ? collapsed[i] : source->cells[i]; }
    };
    std::size_t exact_size() const;
    std::vector<Dim> dims_;
    std::vector<std::string> heads_;  // per dimension: what comes before its first entry
    std::size_t dim_ = 0, entry_ = 0;
    bool started_ = false, in_dim_ = false, ended_ = false;
};

// The whole text at once.
std::string edits_text(const std::vector<DimensionEdits>& dims);

}  // namespace tv::save
