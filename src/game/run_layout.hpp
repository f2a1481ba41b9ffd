#pragma once
// How this run of the program is laid out: a development run keeps its assets and options.txt
// beside the executable (the build folder); an installed (packaged) run finds its assets in the
// resource folder the package put at a fixed place relative to the executable, and keeps
// options.txt in the per-user data folder.

#include <filesystem>

namespace tv {

struct RunLayout {
    bool packaged = false;
    std::filesystem::path root;  // the folder that holds assets/
};

// `packaged_build`: the program was built for the package and always runs as installed.
// Otherwise it runs as installed only when no assets/ lies beside the executable and the resource
// folder (`resource_dir`, relative to `exe_dir`) holds one; anything else is a development run.
RunLayout run_layout(bool packaged_build, const std::filesystem::path& exe_dir,
                     const std::filesystem::path& resource_dir);

}  // namespace tv
