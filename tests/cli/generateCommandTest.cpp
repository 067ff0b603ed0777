// zeq generate: settings from a file, a settings string and options, and what it reports.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolProcess.h"

using namespace ToolTest;

namespace {

// Gives the full path of a file in the minimal input set, since the tool runs in a scratch folder
// and would not find it by name alone.
std::string Minimal(const std::string& name)
{
    return std::string(ZEQ_TEST_DATA_DIR) + "/generator/minimal/" + name;
}

// The settings of the hand-written minimal input set, one key=value a line, with comments and
// blank lines as a user writes them.
std::string MinimalSettingsFile(const std::string& outputFile)
{
    // Only the output file varies between callers. The spaces around "=" in the first setting, the
    // indented comment and the keys with nothing after "=" are part of the test: the reader has to
    // trim, skip and accept them. A relative output name ends up in the working directory of the
    // run.
    return "# the minimal input set\n"
           "businessDate = 20240115\n"
           "imu=0\npadt=5\nts=50\n"
           "\n"
           "scenariosFile=" + Minimal("scenarios.csv") + "\n"
           "outputFile=" + outputFile + "\n"
           "nolvParameterFile=" + Minimal("nolv.csv") + "\n"
           "   # inputs left out\n"
           "paramOverridesFile=\ninterestRatesFile=\ndividendsFile=\npriceModelsFile=\noptionDump=\n"
           "spo=0\nspoFile=\nmarginGroupsFile=\nmarginRatiosFile=\nchMarginRatiosFile=\n"
           "contractTypesFile=" + Minimal("contractTypes.csv") + "\n"
           "currenciesFile=" + Minimal("currencies.csv") + "\n"
           "productsFile=" + Minimal("products.csv") + "\n"
           "contractsAndSettlementsFile=" + Minimal("contractsAndSettlements.csv") + "\n"
           "positionAllocationFile=" + Minimal("positionAllocation.csv") + "\n"
           "dnrimc=0\nvolShiftExpiry=\ndayBasis=a\ndaysInYear=365\ndefaultInterestRate=\nscenarioCap=\n";
}

// Whether a risk parameter file is the expected one, whose header has its creation date and time
// (its sixth and seventh fields) masked.
::testing::AssertionResult IsExpectedOutput(const std::string& output)
{
    // The group takes five fields with their commas and the two fields after it are replaced, so
    // "a,b,c,d,e,20240115,1200,x" becomes "a,b,c,d,e,CREATIONDATE,CREATIONTIME,x". Excluding line
    // breaks keeps the match within one line, and replacing only the first match leaves the data
    // rows as they are.
    const std::regex stamp("^((?:[^,\n]*,){5})[^,\n]*,[^,\n]*");
    const std::string masked = std::regex_replace(output, stamp, "$1CREATIONDATE,CREATIONTIME",
                                                  std::regex_constants::format_first_only);
    if (Lines(masked) != Lines(ReadFile(Minimal("expected.csv")))) {
        // The failure carries the unmasked output, so the real creation stamp can be seen in the
        // message.
        return ::testing::AssertionFailure() << "not the expected file:\n" << output;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(GenerateCommand, SettingsFileGeneratesTheMinimalSetAndPrintsTheFileWritten)
{
    ScratchFolder folder;
    const std::string settings = folder.Write("settings.txt", MinimalSettingsFile("out.csv"));
    const ToolRun run = RunTool({"generate", "--settings-file", settings}, folder.Path());
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
    // The name is printed as it was given in the settings, not as a full path. The file itself is
    // looked up in the scratch folder, where the tool ran.
    EXPECT_EQ(run.out, "out.csv\n");
    EXPECT_TRUE(IsExpectedOutput(ReadFile(folder.File("out.csv"))));
    EXPECT_NE(run.err.find("note 000: Opening Output File: out.csv\n"), std::string::npos) << run.err;
}

TEST(GenerateCommand, LaterSettingsReplaceEarlierOnes)
{
    ScratchFolder folder;
    const std::string settings = folder.Write("settings.txt", MinimalSettingsFile("fromFile.csv"));
    // File, then the settings string, then --set, the last one winning.
    const ToolRun run = RunTool({"generate", "--settings-file", settings, "outputFile;fromString.csv;", "--set",
                             "outputFile=first.csv", "--set", "outputFile = fromSet.csv", "-q"},
                            folder.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "fromSet.csv\n");
    EXPECT_TRUE(IsExpectedOutput(ReadFile(folder.File("fromSet.csv"))));
    // An empty read stands for a file that was not written: the replaced name must not even be
    // created.
    EXPECT_TRUE(ReadFile(folder.File("fromFile.csv")).empty());

    // Without --set the settings string wins over the file. It also lacks the closing ";" here,
    // which must make no difference.
    const ToolRun raw =
        RunTool({"generate", "--settings-file", settings, "outputFile;fromString.csv", "-q"}, folder.Path());
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, "fromString.csv\n");
}

TEST(GenerateCommand, SettingsThatCannotBeUsedAreACommandLineError)
{
    ScratchFolder folder;
    const std::string good = folder.Write("good.txt", MinimalSettingsFile("out.csv"));
    // The status is not part of the case, as each of these must end in 2.
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"generate", "--settings-file", folder.Write("bad.txt", "# header\n\nbusinessDate\n")},
         "bad.txt:3: expected key=value, got \"businessDate\""},
        {{"generate", "--settings-file", folder.Write("nokey.txt", "=5\n")}, "has no key"},
        {{"generate", "--settings-file", good, "--set", "outputFile=a;b"}, "holds a \";\""},
        {{"generate", "--settings-file", folder.File("absent.txt")}, "absent.txt"},
        {{"generate"}, "no settings given"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.arguments, folder.Path());
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, 2) << c.reason;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // The usage shown is that of the subcommand, not the general one of the tool.
        EXPECT_NE(run.err.find("Usage: zeq generate [OPTIONS]"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // The case with --set starts from a complete settings file that names out.csv, so its absence
    // shows that nothing was generated before the error was found.
    EXPECT_TRUE(ReadFile(folder.File("out.csv")).empty());
}

TEST(GenerateCommand, AnOutputFileThatCannotBeCreatedIsTheLibrarysError)
{
    ScratchFolder folder;
    // The folder no/such does not exist, so the output file cannot be opened although the settings
    // themselves are complete.
    const std::string settings = folder.Write("settings.txt", MinimalSettingsFile(folder.File("no/such/out.csv")));
    const ToolRun run = RunTool({"generate", "--settings-file", settings, "-q"}, folder.Path());
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.out.empty());
    // Only the last line is compared, so entries logged before the failure do not matter.
    EXPECT_EQ(Lines(run.err).back(), "error 015: Failed to open file: {" + folder.File("no/such/out.csv") + "}");
}
