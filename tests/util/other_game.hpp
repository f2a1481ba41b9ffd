#pragma once
// Another process that holds a world folder the way an open world does (an exclusive flock on a
// descriptor of the folder), for the tests of one game per world. The process is forked from the
// test, which may run threads, so it does nothing but plain system calls.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tv::testfiles {

class OtherGame {
public:
    // Forks a process that tries to take the lock of `dir` at once and then keeps whatever it
    // got until it is let go or killed; returns once the process has told whether it took it.
    explicit OtherGame(const std::filesystem::path& dir) {
        const std::string path = dir.string();
        int report[2], hold[2];
        if (::pipe(report) != 0 || ::pipe(hold) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Nothing of the test's own may stay open here: a copy of the test's descriptor of a
            // locked folder would keep that lock alive after the test lets it go.
            for (int fd = 3; fd < 4096; ++fd)
                if (fd != report[1] && fd != hold[0]) ::close(fd);
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
            const char got = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(report[1], &got, 1);
            char c;
            (void)!::read(hold[0], &c, 1);  // returns when the test closes its end
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        if (pid_ < 0) {
            ADD_FAILURE() << "no fork";
            ::close(report[0]);
            return;
        }
        // A generous deadline: the machine may be loaded far beyond its cores.
        pollfd p{report[0], POLLIN, 0};
        char got = 'n';
        if (::poll(&p, 1, 60'000) == 1 && ::read(report[0], &got, 1) == 1) holds_ = got == 'y';
        else ADD_FAILURE() << "the other process never said whether it holds " << path;
        ::close(report[0]);
    }
    ~OtherGame() { end(false); }
    OtherGame(const OtherGame&) = delete;
    OtherGame& operator=(const OtherGame&) = delete;

    // It took the lock (false: somebody else held the folder).
    bool holds() const { return holds_; }

    // Ends the process as a crash would (killed, nothing let go by itself), or lets it end
    // normally; either way it is gone when this returns.
    void end(bool crash) {
        if (pid_ <= 0) return;
        if (crash) ::kill(pid_, SIGKILL);
        if (hold_ >= 0) ::close(hold_);
        hold_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool holds_ = false;
};

}  // namespace tv::testfiles
