#pragma once
// The program's arguments. The game takes none to play; `--help` and `--version` print and end,
// and anything else is a mistake that prints the usage on the error stream.

#include <span>
#include <string>
#include <string_view>

namespace tv {

struct CommandLine {
    enum class Action {
        play,     // no arguments: open the window
        help,     // print `text` on standard output, exit status 0
        version,  // print `text` on standard output, exit status 0
        mistake,  // print `text` on the error stream, exit status 2
    };
    Action action = Action::play;
    std::string text;  // what to print, ending with a line feed; empty for play
    int status = 0;    // the exit status after printing
};

// The usage text printed by --help (and after a mistake).
std::string usage_text();

// Reads argv[1..]: none plays; "--help" or "-h" asks for the usage, "--version" for the version
// line; any argument that is not one of those makes the whole line a mistake, naming it.
CommandLine read_command_line(std::span<const std::string_view> args);

}  // namespace tv
