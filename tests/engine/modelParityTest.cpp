// The model that placement builds depends on the content of the records only: the same positions
// on the same content give the same model and the same messages whether the file was loaded on
// demand or in full, in either encoding, and for every account of a run, whose later accounts take
// the parsed records and the risk-array scans of the earlier ones.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/logger.h"
#include "engineTestSupport.h"
#include "placementTestSupport.h"

using namespace PlacementTest;
using EngineTest::ScratchDirectory;

namespace {

// Positions touching every kind of record of the fixture, placed and left out.
std::vector<Position> AccountPositions()
{
    return {
        MakePosition("ACC1", "XEX", "FUT", "F", "20240315", 0, 5, 1),
        MakePosition("ACC1", "XEX", "FUT", "F", "20240615", 0, -2, 2),
        MakePosition("ACC1", "XEX", "OPT", "C", "20240315", 105, 1, 3),
        MakePosition("ACC1", "XEX", "OPT", "C", "20240315", 110, 2, 4),
        MakePosition("ACC1", "XEX", "OPT", "P", "20240415", 105, -1, 5),
        MakePosition("ACC1", "XEX", "OPT", "C", "20240515", 105, 3, 6),
        MakePosition("ACC1", "XEX", "OPT", "C", "20240315", 110, 1, 7),
        MakePosition("ACC1", "XEX", "BFU", "F", "20240315", 0, 4, 8),
        MakePosition("ACC1", "YEX", "DFU", "F", "20240315", 0, 1, 9),
        MakePosition("ACC1", "XEX", "FUT", "F", "20240415", 0, 1, 10),
        MakePosition("ACC1", "XEX", "MIS", "F", "20240315", 0, 1, 11),
        MakePosition("ACC1", "XEX", "OPT", "C", "20240615", 100, 1, 12),
    };
}

struct Outcome {
    std::string firstModel;
    std::string secondModel;
    std::vector<std::string> firstLog;
    std::vector<std::string> secondLog;
};

std::vector<std::string> Drain(LogRecorder& log)
{
    std::vector<std::string> texts;
    for (const auto& entry : log.entries) {
        texts.push_back(std::to_string(entry.severity) + " " + std::to_string(entry.code) + " " + entry.text);
    }
    log.entries.clear();
    return texts;
}

// Two accounts with the same positions, one after the other.
Outcome PlaceTwice(const std::string& path, bool lazyLoad)
{
    Outcome outcome;
    EXPECT_EQ(ZEQ_LoadParameters(path.c_str(), lazyLoad), 0u) << path;
    ZEQ_SetWarningThreshold(1000);
    LogRecorder log;
    TestSet set(false, true);
    Place(set, AccountPositions());
    outcome.firstModel = DescribeModel(set);
    outcome.firstLog = Drain(log);
    Place(set, AccountPositions());
    outcome.secondModel = DescribeModel(set);
    outcome.secondLog = Drain(log);
    EXPECT_EQ(ZEQ_UnloadParameters(), 1u);
    ZEQ_ResetWarningCount();
    return outcome;
}

TEST(ModelParity, SameModelOnDemandOrInFullInEitherEncoding)
{
    const Outcome reference = PlaceTwice(Fixture("placement.csv"), true);
    EXPECT_NE(reference.firstModel.find("CC AAA|AAA|Combined A"), std::string::npos);
    EXPECT_NE(reference.firstModel.find("SE 110/C|115|C|"), std::string::npos);
    EXPECT_NE(reference.firstModel.find("CC DDD"), std::string::npos);
    EXPECT_EQ(reference.secondModel, reference.firstModel);
    EXPECT_EQ(reference.secondLog, reference.firstLog);
    EXPECT_EQ(reference.firstLog.size(), 16u);

    for (const auto& [name, lazyLoad] : std::vector<std::pair<std::string, bool>>{
             {"placement.csv", false}, {"placement.dat", true}, {"placement.dat", false}}) {
        const Outcome outcome = PlaceTwice(Fixture(name), lazyLoad);
        EXPECT_EQ(outcome.firstModel, reference.firstModel) << name << " " << lazyLoad;
        EXPECT_EQ(outcome.secondModel, reference.firstModel) << name << " " << lazyLoad;
        EXPECT_EQ(outcome.firstLog, reference.firstLog) << name << " " << lazyLoad;
        EXPECT_EQ(outcome.secondLog, reference.firstLog) << name << " " << lazyLoad;
    }
}

// A file loaded again under the same name with other records is scanned again: what the scans of
// the unloaded file found is not taken for it.
TEST(ModelParity, ReloadedFileIsScannedAgain)
{
    ScratchDirectory scratch;
    std::string text = EngineTest::ReadTestData("placement/placement.csv");
    const std::string from = "60,105,\"C\",1,526,";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "60,109,\"C\",1,526,");
    const std::string changed = scratch.Write("placement.csv", text);
    const Position position = MakePosition("ACC1", "XEX", "OPT", "C", "20240315", 110, 1);

    for (const auto& [path, strike] :
         std::vector<std::pair<std::string, int32_t>>{{Fixture("placement.csv"), 115}, {changed, 109}, {Fixture("placement.csv"), 115}}) {
        ASSERT_EQ(ZEQ_LoadParameters(path.c_str(), true), 0u);
        LogRecorder log;
        TestSet set(false, true);
        Place(set, {position});
        Place(set, {position});
        Series* series =
            FindSeries(FindExpiry(FindCombinedContract(set, "MG1", "XEX", "AAA"), "OPT", "O", "20240315"), 110, "C");
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->StrikePrice, strike) << path;
        const std::string note = "Using a risk array with strike of {" + std::to_string(strike) + "} instead";
        EXPECT_EQ(Texts(log, Note, 24), (std::vector<std::string>{note, note})) << path;
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    }
}

} // namespace
