// Placing an account's positions into the risk model: the reasons a position is left out, with
// their exact texts and whether they count as warnings, netting of lots, the model rebuilt for every
// account, records that name files of the other encoding, and progress over the positions placed.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/logger.h"
#include "placementTestSupport.h"

using namespace PlacementTest;

namespace {

std::string Ignored(const Position& position, const std::string& reason)
{
    return "Position Record Ignored at line: {" + std::to_string(position.Line) + "}; Reason: {" + reason +
           "}; Data: {" + position.ToString() + "}";
}

std::string NoRiskArray(const Position& position)
{
    return "Unable to find risk array for position at line: {" + std::to_string(position.Line) + "}; Data: {" +
           position.ToString() + "}";
}

struct RejectionCase {
    const char* name;
    Position position;
    std::string reason;
};

// The number of series in the account's model.
size_t SeriesCount(TestSet& set)
{
    size_t count = 0;
    for (const auto& [groupCode, group] : set.MarginGroups()) {
        for (const auto& [exchangeCode, exchange] : group.Exchanges) {
            for (const auto& [code, combined] : exchange.CombinedContracts) {
                for (const auto& [key, contract] : combined.Contracts) {
                    for (const auto& [date, expiry] : contract.Expiries) {
                        count += expiry.SeriesMap.size();
                    }
                }
            }
        }
    }
    return count;
}

const char* const ContractReason = "Unable to find exchange/contract/generic type in Risk Parameter data";

std::vector<RejectionCase> RejectionCases()
{
    const char* const regimeReason = "Both Regime and Customer Type must be specifed on a position";
    return {
        {"RegimeWithoutCustomerType", MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 5, 7, "REG", ""),
         regimeReason},
        {"CustomerTypeWithoutRegime", MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 5, 8, "", "M"),
         regimeReason},
        {"UnknownContractType", MakePosition("ACC1", "XEX", "FUT", "Z", "20240315", 0, 5, 9),
         "No Generic Type found for Contract Type Z"},
        {"EmptyGenericType", MakePosition("ACC1", "XEX", "FUT", "X", "20240315", 0, 5, 10),
         "No Generic Type found for Contract Type X"},
        {"UnknownContract", MakePosition("ACC1", "XEX", "NOP", "F", "20240315", 0, 5, 11), ContractReason},
        {"ContractOfOtherExchange", MakePosition("ACC1", "YEX", "FUT", "F", "20240315", 0, 5, 12), ContractReason},
        {"GenericTypeNotEntered", MakePosition("ACC1", "XEX", "FUT", "C", "20240315", 0, 5, 13), ContractReason},
        {"UnknownMarginGroup", MakePosition("ACC1", "XEX", "MIS", "F", "20240315", 0, 5, 14),
         "Cannot find margin group"},
        {"UnknownExpiry", MakePosition("ACC1", "XEX", "FUT", "F", "20241215", 0, 5, 15),
         "Unable to find expiry date in Risk Parameter data"},
    };
}

void PrintTo(const RejectionCase& rejection, std::ostream* out)
{
    *out << rejection.name;
}

class PlacementRejection : public ::testing::TestWithParam<RejectionCase> {};

// Each reason is one counted warning 4 with the position's line, the reason and its data, and the
// position leaves no lots anywhere in the model.
TEST_P(PlacementRejection, ReportsTheReasonAsACountedWarning)
{
    Load("placement.csv", true);
    LogRecorder log;
    TestSet set;
    const Position& position = GetParam().position;
    const int32_t warningsBefore = WarningCount();

    Place(set, {position});

    EXPECT_EQ(Texts(log, Warning, 4), std::vector<std::string>{Ignored(position, GetParam().reason)});
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(WarningCount(), warningsBefore + 1);
    EXPECT_EQ(SeriesCount(set), 0u);
}

INSTANTIATE_TEST_SUITE_P(Reasons, PlacementRejection, ::testing::ValuesIn(RejectionCases()),
                         [](const ::testing::TestParamInfo<RejectionCase>& info) { return info.param.name; });

TEST(Placement, MessageDataIsThePositionText)
{
    Load("placement.csv", true);
    LogRecorder log;
    TestSet set;
    Place(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, -3, 42, "REG", "")});
    EXPECT_TRUE(log.HasText("Position Record Ignored at line: {42}; Reason: {Both Regime and Customer Type must be "
                            "specifed on a position}; Data: {ACC1,XEX,FUT,F,20240315,0,-3,REG,}"));
}

// A strike without a risk array: note 23, then a counted warning 4; with quietMissing a single note 4
// and no warning counted.
TEST(Placement, MissingStrikeIsAWarningOrAQuietNote)
{
    Load("placement.csv", true);
    const Position noRiskArrays = MakePosition("ACC1", "XEX", "FUT", "F", "20240415", 0, 5, 21);
    const Position otherStrike = MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 5, 5, 22);
    const std::string reason = "Unable to find strike price in Risk Parameter data";
    {
        LogRecorder log;
        TestSet set;
        const int32_t warningsBefore = WarningCount();
        Place(set, {noRiskArrays, otherStrike});
        ASSERT_EQ(log.entries.size(), 4u);
        EXPECT_EQ(log.entries[0].severity, Note);
        EXPECT_EQ(log.entries[0].code, 23u);
        EXPECT_EQ(log.entries[0].text, NoRiskArray(noRiskArrays));
        EXPECT_EQ(log.entries[1].severity, Warning);
        EXPECT_EQ(log.entries[1].code, 4u);
        EXPECT_EQ(log.entries[1].text, Ignored(noRiskArrays, reason));
        EXPECT_EQ(log.entries[2].text, NoRiskArray(otherStrike));
        EXPECT_EQ(log.entries[3].text, Ignored(otherStrike, reason));
        EXPECT_EQ(WarningCount(), warningsBefore + 2);
    }
    {
        LogRecorder log;
        TestSet set(true);
        const int32_t warningsBefore = WarningCount();
        Place(set, {noRiskArrays, otherStrike});
        ASSERT_EQ(log.entries.size(), 2u);
        EXPECT_EQ(log.entries[0].severity, Note);
        EXPECT_EQ(log.entries[0].code, 4u);
        EXPECT_EQ(log.entries[0].text, Ignored(noRiskArrays, reason));
        EXPECT_EQ(log.entries[1].severity, Note);
        EXPECT_EQ(log.entries[1].text, Ignored(otherStrike, reason));
        EXPECT_EQ(WarningCount(), warningsBefore);
    }
}

// What a position built before it was left out stays in the model.
TEST(Placement, ObjectsBuiltBeforeARejectionStay)
{
    Load("placement.csv", true);
    TestSet set;
    Place(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20241215", 0, 5)});
    CombinedContract* combined = FindCombinedContract(set, "MG1", "XEX", "AAA");
    ASSERT_NE(combined, nullptr);
    ASSERT_EQ(combined->Contracts.count({"FUT", "F"}), 1u);
    EXPECT_TRUE(combined->Contracts.at({"FUT", "F"}).Expiries.empty());

    Place(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20240415", 0, 5)});
    Expiry* expiry = FindExpiry(FindCombinedContract(set, "MG1", "XEX", "AAA"), "FUT", "F", "20240415");
    ASSERT_NE(expiry, nullptr);
    EXPECT_TRUE(expiry->SeriesMap.empty());
}

// Lots of one series add up, long and short netting to their sum (a regime given with its customer
// type places like none); each series is found under its own exchange, combined contract, contract
// and expiry.
TEST(Placement, LotsOfASeriesNet)
{
    Load("placement.csv", true);
    LogRecorder log;
    TestSet set;
    Place(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 5),
                 MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, -2, 2, "REG", "M"),
                 MakePosition("ACC1", "XEX", "OPT", "C", "20240315", 105, 1.5),
                 MakePosition("ACC1", "XEX", "OPT", "P", "20240315", 105, -4),
                 MakePosition("ACC1", "YEX", "DFU", "F", "20240315", 0, 7)});
    EXPECT_EQ(WarningCount(), 0);
    Series* future =
        FindSeries(FindExpiry(FindCombinedContract(set, "MG1", "XEX", "AAA"), "FUT", "F", "20240315"), 0, "F");
    ASSERT_NE(future, nullptr);
    EXPECT_EQ(future->NetPosition, 3.0);
    Expiry* options = FindExpiry(FindCombinedContract(set, "MG1", "XEX", "AAA"), "OPT", "O", "20240315");
    ASSERT_NE(FindSeries(options, 105, "C"), nullptr);
    EXPECT_EQ(FindSeries(options, 105, "C")->NetPosition, 1.5);
    EXPECT_EQ(FindSeries(options, 105, "P")->NetPosition, -4.0);
    EXPECT_EQ(options->SeriesMap.size(), 2u);
    Series* other =
        FindSeries(FindExpiry(FindCombinedContract(set, "MG2", "YEX", "DDD"), "DFU", "F", "20240315"), 0, "F");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->NetPosition, 7.0);
    // The exchanges are copies of the templates of records "20".
    const auto& exchange = set.MarginGroups().at("MG2").Exchanges.at("YEX");
    EXPECT_EQ(exchange.Description, "Exch Y");
    EXPECT_EQ(exchange.FileIdentifier, "P");
    EXPECT_TRUE(TheEngine().Exchanges().at("YEX").CombinedContracts.empty());
}

// Every account gets a model of its own, built again from the records: nothing of the first
// account's positions, figures or flags is left in the second's, and the templates stay empty.
TEST(Placement, SecondAccountSeesNothingOfTheFirst)
{
    Load("placement.csv", true);
    TestSet set(false, true);
    Place(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 5),
                 MakePosition("ACC1", "XEX", "OPT", "C", "20240315", 110, 2),
                 MakePosition("ACC1", "YEX", "DFU", "F", "20240315", 0, 1)});
    auto& groups = set.MarginGroups();
    groups.at("MG1").HasExpiryGroups = true;
    groups.at("MG1").Results.Accumulate("USD", Tolvarin::Calc::ResultRecord{});
    FindCombinedContract(set, "MG1", "XEX", "AAA")->IntercontractCredit = 12.5;

    Place(set, {MakePosition("ACC2", "XEX", "FUT", "F", "20240315", 0, -1),
                 MakePosition("ACC2", "XEX", "OPT", "C", "20240315", 105, 3)});

    EXPECT_FALSE(groups.at("MG1").HasExpiryGroups);
    EXPECT_TRUE(groups.at("MG1").Results.Records.empty());
    EXPECT_TRUE(groups.at("MG2").Exchanges.empty());
    CombinedContract* combined = FindCombinedContract(set, "MG1", "XEX", "AAA");
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->IntercontractCredit, 0.0);
    EXPECT_EQ(FindSeries(FindExpiry(combined, "FUT", "F", "20240315"), 0, "F")->NetPosition, -1.0);
    Expiry* options = FindExpiry(combined, "OPT", "O", "20240315");
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->SeriesMap.size(), 1u);
    EXPECT_EQ(FindSeries(options, 105, "C")->NetPosition, 3.0);
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_TRUE(TheEngine().Exchanges().at("XEX").CombinedContracts.empty());
}

// The warnings of building a combined contract and a contract, and the notes of a nearest strike,
// come again for every account, in the same order.
TEST(Placement, BuildingMessagesRepeatForEveryAccount)
{
    Load("placement.csv", true);
    LogRecorder log;
    TestSet set(false, true);
    const std::vector<Position> positions = {MakePosition("ACC1", "XEX", "BFU", "F", "20240315", 0, 1, 3),
                                             MakePosition("ACC1", "XEX", "OPT", "C", "20240315", 110, 2, 4)};
    Place(set, positions);
    const std::vector<std::string> expected = {
        "Potential Data Problem at line: {0}; Reason: {Can't find currency exponent for GBP assuming zero}",
        "Missing Delta Spread Ratio on Record: {32} (assuming 1)",
        "Missing Delta Spread Ratio on Record: {32} (assuming 1)",
        "Missing Delta Spread Ratio on Record: {35} (assuming 1)",
        "Potential Data Problem at line: {66}; Reason: {Zero Delta Divisor; using 1 to avoid potential DBZ error}",
        NoRiskArray(positions[1]),
        "Using a risk array with strike of {115} instead",
    };
    std::vector<std::string> texts;
    for (const auto& entry : log.entries) {
        texts.push_back(entry.text);
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(WarningCount(), 5);

    log.entries.clear();
    Place(set, positions);
    texts.clear();
    for (const auto& entry : log.entries) {
        texts.push_back(entry.text);
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(WarningCount(), 10);
    EXPECT_EQ(Texts(log, Note, 24), std::vector<std::string>{expected.back()});
}

// A combined contract whose records span two files of different encodings: each record is read
// from the file that holds it, in that file's encoding.
TEST(Placement, RecordsAreReadFromTheFileThatHoldsThem)
{
    Load("crossFirst.csv", true);
    ASSERT_EQ(ZEQ_LoadParameters(Fixture("crossSecond.dat").c_str(), false), 0u);
    TestSet set;
    Place(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 1)});

    CombinedContract* combined = FindCombinedContract(set, "MG1", "XEX", "AAA");
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->Description, "Combined A");
    ASSERT_EQ(combined->IntermonthTiers.size(), 2u);
    EXPECT_EQ(combined->IntermonthTiers.at(1).StartExpiry, "20240301");
    EXPECT_EQ(combined->IntermonthTiers.at(2).StartExpiry, "20240401");
    EXPECT_EQ(combined->IntermonthTiers.at(2).EndExpiry, "20240630");
    EXPECT_TRUE(combined->HasClearingHouseRatio);
    EXPECT_EQ(combined->ClearingHouseRatioDescription, "Second file ratio");
    EXPECT_EQ(combined->ClearingHouseRatio, 1.25);
    Series* series = FindSeries(FindExpiry(combined, "FUT", "F", "20240315"), 0, "F");
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->SettlementPrice, 10000);
    EXPECT_EQ(series->Losses.at(2), -190.0);
}

// Contracts filed under the combined contract of a file unloaded since (the index carries the
// combined contract being read from one file to the next): a combined contract record of a file
// that is no longer loaded ends the run with error 10; an exchange that no loaded file defines
// leaves the position out.
TEST(Placement, RecordsOfUnloadedFiles)
{
    Load("crossFirst.csv", true);
    ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    Load("orphanContract.csv", true);
    TestSet set;
    EXPECT_EQ(PlaceError(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 1)}),
              "10 Internal Error: {Risk Parameter File not loaded: crossFirst.csv}");
    ASSERT_EQ(ZEQ_UnloadParameters(), 0u);

    Load("orphanExchange.csv", true);
    LogRecorder log;
    const Position position = MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 1, 5);
    TestSet again;
    Place(again, {position});
    EXPECT_EQ(Texts(log, Warning, 4), std::vector<std::string>{Ignored(position, ContractReason)});
    EXPECT_TRUE(again.MarginGroups().at("MG1").Exchanges.empty());
}

std::vector<int32_t> g_progress;

int32_t RecordProgress(int32_t, int32_t percent, int32_t)
{
    g_progress.push_back(percent);
    return 0;
}

int32_t AbortProgress(int32_t, int32_t, int32_t)
{
    return 1;
}

// Progress counts every position, placed or not, and reports whole tens of the run's total.
TEST(Placement, ProgressOverThePositionsOfTheRun)
{
    Load("placement.csv", true);
    TestSet set;
    std::vector<Position> positions;
    for (uint32_t i = 1; i <= 100; ++i) {
        positions.push_back(MakePosition("ACC1", "XEX", i % 2 ? "FUT" : "NOP", "F", "20240315", 0, 1, i));
    }
    MarginRun& run = set.Run();
    LogRecorder log;
    ZEQ_SetWarningThreshold(1000);
    ZEQ_RegisterProgressCallback(&RecordProgress);
    uint64_t placed = 0;
    g_progress.clear();
    run.PlacePositions(*set, positions, placed, 200);
    run.PlacePositions(*set, positions, placed, 200);
    EXPECT_EQ(placed, 200u);
    EXPECT_EQ(g_progress, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

    // 15 positions: the percentages pass 10 at 13 without meeting it, and nothing is reported.
    placed = 0;
    g_progress.clear();
    run.PlacePositions(*set, std::vector<Position>(positions.begin(), positions.begin() + 15), placed, 15);
    EXPECT_EQ(placed, 15u);
    EXPECT_TRUE(g_progress.empty());

    // Without a total nothing is reported; without a progress function nothing is counted.
    placed = 0;
    run.PlacePositions(*set, positions, placed, 0);
    EXPECT_TRUE(g_progress.empty());
    ZEQ_RegisterProgressCallback(nullptr);
    placed = 0;
    run.PlacePositions(*set, positions, placed, 100);
    EXPECT_EQ(placed, 0u);
}

TEST(Placement, ProgressFunctionCanStopTheRun)
{
    Load("placement.csv", true);
    TestSet set;
    std::vector<Position> positions(10, MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 1));
    ZEQ_RegisterProgressCallback(&AbortProgress);
    EXPECT_EQ(PlaceError(set, positions, 10), "22 Processing aborted by user");
    EXPECT_EQ(set.MarginGroups().at("MG1").Exchanges.count("XEX"), 0u);
    ZEQ_RegisterProgressCallback(nullptr);
}

} // namespace
