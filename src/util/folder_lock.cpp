#include "util/folder_lock.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace tv::files {

namespace fs = std::filesystem;

namespace {

// A descriptor of the folder itself: never blocks (a pipe or device in its place is refused) and
// never passes to a program this one starts.
int open_folder(const fs::path& dir) { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK); }

int flock_now(int fd, int how) {
    int r;
    do {
        r = ::flock(fd, how | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// A listing's look holds the folder this long at most; the taker tries again over a little more.
constexpr int TAKE_TRIES = 10;
constexpr long TAKE_PAUSE_NS = 2'000'000;  // 2 ms

}  // namespace

FolderLock FolderLock::take(const fs::path& dir) {
    FolderLock lock;
    lock.path_ = dir;
    const int fd = open_folder(dir);
    if (fd < 0) {
        lock.reason_ = std::error_code(errno, std::generic_category()).message();
        return lock;
    }
    int err = 0;
    for (int i = 0; i < TAKE_TRIES; ++i) {
        err = flock_now(fd, LOCK_EX);
        if (err != EWOULDBLOCK) break;
        const timespec pause{0, TAKE_PAUSE_NS};
        ::nanosleep(&pause, nullptr);
    }
    if (err == 0) {
        lock.fd_ = fd;
        lock.state_ = State::held;
        return lock;
    }
    ::close(fd);
    if (err == EWOULDBLOCK) {
        lock.state_ = State::in_use;
    } else {
        lock.reason_ = std::error_code(err, std::generic_category()).message();
    }
    return lock;
}

FolderLock::~FolderLock() { release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, State::unlocked)),
      path_(std::move(other.path_)),
      reason_(std::move(other.reason_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        state_ = std::exchange(other.state_, State::unlocked);
        path_ = std::move(other.path_);
        reason_ = std::move(other.reason_);
    }
    return *this;
}

void FolderLock::release() {
    // Closing the only descriptor of the open folder drops its lock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = State::unlocked;
    path_.clear();
    reason_.clear();
}

bool folder_in_use(const fs::path& dir) {
    const int fd = open_folder(dir);
    if (fd < 0) return false;
    // A shared look: two listings never stand in each other's way.
    const int err = flock_now(fd, LOCK_SH);
    ::close(fd);
    return err == EWOULDBLOCK;
}

}  // namespace tv::files
