#pragma once
// Small files read whole and replaced whole: the one way the game reads its options and world
// files, and the one way it replaces them.
//
// Reading takes a regular file only (a folder, a pipe or a device, whatever a link points at, is
// refused without ever blocking) of at most a given size, in one read. Anything else is
// "unreadable": one line on the error stream names the file and the reason, and the caller falls
// back to what its format says for such a file. Nothing here throws.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tv::files {

enum class ReadStatus {
    ok,          // `text` holds the whole file
    missing,     // nothing at that path (or a path through something that is not a folder)
    unreadable,  // there, but not a regular file of at most the cap that could be read whole
};

struct FileText {
    ReadStatus status = ReadStatus::missing;
    std::string text;
};

// The whole regular file at `path` when it holds at most `cap` bytes. Reports every unreadable
// file on the error stream (see `report_unreadable`); a missing one silently.
FileText read_capped(const std::filesystem::path& path, std::size_t cap);

// The one error-stream line for a file that is there and cannot be used: "could not read
// <path>: <reason>".
void report_unreadable(const std::filesystem::path& path, std::string_view reason);

// Writes `text` to "<target>.tmp" (created or truncated, never through a link), flushes it to
// the disk and renames it over `target`, so that `target` always holds either its old or its new
// content. On failure the temporary file is removed and the reason is returned (the system's
// text for the error); nothing on success.
std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view text);

// Makes the entries of folder `dir` (files created, renamed or removed in it) durable. A failure
// costs durability only, never content, and is ignored.
void sync_folder(const std::filesystem::path& dir);

// Creates `dir` with any missing parents, and syncs the parent of every folder it made so that
// the new folders survive a power cut. The system's reason when `dir` is not a folder afterwards.
std::optional<std::string> make_folders(const std::filesystem::path& dir);

}  // namespace tv::files
