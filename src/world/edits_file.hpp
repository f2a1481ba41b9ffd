#pragma once
// The edits file: per dimension, one [x, y, z, id] entry for every cell that was ever edited.
// Large worlds hold millions of entries, so the file is written straight from the lists and read
// as a stream that keeps nothing but the lists, never as a tree of the whole file.

#include "util/files.hpp"
#include "world/save.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tv::save {

// Whether (x, y, z) names a cell of the world within COORD_LIMIT.
bool valid_cell(std::int64_t x, std::int64_t y, std::int64_t z);

// The edits file's text: the same text json_text gives for the object of the dimensions (a name
// given twice holds the last list, at the place of the first), each list collapsed by
// _dedupe_edits.
std::string edits_text(const std::vector<DimensionEdits>& dims);

// The most entries an edits file may hold: MAX_SAVED_CELLS, unless a SavedCellsCap lowers it.
std::size_t saved_cells_cap();

// Makes reading take `cap` for the most entries while it lives, so that a file past the cap can be
// a few entries long (tests only; one at a time). The game always reads with MAX_SAVED_CELLS.
class SavedCellsCap {
public:
    explicit SavedCellsCap(std::size_t cap);
    ~SavedCellsCap();
    SavedCellsCap(const SavedCellsCap&) = delete;
    SavedCellsCap& operator=(const SavedCellsCap&) = delete;

private:
    std::size_t before_;
};

// What reading the edits file gave. `dims` are what decoding the whole file gives: dimensions in
// the order of their names' first appearance (a name given twice holds its last value), at most
// MAX_DIMENSIONS of them, a value that is not a list giving no edits, and in each list only the
// entries that are four integers naming a cell of the world and a block id. A name longer than
// MAX_DIMENSION_NAME bytes names no dimension: its value is checked like any other and left out,
// as are the names past the first MAX_DIMENSIONS. `cells` counts the entries of `dims`.
//
// A file that is not valid JSON (UTF-8 as the decoder takes it, numbers a double can hold), whose
// top level is not an object, or that is nested deeper than MAX_JSON_DEPTH is unreadable; so is one
// larger than EDITS_FILE_CAP or with more entries than saved_cells_cap(), with `too_large` set. Each
// unreadable file is named by a line on the error stream, saying why.
struct EditsRead {
    files::ReadStatus status = files::ReadStatus::missing;
    std::vector<DimensionEdits> dims;
    bool too_large = false;
    std::size_t cells = 0;
};

// What a reading keeps: the entries, or only their count (`dims` then stay empty, and nothing is
// written on the error stream but what opening the file says).
enum class EditsKeep { cells, count };

// The game's own form in one plain pass, anything else through a second pass that checks the JSON
// as it goes. Either pass holds a block of the file, the names of the dimensions it keeps and the
// entries: white space, strings, numbers and brackets take no memory however long they run.
EditsRead read_edits_file(const std::filesystem::path& path, EditsKeep keep = EditsKeep::cells);

}  // namespace tv::save
