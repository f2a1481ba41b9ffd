/*
 * Reads small regular files whole under a size cap, replaces files whole through a temporary file
 * and a rename, and keeps descriptors of folders. open_capped does every check on one descriptor
 * opened without blocking and hands it to an OpenFile, and read_capped reads that descriptor to
 * the end. A file that is there but cannot be used is reported as one error-stream line through
 * report_unreadable, while a missing path stays silent. Folder keeps a folder's descriptor with
 * the path it came from, so moved() can compare the two later. make_folders relies on sync_folder
 * so that new folders last.
 */
#include "util/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::files {

namespace fs = std::filesystem;

namespace {

std::string error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Closes a descriptor at the end of its scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over: it is no longer closed here.
    void release() { fd_ = -1; }
    // Closes now; false when closing reported an error (a delayed write error, for one).
    bool close() {
        // The member is cleared before closing, so the destructor never closes the number a second
        // time, even when close fails.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

const char* kind_text(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a regular file";
}

FileText unreadable(const fs::path& path, std::string_view reason) {
    report_unreadable(path, reason);
    return {ReadStatus::unreadable, {}, false};
}

FileText too_large(const fs::path& path, std::size_t cap) {
    report_unreadable(path, "larger than " + size_text(cap));
    return {ReadStatus::unreadable, {}, true};
}

// Loops because write may take only part of the text. An interrupted call is repeated, and any
// other failure returns false with errno left for the caller to read.
bool write_all(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string size_text(std::size_t bytes) {
    // Uses the largest unit that divides the count exactly: 1048576 gives "1 MiB" and 16384 gives
    // "16 KiB", but 1536 is not whole in KiB and gives "1536 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

void report_unreadable(const fs::path& path, std::string_view reason) {
    std::fprintf(stderr, "could not read %s: %.*s\n", path.c_str(), static_cast<int>(reason.size()), reason.data());
}

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : status_(other.status_), fd_(std::exchange(other.fd_, -1)), size_(other.size_), too_large_(other.too_large_) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        status_ = other.status_;
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        too_large_ = other.too_large_;
    }
    return *this;
}

OpenFile open_capped(const fs::path& path, std::size_t cap) {
    // Opening never waits for a pipe's writer; nothing that is not a regular file is read at all.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // A missing path, or one through something that is not a folder, gives a default OpenFile with
    // status missing and no report line.
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return {};
        report_unreadable(path, error_text(err));
        return {ReadStatus::unreadable, -1, 0, false};
    }
    struct stat st {};
    const char* problem = nullptr;
    std::string reason;
    if (::fstat(fd.get(), &st) != 0) {
        reason = error_text(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = kind_text(st.st_mode);
    } else if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > cap) {
        report_unreadable(path, "larger than " + size_text(cap));
        return {ReadStatus::unreadable, -1, 0, true};
    } else {
        const int kept = fd.get();
        // Released so the Fd does not close what the returned OpenFile now owns.
        fd.release();
        return {ReadStatus::ok, kept, static_cast<std::size_t>(st.st_size), false};
    }
    report_unreadable(path, problem ? std::string(problem) : reason);
    return {ReadStatus::unreadable, -1, 0, false};
}

FileText read_capped(const fs::path& path, std::size_t cap) {
    OpenFile file = open_capped(path, cap);
    if (file.status() != ReadStatus::ok) return {file.status(), {}, file.too_large()};

    // One pass to the end; a file that grew past the cap meanwhile is refused all the same.
    FileText out{ReadStatus::ok, {}, false};
    // The buffer is one byte past the size seen at open. A file still at that size leaves the
    // spare byte empty and the next read returns 0, while any growth reaches it.
    out.text.resize(file.size() + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.text.size()) {
            // A full buffer holding more than the cap means the file is too large; otherwise the
            // buffer grows, never past cap+1. With cap 100 and a 50-byte file that grew meanwhile,
            // 51 bytes fill the buffer, it grows to 101, and filling that refuses the file.
            if (got > cap) return too_large(path, cap);
            out.text.resize(std::min(cap + 1, got * 2 + 4096));
        }
        const ssize_t n = ::read(file.fd(), out.text.data() + got, out.text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable(path, error_text(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > cap) return too_large(path, cap);
    out.text.resize(got);
    return out;
}

std::optional<std::string> replace_file(const fs::path& target, std::string_view text) {
    fs::path tmp = target;
    tmp += ".tmp";
    // Never through a link, and never waiting for the reader of a pipe that took the name.
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (fd.get() < 0) return error_text(errno);
    int err = 0;
    // The first failing step's errno is kept. fsync runs only after every byte is written, so the
    // content is on disk before the rename makes it the target.
    if (!write_all(fd.get(), text) || ::fsync(fd.get()) != 0) err = errno;
    // An error from close counts only when no earlier step failed.
    if (!fd.close() && err == 0) err = errno;
    if (err == 0 && std::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err == 0) return std::nullopt;
    ::unlink(tmp.c_str());
    return error_text(err);
}

void sync_folder(const fs::path& dir) {
    Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

Folder Folder::open(const fs::path& path) {
    Folder f;
    f.path_ = path;
    f.fd_ = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (f.fd_ < 0) f.error_ = error_text(errno);
    return f;
}

Folder Folder::duplicate(int fd, const fs::path& path) {
    Folder f;
    f.path_ = path;
    // The copy is close-on-exec. A negative fd never reaches fcntl and is reported with EBADF's
    // text.
    f.fd_ = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (f.fd_ < 0) f.error_ = error_text(fd < 0 ? EBADF : errno);
    return f;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), error_(std::move(other.error_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

// A missing descriptor or a failing fstat gives the open error if there is one, else the moved
// text. A path that no longer resolves, or resolves to another device or inode, also counts as
// moved.
std::optional<std::string> Folder::moved() const {
    static const std::string gone = "the world's folder was moved or deleted";
    struct stat held {}, named {};
    if (fd_ < 0 || ::fstat(fd_, &held) != 0) return error_.empty() ? gone : error_;
    // A deleted folder has no links left; a moved one is no longer what its path names.
    if (held.st_nlink == 0) return gone;
    // stat follows links, so a path that is now a link to this very folder still names it.
    if (::stat(path_.empty() ? "." : path_.c_str(), &named) != 0) return gone;
    if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) return gone;
    return std::nullopt;
}

// For "a/b/c" where only "a" exists, missing holds a/b/c and then a/b; after creation, "a" is
// synced and then "a/b".
std::optional<std::string> make_folders(const fs::path& dir) {
    // The folders that are not there yet, deepest first.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
        // symlink_status does not follow links, so even a dangling link counts as present and ends
        // the walk. The root is its own parent, which also ends it.
        if (fs::symlink_status(p, ec).type() != fs::file_type::not_found) break;
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    std::error_code made;
    fs::create_directories(dir, made);
    if (made || !fs::is_directory(dir, ec)) {
        // The usual cause: something that is not a folder stands where a folder must be.
        const fs::path blocker = missing.empty() ? dir : missing.back().parent_path();
        if (!blocker.empty() && fs::exists(blocker, ec) && !fs::is_directory(blocker, ec))
            return blocker.filename().string() + " is not a folder";
        return (made ? made : std::make_error_code(std::errc::not_a_directory)).message();
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) sync_folder(it->parent_path());
    return std::nullopt;
}

}  // namespace tv::files
