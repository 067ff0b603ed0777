// The same generated positions margined over the same records give the same result file, position
// dump and log entries whether the parameters are fixed-width or delimited and loaded on demand or
// in full, in a first run and in a second one that takes what the first read; and they give the
// results recorded for them in tests/data/runEquality. With ZEQ_RECORD_RUN_EQUALITY set to a
// folder, the test writes the recorded results there instead of comparing with them.

#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "engineTestSupport.h"
#include "marginRunTestSupport.h"

using EngineTest::LogRecorder;
using EngineTest::ScratchDirectory;
using MarginRunTest::SeriesOf;
using MarginRunTest::SeriesOfFile;

namespace {

// Positions over the file's series for a dozen accounts: most on a series as it is, some a strike
// or two away (the nearest strike, or none), some on an expiry or contract the file lacks, some with
// a regime but no customer type, so that every way of placing and leaving out a position is taken.
std::string PositionFile(const std::vector<SeriesOf>& series, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string text = "H,20240115\n";
    for (int i = 0; i < 400; ++i) {
        SeriesOf s = series[random() % series.size()];
        const unsigned roll = random() % 100;
        if (roll < 15) {
            s.strike += static_cast<int32_t>(random() % 15) - 7;
        } else if (roll < 19) {
            s.expiry = "20991231";
        } else if (roll < 22) {
            s.contract = "ZZZ";
        }
        std::string regime = roll >= 22 && roll < 24 ? "REG" : "";
        const int lots = static_cast<int>(random() % 21) - 10;
        text += "P,ACC" + std::to_string(random() % 12) + "," + s.exchange + "," + s.contract + "," + s.type + "," +
                s.expiry + "," + std::to_string(s.strike) + "," + std::to_string(lots == 0 ? 3 : lots) + "," + regime +
                ",\n";
    }
    return text;
}

struct Outcome {
    std::string results;
    std::string dump;
    std::string log;

    bool operator==(const Outcome& other) const
    {
        return std::tie(results, dump, log) == std::tie(other.results, other.dump, other.log);
    }
    std::string Text() const { return results + "----\n" + dump + "----\n" + log; }
};

// Loads the parameters and positions, then runs twice; the outcome of each run.
std::vector<Outcome> RunTwice(ScratchDirectory& scratch, const std::string& parameters, bool lazyLoad,
                              const std::string& positions, bool nearest)
{
    std::vector<Outcome> outcomes;
    ZEQ_SetWarningThreshold(100000);
    EXPECT_LE(ZEQ_LoadParameters(parameters.c_str(), lazyLoad), 1u) << parameters;
    EXPECT_LE(ZEQ_LoadPositions(positions.c_str(), false, true, false), 1u);
    for (int run = 0; run < 2; ++run) {
        LogRecorder log;
        const std::string base = scratch.Path() + "/results";
        const std::string dump = scratch.Path() + "/dump.txt";
        const uint32_t result = ZEQ_CalculateMargins(base.c_str(), 0, nearest, dump.c_str(), false);
        Outcome outcome;
        outcome.results = MarginRunTest::ReadFile(base + ".csv");
        outcome.dump = MarginRunTest::ReadFile(dump);
        outcome.log = "result " + std::to_string(result) + "\n";
        for (const auto& entry : log.entries) {
            outcome.log += std::to_string(entry.severity) + " " + std::to_string(entry.code) + " " + entry.text + "\n";
        }
        std::remove((base + ".csv").c_str());
        std::remove(dump.c_str());
        outcomes.push_back(outcome);
    }
    ZEQ_UnloadPositions();
    ZEQ_UnloadParameters();
    ZEQ_ResetWarningCount();
    return outcomes;
}

class RunEquality : public ::testing::TestWithParam<const char*> {};

TEST_P(RunEquality, SameResultsInEveryEncodingAndLoad)
{
    const std::string fixture = GetParam();
    const std::vector<SeriesOf> series = SeriesOfFile(EngineTest::TestDataPath(fixture + ".csv"));
    ASSERT_FALSE(series.empty());
    ScratchDirectory scratch;
    const std::string positions = scratch.Write("positions.csv", PositionFile(series, 20240115));
    const char* const record = std::getenv("ZEQ_RECORD_RUN_EQUALITY");
    std::string name = fixture;
    for (char& c : name) {
        c = c == '/' ? '.' : c;
    }
    for (const bool nearest : {false, true}) {
        SCOPED_TRACE(fixture + (nearest ? " nearest" : " exact"));
        const std::vector<Outcome> reference =
            RunTwice(scratch, EngineTest::TestDataPath(fixture + ".csv"), true, positions, nearest);
        ASSERT_EQ(reference.size(), 2u);
        EXPECT_EQ(reference[1], reference[0]) << "second run";
        for (const auto& [extension, lazyLoad] : std::vector<std::pair<std::string, bool>>{
                 {".csv", false}, {".dat", true}, {".dat", false}}) {
            const std::vector<Outcome> outcomes =
                RunTwice(scratch, EngineTest::TestDataPath(fixture + extension), lazyLoad, positions, nearest);
            for (const Outcome& outcome : outcomes) {
                EXPECT_EQ(outcome.results, reference[0].results) << extension << " " << lazyLoad;
                EXPECT_EQ(outcome.dump, reference[0].dump) << extension << " " << lazyLoad;
                EXPECT_EQ(outcome.log, reference[0].log) << extension << " " << lazyLoad;
            }
        }
        const std::string recorded = name + (nearest ? ".nearest" : ".exact") + ".txt";
        if (record != nullptr) {
            std::ofstream(std::string(record) + "/" + recorded, std::ios::binary) << reference[0].Text();
        } else {
            EXPECT_EQ(reference[0].Text(), EngineTest::ReadTestData("runEquality/" + recorded));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RunEquality,
                         ::testing::Values("riskParameters", "riskParameters20Scenarios", "riskParametersTwoHeaders",
                                           "riskParametersV3", "riskParametersV4", "placement/placement",
                                           "placement/placement20Scenarios"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(name.find('/') + 1);
                         });

} // namespace
