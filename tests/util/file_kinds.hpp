#pragma once
// Everything but a good file that can stand where the game reads one of its files, for the
// readers' tests: each reader must fall back as its format says, and return at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace tv::testfiles {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// What a folder holds as a listing sees it: every entry's name, size (0 for what is not a file)
// and last write time. Two of these compare equal when nothing in the folder was changed.
using FolderState = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

inline FolderState folder_state(const fs::path& dir) {
    FolderState out;
    for (const auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return out;
}

struct FileKind {
    const char* name;
    // Puts this kind at `path`, for a reader whose cap is `cap` and whose good file holds `good`.
    std::function<void(const fs::path& path, std::size_t cap, const std::string& good)> make;
    bool too_large = false;  // a good file but for its size
};

// Folder, pipe, link to /dev/zero, a link that cannot be opened (to itself: no read permission
// stops root), the good text padded with blanks past the cap (still valid without the cap; past a
// cap of gigabytes the padding is a hole in the file that takes no room on the disk), empty, and
// the first half of the good text.
inline std::vector<FileKind> bad_file_kinds() {
    return {
        {"a folder", [](const fs::path& p, std::size_t, const std::string&) { fs::create_directories(p / "inner"); }},
        {"a pipe", [](const fs::path& p, std::size_t, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& p, std::size_t, const std::string&) { fs::create_symlink("/dev/zero", p); }},
        {"unreadable", [](const fs::path& p, std::size_t, const std::string&) { fs::create_symlink(p.filename(), p); }},
        {"over the cap",
         [](const fs::path& p, std::size_t cap, const std::string& good) {
             if (cap <= (std::size_t{64} << 20)) {
                 write_bytes(p, good + std::string(cap + 1 - good.size(), ' '));
             } else {
                 write_bytes(p, good);
                 fs::resize_file(p, cap + 1);
             }
         },
         true},
        {"empty", [](const fs::path& p, std::size_t, const std::string&) { write_bytes(p, ""); }},
        {"truncated", [](const fs::path& p, std::size_t, const std::string& good) { write_bytes(p, good.substr(0, good.size() / 2)); }},
    };
}

// Runs `read` and returns its result. A reader that blocks would hang the whole run, so after a
// minute the program ends with a message naming the case.
template <typename Read>
auto promptly(const std::string& what, Read read) {
    auto result = std::async(std::launch::async, std::move(read));
    if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        // On standard output: the error stream may be captured by the test at this moment.
        std::printf("FAILED: reading %s never returned\n", what.c_str());
        std::fflush(stdout);
        std::_Exit(1);
    }
    return result.get();
}

}  // namespace tv::testfiles
