/*
 * Finds asset files by name: asset_folder caches, under g_mutex, either the folder
 * set_asset_folder gave or the executable's directory, and find_asset walks its assets
 * subdirectory through search.
 */
#include "platform/assets.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

namespace tv::platform {

namespace {
std::mutex g_mutex;
std::optional<std::filesystem::path> g_folder;

std::optional<std::filesystem::path> search(const std::filesystem::path& dir, std::string_view name, int depth) {
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> entries;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // Sorted by name so the result does not depend on directory iteration order; files here are
    // checked before any subdirectory.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& e : entries)
        if (e.path().filename() == name && e.is_regular_file(ec)) return e.path();
    if (depth >= 8) return std::nullopt;
    // Symlinked directories are skipped, so a link loop cannot recurse; recursion also stops 8
    // levels below assets.
    for (const auto& e : entries)
        if (e.is_directory(ec) && !e.is_symlink(ec))
            if (auto hit = search(e.path(), name, depth + 1)) return hit;
    return std::nullopt;
}
}  // namespace

std::filesystem::path executable_dir() {
    std::error_code ec;
    // /proc/self/exe exists only on Linux; elsewhere the path is empty and find_asset searches a
    // relative assets folder in the working directory.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

std::filesystem::path asset_folder() {
    std::lock_guard lock(g_mutex);
    if (!g_folder) g_folder = executable_dir();
    return *g_folder;
}

void set_asset_folder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_mutex);
    g_folder = folder;
}

std::optional<std::filesystem::path> find_asset(std::string_view file_name) {
    if (file_name.empty()) return std::nullopt;
    return search(asset_folder() / "assets", file_name, 0);
}

}  // namespace tv::platform
