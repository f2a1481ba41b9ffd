#include "world/edits_checks.hpp"

#include "world/save.hpp"
#include "world/save_commit.hpp"

#include <algorithm>
#include <utility>

namespace tv::save {

namespace fs = std::filesystem;

EditsChecks::~EditsChecks() {
    {
        std::lock_guard lock(m_);
        ending_ = true;
        stop_.store(true);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

namespace {

std::optional<FileStamp> edits_stamp(const fs::path& dir) { return file_stamp(dir / SAVE_FILES[EDITS_AT]); }

}  // namespace

std::optional<EditsCount> EditsChecks::known(const fs::path& dir) const {
    const std::optional<FileStamp> now = edits_stamp(dir);
    std::lock_guard lock(m_);
    const auto it = counts_.find(dir);
    if (it == counts_.end() || it->second.stamp != now) return std::nullopt;
    return it->second;
}

bool EditsChecks::failed(const fs::path& dir) const {
    const std::optional<FileStamp> now = edits_stamp(dir);
    std::lock_guard lock(m_);
    const auto it = failed_.find(dir);
    return it != failed_.end() && it->second == now;
}

bool EditsChecks::settled(const fs::path& dir, const std::optional<FileStamp>& stamp) const {
    const auto count = counts_.find(dir);
    if (count != counts_.end() && count->second.stamp == stamp) return true;
    const auto fail = failed_.find(dir);
    return fail != failed_.end() && fail->second == stamp;
}

void EditsChecks::want(const fs::path& dir, bool first) {
    const std::optional<FileStamp> now = edits_stamp(dir);
    std::function<void(const fs::path&)> hook;
    {
        std::lock_guard lock(m_);
        if (ending_ || settled(dir, now)) return;
        // The count under way is taken when it ends, unless it is being stopped: it then says
        // nothing, and the world is counted again.
        if (counting_ == dir && !stop_.load()) return;
        const auto queued = std::find(waiting_.begin(), waiting_.end(), dir);
        if (queued != waiting_.end()) {
            if (!first) return;
            waiting_.erase(queued);
        }
        if (first)
            waiting_.push_front(dir);
        else
            waiting_.push_back(dir);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        hook = handed_in_;
    }
    wake_.notify_all();
    if (hook) hook(dir);
}

void EditsChecks::stop() {
    std::lock_guard lock(m_);
    waiting_.clear();
    if (counting_) stop_.store(true);
}

bool EditsChecks::idle() const {
    std::lock_guard lock(m_);
    return waiting_.empty() && !counting_;
}

void EditsChecks::set_before_count(std::function<void(const fs::path&)> hook) {
    std::lock_guard lock(m_);
    before_count_ = std::move(hook);
}

void EditsChecks::set_handed_in(std::function<void(const fs::path&)> hook) {
    std::lock_guard lock(m_);
    handed_in_ = std::move(hook);
}

void EditsChecks::run() {
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
        if (ending_) return;
        const fs::path dir = std::move(waiting_.front());
        waiting_.pop_front();
        counting_ = dir;
        stop_.store(false);
        const auto hook = before_count_;
        lock.unlock();

        if (hook) hook(dir);
        EditsCount count = count_world_edits(dir, &stop_);

        lock.lock();
        counting_.reset();
        if (!count.stopped) {
            // A file that could not be opened is known by what the folder shows of it now (nothing,
            // when it is gone), so that it is not counted again and again.
            if (!count.stamp) count.stamp = edits_stamp(dir);
            // A count whose reading failed says nothing of the file: it is not known, and not made
            // again until the file changes.
            if (count.failed) {
                counts_.erase(dir);
                failed_[dir] = count.stamp;
            } else {
                failed_.erase(dir);
                counts_[dir] = std::move(count);
            }
        }
        finished_.fetch_add(1, std::memory_order_release);
    }
}

}  // namespace tv::save
