#pragma once
// The edits file: per dimension, one [x, y, z, id] entry for every cell that was ever edited.
// Large worlds hold millions of entries, so the file is written straight from the lists and read
// as a stream that keeps nothing but the lists, never as a tree of the whole file.

#include "util/files.hpp"
#include "world/save.hpp"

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

// What reading the edits file gave. `dims` are what decoding the whole file gives: dimensions in
// the order of their names' first appearance (a name given twice holds its last value), at most
// MAX_DIMENSIONS of them, a value that is not a list giving no edits, and in each list only the
// entries that are four integers naming a cell of the world and a block id. A file that is not
// valid JSON, or whose top level is not an object, is unreadable; so is one larger than
// EDITS_FILE_CAP or with more than MAX_SAVED_CELLS entries, with `too_large` set (a line on the
// error stream says which).
struct EditsRead {
    files::ReadStatus status = files::ReadStatus::missing;
    std::vector<DimensionEdits> dims;
    bool too_large = false;
};

// The game's own form in one plain pass, anything else through the decoder's events.
EditsRead read_edits_file(const std::filesystem::path& path);

}  // namespace tv::save
