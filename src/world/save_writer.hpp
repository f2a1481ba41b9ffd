#pragma once
// Saves written on a thread of their own, one after the other, so that the frame loop only takes
// the snapshot of a world and never waits for the disk.
//
// A task is one whole save of a snapshot (its files replaced one by one, each through a synced
// temporary and a rename, as save_world_to does). Tasks run in the order they were handed in and
// never two at once, so a save never overwrites a later one. A task still waiting when a newer one
// comes is dropped for it: the newer snapshot holds everything the older would have written, so at
// most one task runs and one waits, whatever the disk's speed. Whoever must know the world is on
// disk (leaving it, the exit) waits for everything handed in.

#include "world/save.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tv::save {

class Writer {
public:
    using Task = std::function<SaveResult()>;

    struct Finished {
        std::uint64_t number = 0;  // as submit() gave it
        SaveResult result;
    };

    Writer();
    // Finishes the task under way and the one waiting, then ends the thread.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Hands a task in and returns its number (1, 2, ...). A task still waiting is dropped for it
    // and never reported. An exception out of a task is its failure, with the exception's text.
    std::uint64_t submit(Task task);
    // Waits until every task handed in so far has finished.
    void wait();
    // The next finished task's result, oldest first; none when there is no new one. Never
    // allocates and takes no lock while nothing new has finished, so a frame may ask every time.
    std::optional<Finished> take_finished();
    // Nothing under way and nothing waiting. Every task that ran was let go before: what it shared
    // (a snapshot) is the caller's alone again, and the task's uses of it happened before.
    bool idle() const;
    // Tasks handed in so far.
    std::uint64_t submitted() const;

private:
    void run();

    mutable std::mutex m_;
    std::condition_variable wake_;  // a task came, or the writer is to end
    std::condition_variable done_;  // a task finished
    std::optional<std::pair<std::uint64_t, Task>> waiting_;
    bool busy_ = false;
    bool ending_ = false;
    std::uint64_t submitted_ = 0;
    std::deque<Finished> finished_;
    std::atomic<std::size_t> unread_{0};  // entries of finished_
    std::thread thread_;
};

}  // namespace tv::save
