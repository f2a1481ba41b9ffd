#pragma once
// Where the engine layer looks for files it finds by name (the font, sounds asked for by name):
// the asset folder holds `assets/`. It defaults to the directory of the running program.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tv::platform {

std::filesystem::path asset_folder();
void set_asset_folder(const std::filesystem::path& folder);

// The directory that holds the running executable (empty when it cannot be told).
std::filesystem::path executable_dir();

// The first regular file named `file_name` under `asset_folder()/assets`, searched in
// directory order (depth first, entries sorted by name); nullopt when there is none.
std::optional<std::filesystem::path> find_asset(std::string_view file_name);

}  // namespace tv::platform
