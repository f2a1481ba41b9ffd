#pragma once
// A disk whose reads of edits files a test steers (see save::Disk): it notes how many bytes each
// file gave, and asks `step` before every read whether to make it. A read can then fail as on a
// failing disk, or be put off: an interrupted read (EINTR) is tried again by the reader at once,
// after it has looked whether it was told to stop, so a test can keep a reader at a place in the
// file for as long as it likes without keeping it from seeing what changes meanwhile. And a disk
// whose file clock stands still as a coarse one does.

#include "world/save_disk.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace tv::testdisk {

class Reads : public save::Disk {
public:
    // Asked before every read with the path of the file and the place in it where the read starts:
    // 0 to make it, else the error number to fail it with. Called on the reader's thread, outside
    // the disk's lock; it may wait.
    std::function<int(const std::string& path, long at)> step;

    long read(int fd, char* data, std::size_t size) override {
        const std::string path = path_of(fd);
        if (step)
            if (const int err = step(path, static_cast<long>(::lseek(fd, 0, SEEK_CUR)))) return -err;
        const long n = Disk::read(fd, data, size);
        if (n > 0) {
            std::lock_guard lock(m_);
            bytes_[path] += static_cast<std::size_t>(n);
        }
        return n;
    }

    // The bytes read so far from the files whose path ends in `name` (a deleted file's path ends in
    // " (deleted)").
    std::size_t bytes(const std::string& name) const {
        std::lock_guard lock(m_);
        std::size_t n = 0;
        for (const auto& [path, b] : bytes_)
            if (path.ends_with(name) || path.ends_with(name + " (deleted)")) n += b;
        return n;
    }

private:
    static std::string path_of(int fd) {
        char buf[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

    mutable std::mutex m_;
    std::map<std::string, std::size_t> bytes_;
};

// Puts off the reads a test names until let go: each waits a few milliseconds and is then
// interrupted, so the reader looks whether it was told to stop before it tries again. Notes
// whether any was put off.
class Gate {
public:
    // Whether the read is to be put off (`put_off` says so and the gate is shut): waits a little
    // first.
    int hold(bool put_off) {
        if (!put_off) return 0;
        std::unique_lock lock(m_);
        if (open_) return 0;
        reached_ = true;
        cv_.notify_all();
        cv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return open_; });
        return open_ ? 0 : EINTR;
    }
    void let_go() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Whether a read was put off within a minute.
    bool reached() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::minutes(1), [&] { return reached_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false, reached_ = false;
};

// A disk whose file clock stands at `stamped` (the time the edits file was last changed) as a
// coarse clock stands for a tick: for the first `looks` looks at it, or, with no looks given,
// until let go. While it stands, the edits file reads as `before` when that is given: the text it
// held until it was rewritten in place at the same size within that tick, which kept its stamp.
class StandingClock : public save::Disk {
public:
    explicit StandingClock(std::int64_t stamped, int looks = 0, std::optional<std::string> before = std::nullopt)
        : stamped_(stamped), looks_(looks), before_(std::move(before)) {}

    std::int64_t file_clock() override {
        std::lock_guard lock(m_);
        ++looked_;
        cv_.notify_all();
        if (!standing_) return Disk::file_clock();
        if (looks_ > 0 && looked_ >= looks_) standing_ = false;
        return stamped_;
    }

    long read(int fd, char* data, std::size_t size) override {
        if (!before_ || !standing_now()) return Disk::read(fd, data, size);
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at < 0) return -errno;
        const std::size_t from = std::min(static_cast<std::size_t>(at), before_->size());
        const std::size_t n = std::min(size, before_->size() - from);
        std::memcpy(data, before_->data() + from, n);
        ::lseek(fd, static_cast<off_t>(from + n), SEEK_SET);
        return static_cast<long>(n);
    }

    void let_go() {
        std::lock_guard lock(m_);
        standing_ = false;
    }
    // Whether the clock was looked at within a minute.
    bool looked() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::minutes(1), [&] { return looked_ > 0; });
    }

private:
    bool standing_now() {
        std::lock_guard lock(m_);
        return standing_;
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::int64_t stamped_;
    int looks_;
    int looked_ = 0;
    bool standing_ = true;
    std::optional<std::string> before_;
};

}  // namespace tv::testdisk
