// Every exit status of the tool, and bad input that must end in a message rather than a crash.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolProcess.h"

using namespace ToolTest;

namespace {

// One run of the tool and what it must end in. An empty err matches whatever was printed, since
// searching for an empty string succeeds at position 0.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string err;  // a part of standard error
};

// What a sanitizer, the C++ runtime or CLI11 would print if the tool ended badly.
void ExpectCleanEnd(const ToolRun& run, const std::string& name)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the loop still goes
    // on to its own checks and to the remaining cases.
    ASSERT_TRUE(run.exited) << name << " ended by a signal";
    for (const char* trace : {"terminate called", "AddressSanitizer", "runtime error", "Segmentation", "what():"}) {
        EXPECT_EQ(run.err.find(trace), std::string::npos) << name << ": " << run.err;
    }
}

} // namespace

TEST(CommandLine, ExitStatuses)
{
    // Declared before the table because the table's entries already write files into it and name
    // paths under it. The same folder is then the working directory of each run.
    ScratchFolder folder;
    const std::string parameters = Sample("riskParameters.csv");
    const std::string positions = Sample("positions.csv");
    // One position that places without a warning. The sample positions cannot serve for status 0,
    // because they give warnings and so status 1.
    const std::string clean = folder.Write("clean.csv", "H,20240315\nP,ACC2,XEU,DAX,F,20240621,0,1,,\n");
    // Status 0 is a clean end, 1 a run that finished with warnings, 2 a command line that cannot
    // be used and 3 an error from the library. The junk file is built with an explicit length of 9
    // bytes, and it expects only "error " because the case does not depend on which error is found
    // first.
    const std::vector<Case> cases = {
        {"version", {"version"}, 0, ""},
        {"help", {"--help"}, 0, ""},
        {"margin help", {"margin", "--help"}, 0, ""},
        {"clean margin run", {"margin", parameters, "--positions", clean}, 0, ""},
        {"warnings", {"margin", parameters, "--positions", positions, "-q"}, 1,
         "warning 001: Operation successful, but warnings were generated"},
        {"no command", {}, 2, "A subcommand is required"},
        {"unknown command", {"frobnicate"}, 2, "frobnicate"},
        {"unknown option", {"margin", parameters, "--positions", positions, "--bogus"}, 2,
         "The following argument was not expected: --bogus"},
        {"unknown option first", {"--bogus", "version"}, 2, "--bogus"},
        {"bad number", {"--warning-limit", "many", "version"}, 2, "Could not convert: --warning-limit = many"},
        {"option without value", {"margin", parameters, "--positions", positions, "--out"}, 2, "--out"},
        {"no position file", {"margin", parameters}, 2, "no position file given"},
        {"no parameter file", {"margin", "--positions", positions}, 2, "no risk parameter file given"},
        {"missing parameter file", {"margin", folder.File("absent.csv"), "--positions", positions, "-q"}, 3,
         "error 015: Failed to open file: {" + folder.File("absent.csv") + "}"},
        {"missing position file", {"margin", parameters, "--positions", folder.File("absent.csv"), "-q"}, 3,
         "error 015: Failed to open file: {" + folder.File("absent.csv") + "}"},
        {"folder as parameter file", {"margin", folder.Path(), "--positions", positions, "-q"}, 3, "error 015: "},
        {"garbage parameter file", {"margin", folder.Write("junk.csv", std::string("\x01\x02\xff,,\"\n\n9", 9)),
                                    "--positions", positions, "-q"},
         3, "error "},
        {"warning limit", {"--warning-limit", "0", "margin", parameters, "--positions", positions, "-q"}, 3,
         "error 014: The warning limit of {0} has been exceeded"},
        {"log file cannot be created", {"--log", folder.File("no/such/log"), "margin", parameters, "--positions",
                                        positions},
         3, "error 015: Cannot open the log file " + folder.File("no/such/log") + ".xml"},
        {"result files cannot be created", {"margin", parameters, "--positions", positions, "--out",
                                            folder.File("no/such/out"), "-q"},
         3, "error 015: "},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.arguments, folder.Path());
        // The check for a signal comes first, so that a crash is reported as such and not just as
        // a wrong status.
        ExpectCleanEnd(run, c.name);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
        if (c.status == 2) {
            // The usage follows what was wrong; nothing reaches standard output.
            EXPECT_NE(run.err.find("Usage: "), std::string::npos) << c.name;
            // Results and usage go to different streams, so a script that reads standard output
            // never takes the usage text for result rows.
            EXPECT_TRUE(run.out.empty()) << c.name;
        }
        // A run that fails in the library prints no partial results, even if it had already loaded
        // some of its files.
        if (c.status == 3) {
            EXPECT_TRUE(run.out.empty()) << c.name << ": " << run.out;
        }
    }
}

TEST(CommandLine, VersionIsTheLibrarysVersion)
{
    ScratchFolder folder;
    // The text is joined from adjacent string literals at compile time, so ZEQ_VERSION_NUMBER has
    // to be a quoted literal.
    const std::string expected = "zeq " ZEQ_VERSION_NUMBER " (64-bit)\n";
    // The subcommand and the option must print the same single line, including its line break.
    EXPECT_EQ(RunTool({"version"}, folder.Path()).out, expected);
    EXPECT_EQ(RunTool({"--version"}, folder.Path()).out, expected);
}
