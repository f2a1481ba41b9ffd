#pragma once
// The edits file: per dimension, one [x, y, z, id] entry for every cell that was ever edited.
// Large worlds hold millions of entries, so the file is written straight from the lists and read
// as a stream that keeps nothing but the lists, never as a tree of the whole file.

#include "util/files.hpp"
#include "world/edits_text.hpp"
#include "world/save.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tv::save {

// Whether (x, y, z) names a cell of the world within COORD_LIMIT.
bool valid_cell(std::int64_t x, std::int64_t y, std::int64_t z);

// The most entries an edits file may hold: MAX_SAVED_CELLS, unless lowered (below).
std::size_t saved_cells_cap();
// The largest edits file read, in bytes: EDITS_FILE_CAP, unless lowered.
std::size_t edits_file_cap();

// The edits file is read in blocks of this many bytes.
inline constexpr std::size_t EDITS_READ_BLOCK = std::size_t{1} << 20;

// Makes reading take another value for one of its limits while it lives, so that tests can reach
// them with small files: a file past the cap of entries or of bytes, or a token across the end of
// a block, a few bytes into the file (tests and benchmarks only; one of each at a time; a block is
// never smaller than 64 bytes). The game always reads with the values above.
enum class EditsLimit { cells, file_bytes, block };
class LoweredEditsLimit {
public:
    LoweredEditsLimit(EditsLimit which, std::size_t value);
    ~LoweredEditsLimit();
    LoweredEditsLimit(const LoweredEditsLimit&) = delete;
    LoweredEditsLimit& operator=(const LoweredEditsLimit&) = delete;

private:
    EditsLimit which_;
    std::size_t before_;
};
class SavedCellsCap : public LoweredEditsLimit {
public:
    explicit SavedCellsCap(std::size_t cap) : LoweredEditsLimit(EditsLimit::cells, cap) {}
};

// Whether an edits file of `bytes` bytes could hold more entries than saved_cells_cap(): only
// counting them tells whether the game opens such a file (a smaller one can never pass the cap).
bool edits_need_count(std::uintmax_t bytes);

// Whether the clock that stamps file times, reading `now`, has moved past a change it stamped
// `changed` (both in nanoseconds since 1970), so that whatever changes the file from now on
// stamps it otherwise. Times of a file system that keeps whole seconds have no fraction: its clock
// moves a second at a time, two for some.
bool file_clock_past(std::int64_t now, std::int64_t changed);

// The stamp of the file at `path` (through links, as reading opens it); none when there is none.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);
// The stamp of the file `name` of the open folder `dir` itself (a link is not followed).
std::optional<FileStamp> file_stamp_at(int dir, const char* name);

// What reading the edits file gave. `dims` are what decoding the whole file gives: dimensions in
// the order of their names' first appearance (a name given twice holds its last value), at most
// MAX_DIMENSIONS of them, a value that is not a list giving no edits, and in each list only the
// entries that are four integers naming a cell of the world and a block id. A name longer than
// MAX_DIMENSION_NAME bytes names no dimension: its value is checked like any other and left out,
// as are the names past the first MAX_DIMENSIONS. `cells` counts the entries of `dims`.
//
// A file that is not valid JSON (UTF-8 as the decoder takes it, numbers a double can hold), whose
// top level is not an object, or that is nested deeper than MAX_JSON_DEPTH is unreadable; so is one
// larger than edits_file_cap(), or one whose decoded lists hold more entries than
// saved_cells_cap(), with `too_large` set. Each unreadable file is named by a line on the error
// stream, saying why.
//
// `stamp` is that of the file read, taken from the descriptor that read it (for a link, the file
// it points to), when it loaded.
struct EditsRead {
    files::ReadStatus status = files::ReadStatus::missing;
    std::vector<DimensionEdits> dims;
    bool too_large = false;
    std::size_t cells = 0;
    std::optional<FileStamp> stamp;
};

// What counting the entries of an edits file found, keeping none of them: `status` and
// `too_large` as reading the file would give them (ok: it loads), `cells` the entries of the
// decoded file (when it is valid JSON), and `problem` why it would not load. The rest lets a
// reading of the same file, unchanged since (the same `stamp`), skip counting it again. A count
// that was told to stop is `stopped`, and one whose reading failed (the system's error in
// `problem`) is `failed`: neither says anything of the file. Nothing is written on the error
// stream but what opening the file says.
struct EditsCount {
    files::ReadStatus status = files::ReadStatus::missing;
    bool too_large = false;
    std::size_t cells = 0;
    std::string problem;
    bool stopped = false;
    bool failed = false;
    std::optional<FileStamp> stamp;
    bool own_form = false;             // the file is in the game's own form
    std::vector<std::size_t> finals;   // per dimension, the member of the object holding its last value
    std::uint64_t members = 0;         // what the members held: a sum that the keeping checks against
};

// Counts the entries of the edits file at `path` to its end (a later value of a name can still
// lower the count), stopping early only for text that is no JSON. Given `stop`, it stops when that
// is set, or when the file is gone from its folder (deleted, or another put in its place) or has
// changed since it was opened.
//
// The count stands for the file while its stamp holds. A stamp tells a text only once the clock
// that stamps file times has moved past the file's last change: where it is coarse, a file
// rewritten in place at the same size within one tick keeps its stamp. So the count begins to
// read only once that clock has moved on (a moment; where the file system keeps whole seconds, up
// to two of them), and any change after gives the file another stamp.
EditsCount count_edits_file(const std::filesystem::path& path, const std::atomic<bool>* stop = nullptr);

// Reads the edits file: the game's own form in one plain pass, anything else through a pass that
// checks the JSON as it goes. A file large enough to pass the cap of entries is counted first (or
// `counted` is used, when it counted this very file, unchanged, and says that it loads), so that
// one past the cap is refused without keeping any of its entries, and no entry is kept that a
// later value of its name drops. What is kept is checked against the count, member by member;
// where they differ, the file is counted again. A file is refused as too large on a count of its
// own only: a count handed in may be of another text under the same stamp. Each pass holds a
// block of the file, the names of the dimensions it keeps and the entries: white space, strings,
// numbers and brackets take no memory however long they run.
EditsRead read_edits_file(const std::filesystem::path& path, const EditsCount* counted = nullptr);

}  // namespace tv::save
