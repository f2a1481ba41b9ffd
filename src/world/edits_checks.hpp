#pragma once
// Whether listed worlds are too large to open, found on a thread of its own. Only counting the
// entries of an edits file tells whether the game keeps them all, and counting a file of hundreds
// of megabytes takes seconds: the world list shows at once, hands such worlds in here, and learns
// of each count once it is done. What was counted stays known while the file is unchanged, so a
// world is counted once however often the list opens, and Play reads nothing it then refuses.

#include "world/edits_file.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace tv::save {

class EditsChecks {
public:
    EditsChecks() = default;  // the thread starts with the first want()
    // Stops the count under way and ends the thread.
    ~EditsChecks();
    EditsChecks(const EditsChecks&) = delete;
    EditsChecks& operator=(const EditsChecks&) = delete;

    // The count of the edits file in the world folder `dir`, when it counted the file that is
    // there now (unchanged since); none while it is still to be counted, and none when the last
    // count of it failed to read it.
    std::optional<EditsCount> known(const std::filesystem::path& dir) const;
    // Whether the last count of the edits file of `dir`, unchanged since, failed to read it (an
    // input/output error): such a count says nothing of the file, and the file is not counted
    // again until it changes.
    bool failed(const std::filesystem::path& dir) const;
    // Counts the edits file of `dir` unless a count of it as it is now is known, has failed, is
    // under way or is waiting; `first` puts it ahead of the others (a world the player wants to
    // play). A count being stopped is made again.
    void want(const std::filesystem::path& dir, bool first = false);
    // Stops the count under way and drops those waiting: what was counted stays known.
    void stop();
    // How many counts have finished so far: a frame compares it with the last it saw, without a
    // lock or an allocation.
    std::uint64_t finished() const { return finished_.load(std::memory_order_acquire); }
    // Nothing being counted and nothing waiting.
    bool idle() const;

    // Runs on the counting thread before each count, with its folder (tests hold a count with it).
    void set_before_count(std::function<void(const std::filesystem::path&)> hook);
    // Runs on the thread that called want(), once the folder is in line to be counted (tests end a
    // count there, before the caller goes on).
    void set_handed_in(std::function<void(const std::filesystem::path&)> hook);

private:
    void run();
    // Whether `stamp` is that of a count known or failed for `dir`; under the lock.
    bool settled(const std::filesystem::path& dir, const std::optional<FileStamp>& stamp) const;

    mutable std::mutex m_;
    std::condition_variable wake_;
    std::deque<std::filesystem::path> waiting_;
    std::optional<std::filesystem::path> counting_;
    std::map<std::filesystem::path, EditsCount> counts_;
    // The folders whose last count failed, with the stamp their edits file had then.
    std::map<std::filesystem::path, std::optional<FileStamp>> failed_;
    std::function<void(const std::filesystem::path&)> before_count_;
    std::function<void(const std::filesystem::path&)> handed_in_;
    bool ending_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> finished_{0};
    std::thread thread_;
};

}  // namespace tv::save
