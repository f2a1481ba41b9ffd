#pragma once
// The calls by which a save changes the files of a world folder. Every save and every finishing of
// an interrupted save makes them through the Disk in use, one call at a time, so that a test can
// end a save at any call as a crash would (nothing after it reaches the folder) or make one call
// fail as a full or read-only disk would. The edits file, the one file read in pieces, is read
// through it too, so that a read can fail or be held as on a failing disk, and so is the clock
// that stamps the times of files, so that a test can hold it still as a coarse one stands. The
// game only ever uses the real one.

#include <cstddef>
#include <cstdint>

namespace tv::save {

class Disk {
public:
    virtual ~Disk() = default;
    // Each is the system call of that name relative to the folder descriptor `dir`: a descriptor
    // (open) or 0 on success, the negative error number on failure.
    virtual int open(int dir, const char* name, int flags, unsigned mode);
    virtual long write(int fd, const char* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(int dir, const char* from, const char* to);
    virtual int unlink(int dir, const char* name);
    // read(2): the bytes read (0 at the end) or the negative error number.
    virtual long read(int fd, char* data, std::size_t size);
    // The time a change of a file would be stamped with now, in nanoseconds since 1970: the
    // system's coarse clock, which moves a tick (a few milliseconds) at a time.
    virtual std::int64_t file_clock();
};

// The disk in use: the real one unless a UseDisk says otherwise.
Disk& disk();

// Makes every save go through `d` while it lives (tests only; one at a time).
class UseDisk {
public:
    explicit UseDisk(Disk& d);
    ~UseDisk();
    UseDisk(const UseDisk&) = delete;
    UseDisk& operator=(const UseDisk&) = delete;

private:
    Disk* before_;
};

}  // namespace tv::save
