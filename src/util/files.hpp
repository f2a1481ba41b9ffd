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
    bool too_large = false;  // unreadable for holding more than the cap (and only for that)
};

// The whole regular file at `path` when it holds at most `cap` bytes. Reports every unreadable
// file on the error stream (see `report_unreadable`); a missing one silently.
FileText read_capped(const std::filesystem::path& path, std::size_t cap);

// A regular file opened for a reader that goes through it in pieces (a file too large to hold
// whole): the checks and reports of read_capped, without the reading. `fd` is owned.
class OpenFile {
public:
    OpenFile() = default;
    OpenFile(ReadStatus status, int fd, std::size_t size, bool too_large) : status_(status), fd_(fd), size_(size), too_large_(too_large) {}
    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    ReadStatus status() const { return status_; }
    int fd() const { return fd_; }
    std::size_t size() const { return size_; }  // when opened
    bool too_large() const { return too_large_; }

private:
    ReadStatus status_ = ReadStatus::missing;
    int fd_ = -1;
    std::size_t size_ = 0;
    bool too_large_ = false;
};

// The regular file at `path` opened for reading when it holds at most `cap` bytes.
OpenFile open_capped(const std::filesystem::path& path, std::size_t cap);

// A size as a file's cap is told: "1 MiB", "16 KiB", "1000 bytes".
std::string size_text(std::size_t bytes);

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

// An open folder: a descriptor of the folder itself and the path it was opened by. Files made
// through the descriptor go into that very folder, wherever it has been moved since; nothing is
// ever made under the path by it.
class Folder {
public:
    // Opens the folder at `path` (never creating it, never waiting); see is_open() and error().
    static Folder open(const std::filesystem::path& path);
    // A second descriptor of the open folder `fd` (the one a lock holds), which was opened by `path`.
    static Folder duplicate(int fd, const std::filesystem::path& path);

    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Why it could not be opened, in the system's words ("" when open).
    const std::string& error() const { return error_; }
    // Whether the path still names this folder: nothing when it does, else why not ("the
    // world's folder was moved or deleted").
    std::optional<std::string> moved() const;

private:
    int fd_ = -1;
    std::filesystem::path path_;
    std::string error_;
};

// Creates `dir` with any missing parents, and syncs the parent of every folder it made so that
// the new folders survive a power cut. The system's reason when `dir` is not a folder afterwards.
std::optional<std::string> make_folders(const std::filesystem::path& dir);

}  // namespace tv::files
