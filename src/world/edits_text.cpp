/*
 * Builds the text of the edits file a piece at a time. The constructor keeps one slot per distinct
 * dimension name, collapses the edits of any dimension without cells and prepares each dimension's
 * head. `next` then resumes from dim_, entry_ and in_dim_, appending whole entries until a piece
 * reaches its budget. `size_within` and `exact_size` measure that same text without building it.
 */
#include "world/edits_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace tv::save {

namespace {

// Sixteen bytes hold any int, whose longest text is eleven characters, so the conversion is not
// checked.
void append_int(std::string& out, int v) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

std::size_t int_text_length(int v) {
    char buf[16];
    return static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
}

// "[x, y, z, id]": four numbers, three ", " and the brackets.
constexpr std::size_t ENTRY_FRAME = 2 + 3 * 2;

}  // namespace

EditsText::EditsText(const std::vector<DimensionEdits>& dims) {
    std::vector<const DimensionEdits*> named;
    for (const DimensionEdits& d : dims) {
        // A repeated name replaces the pointer in place, so [a, b, a2] becomes [a2, b].
        const auto same = std::find_if(named.begin(), named.end(), [&](const DimensionEdits* n) { return n->dim == d.dim; });
        if (same == named.end()) named.push_back(&d);
        else *same = &d;
    }
    for (const DimensionEdits* d : named) {
        Dim dim;
        dim.source = d;
        if (d->cells.empty()) dim.collapsed = _dedupe_edits(d->edits);
        dims_.push_back(std::move(dim));
        // Only heads after the first begin with ", ", and the name is encoded as JSON so quotes
        // and escapes read back.
        heads_.push_back((heads_.empty() ? "" : ", ") + json_text(nlohmann::ordered_json(d->dim)) + ": [");
    }
}

std::size_t EditsText::size_within(std::size_t cap) const {
    std::size_t bound = 2;  // the braces
    // The +1 is each list's closing bracket; only a bound past `cap` costs a walk over every
    // entry.
    for (std::size_t i = 0; i < dims_.size(); ++i) bound += heads_[i].size() + 1 + dims_[i].size() * MAX_EDIT_ENTRY_TEXT;
    return bound <= cap ? bound : exact_size();
}

std::size_t EditsText::exact_size() const {
    std::size_t size = 2;
    for (std::size_t i = 0; i < dims_.size(); ++i) {
        const Dim& d = dims_[i];
        size += heads_[i].size() + 1;
        for (std::size_t k = 0; k < d.size(); ++k) {
            const BlockEdit& e = d.at(k);
            // For example, [1, -2, 3, 7] takes 8 + 1 + 2 + 1 + 1 = 13 bytes.
            size += (k ? 2 : 0) + ENTRY_FRAME + int_text_length(e.x) + int_text_length(e.y) + int_text_length(e.z) +
                    int_text_length(e.id);
        }
    }
    return size;
}

bool EditsText::next(std::string& out, std::size_t bytes) {
    out.clear();
    if (ended_) return false;
    if (!started_) {
        out += '{';
        started_ = true;
    }
    while (out.size() < bytes && dim_ < dims_.size()) {
        const Dim& d = dims_[dim_];
        if (!in_dim_) {
            out += heads_[dim_];
            in_dim_ = true;
        }
        const std::size_t n = d.size();
        // The budget is checked before each entry, so a piece may pass `bytes` by one entry and
        // closing brackets.
        for (; entry_ < n && out.size() < bytes; ++entry_) {
            const BlockEdit& e = d.at(entry_);
            out += entry_ ? ", [" : "[";
            append_int(out, e.x);
            out += ", ";
            append_int(out, e.y);
            out += ", ";
            append_int(out, e.z);
            out += ", ";
            append_int(out, e.id);
            out += ']';
        }
        // Leaving in_dim_ set makes the next call continue this list without repeating its head.
        if (entry_ < n) break;
        out += ']';
        ++dim_;
        entry_ = 0;
        in_dim_ = false;
    }
    // With no dimensions, the first call gives "{}" and ends.
    if (dim_ == dims_.size()) {
        out += '}';
        ended_ = true;
    }
    return true;
}

std::string edits_text(const std::vector<DimensionEdits>& dims) {
    EditsText text(dims);
    std::string out, piece;
    while (text.next(piece)) out += piece;
    return out;
}

}  // namespace tv::save
