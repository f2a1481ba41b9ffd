#include "world/save_writer.hpp"

#include <exception>
#include <utility>

namespace tv::save {

Writer::Writer() : thread_([this] { run(); }) {}

Writer::~Writer() {
    {
        std::lock_guard lock(m_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t Writer::submit(Task task) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(m_);
        number = ++submitted_;
        waiting_.emplace(number, std::move(task));  // a task still waiting is superseded
    }
    wake_.notify_all();
    return number;
}

void Writer::wait() {
    std::unique_lock lock(m_);
    done_.wait(lock, [this] { return !busy_ && !waiting_; });
}

std::optional<Writer::Finished> Writer::take_finished() {
    if (unread_.load(std::memory_order_acquire) == 0) return std::nullopt;
    std::lock_guard lock(m_);
    if (finished_.empty()) return std::nullopt;
    Finished f = std::move(finished_.front());
    finished_.pop_front();
    unread_.store(finished_.size(), std::memory_order_release);
    return f;
}

bool Writer::idle() const {
    std::lock_guard lock(m_);
    return !busy_ && !waiting_;
}

std::uint64_t Writer::submitted() const {
    std::lock_guard lock(m_);
    return submitted_;
}

void Writer::run() {
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return waiting_ || ending_; });
        if (!waiting_) return;  // ending, and nothing left to write
        auto [number, task] = std::move(*waiting_);
        waiting_.reset();
        busy_ = true;
        lock.unlock();

        SaveResult result;
        try {
            result = task();
        } catch (const std::exception& e) {
            result = {*e.what() ? e.what() : "unknown error"};
        } catch (...) {
            result = {"unknown error"};
        }
        lock.lock();
        // The task, and its share of the snapshot, goes under the lock and before the writer is
        // idle: whoever finds it idle (idle() takes the lock too) sees every use of the snapshot
        // done, and may write into it.
        task = nullptr;
        busy_ = false;
        finished_.push_back({number, std::move(result)});
        unread_.store(finished_.size(), std::memory_order_release);
        done_.notify_all();
    }
}

}  // namespace tv::save
