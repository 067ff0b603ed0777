// A whole generation through the export: the records of the minimal input set in order, the file
// read back by the margin engine, the settings a generation needs, the output names and the state
// a generation leaves for the next.
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generatorTestSupport.h"

namespace GeneratorTest {
namespace {

using GenerationRun = GeneratorFixture;

// The expected file with the creation date and time of record "10" masked.
std::vector<std::string> MaskedExpected()
{
    // The stored file already carries the words CREATIONDATE and CREATIONTIME in its first record,
    // so it is only split into lines here. Masked puts the same two words into a fresh output,
    // which makes the two lists comparable.
    return Lines(ReadFile(Minimal("expected.csv")));
}

// Overwrites the two header fields that change from run to run, so that outputs of different
// moments compare equal. A first line without exactly 8 fields is left as it is, and the
// comparison then shows the real difference.
std::vector<std::string> Masked(const std::string& output)
{
    std::vector<std::string> lines = Lines(output);
    if (!lines.empty()) {
        std::vector<std::string> header = Fields(lines.front());
        if (header.size() == 8) {
            header[5] = "CREATIONDATE";
            header[6] = "CREATIONTIME";
            std::string joined;
            for (size_t i = 0; i < header.size(); ++i) {
                // Fields keeps the quotes of a text field, so joining with commas restores the
                // other fields exactly as they were written.
                joined += (i == 0 ? "" : ",") + header[i];
            }
            lines.front() = joined;
        }
    }
    return lines;
}

// True for exactly the given number of decimal digits: "20240115" passes with length 8, while a
// shorter text or one with a separator does not.
bool AllDigits(const std::string& text, size_t length)
{
    if (text.size() != length) {
        return false;
    }
    for (const char c : text) {
        // The cast is needed because std::isdigit is undefined for negative values, which a plain
        // char above 127 can become.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Compares the whole output with the expected file, then checks what that comparison cannot show:
// the form of the masked fields and the order in which the steps ran, taken from the log.
TEST_F(GenerationRun, MinimalInputsWriteTheExpectedRecordsInOrder)
{
    LogRecorder log;
    ASSERT_EQ(Generate(), 0u);
    const std::string output = Output();
    EXPECT_EQ(Masked(output), MaskedExpected());

    // The unmasked output is split again, because masking has hidden the two creation fields:
    // eight digits for the date, six for the time.
    const std::vector<std::string> header = Fields(Lines(output).front());
    ASSERT_EQ(header.size(), 8u);
    EXPECT_TRUE(AllDigits(header[5], 8)) << header[5];
    EXPECT_TRUE(AllDigits(header[6], 6)) << header[6];

    // The notes of the run, in the order of its steps.
    const std::vector<std::string> steps = {
        "Loading Param Overrides File: ",
        "Optional Param Overrides File absent.",
        "Loading Scenarios File: " + settings["scenariosFile"],
        "Opening Output File: " + settings["outputFile"],
        "Loading NOLV Parameter File: " + settings["nolvParameterFile"],
        "Optional Interest Rates File absent.",
        "Optional Dividends File absent.",
        "Optional Price Models File absent.",
        "Loading Contract Types File: " + settings["contractTypesFile"],
        "Optional Margin Groups File absent.",
        "Optional Customer Margin Ratios File absent.",
        "Optional Clearing House Margin Ratios File absent.",
        "Loading Products File: " + settings["productsFile"],
        "Loading Contracts And Settlements File: " + settings["contractsAndSettlementsFile"],
        "Loading Position Allocation File: " + settings["positionAllocationFile"],
        "Building Calendar Table",
        "Skipping Position Allocation Denormalisation",
        "Writing Combined Contract Records for - ABC",
    };
    // IndexOf gives -1 for a text that was not logged, so starting at -1 lets the first step sit
    // at index 0 and makes an absent step fail as well as one out of order.
    int previous = -1;
    for (const std::string& step : steps) {
        const int at = log.IndexOf(step);
        EXPECT_GT(at, previous) << step;
        previous = at;
    }
    EXPECT_TRUE(log.Has(Note, 202, "No Scraf Tiers defined for: {ABC} - assuming factor of 1"));
    EXPECT_EQ(log.IndexOf("Position Allocation Special Behaviour - Preprocessing"), -1);
}

// Long one lot of a series: the margin engine's scanning risk is its largest loss times the tick
// value.
struct RoundTripCase {
    const char* contractType;
    const char* expiry;
    // In hundredths of a price unit, so 4800 is the 48 call; futures use 0.
    int32_t strike;
    // A negative number is a short position.
    double lots;
    // Ticks lost times the tick value of 10, kept positive: 163 ticks give 1630. The test negates
    // it for the comparison.
    double scanningRisk;
    uint32_t scenario;
};

// CollectResults is a plain function and cannot capture anything from the test, so results pass
// through this vector. It must be emptied before each calculation, or the check for a single
// result would count those of earlier cases.
std::vector<std::pair<double, uint32_t>> g_results;

// Keeps only the scanning risk and the scenario that caused it; the other amounts are not checked
// here.
int32_t CollectResults(uint32_t, const char*, const char*, const char*, const char*, uint32_t scenario,
                       double scanningRisk, double, double, double, double, double, double, double, double, double,
                       double)
{
    g_results.emplace_back(scanningRisk, scenario);
    return 0;
}

// Feeds the written file to the margin engine in the order it is used: load the parameters, open a
// set, add a position, calculate, close the set, unload. The result arrives through the callback
// during the calculation.
TEST_F(GenerationRun, OutputLoadsBackThroughTheMarginEngine)
{
    ASSERT_EQ(Generate(), 0u);
    // The two extreme scenarios do not win although they move the price twice as far, because only
    // 35% of their loss counts: 250 x 2 x 0.35 = 175 ticks against 250. For futures the volatility
    // direction has no effect, so scenarios 13 and 14 lose the same and the lower number is the
    // one expected.
    const RoundTripCase cases[] = {
        // Futures: scenario 13 (full range down) loses 250 ticks of 10.
        {"F", "20240300", 0, 1.0, 2500.0, 13},
        // Short futures: scenario 11 (full range up).
        {"F", "20240600", 0, -1.0, 2500.0, 11},
        // The 48 call loses most in scenario 14 (163 ticks); the 52 put in scenario 12 (155).
        {"C", "20240200", 4800, 1.0, 1630.0, 14},
        {"P", "20240200", 5200, 1.0, 1550.0, 12},
    };
    // Both loading modes must give the same margins from the same file.
    for (const bool lazy : {true, false}) {
        const uint32_t loaded = ZEQ_LoadParameters(settings["outputFile"].c_str(), lazy);
        // A result of 1 is accepted too, as it means success with warnings.
        ASSERT_TRUE(loaded == 0u || loaded == 1u) << loaded;
        for (const RoundTripCase& c : cases) {
            g_results.clear();
            // Each case has a set of its own, so the long and short futures cannot offset each
            // other.
            const uint32_t set = ZEQ_OpenPositionSetPtr(CollectResults, nullptr, false, false);
            ASSERT_EQ(ZEQ_AddPositionToSet(set, "ACC", "Q", "ABC", c.contractType, c.expiry, c.strike, c.lots, "", ""),
                      0u);
            ASSERT_EQ(ZEQ_CalculateMarginsForSet(set, false, false), 0u) << c.contractType << c.strike;
            ASSERT_EQ(g_results.size(), 1u);
            // The callback receives amounts as negative figures.
            EXPECT_DOUBLE_EQ(g_results[0].first, -c.scanningRisk) << c.contractType << c.strike << " " << lazy;
            EXPECT_EQ(g_results[0].second, c.scenario) << c.contractType << c.strike;
            ZEQ_ClosePositionSet(set);
        }
        // Unloading ends the pass, so the next one really loads the file again in the other mode.
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    }
}

// Data left over from the first generation, such as contracts or scenarios added twice, would show
// as a difference. The second file has another name, so the comparison cannot read the first file
// again.
TEST_F(GenerationRun, SecondGenerationInTheProcessWritesTheSameRecords)
{
    ASSERT_EQ(Generate(), 0u);
    const std::vector<std::string> first = Masked(Output());
    settings["outputFile"] = Path("second.csv");
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(Masked(Output()), first);
}

// Every key that the minimal generation reads must be in the settings; each case runs in a process
// of its own, so no earlier settings string supplies the key.
class MissingKey : public GeneratorFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingKey, StopsWithError10NamingTheKey)
{
    LogRecorder log;
    // The entry is removed, not emptied: a key with an empty value still counts as present, which
    // the default output name relies on.
    settings.erase(GetParam());
    EXPECT_EQ(Generate(), 10u);
    EXPECT_TRUE(log.Has(Error, 10, std::string("Internal Error: {Config has no entry for key: ") + GetParam() + "}"))
        << GetParam();
}

// The keys "spoFile" and "dnrimc" are not listed because the minimal generation succeeds without
// them; the tests that switch on their features cover them.
INSTANTIATE_TEST_SUITE_P(EveryKeyRead, MissingKey,
                         ::testing::Values("paramOverridesFile", "businessDate", "imu", "padt", "ts",
                                           "scenariosFile", "outputFile", "nolvParameterFile", "interestRatesFile",
                                           "dividendsFile", "priceModelsFile", "optionDump", "spo",
                                           "contractTypesFile", "currenciesFile", "marginGroupsFile",
                                           "marginRatiosFile", "chMarginRatiosFile", "productsFile",
                                           "contractsAndSettlementsFile", "positionAllocationFile",
                                           "volShiftExpiry", "dayBasis", "daysInYear", "defaultInterestRate",
                                           "scenarioCap"));

// Pins the moment at which "ts" is read: the overrides file has already been noted, but no
// scenarios file has been.
TEST_F(GenerationRun, MissingTreeStepsKeyStopsAfterTheOverridesAndBeforeTheScenarios)
{
    LogRecorder log;
    settings.erase("ts");
    EXPECT_EQ(Generate(), 10u);
    EXPECT_GE(log.IndexOf("Loading Param Overrides File: "), 0);
    for (const LogEntry& entry : log.entries) {
        EXPECT_EQ(entry.text.find("Loading Scenarios File"), std::string::npos);
    }
}

TEST_F(GenerationRun, SettlementPriceFileKeyIsNeededWhenTheFileIsAskedFor)
{
    LogRecorder log;
    settings.erase("spoFile");
    settings["spo"] = "1";
    EXPECT_EQ(Generate(), 10u);
    EXPECT_TRUE(log.Has(Error, 10, "Internal Error: {Config has no entry for key: spoFile}"));
}

// The first generation shows that the key is not read while no tier spread is written; the second
// adds the rows that call for one, with the key still absent.
TEST_F(GenerationRun, TierSpreadRoundingKeyIsNeededWhenATierSpreadIsWritten)
{
    LogRecorder log;
    settings.erase("dnrimc");
    ASSERT_EQ(Generate(), 0u);
    Input("nolvParameterFile", "nolv.csv",
          MinimalNolvWith("DAT,REC,IMS,S,Y\nDAT,REC,ISL,L,Y\nDAT,IMS,XYZ,ABC,1,10\nDAT,ISL,XYZ,ABC,1,1,A,1\n"));
    EXPECT_EQ(Generate(), 10u);
    EXPECT_TRUE(log.Has(Error, 10, "Internal Error: {Config has no entry for key: dnrimc}"));
}

// An empty output name gives a file in the working directory, which the fixture has made the
// scratch directory. The name is ZEQ, the overriding exchange code if there is one, and the
// business date: ZEQ20240115.csv, then ZEQX20240115.csv with code X.
TEST_F(GenerationRun, DefaultOutputNameTakesTheOverriddenExchangeCode)
{
    settings["outputFile"] = "";
    ASSERT_EQ(Generate(), 0u);
    EXPECT_TRUE(std::filesystem::exists(Path("ZEQ20240115.csv")));

    Input("paramOverridesFile", "overrides.csv",
          "InitialMarginGroup,InitialMarginGroupDescription,ExchangeCode,ExchangeShortName,ContractGroup\n"
          "QOR,Brevanholt,X,XOR,\n");
    ASSERT_EQ(Generate(), 0u);
    EXPECT_TRUE(std::filesystem::exists(Path("ZEQX20240115.csv")));
}

TEST_F(GenerationRun, HeaderFormatVersionFollowsTheNolvHeader)
{
    struct Case {
        const char* header;
        // The columns of a LOG row depend on the version in the header, so each header is paired
        // with a row of its own layout.
        const char* logRow;
        // The expected third field of the output's record "10".
        const char* version;
    };
    // Version 6 rows have no extreme scenario values and name their margin group last.
    const Case cases[] = {
        {"HDR,NOLV4 Parameters,1,XYZ,20240115,180000\n",
         "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A\n", "5"},
        {"HDR,NOLV5 Parameters,1,XYZ,20240115,180000\n",
         "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A\n", "5"},
        {"HDR,NOLV6 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n",
         "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,ABC Combined,A,QOR\n", "4"},
        {"HDR,NOLV7 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n",
         "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A,M,QOR\n", "5"},
        {"HDR,NOLV8 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n",
         "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A,M,QOR,C\n", "5"},
    };
    for (const Case& c : cases) {
        Input("nolvParameterFile", "nolv.csv",
              std::string(c.header) + "DAT,REC,LOG,Logical Commodity,Y\nDAT,REC,CON,Physical Commodity,Y\n" +
                  c.logRow + "DAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,CON,XYZ,ABC,O,2500,ABC,,\n");
        ASSERT_EQ(Generate(), 0u) << c.header;
        const std::vector<std::string> header = Fields(Lines(Output()).front());
        ASSERT_EQ(header.size(), 8u);
        EXPECT_EQ(header[2], c.version) << c.header;
    }
    // Without a header row no LOG row is recognised, and the product finds no logical commodity.
    LogRecorder log;
    Input("nolvParameterFile", "nolv.csv", "DAT,REC,CON,Physical Commodity,Y\nDAT,CON,XYZ,ABC,F,2500,ABC,,\n");
    EXPECT_EQ(Generate(), 401u);
    EXPECT_EQ(Fields(Lines(Output()).front())[2], "5");
}

// The scenarios file has its column row but no scenario. The failure comes after the output has
// been opened, which makes this the case for checking that nothing stays behind under the output
// name.
TEST_F(GenerationRun, EmptyScenarioSetStopsAfterTheOutputFileIsOpened)
{
    LogRecorder log;
    // Input redirects the setting to the scratch file, so the path of the good file is kept for
    // the second generation.
    const std::string good = settings["scenariosFile"];
    Input("scenariosFile", "scenarios.csv",
          "ScenarioNumber,Description,PairedScenario,FuturesNumerator,FuturesDenominator,VolatilityShift,"
          "DeltaWeighting\n");
    EXPECT_EQ(Generate(), 10u);
    EXPECT_TRUE(log.Has(Error, 10, "Internal Error: {Uninitialised number of scenarios}"));
    // The file opened is removed with the failure: no file of the name looks complete.
    EXPECT_FALSE(std::filesystem::exists(settings["outputFile"]));

    // The failed generation left its streams closed: the next one writes its file as usual.
    settings["scenariosFile"] = good;
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(Masked(Output()), MaskedExpected());
}

// The first generation logs warnings and then fails; the second has clean inputs and succeeds. Its
// result is still 1, because warnings are remembered across generations of the process, whereas a
// failure returns its own error code.
TEST_F(GenerationRun, WarningsMakeLaterSuccessesReturnOneButNotFailures)
{
    LogRecorder log;
    // Unknown contracts in the contracts and settlements file: warning 402 once per key.
    Input("contractsAndSettlementsFile", "cs.csv",
          ReadFile(Minimal("contractsAndSettlements.csv")) + "F,XXX,20240300,0,1,,,20240315,50.00,0,\n" +
              "F,XXX,20240600,0,1,,,20240614,50.00,0,\nF,YYY,20240300,0,1,,,20240315,50.00,0,\n");
    const std::string allocation = settings["positionAllocationFile"];
    // The position allocation file is opened after the contracts and settlements file, so the
    // warnings are already logged when this missing file ends the generation.
    settings["positionAllocationFile"] = Path("missing.csv");
    EXPECT_EQ(Generate(), 15u);
    EXPECT_EQ(log.Texts(Warning, 402),
              (std::vector<std::string>{"Unable to locate contract {XXX/F} from Contracts And Settlements File",
                                        "Unable to locate contract {YYY/F} from Contracts And Settlements File"}));
    EXPECT_FALSE(log.Has(Warning, 1, "Operation successful, but warnings were generated"));

    settings["positionAllocationFile"] = allocation;
    settings["contractsAndSettlementsFile"] = Minimal("contractsAndSettlements.csv");
    EXPECT_EQ(Generate(), 1u);
    EXPECT_TRUE(log.Has(Warning, 1, "Operation successful, but warnings were generated"));
}

TEST_F(GenerationRun, BusinessDateMustBeAnEightDigitDate)
{
    // Two dates have separators, 20240230 has eight digits but names no real day, and 2024011 is
    // one digit short.
    for (const char* date : {"2024-01-15", "15/01/2024", "20240230", "2024011"}) {
        LogRecorder log;
        settings["businessDate"] = date;
        EXPECT_EQ(Generate(), 300u) << date;
        EXPECT_TRUE(log.Has(Error, 300, std::string("Invalid Date: {") + date + "}")) << date;
    }
}

// The keys stay present and only the files are missing, which is no error: the output must equal
// that of the minimal set.
TEST_F(GenerationRun, OptionalFilesThatCannotBeOpenedAreNotedAbsent)
{
    LogRecorder log;
    for (const char* key : {"interestRatesFile", "dividendsFile", "priceModelsFile", "marginGroupsFile",
                            "marginRatiosFile", "chMarginRatiosFile", "paramOverridesFile"}) {
        settings[key] = Path("none.csv");
    }
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(Masked(Output()), MaskedExpected());
    for (const char* note : {"Optional Interest Rates File absent.", "Optional Dividends File absent.",
                             "Optional Price Models File absent.", "Optional Margin Groups File absent.",
                             "Optional Customer Margin Ratios File absent.",
                             "Optional Clearing House Margin Ratios File absent.",
                             "Optional Param Overrides File absent."}) {
        EXPECT_TRUE(log.Has(Note, 0, note)) << note;
    }
}

TEST_F(GenerationRun, MandatoryFilesThatCannotBeOpenedStopWithError15)
{
    for (const char* key : {"scenariosFile", "nolvParameterFile", "contractTypesFile", "currenciesFile",
                            "productsFile", "contractsAndSettlementsFile", "positionAllocationFile"}) {
        // A new recorder for each key is needed because the error text is the same every time; an
        // earlier entry would otherwise satisfy the check.
        LogRecorder log;
        const std::string good = settings[key];
        settings[key] = Path("none.csv");
        EXPECT_EQ(Generate(), 15u) << key;
        EXPECT_TRUE(log.Has(Error, 15, "Failed to open file: {" + Path("none.csv") + "}")) << key;
        // Restoring the path keeps one file missing at a time. Otherwise a file opened earlier
        // could stop the generation with the same error, and the later ones would never be tried.
        settings[key] = good;
    }
}

} // namespace
} // namespace GeneratorTest
