#pragma once
// Replacing the files of one save as one (the steps are told at the top of save.hpp): the new
// files beside the old ones, the commit mark, the renames; and finishing or clearing away what a
// save cut short left in a world folder. Every call that changes the folder goes through the Disk
// in use (world/save_disk.hpp).

#include "world/save.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tv::save {

// The files of one save, in the order they are written, and the cap of each.
inline constexpr std::array<const char*, 5> SAVE_FILES = {"level.json", "inventory.json", "edits.json", "containers.json",
                                                          LEVEL_BACKUP};
inline constexpr std::size_t LEVEL_AT = 0, INVENTORY_AT = 1, EDITS_AT = 2, CONTAINERS_AT = 3, BACKUP_AT = 4;
inline constexpr std::array<std::size_t, 5> SAVE_CAPS = {LEVEL_FILE_CAP, INVENTORY_FILE_CAP, EDITS_FILE_CAP,
                                                         CONTAINERS_FILE_CAP, LEVEL_FILE_CAP};

// The text of each file of a save, in the order of SAVE_FILES.
using SaveTexts = std::array<std::string, SAVE_FILES.size()>;

// What a save writes of one file: its text; or, with `pieces`, the text made a piece at a time (each
// call replaces its argument by the next piece, false once the text is done), so that a file of
// hundreds of megabytes is never held whole; or, where the file in the folder has the stamp
// `keep_if`, nothing: the file stays as it is, a part of the new save as it was of the last.
struct SaveFile {
    std::string text;
    std::function<bool(std::string&)> pieces;
    std::optional<FileStamp> keep_if;
};
using SaveFiles = std::array<SaveFile, SAVE_FILES.size()>;

// The names each file of the save is read from: its own, or the new file still waiting beside it
// where a finished save's rename could not be made (a folder that cannot be written).
using SaveFileNames = std::array<std::string, SAVE_FILES.size()>;

// Finishes or clears away what a save cut short left in the open folder `dir`. Where a file of a
// finished save could not be renamed into place, `unfinished` (when given) says which and why
// ("edits.json: Read-only file system"), and the name returned for it is the waiting file's.
SaveFileNames finish_interrupted_save(int dir, std::string* unfinished = nullptr);

// Replaces the files of the open folder `dir` with `texts`, as one: on failure the folder holds the
// save before, whole, and the reason names the file ("edits.json: No space left on device").
SaveResult commit_save(int dir, const SaveTexts& texts);
SaveResult commit_save(int dir, const SaveFiles& files);

}  // namespace tv::save
