/*
 * Decides whether this run is installed or a development run, and which folder holds its assets.
 */
#include "game/run_layout.hpp"

#include <system_error>

namespace tv {

namespace fs = std::filesystem;

RunLayout run_layout(bool packaged_build, const fs::path& exe_dir, const fs::path& resource_dir) {
    const fs::path installed = (exe_dir / resource_dir).lexically_normal();
    if (packaged_build) return {true, installed};
    std::error_code ec;
    // A check that fails with an error counts as false, which leads to a development run.
    if (!fs::exists(exe_dir / "assets", ec) && fs::is_directory(installed / "assets", ec)) return {true, installed};
    return {false, exe_dir};
}

}  // namespace tv
