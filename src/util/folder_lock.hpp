#pragma once
// One game per world: an exclusive lock on a world's folder, held for as long as the world is
// open. It is the system's own lock (flock) on a descriptor of the folder itself, so it belongs to
// the process: a game that crashes or is killed holds nothing afterwards, and nothing is written
// into the folder for it. Every game that opens a world takes the lock first; listing only looks.
//
// Where the system keeps no such locks (some network file systems) or the folder cannot be
// opened, nobody can be told to hold it: the lock then stands as `unlocked` and the caller goes on
// as it did before locks existed.

#include <filesystem>
#include <string>

namespace tv::files {

class FolderLock {
public:
    enum class State {
        unlocked,  // nothing held, and nobody else known to hold it (see above); also a released lock
        held,      // this object holds the folder
        in_use,    // another open world holds the folder (another game, or another lock of this one)
    };

    // Takes the lock of `dir` without waiting for a holder. A listing that looks at the folder at
    // that very moment holds it for a few microseconds; that is stepped over.
    static FolderLock take(const std::filesystem::path& dir);

    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return state_; }
    bool held() const { return state_ == State::held; }
    bool in_use() const { return state_ == State::in_use; }
    // The folder it was taken on (empty for a default lock).
    const std::filesystem::path& path() const { return path_; }
    // Why an `unlocked` lock holds nothing, in the system's words ("" otherwise).
    const std::string& reason() const { return reason_; }
    // The descriptor of the held folder (-1 unless held); Folder::duplicate makes one to keep.
    int descriptor() const { return fd_; }
    // Lets the folder go now: the lock is then like a default one.
    void release();

private:
    int fd_ = -1;
    State state_ = State::unlocked;
    std::filesystem::path path_;
    std::string reason_;
};

// Whether an open world holds `dir` right now; false when there is no telling.
bool folder_in_use(const std::filesystem::path& dir);

}  // namespace tv::files
