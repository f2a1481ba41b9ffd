/*
 * Turns the program arguments into one action and the text to print for it. The first --help/-h or
 * --version sets the action, and later ones change nothing. Any other argument ends the scan at
 * once with a mistake and exit code 2, even after a valid flag.
 */
#include "game/command_line.hpp"

#include "game/game.hpp"
#include "net/update.hpp"

namespace tv {

namespace {

// An argument as it may be shown back: control bytes become "?", and a long one is cut.
std::string shown(std::string_view arg) {
    constexpr std::size_t MAX_SHOWN = 64;
    std::string out;
    // Bytes below 0x20 and DEL become '?' before the argument is echoed. Only the first 64 bytes
    // are kept, and "..." marks the cut.
    for (char c : arg.substr(0, MAX_SHOWN)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (arg.size() > MAX_SHOWN) out += "...";
    return out;
}

}  // namespace

std::string usage_text() {
    return std::string("Usage: tessarine [--help | --version]\n"
                       "\n") +
           Game::TITLE +
           ": a first-person voxel sandbox game, played alone or on a local network.\n"
           "Started without arguments it opens its window at the title menu; worlds are saved in\n"
           "~/.tessarine_v426_clone/saves.\n"
           "\n"
           "  -h, --help     print this text and exit\n"
           "      --version  print the version and exit\n";
}

CommandLine read_command_line(std::span<const std::string_view> args) {
    CommandLine line;
    for (std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            if (line.action == CommandLine::Action::play) line = {CommandLine::Action::help, usage_text(), 0};
        } else if (arg == "--version") {
            if (line.action == CommandLine::Action::play)
                line = {CommandLine::Action::version, std::string(Game::TITLE) + " " + net::VERSION + "\n", 0};
        } else {
            const std::string what = "tessarine: unknown argument '" + shown(arg) + "'\n";
            return {CommandLine::Action::mistake, what + usage_text(), 2};
        }
    }
    // With no arguments, the line is returned as it was default-constructed.
    return line;
}

}  // namespace tv
