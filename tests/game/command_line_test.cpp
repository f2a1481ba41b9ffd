// The program's arguments: what each command line does, prints and ends with.

#include "game/command_line.hpp"

#include "net/update.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tv {
namespace {

// Each row gives the arguments, then the expected action, printed text and exit status. The first
// recognised option decides: "--version --help" prints the version. Any other argument still makes
// the whole line a mistake, as "--help world" shows. A mistake prints the bad argument and then
// the usage, with status 2. In the echoed argument, control bytes such as ESC and newline become
// '?'. An argument longer than 64 characters is cut to 64 and followed by "...", so the 70-digit
// row echoes only its first 64 digits.
TEST(CommandLineTest, EachLineHasItsActionTextAndStatus) {
    using A = CommandLine::Action;
    const std::string usage = usage_text();
    // The expected version line is the fixed program name followed by net::VERSION, so it tracks
    // the network version without editing this test.
    const std::string version = std::string("Tessarine Vesk 4.2.6 (clone) ") + net::VERSION + "\n";
    const struct {
        std::vector<std::string_view> args;
        A action;
        std::string text;
        int status;
    } cases[] = {
        {{}, A::play, "", 0},
        {{"--help"}, A::help, usage, 0},
        {{"-h"}, A::help, usage, 0},
        {{"--version"}, A::version, version, 0},
        {{"--version", "--help"}, A::version, version, 0},
        {{"--help", "--version"}, A::help, usage, 0},
        {{"--bogus"}, A::mistake, "tessarine: unknown argument '--bogus'\n" + usage, 2},
        {{"--help", "world"}, A::mistake, "tessarine: unknown argument 'world'\n" + usage, 2},
        {{"-V"}, A::mistake, "tessarine: unknown argument '-V'\n" + usage, 2},
        {{""}, A::mistake, "tessarine: unknown argument ''\n" + usage, 2},
        {{"a\x1b[2Jb\n"}, A::mistake, "tessarine: unknown argument 'a?[2Jb?'\n" + usage, 2},
        {{std::string_view("0123456789012345678901234567890123456789012345678901234567890123456789")}, A::mistake,
         "tessarine: unknown argument '0123456789012345678901234567890123456789012345678901234567890123...'\n" + usage,
         2},
    };
    for (const auto& c : cases) {
        // Failures are labelled by the first argument only, or "(none)" for an empty list.
        // "--help" and "--help world" therefore share the label "--help".
        const std::string trace = c.args.empty() ? std::string("(none)") : std::string(c.args.front());
        SCOPED_TRACE(trace);
        const CommandLine line = read_command_line(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.status, c.status);
    }
}

TEST(CommandLineTest, TheUsageNamesBothOptions) {
    const std::string usage = usage_text();
    // rfind with position 0 only matches at the start, so this checks that the usage begins with
    // the synopsis line.
    EXPECT_EQ(usage.rfind("Usage: tessarine [--help | --version]\n", 0), 0u) << usage;
    EXPECT_NE(usage.find("--help"), std::string::npos);
    EXPECT_NE(usage.find("--version"), std::string::npos);
    // The usage must end with a newline, because mistake text puts it last and nothing follows it.
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace tv
