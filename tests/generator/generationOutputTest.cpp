// The files a generation writes exist under their names only when the generation succeeds: a
// failed generation (also one whose file cannot be written completely, or whose damaged input
// would give a file the margin engine refuses) leaves no file that looks complete, and an earlier
// complete file of the same name stays as it was.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generatorTestSupport.h"

namespace GeneratorTest {
namespace {

using GenerationOutput = GeneratorFixture;

// The names of the files in the directory of a path.
std::vector<std::string> FilesBeside(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The scenarios file of the minimal set with its second scenario given the first one's number.
std::string DuplicatedScenario()
{
    std::string text = ReadFile(Minimal("scenarios.csv"));
    const size_t second = text.find("\n2,");
    EXPECT_NE(second, std::string::npos);
    text.replace(second, 3, "\n1,");
    return text;
}

// A scenario number repeated in the scenarios file gives a header of 16 scenarios over 15
// distinct scenario records, which the margin engine refuses with error 26: the generation ends
// with the same error and writes no file; an earlier file of the name stays.
TEST_F(GenerationOutput, DamagedScenarioFileFailsWith26AndLeavesNoFile)
{
    LogRecorder log;
    ASSERT_EQ(Generate(), 0u);
    const std::string earlier = Output();
    Input("scenariosFile", "scenarios.csv", DuplicatedScenario());
    const std::vector<std::string> files = FilesBeside(settings["outputFile"]);
    EXPECT_EQ(Generate(), 26u);
    EXPECT_TRUE(log.Has(Error, 26,
                        "The number of scenarios defined in the header record {16} is not the same as the number "
                        "of scenario records {15}"));
    EXPECT_EQ(Output(), earlier);
    EXPECT_EQ(FilesBeside(settings["outputFile"]), files);

    settings["outputFile"] = Path("fresh.csv");
    EXPECT_EQ(Generate(), 26u);
    EXPECT_FALSE(std::filesystem::exists(Path("fresh.csv")));
    EXPECT_EQ(FilesBeside(settings["outputFile"]), files);
}

// An output that cannot be written completely ends the generation with error 16 naming it: the
// full device, a regular file past the size limit (removed), the settlement price file and the
// option dump alike. A folder that does not exist gives error 15.
TEST_F(GenerationOutput, OutputsThatCannotBeWrittenCompletelyFailWith16)
{
    LogRecorder log;
    if (std::filesystem::exists("/dev/full")) {
        settings["outputFile"] = "/dev/full";
        EXPECT_EQ(Generate(), 16u);
        EXPECT_TRUE(log.Has(Error, 16, "Failed to close file: {/dev/full}"));
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }

    settings["outputFile"] = Path("missing/out.csv");
    EXPECT_EQ(Generate(), 15u);
    EXPECT_TRUE(log.Has(Error, 15, "Failed to open file: {" + Path("missing/out.csv") + "}"));

    settings["outputFile"] = Path("out.csv");
    settings["spo"] = "1";
    settings["spoFile"] = Path("spo.csv");
    settings["optionDump"] = "1";
    const std::vector<std::string> before = FilesBeside(Path("out.csv"));
    {
        void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = 600;
        setrlimit(RLIMIT_FSIZE, &limited);
        const uint32_t result = Generate();
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, handler);
        EXPECT_EQ(result, 16u);
    }
    EXPECT_TRUE(log.Has(Error, 16, "Failed to close file: {" + Path("out.csv") + "}"));
    EXPECT_EQ(FilesBeside(Path("out.csv")), before);

    // The same generation without the limit writes all three files.
    ASSERT_EQ(Generate(), 0u);
    for (const char* name : {"out.csv", "spo.csv", "od.xml"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(Path(name))) << name;
    }
    EXPECT_EQ(ReadFile(Path("od.xml")).substr(ReadFile(Path("od.xml")).size() - 14), "</OptionsDump>");
}

// Written numbers below zero keep their "-" where they show as zero; a zero, also a negative zero
// read from an input, shows no sign: the LOG row's default volatility shifts (divided by 100) in
// the records "50" and the customer margin ratios in the record "36".
TEST_F(GenerationOutput, NumbersBelowZeroKeepTheirSignWhereTheyShowAsZero)
{
    std::string nolv = ReadFile(Minimal("nolv.csv"));
    const size_t shifts = nolv.find("USD,10,10,");
    ASSERT_NE(shifts, std::string::npos);
    nolv.replace(shifts, 10, "USD,-0.001,-0,");
    Input("nolvParameterFile", "nolv.csv", nolv);
    Input("marginRatiosFile", "ratios.csv",
          "RegulatoryRegime,MemberMarginRatio,HedgerMarginRatio,SpeculatorMarginRatio,OtherMarginRatio\n"
          "REG,-0.0001,-0,0,-0.0004\n");
    ASSERT_EQ(Generate(), 0u);
    const std::vector<std::string> expiries = Records(Output(), "50");
    ASSERT_FALSE(expiries.empty());
    for (const std::string& expiry : expiries) {
        const std::vector<std::string> fields = Fields(expiry);
        EXPECT_EQ(fields[3], "-0.0000") << expiry;
        EXPECT_EQ(fields[4], "0.0000") << expiry;
    }
    EXPECT_EQ(Records(Output(), "36"), (std::vector<std::string>{"36,\"REG\",-0.000,0.000,0.000,-0.000"}));
}

// A file that a generation replaces keeps its permissions; a device is written directly and not
// read back (a generation into /dev/null succeeds).
TEST_F(GenerationOutput, ReplacedFileKeepsItsPermissionsAndADeviceIsWrittenDirectly)
{
    ASSERT_EQ(Generate(), 0u);
    ASSERT_EQ(chmod(settings["outputFile"].c_str(), 0640), 0);
    ASSERT_EQ(Generate(), 0u);
    struct stat status {};
    ASSERT_EQ(stat(settings["outputFile"].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    if (std::filesystem::exists("/dev/null")) {
        const std::vector<std::string> files = FilesBeside(Path("out.csv"));
        settings["outputFile"] = "/dev/null";
        EXPECT_EQ(Generate(), 0u);
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
        EXPECT_EQ(FilesBeside(Path("out.csv")), files);
    }
}

// A name too long to take the temporary suffix is staged under a short hidden name beside it.
TEST_F(GenerationOutput, NameTooLongForTheTemporarySuffixIsStillWritten)
{
    const std::string name = std::string(250, 'n') + ".csv";
    settings["outputFile"] = Path(name);
    const std::vector<std::string> before = FilesBeside(Path("out.csv"));
    ASSERT_EQ(Generate(), 0u);
    std::vector<std::string> expected = before;
    expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBeside(Path("out.csv")), expected);
    EXPECT_FALSE(Output().empty());
}

} // namespace
} // namespace GeneratorTest
