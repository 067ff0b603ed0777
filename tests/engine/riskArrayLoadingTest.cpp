// Contracts, expiries and series built from their records "40", "50" and "60": the risk array of
// a series, found by its strike or, when allowed, by the nearest strike of its contract type, its
// loss values, and the errors that end a margin run.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/logger.h"
#include "engineTestSupport.h"
#include "placementTestSupport.h"

using namespace PlacementTest;

namespace {

// The option expiries of the fixture: 20240315 holds C 100, P 100, C 105, P 105, P 110, C 115,
// P 115; 20240415 holds C 100, P 90, C 110, P 120; 20240515 holds C 90, C 100; 20240615 holds C 110
// before C 100. A chosen strike of 0 means that nothing is found.
struct ScanCase {
    const char* name;
    const char* expiry;
    const char* contractType;
    int32_t strike;
    bool allowNearestStrike;
    int32_t chosenStrike;
};

void PrintTo(const ScanCase& scan, std::ostream* out)
{
    *out << scan.name;
}

const ScanCase ScanCases[] = {
    {"ExactStrike", "20240315", "C", 105, true, 105},
    {"ExactStrikePassesOtherType", "20240315", "P", 105, false, 105},
    {"TieTakesTheHigherStrike", "20240315", "C", 110, true, 115},
    {"NearerLowerStrike", "20240315", "C", 108, true, 105},
    {"NearerHigherStrike", "20240315", "C", 112, true, 115},
    {"BelowEveryStrike", "20240315", "C", 90, true, 100},
    {"AboveEveryStrike", "20240315", "C", 130, true, 115},
    {"MissingStrikeWithoutNearest", "20240315", "C", 110, false, 0},
    {"TieBetweenCalls", "20240415", "C", 105, true, 110},
    {"OnlyThePutsCount", "20240415", "P", 105, true, 120},
    {"NearestOfTwoCalls104", "20240415", "C", 104, true, 100},
    {"NearestOfTwoCalls106", "20240415", "C", 106, true, 110},
    {"NearStrikeNeedsTheFlag", "20240415", "C", 105, false, 0},
    {"LastLowerStrike", "20240515", "C", 105, true, 100},
    {"HigherStrikeEndsTheScan", "20240615", "C", 100, true, 110},
    {"ExactStrikeAfterAHigherOne", "20240615", "C", 100, false, 100},
    {"NoTypeInTheExpiry", "20240515", "P", 100, true, 0},
};

class RiskArrayScan : public ::testing::TestWithParam<ScanCase> {};

// The series is stored under the position's own key with the chosen record's values; a nearest
// strike gives notes 23 and 24 and no warning; nothing found leaves the position out.
TEST_P(RiskArrayScan, FindsTheRiskArrayOfTheSeries)
{
    const ScanCase& scan = GetParam();
    Load("placement.csv", true);
    LogRecorder log;
    TestSet set(false, scan.allowNearestStrike);
    const Position position = MakePosition("ACC1", "XEX", "OPT", scan.contractType, scan.expiry, scan.strike, 2, 17);

    Place(set, {position});

    const std::string missing = "Unable to find risk array for position at line: {17}; Data: {" + position.ToString() + "}";
    Series* series = FindSeries(FindExpiry(FindCombinedContract(set, "MG1", "XEX", "AAA"), "OPT", "O", scan.expiry),
                                scan.strike, scan.contractType);
    if (scan.chosenStrike == 0) {
        EXPECT_EQ(series, nullptr);
        EXPECT_EQ(Texts(log, Note, 23), std::vector<std::string>{missing});
        EXPECT_EQ(Texts(log, Warning, 4).size(), 1u);
        EXPECT_TRUE(Texts(log, Note, 24).empty());
        return;
    }
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->StrikePrice, scan.chosenStrike);
    EXPECT_EQ(series->ContractType, scan.contractType);
    // The fixture's settlement prices tell the records apart.
    EXPECT_EQ(series->SettlementPrice, scan.chosenStrike * 5 + (scan.contractType[0] == 'C' ? 1 : 2));
    EXPECT_EQ(series->Losses.at(0), scan.chosenStrike);
    EXPECT_EQ(series->NetPosition, 2.0);
    EXPECT_EQ(WarningCount(), 0);
    EXPECT_TRUE(Texts(log, Warning, 4).empty());
    if (scan.chosenStrike == scan.strike) {
        EXPECT_TRUE(log.entries.empty());
        return;
    }
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].severity, Note);
    EXPECT_EQ(log.entries[0].code, 23u);
    EXPECT_EQ(log.entries[0].text, missing);
    EXPECT_EQ(log.entries[1].severity, Note);
    EXPECT_EQ(log.entries[1].code, 24u);
    EXPECT_EQ(log.entries[1].text, "Using a risk array with strike of {" + std::to_string(scan.chosenStrike) + "} instead");
}

INSTANTIATE_TEST_SUITE_P(Strikes, RiskArrayScan, ::testing::ValuesIn(ScanCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// The notes of a nearest strike do not depend on quietMissing; the series taken for a strike serves
// later positions of that strike without a note; two strikes near different records get their own
// series.
TEST(RiskArrayLoading, NearestStrikeSeriesIsKeptUnderTheWantedStrike)
{
    Load("placement.csv", true);
    LogRecorder log;
    TestSet set(true, true);
    Place(set, {MakePosition("ACC1", "XEX", "OPT", "C", "20240415", 104, 1),
                 MakePosition("ACC1", "XEX", "OPT", "C", "20240415", 106, 1),
                 MakePosition("ACC1", "XEX", "OPT", "C", "20240415", 104, 2)});
    Expiry* expiry = FindExpiry(FindCombinedContract(set, "MG1", "XEX", "AAA"), "OPT", "O", "20240415");
    ASSERT_NE(expiry, nullptr);
    ASSERT_EQ(expiry->SeriesMap.size(), 2u);
    EXPECT_EQ(FindSeries(expiry, 104, "C")->StrikePrice, 100);
    EXPECT_EQ(FindSeries(expiry, 104, "C")->NetPosition, 3.0);
    EXPECT_EQ(FindSeries(expiry, 106, "C")->StrikePrice, 110);
    EXPECT_EQ(Texts(log, Note, 24), (std::vector<std::string>{"Using a risk array with strike of {100} instead",
                                                               "Using a risk array with strike of {110} instead"}));
    EXPECT_EQ(Texts(log, Note, 23).size(), 2u);
}

// An expiry whose record "50" is followed by the next record "50" has no risk arrays; a consumed
// position mapping record after the risk arrays ends them like any other record.
TEST(RiskArrayLoading, RiskArraysEndAtTheNextRecord)
{
    Load("placement.csv", true);
    LogRecorder log;
    TestSet set(false, true);
    Place(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20240415", 0, 1),
                 MakePosition("ACC1", "YEX", "DFU", "F", "20240315", 5, 1)});
    EXPECT_EQ(FindSeries(FindExpiry(FindCombinedContract(set, "MG1", "XEX", "AAA"), "FUT", "F", "20240415"), 0, "F"),
              nullptr);
    Series* mapped =
        FindSeries(FindExpiry(FindCombinedContract(set, "MG2", "YEX", "DDD"), "DFU", "F", "20240315"), 5, "F");
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->StrikePrice, 0);
    EXPECT_EQ(Texts(log, Warning, 4).size(), 1u);
}

// A series takes the record's values, its losses each multiplied by the lot size (an empty loss is
// 0); the contract and expiry take theirs, the expiry filed under the position's date.
TEST(RiskArrayLoading, SeriesContractAndExpiryValues)
{
    Load("placement.dat", true);
    LogRecorder log;
    TestSet set;
    Place(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 1),
                 MakePosition("ACC1", "XEX", "FUT", "F", "20240615", 0, 1)});
    CombinedContract* combined = FindCombinedContract(set, "MG1", "XEX", "AAA");
    ASSERT_NE(combined, nullptr);
    const Contract& contract = combined->Contracts.at({"FUT", "F"});
    EXPECT_EQ(contract.ContractCode, "FUT");
    EXPECT_EQ(contract.Description, "Future A");
    EXPECT_EQ(contract.ContractCurrency, "USD");
    EXPECT_EQ(contract.TickValue, 10.0);
    EXPECT_EQ(contract.DeltaDivisor, 1.0);
    EXPECT_EQ(contract.InitialMarginRate, 300.0);
    EXPECT_EQ(contract.PositionAllocation, 0);
    EXPECT_TRUE(contract.ExpiryDates.empty());

    Series* series = FindSeries(FindExpiry(combined, "FUT", "F", "20240315"), 0, "F");
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->LotSize, 10.0);
    EXPECT_EQ(series->SettlementPrice, 10000);
    EXPECT_EQ(series->CompositeDelta, 1.0);
    EXPECT_EQ(series->NetDelta, 0.0);
    EXPECT_EQ(series->Losses, (std::vector<double>{0, 0, -250, -1000, 0, 1000, -2000, -2000, 2000, 2000, -3000,
                                                   -3000, 3000, 3000, -2100, 2100}));

    const Expiry* expiry = FindExpiry(combined, "FUT", "F", "20240615");
    ASSERT_NE(expiry, nullptr);
    EXPECT_EQ(expiry->ExpiryDate, "20240615");
    EXPECT_EQ(expiry->DiscountFactor, 0.995);
    EXPECT_EQ(expiry->NumberOfGroups, 2u);
    EXPECT_EQ(expiry->GroupNames, (std::vector<std::string>{"20240615", "20240315"}));
    EXPECT_TRUE(log.entries.empty());
}

// A contract with an empty delta divisor divides by 1, with one warning 3 naming its record's line.
TEST(RiskArrayLoading, ZeroDeltaDivisorBecomesOne)
{
    Load("placement.dat", false);
    LogRecorder log;
    TestSet set;
    Place(set, {MakePosition("ACC1", "XEX", "BFU", "F", "20240315", 0, 1)});
    CombinedContract* combined = FindCombinedContract(set, "MG1", "XEX", "BBB");
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->Contracts.at({"BFU", "F"}).DeltaDivisor, 1.0);
    EXPECT_EQ(Texts(log, Warning, 3).back(),
              "Potential Data Problem at line: {66}; Reason: {Zero Delta Divisor; using 1 to avoid potential DBZ error}");
}

// Loss values beyond the sixteenth reach the series, on demand and in full, in both encodings.
TEST(RiskArrayLoading, TwentyScenarios)
{
    for (const char* name : {"placement20Scenarios.csv", "placement20Scenarios.dat"}) {
        for (const bool lazyLoad : {true, false}) {
            Load(name, lazyLoad);
            TestSet set;
            Place(set, {MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 5, 1)});
            Series* series =
                FindSeries(FindExpiry(FindCombinedContract(set, "MG1", "XEX", "AAA"), "FUT", "F", "20240315"), 5, "F");
            ASSERT_NE(series, nullptr) << name << lazyLoad;
            ASSERT_EQ(series->Losses.size(), 20u) << name << lazyLoad;
            EXPECT_EQ(series->Losses[16], 16.0) << name << lazyLoad;
            EXPECT_EQ(series->Losses[19], 19.0) << name << lazyLoad;
            EXPECT_EQ(ZEQ_UnloadParameters(), 0u);
        }
    }
}

// Errors of the records end the margin run: an expiry counting more groups than its record has,
// and an unrecognised line reached by a scan. A scan that finds its strike before such a line does
// not read it.
TEST(RiskArrayLoading, RecordErrorsEndTheRun)
{
    ASSERT_EQ(ZEQ_LoadParameters(Fixture("placementErrors.csv").c_str(), true), 1u);
    LogRecorder log;
    TestSet set;
    const auto errorOf = [&set](const Position& position) { return PlaceError(set, {position}); };
    EXPECT_EQ(errorOf(MakePosition("ACC1", "XEX", "EFU", "F", "20240315", 0, 1)),
              "13 Unknown field: {ExpiryGroup33} - truncated record?");
    EXPECT_EQ(errorOf(MakePosition("ACC1", "XEX", "EFU", "F", "20240415", 10, 1)),
              "10 Internal Error: {Subscript refers to discarded record: 31 (placementErrors.csv)}");
    EXPECT_EQ(errorOf(MakePosition("ACC1", "XEX", "EFU", "F", "20240415", 0, 1)), "none");
}

} // namespace
