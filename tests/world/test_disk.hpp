#pragma once
// A disk for the tests of saves: it names every call a save makes ("open level.json.new",
// "write edits.json.new", "fsync .", "rename commit.json.new commit.json", ...), and can end a
// save at any one of them as a crash would (that call and every later one fails and changes
// nothing, as if the process had died there), or make chosen calls fail with an error number, as
// a full or read-only disk would (the save then cleans up as it does for real).

#include "world/save_disk.hpp"

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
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

}  // namespace tv::testdisk
