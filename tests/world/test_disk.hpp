#pragma once
// A disk for the tests of saves: it names every call a save makes ("open level.json.new",
// "write edits.json.new", "fsync .", "rename commit.json.new commit.json", ...), and can end a
// save at any one of them as a crash would (that call and every later one fails and changes
// nothing, as if the process had died there), or make chosen calls fail with an error number, as
// a full or read-only disk would (the save then cleans up as it does for real).

#include "world/save_disk.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tv::testdisk {

class TestDisk : public save::Disk {
public:
    // Crash at call number n (from 1).
    std::optional<std::size_t> crash_at;
    // The error number for a call, or 0 to make it: asked before every call not yet crashed (under
    // the disk's lock: it must not ask the disk anything).
    std::function<int(const std::string& call)> fail;
    // Called before every call (from the writer's thread too); may wait.
    std::function<void(const std::string& call)> before;
    // Whether a sync reaches the disk. A crash of the process loses nothing that was written, so
    // the tests of crashes leave syncing out (it only costs them time).
    bool sync = false;

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_);
        return calls_;
    }
    bool crashed() const {
        std::lock_guard lock(m_);
        return crashed_;
    }

    int open(int dir, const char* name, int flags, unsigned mode) override {
        if (const int err = step("open " + std::string(name))) return -err;
        const int fd = Disk::open(dir, name, flags, mode);
        if (fd >= 0) {
            std::lock_guard lock(m_);
            names_[fd] = name;
        }
        return fd;
    }
    long write(int fd, const char* data, std::size_t size) override {
        if (const int err = step("write " + name_of(fd))) return -err;
        return Disk::write(fd, data, size);
    }
    int fsync(int fd) override {
        if (const int err = step("fsync " + name_of(fd))) return -err;
        return sync ? Disk::fsync(fd) : 0;
    }
    int close(int fd) override {
        // A descriptor is closed whatever comes of it (the process that died closed it too).
        const std::string name = name_of(fd);
        {
            std::lock_guard lock(m_);
            names_.erase(fd);
        }
        const int err = step("close " + name);
        const int r = Disk::close(fd);
        return err ? -err : r;
    }
    int rename(int dir, const char* from, const char* to) override {
        if (const int err = step("rename " + std::string(from) + " " + to)) return -err;
        return Disk::rename(dir, from, to);
    }
    int unlink(int dir, const char* name) override {
        if (const int err = step("unlink " + std::string(name))) return -err;
        return Disk::unlink(dir, name);
    }

private:
    std::string name_of(int fd) const {
        std::lock_guard lock(m_);
        const auto it = names_.find(fd);
        return it == names_.end() ? std::string(".") : it->second;  // the folder's own descriptor
    }

    // 0 to make the call, else the error number to fail it with.
    int step(const std::string& call) {
        if (before) before(call);
        std::lock_guard lock(m_);
        calls_.push_back(call);
        if (crashed_ || (crash_at && calls_.size() >= *crash_at)) {
            crashed_ = true;
            return EIO;
        }
        return fail ? fail(call) : 0;
    }

    mutable std::mutex m_;
    std::vector<std::string> calls_;
    std::map<int, std::string> names_;
    bool crashed_ = false;
};

// Stops the first call made to `disk` (of the name `call`, when one is given) until let go: a
// save on the writer's thread waits there while the test looks at the folder or the game. Going
// out of scope it lets go, then calls `finished`, which waits until the writer is done with the
// disk (so it is never left waiting, nor using a disk that is gone).
class HeldCall {
public:
    explicit HeldCall(TestDisk& disk, std::string call = {}, std::function<void()> finished = {})
        : call_(std::move(call)), finished_(std::move(finished)) {
        disk.before = [this](const std::string& c) {
            if (!call_.empty() && c != call_) return;
            std::unique_lock lock(m_);
            if (reached_) return;
            reached_ = true;
            cv_.notify_all();
            cv_.wait(lock, [&] { return let_go_; });
        };
    }
    ~HeldCall() {
        let_go();
        if (finished_) finished_();
    }
    HeldCall(const HeldCall&) = delete;
    HeldCall& operator=(const HeldCall&) = delete;

    // Whether the call was reached within a minute.
    bool reached() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::minutes(1), [&] { return reached_; });
    }
    void let_go() {
        std::lock_guard lock(m_);
        let_go_ = true;
        cv_.notify_all();
    }

private:
    std::string call_;
    std::function<void()> finished_;
    std::mutex m_;
    std::condition_variable cv_;
    bool reached_ = false, let_go_ = false;
};

}  // namespace tv::testdisk
