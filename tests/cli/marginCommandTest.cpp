// zeq margin as a user runs it: the sample's result rows, the result files it keeps, its log lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolProcess.h"

using namespace ToolTest;

namespace {

// The options go after the position file. As --positions can take several files, what follows it
// has to start with a dash, or it would be read as one more file.
std::vector<std::string> SampleRun(std::vector<std::string> options)
{
    std::vector<std::string> arguments = {"margin", Sample("riskParameters.csv"), "--positions",
                                          Sample("positions.csv")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

// The sample's positions of one account, which place without a warning.
std::string PositionsOf(const std::string& account)
{
    // The header record is written by hand because the loop copies only position records.
    std::string text = "H,20240315\n";
    for (const std::string& line : Lines(ReadFile(Sample("positions.csv")))) {
        // The 3 stands for "P," and the comma after the account: for ACC2 the first 7 characters
        // must be "P,ACC2,". The closing comma keeps an account such as ACC20 from matching.
        if (line.compare(0, account.size() + 3, "P," + account + ",") == 0) {
            text += line + "\n";
        }
    }
    return text;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(text)) {
        // A line shorter than the prefix compares as different and is passed over, so no length
        // check is needed.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace

TEST(MarginCommand, SampleCsvIsTheExpectedResultsAndWarningsGiveStatusOne)
{
    ScratchFolder folder;
    // The default loading and --full must give the same rows, status and warnings.
    for (const char* loading : {"", "--full"}) {
        std::vector<std::string> options = {"--cap-wfpr"};
        // The empty string stands for no option. Passed on, it would reach the tool as an extra,
        // empty argument.
        if (*loading != '\0') {
            options.push_back(loading);
        }
        const ToolRun run = RunTool(SampleRun(options), folder.Path());
        ASSERT_TRUE(run.exited) << loading;
        EXPECT_EQ(run.status, 1) << loading;
        // The whole output is compared as text, so the order of rows, the number format and the
        // line ends count as well.
        EXPECT_EQ(run.out, ReadFile(Sample("expectedResults.csv"))) << loading;
        const std::vector<std::string> warnings = LinesStartingWith(run.err, "warning ");
        // Four warnings come from the run and the fifth is the closing summary that goes with
        // status 1. The count is asserted because the indexes 1 and 4 are used below.
        ASSERT_EQ(warnings.size(), 5u) << run.err;
        EXPECT_EQ(warnings[1], "warning 004: Position Record Ignored at line: {14}; Reason: {Unable to find strike "
                               "price in Risk Parameter data}; Data: {ACC3,XUS,IDX,C,20240419,5100,1,REG,S}");
        EXPECT_EQ(warnings[4], "warning 001: Operation successful, but warnings were generated");
    }
    // Without the cap the capped account's credit differs.
    const ToolRun uncapped = RunTool(SampleRun({}), folder.Path());
    EXPECT_EQ(uncapped.status, 1);
    EXPECT_NE(uncapped.out, ReadFile(Sample("expectedResults.csv")));
    // The same number of lines shows that the cap changes values and does not add or drop rows.
    EXPECT_EQ(Lines(uncapped.out).size(), Lines(ReadFile(Sample("expectedResults.csv"))).size());
}

TEST(MarginCommand, PositionsThatAllPlaceGiveStatusZero)
{
    ScratchFolder folder;
    const std::string positions = folder.Write("acc2.csv", PositionsOf("ACC2"));
    const ToolRun run = RunTool({"margin", Sample("riskParameters.csv"), "--positions", positions}, folder.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos);
    const std::vector<std::string> rows = Lines(run.out);
    // A heading and five result rows.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1].compare(0, 12, "ACC2,DAX,EUR"), 0);
}

TEST(MarginCommand, OutKeepsTheResultFilesAndTheDump)
{
    ScratchFolder folder;
    const ToolRun run =
        RunTool(SampleRun({"--cap-wfpr", "--out", "day", "--xml", "--dump", "dump.csv"}), folder.Path());
    EXPECT_EQ(run.status, 1);
    // The name after --out is a base to which the tool adds .csv and .xml. The file must hold
    // exactly what was printed.
    EXPECT_EQ(ReadFile(folder.File("day.csv")), run.out);
    const std::string xml = ReadFile(folder.File("day.xml"));
    EXPECT_EQ(xml.compare(0, 9, "<Results>"), 0);
    EXPECT_NE(xml.find("<Name><![CDATA[ACC4]]></Name>"), std::string::npos) << xml.substr(0, 200);
    // The dump was asked for by its full name, so no extension is added to it.
    EXPECT_EQ(LinesStartingWith(ReadFile(folder.File("dump.csv")), "P,ACC1,").size(), 6u);

    // Without --xml no XML result file.
    const ToolRun csvOnly = RunTool(SampleRun({"--out", "night"}), folder.Path());
    EXPECT_EQ(csvOnly.status, 1);
    EXPECT_FALSE(ReadFile(folder.File("night.csv")).empty());
    // This run uses another base name, night, because day.xml still exists from the first run and
    // would hide the difference.
    EXPECT_TRUE(ReadFile(folder.File("night.xml")).empty());
}

TEST(MarginCommand, PerFileKeyPrintsEachFilesRowsUnderItsKey)
{
    ScratchFolder folder;
    // The key is the file name up to its first dot, so first.day.csv has to give "first" and not
    // "first.day".
    const std::string first = folder.Write("first.day.csv", PositionsOf("ACC2"));
    const std::string second = folder.Write("second.csv", PositionsOf("ACC4"));
    const ToolRun run = RunTool({"margin", Sample("riskParameters.csv"), "--positions", first, second, "--per-file-key",
                             "--out", "keyed"},
                            folder.Path());
    EXPECT_EQ(run.status, 1) << run.err;  // ACC4's missing customer ratio
    const std::vector<std::string> rows = Lines(run.out);
    // One heading for both files, five rows of ACC2 and one of ACC4: 1 + 5 + 1 = 7.
    ASSERT_EQ(rows.size(), 7u) << run.out;
    EXPECT_EQ(rows[0].compare(0, 18, "OutputKey,Account,"), 0);
    EXPECT_EQ(rows[1].compare(0, 11, "first,ACC2,"), 0);
    EXPECT_EQ(rows[6].compare(0, 12, "second,ACC4,"), 0);
    // Each key gets a result file of its own with its own heading, hence 1 + 5 = 6 lines here and
    // 1 + 1 = 2 in the next.
    EXPECT_EQ(Lines(ReadFile(folder.File("keyed_first.csv"))).size(), 6u);
    EXPECT_EQ(Lines(ReadFile(folder.File("keyed_second.csv"))).size(), 2u);
}

TEST(MarginCommand, LogFileIsWrittenAndTheSameLinesReachStandardError)
{
    ScratchFolder folder;
    // The run without a log file is the yardstick: the option must change neither the results nor
    // what the console shows.
    const ToolRun plain = RunTool(SampleRun({}), folder.Path());
    const ToolRun logged = RunTool(SampleRun({"--log", "daily"}), folder.Path());
    EXPECT_EQ(logged.status, 1);
    EXPECT_EQ(logged.out, plain.out);
    // Read back from the log file, the entries reach the console as the log callback gives them.
    EXPECT_EQ(logged.err, plain.err);
    const std::string log = ReadFile(folder.File("daily.xml"));
    EXPECT_EQ(log.compare(0, 5, "<Log>"), 0);
    EXPECT_EQ(log.substr(log.size() - 6), "</Log>");
    EXPECT_NE(log.find("<Entry type=\"WRN\" emph=\"Y\">"), std::string::npos);
    EXPECT_NE(log.find("<Entry type=\"INF\" emph=\"N\">"), std::string::npos);

    // A second run appends to the log and shows only its own entries.
    const ToolRun again = RunTool(SampleRun({"--log", "daily", "-q"}), folder.Path());
    // If the entries of the earlier run were shown again, this count would double. Only warnings
    // are compared, since -q drops the notes.
    EXPECT_EQ(LinesStartingWith(again.err, "warning ").size(), LinesStartingWith(plain.err, "warning ").size());
    const std::string longer = ReadFile(folder.File("daily.xml"));
    EXPECT_GT(longer.size(), log.size());
    // The longer file still ends in the closing tag, so the new entries stand before it and not
    // behind it.
    EXPECT_EQ(longer.substr(longer.size() - 6), "</Log>");
}

TEST(MarginCommand, QuietDropsNotesButNotWarnings)
{
    ScratchFolder folder;
    const ToolRun loud = RunTool(SampleRun({}), folder.Path());
    // Makes sure that there are notes to drop; otherwise the checks below would pass without
    // showing anything.
    EXPECT_FALSE(LinesStartingWith(loud.err, "note 000: Loading Risk Parameter File: ").empty()) << loud.err;
    // Both ways to the console are covered: entries straight from the callback, and entries read
    // back from a log file. The second set also uses the long form of the option.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"-q"}, {"--quiet", "--log", "quiet"}}) {
        const ToolRun quiet = RunTool(SampleRun(options), folder.Path());
        EXPECT_EQ(quiet.status, 1);
        EXPECT_TRUE(LinesStartingWith(quiet.err, "note ").empty()) << quiet.err;
        // Compares the lines themselves and their order, not just how many there are.
        EXPECT_EQ(LinesStartingWith(quiet.err, "warning "), LinesStartingWith(loud.err, "warning "));
    }
    // The log file keeps the notes the console did not show.
    EXPECT_NE(ReadFile(folder.File("quiet.xml")).find("Loading Risk Parameter File"), std::string::npos);
}

TEST(MarginCommand, WarningLimitStopsTheRunWithTheLibrarysError)
{
    ScratchFolder folder;
    // With a limit of 1 the first warning passes and the second one raises the error. The sample
    // gives more than that, so the run cannot finish.
    const ToolRun run = RunTool({"--warning-limit", "1", "margin", Sample("riskParameters.csv"), "--positions",
                             Sample("positions.csv"), "-q"},
                            folder.Path());
    EXPECT_EQ(run.status, 3);
    // No rows are printed for a run that was stopped, not even for accounts without a warning.
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(LinesStartingWith(run.err, "error ").back(), "error 014: The warning limit of {1} has been exceeded");
}

TEST(MarginCommand, EntriesAreOneLineEachAndReadBackFromTheLogUnchanged)
{
    ScratchFolder folder;
    // The message names the file: a line break in the name stays on the line, and a "]]>", which
    // the log file splits between two CDATA sections, reads back whole.
    for (const std::string name : {"two\nlines.csv", "odd]]>name.csv", "a]]>]]>b.csv"}) {
        // None of these files is created, so the tool fails on opening the parameter file and puts
        // its name into the message.
        const std::vector<std::string> arguments = {"margin", folder.File(name), "--positions", Sample("positions.csv"),
                                                    "-q"};
        std::string shown = folder.File(name);
        for (char& c : shown) {
            // Only the line break changes: "two\nlines.csv" is shown as "two lines.csv", while the
            // names with "]]>" stay as they are.
            c = c == '\n' ? ' ' : c;
        }
        const std::string expected = "error 015: Failed to open file: {" + shown + "}\n";
        const ToolRun plain = RunTool(arguments, folder.Path());
        EXPECT_EQ(plain.status, 3);
        // Standard error is compared as a whole, so a second line or a leftover piece of the name
        // would fail the case.
        EXPECT_EQ(plain.err, expected);
        std::vector<std::string> logged = arguments;
        // Here --log stands before the subcommand, where the tool accepts it as well. All three
        // rounds append to the same log, so each must show its own entry and none of the earlier
        // ones.
        logged.insert(logged.begin(), {"--log", "odd"});
        const ToolRun fromLog = RunTool(logged, folder.Path());
        EXPECT_EQ(fromLog.status, 3);
        EXPECT_EQ(fromLog.err, expected);
    }
}
