#pragma once
// The player's options and the per-user data folders.
//
// The seven options are one process-wide Options set, `values`, each also reachable by name: read
// them and assign them (`settings::fov = 70.0;`), there are no setters. `load` fills them from
// options.txt at start-up, `save` writes them back. The game hands `values` to the sound, the
// player and the options screen. Main thread only.

#include "util/options.hpp"

#include <cstddef>
#include <filesystem>

namespace tv::settings {

// The process-wide set, and each value by its own name.
inline Options values;
inline double& mouse_sensitivity = values.mouse_sensitivity;
inline double& mouse_smoothing = values.mouse_smoothing;
inline double& fov = values.fov;
inline int& render_distance = values.render_distance;
inline int& help_seen = values.help_seen;
inline int& sound_volume = values.sound_volume;
inline int& music_volume = values.music_volume;

// Name of the per-user data folder inside the home directory.
inline constexpr const char* DATA_DIR_NAME = ".tessarine_v426_clone";

// The user's home directory: $HOME (an empty one counts as unset), else the password database,
// else the current directory. Creates nothing.
std::filesystem::path home_dir();

// ~/.tessarine_v426_clone, created with its parents on every call; the home directory itself when
// the folder cannot be made.
std::filesystem::path base_dir();

// base_dir()/saves, created on every call; a failure to create it is ignored.
std::filesystem::path saves_dir();

// Fixes where options.txt lives: in the data folder for a packaged build, else in the program's
// top-level directory. Called once at start-up before `load`; until then the packaged location is used.
void init_options_path(bool packaged, const std::filesystem::path& program_top_dir);
std::filesystem::path options_path();

// The largest options file that is read: seven short lines need a few hundred bytes, so anything
// this size is no options file of ours.
inline constexpr std::size_t OPTIONS_FILE_CAP = 64 * 1024;

// At most this many bad lines of options.txt are named on the error stream at one load; one more
// line counts the rest.
inline constexpr std::size_t MAX_REPORTED_LINES = 8;

// Reads options.txt into the seven values, each line on its own. A missing file leaves everything
// as it is, and so does a file that cannot be read (anything but a regular file of at most
// OPTIONS_FILE_CAP bytes; one line on the error stream names it). A line that is not `key:value`,
// names no option or holds no finite number is skipped; a value outside its option's range
// (Options::*_RANGE) is clamped into it, integers truncated toward zero first. Each such line is
// named on the error stream with its file and line number (see MAX_REPORTED_LINES); every good
// line takes effect whatever the others hold, and the last of a repeated key wins.
void load();

// Writes the seven values, one `key:value` line each, through options.txt.tmp renamed over the old
// file (and the folder synced after the rename), so a failed write never leaves a half-written
// file behind. Failures are swallowed. A file the last `load` could not read is first renamed to
// options.txt.damaged (one line on the error stream says so), so nothing in it is written over.
void save();

// Puts the seven values back to their defaults.
void restore_defaults();

}  // namespace tv::settings
