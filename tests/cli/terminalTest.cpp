// What the tool does only when it writes to a terminal: the aligned result table and the
// progress bar, checked on a pseudo-terminal against the same runs through pipes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolProcess.h"

using namespace ToolTest;

namespace {

// A position file large enough for progress to be reported: the sample's positions of an account
// that places without warnings, many times over.
std::string LargePositions()
{
    std::string text = "H,20240315\n";
    for (int i = 0; i < 400; ++i) {
        text += "P,ACC2,XEU,BND,F,20240606,0,2,,\nP,ACC2,XEU,BOB,F,20240606,0,-4,,\nP,ACC2,XEU,UST,F,20240619,0,4,,\n"
                "P,ACC2,XEU,DAX,F,20240621,0,1,,\nP,ACC2,XUS,SPM,F,20240621,0,-1,,\n";
    }
    return text;
}

bool HasBar(const std::string& output, const std::string& label)
{
    return output.find("\r" + label + " [") != std::string::npos;
}

} // namespace

TEST(Terminal, ResultsAreAnAlignedTableOnATerminalAndCsvOtherwise)
{
    ScratchFolder folder;
    const std::vector<std::string> arguments = {"margin", Sample("riskParameters.csv"), "--positions",
                                                Sample("positions.csv"), "--cap-wfpr", "-q"};
    const ToolRun terminal = RunToolOnTerminal(arguments, folder.Path());
    ASSERT_TRUE(terminal.exited);
    EXPECT_EQ(terminal.status, 1);

    std::vector<std::string> table;
    for (const std::string& line : Lines(terminal.out)) {
        if (line.compare(0, 3, "ACC") == 0 || line.compare(0, 7, "Account") == 0) {
            table.push_back(line);
        }
    }
    ASSERT_EQ(table.size(), 10u) << terminal.out;
    const std::string& header = table[0];
    ASSERT_EQ(header.compare(0, 9, "Account  "), 0) << header;
    // Texts start under their heading, numbers end under theirs.
    const size_t exchange = header.find("ExchangeId");
    const size_t marginEnd = header.find("InitialMargin") + std::string("InitialMargin").size();
    ASSERT_NE(exchange, std::string::npos);
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_EQ(table[i][exchange], 'X') << table[i];
        EXPECT_EQ(table[i][exchange - 1], ' ') << table[i];
        EXPECT_EQ(table[i][marginEnd], ' ') << table[i];
        EXPECT_NE(table[i][marginEnd - 1], ' ') << table[i];
    }
    EXPECT_NE(table[1].find("-1779.508500  XUS"), std::string::npos) << table[1];
    EXPECT_EQ(table[1].find(','), std::string::npos);

    // --csv on a terminal, and a pipe without it, print the rows as CSV.
    std::vector<std::string> withCsv = arguments;
    withCsv.push_back("--csv");
    const std::string expected = ReadFile(Sample("expectedResults.csv"));
    EXPECT_NE(RunToolOnTerminal(withCsv, folder.Path()).out.find(expected), std::string::npos);
    EXPECT_EQ(RunTool(arguments, folder.Path()).out, expected);
}

TEST(Terminal, ProgressBarOnlyOnATerminalAndNotWhenQuiet)
{
    ScratchFolder folder;
    const std::string positions = folder.Write("large.csv", LargePositions());
    const std::vector<std::string> arguments = {"margin", Sample("riskParameters.csv"), "--positions", positions,
                                                "--csv"};

    const ToolRun terminal = RunToolOnTerminal(arguments, folder.Path());
    ASSERT_TRUE(terminal.exited);
    EXPECT_EQ(terminal.status, 0) << terminal.out;
    EXPECT_TRUE(HasBar(terminal.out, "Loading large.csv")) << terminal.out.substr(0, 2000);
    EXPECT_TRUE(HasBar(terminal.out, "Margin run")) << terminal.out.substr(0, 2000);
    EXPECT_NE(terminal.out.find("[###############...............]  50%"), std::string::npos);
    // Each bar is wiped before the next line: the results start on a clean line.
    EXPECT_NE(terminal.out.find("\r\033[KAccount,CombinedContract"), std::string::npos);

    const ToolRun piped = RunTool(arguments, folder.Path());
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("%"), std::string::npos) << piped.err;

    std::vector<std::string> quiet = arguments;
    quiet.push_back("-q");
    const ToolRun quietTerminal = RunToolOnTerminal(quiet, folder.Path());
    EXPECT_EQ(quietTerminal.status, 0);
    EXPECT_EQ(quietTerminal.out.find('\r'), std::string::npos);
    EXPECT_EQ(quietTerminal.out.find("%]"), std::string::npos);
    EXPECT_NE(quietTerminal.out.find("Account,CombinedContract"), std::string::npos);
}
