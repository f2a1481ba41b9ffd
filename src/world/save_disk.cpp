/*
 * Forwards each Disk call to the system call of that name, with a failure turned into the negative
 * error number, and chooses the Disk every save uses: a static real one unless a UseDisk has put
 * another in its place until it ends.
 */
#include "world/save_disk.hpp"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

namespace tv::save {

namespace {

// errno is read right after the call, before anything else can change it.
int result(long r) { return r < 0 ? -errno : static_cast<int>(r); }

Disk& real() {
    static Disk d;
    return d;
}

// Null means the real disk; atomic so that the writer thread's disk() sees a swap made on another
// thread.
std::atomic<Disk*> g_disk{nullptr};

}  // namespace

int Disk::open(int dir, const char* name, int flags, unsigned mode) { return result(::openat(dir, name, flags, mode)); }

long Disk::write(int fd, const char* data, std::size_t size) {
    const long n = ::write(fd, data, size);
    return n < 0 ? -errno : n;
}

long Disk::read(int fd, char* data, std::size_t size) {
    const long n = ::read(fd, data, size);
    return n < 0 ? -errno : n;
}

int Disk::fsync(int fd) { return result(::fsync(fd)); }

int Disk::close(int fd) { return result(::close(fd)); }

int Disk::rename(int dir, const char* from, const char* to) { return result(::renameat(dir, from, dir, to)); }

int Disk::unlink(int dir, const char* name) { return result(::unlinkat(dir, name, 0)); }

std::int64_t Disk::file_clock() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    // For example 2 s and 5 ns gives 2'000'000'005.
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

Disk& disk() {
    Disk* d = g_disk.load(std::memory_order_acquire);
    return d ? *d : real();
}

// Keeps the disk in use before, which the destructor puts back.
UseDisk::UseDisk(Disk& d) : before_(g_disk.exchange(&d, std::memory_order_acq_rel)) {}

UseDisk::~UseDisk() { g_disk.store(before_, std::memory_order_release); }

}  // namespace tv::save
