// Margin runs end to end through the exported functions, on the bundled sample (examples/data):
// two exchanges, futures and options, strategy, intermonth and prompt date charges, intercontract
// spreads of methods 10, 11 and 2 (with a method 10 spread on the synthetic combined contract),
// a currency conversion, the short option charge, clearing-house and customer ratios, and
// positions that cannot be placed. Its expected result file was worked out by hand.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/zeq.h"
#include "tests/engine/engineTestSupport.h"
#include "tests/engine/marginRunTestSupport.h"

namespace {

using EngineTest::LogRecorder;
using EngineTest::ScratchDirectory;
using MarginRunTest::DetailRecorder;
using MarginRunTest::Lines;
using MarginRunTest::ReadFile;
using MarginRunTest::ResultsRecorder;
using MarginRunTest::SamplePath;
using MarginRunTest::SamplePositions;
using MarginRunTest::Split;

// The sample's run: no nearest strikes, the weighted futures price risk capped.
constexpr bool NearestStrike = false;
constexpr bool CapWfpr = true;

std::vector<std::string> ExpectedRows()
{
    std::vector<std::string> rows = Lines(ReadFile(SamplePath("expectedResults.csv")));
    rows.erase(rows.begin());
    return rows;
}

uint32_t LoadSample(bool lazyLoad)
{
    return ZEQ_LoadParameters(SamplePath("riskParameters.csv").c_str(), lazyLoad);
}

// Opens a host set with the callbacks and adds every position of the sample to it.
uint32_t OpenSampleSet(ZEQ_ResultsCallbackBase* results, ZEQ_ResultsDetailCallbackBase* detail)
{
    const uint32_t set = ZEQ_OpenPositionSet(results, detail, false, true);
    for (const MarginRunTest::PositionRow& p : SamplePositions()) {
        EXPECT_EQ(ZEQ_AddPositionToSet(set, p.account.c_str(), p.exchange.c_str(), p.contract.c_str(), p.type.c_str(),
                                       p.expiry.c_str(), p.strike, p.lots, p.regime.c_str(), p.customerType.c_str()),
                  0u);
    }
    return set;
}

class SampleRunTest : public ::testing::TestWithParam<bool> {};

// The CSV result file is the expected one whether the parameters are loaded on demand or in full;
// the XML result file is one document without line breaks. Warnings (positions that cannot be
// placed, missing customer ratios) make the run return 1.
TEST_P(SampleRunTest, ResultFileEqualsTheExpectedFile)
{
    ScratchDirectory scratch;
    ASSERT_EQ(LoadSample(GetParam()), 0u);
    ASSERT_EQ(ZEQ_LoadPositions(SamplePath("positions.csv").c_str(), false, true, false), 0u);
    const std::string base = scratch.Path() + "/res";
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, NearestStrike, "", CapWfpr), 1u);

    EXPECT_EQ(ReadFile(base + ".csv"), ReadFile(SamplePath("expectedResults.csv")));
    const std::string xml = ReadFile(base + ".xml");
    EXPECT_EQ(xml.rfind("<Results><BusinessDate><Raw><![CDATA[20240315]]></Raw>", 0), 0u);
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    EXPECT_TRUE(MarginRunTest::WellFormed(xml));
    EXPECT_EQ(xml.substr(xml.size() - 10), "</Results>");
    for (const char* account : {"ACC1", "ACC2", "ACC3", "ACC4"}) {
        EXPECT_NE(xml.find(std::string("<Account><Name><![CDATA[") + account + "]]></Name>"), std::string::npos);
    }
    std::remove((base + ".csv").c_str());
    std::remove((base + ".xml").c_str());
}

INSTANTIATE_TEST_SUITE_P(OnDemandAndInFull, SampleRunTest, ::testing::Values(true, false));

// The per-currency "InitialMargin" of each account's summary in a detail document, in order.
std::vector<std::pair<std::string, std::string>> AccountInitialMargins(const std::string& xml)
{
    std::vector<std::pair<std::string, std::string>> found;
    for (size_t account = xml.find("<Account>"); account != std::string::npos;
         account = xml.find("<Account>", account + 1)) {
        const size_t summaryEnd = xml.find("</Summary>", account);
        for (size_t currency = xml.find("<Currency id=\"", account); currency < summaryEnd;
             currency = xml.find("<Currency id=\"", currency + 1)) {
            const size_t idEnd = xml.find('"', currency + 14);
            const size_t value = xml.find("<InitialMargin>", currency) + 15;
            found.emplace_back(xml.substr(currency + 14, idEnd - currency - 14),
                               xml.substr(value, xml.find('<', value) - value));
        }
    }
    return found;
}

// A host's set gets one results call per expected row, with the same figures, and its detail
// document shows each account's initial margin per currency as the rows sum it.
TEST(MarginRunTest, HostSetCallbacksAndDetailMatchTheResultFile)
{
    ASSERT_EQ(LoadSample(true), 0u);
    ResultsRecorder results;
    DetailRecorder detail;
    const uint32_t set = OpenSampleSet(&results, &detail);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 1u);
    EXPECT_EQ(ZEQ_ClosePositionSet(set), 0u);

    EXPECT_EQ(results.rows, ExpectedRows());
    for (const uint32_t id : results.ids) {
        EXPECT_EQ(id, set);
    }
    for (const uint32_t id : detail.ids) {
        EXPECT_EQ(id, set);
    }
    EXPECT_TRUE(MarginRunTest::WellFormed(detail.text));
    // One document: the header written at the opening of the set, closed at its closing.
    EXPECT_EQ(detail.text.find("<Results>", 1), std::string::npos);

    std::map<std::pair<std::string, std::string>, double> sums;
    std::vector<std::pair<std::string, std::string>> order;
    for (const std::string& row : ExpectedRows()) {
        const std::vector<std::string> v = Split(row);
        const std::pair<std::string, std::string> key(v[0], v[2]);
        if (sums.count(key) == 0) {
            order.push_back(key);
        }
        sums[key] -= std::stod(v[14]);
    }
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& [account, currency] : order) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", sums[{account, currency}]);
        expected.emplace_back(currency, text);
    }
    // The summaries list the currencies of an account in code order; the rows of ACC2 give EUR
    // first (margin group EQY holds DAX before SPM), which is also code order.
    EXPECT_EQ(AccountInitialMargins(detail.text), expected);

    // Each combined contract's element shows the figures of its row, as stored (not negated).
    std::vector<std::string> shown;
    for (size_t element = detail.text.find("<CombinedContract id=\""); element != std::string::npos;
         element = detail.text.find("<CombinedContract id=\"", element + 1)) {
        const size_t id = element + 22;
        const std::string code = detail.text.substr(id, detail.text.find('"', id) - id);
        const size_t account = detail.text.rfind("<Account><Name><![CDATA[", element) + 24;
        const std::string name = detail.text.substr(account, detail.text.find(']', account) - account);
        const size_t summary = detail.text.find("<Summary>", element);
        std::string figures = name + "," + code;
        for (const char* tag : {"ScanningRisk", "IntercontractCredit", "BaseInitialMargin",
                                "ClearingHouseMarginRatio", "CustomerRatio", "InitialMargin"}) {
            const size_t value = detail.text.find(std::string("<") + tag + ">", summary) + std::strlen(tag) + 2;
            figures += "," + detail.text.substr(value, detail.text.find('<', value) - value);
        }
        shown.push_back(figures);
    }
    std::vector<std::string> rows;
    for (const std::string& row : ExpectedRows()) {
        const std::vector<std::string> v = Split(row);
        char text[256];
        std::snprintf(text, sizeof text, "%s,%s,%.6f,%.6f,%.6f,%.3f,%.3f,%.6f", v[0].c_str(), v[1].c_str(),
                      -std::stod(v[4]), std::stod(v[8]), -std::stod(v[10]), std::stod(v[11]), std::stod(v[13]),
                      -std::stod(v[14]));
        rows.push_back(text);
    }
    EXPECT_EQ(shown, rows);
}

// Two runs of the same set give the same results, and the set keeps its positions.
TEST(MarginRunTest, ASetCanBeCalculatedAgain)
{
    ASSERT_EQ(LoadSample(false), 0u);
    ResultsRecorder results;
    const uint32_t set = OpenSampleSet(&results, nullptr);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 1u);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 1u);
    const std::vector<std::string> once = ExpectedRows();
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(results.rows, twice);
}

// Error 20 comes before 21; 21 for the internal set before any position file and for an empty
// host set; 15 for a dump or a result file that cannot be created.
TEST(MarginRunTest, RunsThatCannotStart)
{
    LogRecorder log;
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 20u);
    const uint32_t empty = ZEQ_OpenPositionSetPtr(nullptr, nullptr, false, false);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(empty, false, false), 20u);
    EXPECT_TRUE(log.HasText("No Risk Parameter Files have been loaded"));

    ASSERT_EQ(LoadSample(true), 0u);
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 21u);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(empty, false, false), 21u);
    EXPECT_TRUE(log.HasText("No Positions have been loaded"));

    ScratchDirectory scratch;
    ASSERT_EQ(ZEQ_LoadPositions(SamplePath("positions.csv").c_str(), false, true, false), 0u);
    const std::string base = scratch.Path() + "/res";
    const std::string missingDump = scratch.Path() + "/missing/dump.csv";
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, false, missingDump.c_str(), false), 15u);
    EXPECT_TRUE(log.HasText("Failed to open file: {" + missingDump + "}"));
    // The result files opened before the dump was tried are closed again, the XML one complete.
    EXPECT_EQ(Lines(ReadFile(base + ".csv")).size(), 1u);
    EXPECT_EQ(ReadFile(base + ".xml").substr(ReadFile(base + ".xml").size() - 10), "</Results>");
    std::remove((base + ".csv").c_str());
    std::remove((base + ".xml").c_str());

    const std::string missingBase = scratch.Path() + "/missing/res";
    EXPECT_EQ(ZEQ_CalculateMargins(missingBase.c_str(), 1, false, "", false), 15u);
    EXPECT_TRUE(log.HasText("Failed to open file: {" + missingBase + ".csv}"));
    // No message 1 after a failure, although warnings are counted by now.
    EXPECT_EQ(log.With(1, 1).size(), 0u);
}

// A results callback that answers non-zero stops the run with error 22 at once.
TEST(MarginRunTest, ResultsCallbackAbortStopsTheRun)
{
    ASSERT_EQ(LoadSample(true), 0u);
    ResultsRecorder results;
    results.abortAt = 2;
    DetailRecorder detail;
    const uint32_t set = OpenSampleSet(&results, &detail);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 22u);
    EXPECT_EQ(results.calls, 2);
    // The detail document written so far stays well formed once the set is closed.
    EXPECT_EQ(ZEQ_ClosePositionSet(set), 0u);
    EXPECT_TRUE(MarginRunTest::WellFormed(detail.text));
}

int32_t g_progressCalls = 0;
int32_t g_progressAbortAt = 0;
std::vector<int32_t> g_progressSteps;

int32_t RecordProgress(int32_t one, int32_t percent, int32_t hundred)
{
    EXPECT_EQ(one, 1);
    EXPECT_EQ(hundred, 100);
    g_progressSteps.push_back(percent);
    return ++g_progressCalls == g_progressAbortAt ? 1 : 0;
}

// Progress counts the positions of a run with result files: ten positions report every 10 per
// cent; a progress function that answers non-zero stops the run with error 22, and the result
// files are closed, the rows of the accounts done before staying.
TEST(MarginRunTest, ProgressOverThePositionsAndItsAbort)
{
    ScratchDirectory scratch;
    std::string text = "H,20240315\n";
    for (const std::string& line : Lines(ReadFile(SamplePath("positions.csv")))) {
        if (line.rfind("P,ACC2,", 0) == 0 || line.rfind("P,ACC3,", 0) == 0 || line.rfind("P,ACC4,", 0) == 0) {
            text += line + "\n";
        }
    }
    text += "P,ACC4,XEU,DAX,F,20240621,0,1,OTH,M\n";
    const std::string positions = scratch.Write("ten.csv", text);
    ASSERT_EQ(LoadSample(true), 0u);
    ASSERT_EQ(ZEQ_LoadPositions(positions.c_str(), false, true, false), 0u);
    ASSERT_EQ(ZEQ_LoadedPositionCount(), 10u);
    ZEQ_RegisterProgressCallback(RecordProgress);
    const std::string base = scratch.Path() + "/res";

    // Without result files nothing is counted.
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 1u);
    EXPECT_TRUE(g_progressSteps.empty());

    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 0, false, "", false), 1u);
    EXPECT_EQ(g_progressSteps, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

    // The sixth position is the first of ACC3: the rows of ACC2 are written by then.
    g_progressSteps.clear();
    g_progressCalls = 0;
    g_progressAbortAt = 6;
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 0, false, "", false), 22u);
    const std::vector<std::string> rows = Lines(ReadFile(base + ".csv"));
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].rfind("ACC2,", 0), 0u) << rows[i];
    }
    ZEQ_RegisterProgressCallback(nullptr);
    std::remove((base + ".csv").c_str());
}

// The dump lists every position of the set as stored, by output key, account and filing order:
// mapped positions as their "S" splits, lots in the general format.
TEST(MarginRunTest, PositionDump)
{
    ScratchDirectory scratch;
    ASSERT_EQ(LoadSample(true), 0u);
    ASSERT_EQ(ZEQ_LoadPositions(SamplePath("positions.csv").c_str(), false, true, false), 0u);
    const std::string dump = scratch.Path() + "/dump.csv";
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, dump.c_str(), false), 1u);
    std::vector<std::string> expected = Lines(ReadFile(SamplePath("positions.csv")));
    expected.erase(expected.begin());
    EXPECT_EQ(Lines(ReadFile(dump)), expected);
    std::remove(dump.c_str());

    // Position mappings of tests/data/positions/params.csv: FUT F 20100301 splits into 20100601
    // (x 0.5) and 20100901 (x 0.25). Split records keep fractional lots.
    ZEQ_ResetWarningCount();
    ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    ASSERT_EQ(ZEQ_UnloadPositions(), 0u);
    ASSERT_EQ(ZEQ_LoadParameters(EngineTest::TestDataPath("positions/params.csv").c_str(), true), 0u);
    const std::string positions = scratch.Write("mapped.csv", "H,20100104\n"
                                                              "P,B1,EXA,FUT,F,20100301,0,4,R,M\n"
                                                              "S,A1,EXA,FUT,F,20100601,0,-2.5\n"
                                                              "S,A1,EXA,FUT,F,20100601,0,1234567\n");
    ASSERT_EQ(ZEQ_LoadPositions(positions.c_str(), true, true, false), 0u);
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, dump.c_str(), false), 1u);
    EXPECT_EQ(Lines(ReadFile(dump)), (std::vector<std::string>{"P,A1,EXA,FUT,F,20100601,0,-2.5,,",
                                                               "P,A1,EXA,FUT,F,20100601,0,1.23457e+06,,",
                                                               "S,B1,EXA,FUT,F,20100601,0,2,R,M",
                                                               "S,B1,EXA,FUT,F,20100901,0,1,R,M"}));
    std::remove(dump.c_str());
}

// Position files loaded with their own output keys get result files of their own, each with the
// rows of its accounts; the note of each account counts its positions.
TEST(MarginRunTest, ResultFilesPerOutputKey)
{
    ScratchDirectory scratch;
    std::string first = "H,20240315\n";
    std::string second = "H,20240315\n";
    for (const std::string& line : Lines(ReadFile(SamplePath("positions.csv")))) {
        if (line.rfind("P,ACC1,", 0) == 0 || line.rfind("P,ACC3,", 0) == 0) {
            first += line + "\n";
        } else if (line.rfind("P,", 0) == 0) {
            second += line + "\n";
        }
    }
    const std::string a = scratch.Write("alpha.20240315.csv", first);
    const std::string b = scratch.Write("beta.csv", second);
    ASSERT_EQ(LoadSample(true), 0u);
    ASSERT_EQ(ZEQ_LoadPositions(a.c_str(), false, true, true), 0u);
    ASSERT_EQ(ZEQ_LoadPositions(b.c_str(), false, true, true), 0u);
    LogRecorder log;
    const std::string base = scratch.Path() + "/res";
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, NearestStrike, "", CapWfpr), 1u);
    EXPECT_TRUE(log.HasText("Calculating Margins for ACC1(6)"));
    EXPECT_TRUE(log.HasText("Calculating Margins for ACC2(5)"));

    const std::vector<std::string> header = {Lines(ReadFile(SamplePath("expectedResults.csv")))[0]};
    std::vector<std::string> alpha = header;
    std::vector<std::string> beta = header;
    for (const std::string& row : ExpectedRows()) {
        (row.rfind("ACC1,", 0) == 0 || row.rfind("ACC3,", 0) == 0 ? alpha : beta).push_back(row);
    }
    EXPECT_EQ(Lines(ReadFile(base + "_alpha.csv")), alpha);
    EXPECT_EQ(Lines(ReadFile(base + "_beta.csv")), beta);
    for (const char* key : {"_alpha", "_beta"}) {
        const std::string xml = ReadFile(base + key + ".xml");
        EXPECT_TRUE(MarginRunTest::WellFormed(xml)) << key;
        std::remove((base + key + ".csv").c_str());
        std::remove((base + key + ".xml").c_str());
    }
    EXPECT_EQ(ReadFile(base + ".csv"), "");
}

// A results callback that calls back into the library to change what the run works on gets error
// 10 each time and changes nothing; reading stays allowed.
class ReenteringResults : public ResultsRecorder {
public:
    int32_t Invoke(uint32_t setId, const char* account, const char* exchange, const char* combinedContract,
                   const char* currency, uint32_t scenario, double scanningRisk, double strategySpreadCharge,
                   double intermonthSpreadCharge, double promptDateCharge, double intercontractCredit,
                   double shortOptionCharge, double baseInitialMargin, double clearingHouseRatio,
                   double clearingHouseMargin, double customerRatio, double initialMargin) override
    {
        if (calls == 0) {
            const std::string params = SamplePath("riskParameters.csv");
            const std::string positions = SamplePath("positions.csv");
            refused = {
                ZEQ_UnloadParameters(),
                ZEQ_LoadParameters(params.c_str(), true),
                ZEQ_LoadPositions(positions.c_str(), false, true, false),
                ZEQ_UnloadPositions(),
                ZEQ_AddPositionToSet(setId, "ACC9", "XUS", "SPM", "F", "20240621", 0, 1, "", ""),
                ZEQ_ClosePositionSet(setId),
                ZEQ_CalculateMarginsForSet(setId, false, false),
                ZEQ_CalculateMargins("", 0, false, "", false),
                ZEQ_OpenPositionSetPtr(nullptr, nullptr, false, false),
            };
            count = ZEQ_LoadedPositionCount();
        }
        return ResultsRecorder::Invoke(setId, account, exchange, combinedContract, currency, scenario, scanningRisk,
                                       strategySpreadCharge, intermonthSpreadCharge, promptDateCharge,
                                       intercontractCredit, shortOptionCharge, baseInitialMargin,
                                       clearingHouseRatio, clearingHouseMargin, customerRatio, initialMargin);
    }

    std::vector<uint32_t> refused;
    uint64_t count = 0;
};

TEST(MarginRunTest, CallsThatChangeTheRunFromItsCallbacksAreRefused)
{
    ASSERT_EQ(LoadSample(true), 0u);
    ASSERT_EQ(ZEQ_LoadPositions(SamplePath("positions.csv").c_str(), false, true, false), 0u);
    ReenteringResults results;
    const uint32_t set = OpenSampleSet(&results, nullptr);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 1u);
    EXPECT_EQ(results.refused, std::vector<uint32_t>(9, 10u));
    EXPECT_EQ(results.count, 15u);
    EXPECT_EQ(results.rows, ExpectedRows());

    // Nothing changed: the same set, positions and parameters give the same results again.
    ResultsRecorder again;
    const uint32_t second = OpenSampleSet(&again, nullptr);
    EXPECT_EQ(second, set - 1);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(second, NearestStrike, CapWfpr), 1u);
    EXPECT_EQ(again.rows, ExpectedRows());
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 15u);
}

} // namespace

// A parameter value out of all proportion (a tick value of 1e308) makes a margin figure that is
// not a finite number: the run stops with error 31 naming the account and the combined contract,
// and neither the result file nor the results callback gets a figure that is not finite.
TEST(MarginRunTest, FigureThatIsNotFiniteStopsTheRunWith31)
{
    ScratchDirectory scratch;
    std::string parameters = ReadFile(SamplePath("riskParameters.csv"));
    const std::string tick = "40,\"BND\",\"F\",\"Bund future\",\"EUR\",100,1,10.0,";
    ASSERT_NE(parameters.find(tick), std::string::npos);
    parameters.replace(parameters.find(tick), tick.size(), "40,\"BND\",\"F\",\"Bund future\",\"EUR\",100,1,1e308,");
    ASSERT_EQ(ZEQ_LoadParameters(scratch.Write("riskParameters.csv", parameters).c_str(), true), 0u);
    const std::string error = "Margin figure is not a finite number for account: {ACC2}; combined contract: {BND}";

    LogRecorder log;
    ASSERT_EQ(ZEQ_LoadPositions(SamplePath("positions.csv").c_str(), false, true, false), 0u);
    const std::string base = scratch.Path() + "/res";
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, NearestStrike, "", CapWfpr), 31u);
    ASSERT_EQ(log.With(2, 31).size(), 1u);
    EXPECT_EQ(log.With(2, 31)[0].text, error);
    // The rows of the accounts before ACC2 stay; none of ACC2's is written.
    std::vector<std::string> rows = Lines(ReadFile(base + ".csv"));
    rows.erase(rows.begin());
    std::vector<std::string> expected;
    for (const std::string& row : ExpectedRows()) {
        if (row.compare(0, 5, "ACC1,") == 0) {
            expected.push_back(row);
        }
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(ReadFile(base + ".xml").find("inf"), std::string::npos);
    EXPECT_EQ(ReadFile(base + ".xml").find("nan"), std::string::npos);

    ResultsRecorder results;
    const uint32_t set = OpenSampleSet(&results, nullptr);
    log.entries.clear();
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 31u);
    ASSERT_EQ(log.With(2, 31).size(), 1u);
    EXPECT_EQ(log.With(2, 31)[0].text, error);
    EXPECT_EQ(results.rows, expected);

    // A gain beyond the double range in one scenario: the run stops all the same, and the XML holds
    // no such number.
    ZEQ_ResetWarningCount();
    ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    parameters = ReadFile(SamplePath("riskParameters.csv"));
    const std::string riskArray = "60,0,\"F\",1,13150,1.0000,0,0,-50,";
    ASSERT_NE(parameters.find(riskArray), std::string::npos);
    parameters.replace(parameters.find(riskArray), riskArray.size(), "60,0,\"F\",1,13150,1.0000,-1e308,0,-50,");
    ASSERT_EQ(ZEQ_LoadParameters(scratch.Write("gain.csv", parameters).c_str(), true), 0u);
    log.entries.clear();
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, NearestStrike, "", CapWfpr), 31u);
    ASSERT_EQ(log.With(2, 31).size(), 1u);
    EXPECT_EQ(log.With(2, 31)[0].text, error);
    EXPECT_EQ(ReadFile(base + ".xml").find("inf"), std::string::npos);
}

namespace {

// Limits the size of every file the process writes while it lives (writes past it fail as on a
// full disk), without the signal that would otherwise end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};

bool Exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

} // namespace

// A dump, CSV or XML result file that cannot be written completely (a full disk: /dev/full, or a
// regular file past the size limit) fails the run with error 16 naming it; a regular file is
// removed then, a device is left alone.
TEST(MarginRunTest, OutputsThatCannotBeWrittenCompletelyFailWith16)
{
    ScratchDirectory scratch;
    ASSERT_EQ(LoadSample(true), 0u);
    ASSERT_EQ(ZEQ_LoadPositions(SamplePath("positions.csv").c_str(), false, true, false), 0u);
    LogRecorder log;
    const auto expectFailure = [&](const std::string& file) {
        ASSERT_EQ(log.With(2, 16).size(), 1u);
        EXPECT_EQ(log.With(2, 16)[0].text, "Failed to close file: {" + file + "}");
        log.entries.clear();
    };

    if (Exists("/dev/full")) {
        EXPECT_EQ(ZEQ_CalculateMargins("", 0, NearestStrike, "/dev/full", CapWfpr), 16u);
        expectFailure("/dev/full");
        EXPECT_TRUE(Exists("/dev/full"));
        // A result file that is a link to the full device.
        const std::string base = scratch.Path() + "/full";
        ASSERT_EQ(symlink("/dev/full", (base + ".xml").c_str()), 0);
        EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, NearestStrike, "", CapWfpr), 16u);
        expectFailure(base + ".xml");
        EXPECT_TRUE(Exists(base + ".xml"));
        std::remove((base + ".xml").c_str());
    }

    const std::string dump = scratch.Path() + "/dump.csv";
    const std::string base = scratch.Path() + "/res";
    {
        const FileSizeLimit limit(300);
        EXPECT_EQ(ZEQ_CalculateMargins("", 0, NearestStrike, dump.c_str(), CapWfpr), 16u);
        expectFailure(dump);
        EXPECT_FALSE(Exists(dump));
        EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 0, NearestStrike, "", CapWfpr), 16u);
        expectFailure(base + ".csv");
        EXPECT_FALSE(Exists(base + ".csv"));
    }
    // Without the limit the same run succeeds and leaves complete files.
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, NearestStrike, dump.c_str(), CapWfpr), 1u);
    EXPECT_EQ(Lines(ReadFile(base + ".csv")).size(), ExpectedRows().size() + 1);
    EXPECT_EQ(Lines(ReadFile(dump)).size(), SamplePositions().size());
}

// A parameter file loaded on demand that shrinks or changes before a run needs its lines: the run
// stops with error 10 naming the changed line, and every result it wrote before is a right one.
// A file loaded in full, or a change to a line no run reads, changes nothing.
TEST(MarginRunTest, ParameterFileChangedAfterAnOnDemandLoadNeverGivesWrongFigures)
{
    const std::string original = ReadFile(SamplePath("riskParameters.csv"));
    const size_t riskArray = original.find("\n60,0,\"F\",1,13150,1.0000,0,0,-50,");
    ASSERT_NE(riskArray, std::string::npos);
    // The same length, one loss value other: only the line's own bytes tell the change.
    const std::string from = "\n60,0,\"F\",1,13150,1.0000,0,0,-50,";
    std::string changed = original;
    changed.replace(riskArray, from.size(), "\n60,0,\"F\",1,13150,1.0000,0,0,-60,");
    ASSERT_EQ(changed.size(), original.size());
    const std::string line =
        std::to_string(std::count(original.begin(), original.begin() + riskArray + 1, '\n') + 1);
    const struct {
        const char* name;
        std::string text;
        bool lazyLoad;
        bool fails;
        std::string failedLine;  // empty: whichever line is read first
    } cases[] = {
        {"shrunk", original.substr(0, riskArray + 1), true, true, ""},
        {"loss value changed", changed, true, true, line},
        {"loaded in full", changed, false, false, ""},
        {"grown", original + "99,\"more\"\n", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::string path = scratch.Write("riskParameters.csv", original);
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
        ASSERT_EQ(ZEQ_UnloadPositions(), 0u);
        ASSERT_EQ(ZEQ_LoadParameters(path.c_str(), c.lazyLoad), 0u);
        ASSERT_EQ(ZEQ_LoadPositions(SamplePath("positions.csv").c_str(), false, true, false), 0u);
        scratch.Write("riskParameters.csv", c.text);
        LogRecorder log;
        const std::string base = scratch.Path() + "/res";
        EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 0, NearestStrike, "", CapWfpr), c.fails ? 10u : 1u);
        std::vector<std::string> rows = Lines(ReadFile(base + ".csv"));
        rows.erase(rows.begin());
        const std::vector<std::string> expected = ExpectedRows();
        ASSERT_LE(rows.size(), expected.size());
        EXPECT_EQ(rows, std::vector<std::string>(expected.begin(), expected.begin() + rows.size()));
        if (c.fails) {
            EXPECT_LT(rows.size(), expected.size());
            ASSERT_EQ(log.With(2, 10).size(), 1u);
            const std::string message = log.With(2, 10)[0].text;
            const std::string prefix = "Internal Error: {Line changed on disk since the file was read: ";
            EXPECT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
            if (!c.failedLine.empty()) {
                EXPECT_EQ(message, prefix + c.failedLine + " (riskParameters.csv)}");
            }
        } else {
            EXPECT_EQ(rows.size(), expected.size());
        }
        ZEQ_ResetWarningCount();
    }
}

// A run reads the loaded parameters only: the intercontract spreads keep no figure of the account
// the run credited last (ACC1, whose spreads give credits), and the margin group templates get none
// of the exchanges placed in them.
TEST(MarginRunTest, ARunLeavesTheLoadedParametersAsLoaded)
{
    ASSERT_EQ(LoadSample(false), 0u);
    ResultsRecorder results;
    const uint32_t set = ZEQ_OpenPositionSet(&results, nullptr, false, true);
    for (const MarginRunTest::PositionRow& p : SamplePositions()) {
        if (p.account == "ACC1") {
            ASSERT_EQ(ZEQ_AddPositionToSet(set, p.account.c_str(), p.exchange.c_str(), p.contract.c_str(),
                                           p.type.c_str(), p.expiry.c_str(), p.strike, p.lots, p.regime.c_str(),
                                           p.customerType.c_str()),
                      0u);
        }
    }
    ASSERT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 1u);
    std::vector<std::string> expected = ExpectedRows();
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const std::string& row) { return row.compare(0, 5, "ACC1,") != 0; }),
                   expected.end());
    ASSERT_EQ(results.rows, expected);

    const Tolvarin::Calc::Engine& engine = EngineTest::TheEngine();
    ASSERT_FALSE(engine.IntercontractSpreads().empty());
    for (const auto& [group, byPriority] : engine.IntercontractSpreads()) {
        for (const auto& [priority, spread] : byPriority) {
            SCOPED_TRACE(group + " " + std::to_string(priority));
            EXPECT_EQ(spread.Spreads, 0.0);
            EXPECT_EQ(spread.VegaSpreads, 0.0);
            EXPECT_EQ(spread.OffsetCharge, 0.0);
            EXPECT_EQ(spread.PercentageSaving, 0.0);
            EXPECT_EQ(spread.ApportionmentSaving, 0.0);
            for (const auto& leg : spread.Legs) {
                EXPECT_EQ(leg.Credit, 0.0);
                EXPECT_EQ(leg.FuturesRiskCredit, 0.0);
                EXPECT_EQ(leg.LegVegaCredit, 0.0);
                EXPECT_EQ(leg.RemainingDelta, 0.0);
                EXPECT_EQ(leg.LegRemainingVega, 0.0);
            }
        }
    }
    ASSERT_FALSE(engine.MarginGroups().empty());
    for (const auto& [code, group] : engine.MarginGroups()) {
        EXPECT_TRUE(group.Exchanges.empty()) << code;
    }
    EXPECT_EQ(ZEQ_ClosePositionSet(set), 0u);
}

// The risk array tables and the kept model objects outlive a run: a second run on the same files
// loaded on demand reads none of their records again, so a loss value changed on disk in between
// goes unnoticed, where a new load reads it and the run then fails on it.
TEST(MarginRunTest, RunsOnTheSameParametersShareWhatTheFirstRead)
{
    const std::string original = ReadFile(SamplePath("riskParameters.csv"));
    const std::string from = "\n60,0,\"F\",1,13150,1.0000,0,0,-50,";
    const size_t riskArray = original.find(from);
    ASSERT_NE(riskArray, std::string::npos);
    std::string changed = original;
    changed.replace(riskArray, from.size(), "\n60,0,\"F\",1,13150,1.0000,0,0,-60,");
    ScratchDirectory scratch;
    const std::string path = scratch.Write("riskParameters.csv", original);
    ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    ASSERT_EQ(ZEQ_LoadParameters(path.c_str(), true), 0u);
    ResultsRecorder results;
    const uint32_t set = OpenSampleSet(&results, nullptr);
    ASSERT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 1u);
    ASSERT_EQ(results.rows, ExpectedRows());

    scratch.Write("riskParameters.csv", changed);
    results.rows.clear();
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 1u);
    EXPECT_EQ(results.rows, ExpectedRows());

    // Loading another file forgets what the runs read.
    ZEQ_ResetWarningCount();
    const std::string other = scratch.Write("other.csv", EngineTest::MinimalFile("ZZZ"));
    ASSERT_EQ(ZEQ_LoadParameters(other.c_str(), true), 0u);
    LogRecorder log;
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, NearestStrike, CapWfpr), 10u);
    EXPECT_EQ(log.With(2, 10).size(), 1u);
    EXPECT_EQ(ZEQ_ClosePositionSet(set), 0u);
    ZEQ_ResetWarningCount();
}
