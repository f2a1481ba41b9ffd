#pragma once
// Shared plumbing of the asset generators: where the asset folder is and how files are written.

#include <filesystem>
#include <string>
#include <vector>

#include "art/image.hpp"

namespace tv::tools {

// The program's root: the first argument when given, else the folder that holds the tool's own
// folder (the tools live in <root>/tools, the assets go to <root>/assets).
std::filesystem::path root_dir(int argc, char** argv);

// Writes the image as an RGBA PNG; false on failure.
bool write_png(const std::filesystem::path& file, const art::Image& img);

// Writes bytes to a file; false on failure.
bool write_file(const std::filesystem::path& file, const std::vector<unsigned char>& bytes);

// The whole job of an atlas tool: makes <root>/assets/textures, saves the image there under
// `name` and prints "wrote <full path>". Returns the process exit status.
int save_atlas(int argc, char** argv, const art::Image& img, const std::string& name);

}  // namespace tv::tools
