/*
 * Records SIGHUP and SIGQUIT in a lock-free atomic flag, which the frame loop polls and clears;
 * the handler itself only stores to it.
 */
#include "platform/stop_signals.hpp"

#include <atomic>
#include <csignal>

#include <signal.h>

namespace tv::platform {

namespace {

std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void on_stop_signal(int) { g_stop.store(1, std::memory_order_relaxed); }

}  // namespace

void catch_stop_signals() {
    for (int sig : {SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        // The signal is left alone when its current disposition cannot be read or is set to
        // ignore.
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = on_stop_signal;
        sigemptyset(&act.sa_mask);
        // SA_RESTART resumes system calls the signal interrupts instead of failing them with
        // EINTR.
        act.sa_flags = SA_RESTART;
        ::sigaction(sig, &act, nullptr);
    }
}

// The exchange reads and clears in one step, so a signal arriving between a read and a clear is
// not lost.
bool take_stop_signal() { return g_stop.exchange(0, std::memory_order_relaxed) != 0; }

}  // namespace tv::platform
