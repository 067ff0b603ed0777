// Accounts margined one after the other in a run share what was built from the parameter files:
// an account's results and detail must be those it gets when it is margined alone, whatever the
// accounts before it held. The sample's accounts run beside a twin of ACC1 that holds its series
// (or only its futures) in other lots, margined before ACC1, right after it or last. Then accounts
// in random lots over a fixture in which every margin step takes part, where later accounts take
// the objects that earlier ones made for the same records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "tests/engine/engineTestSupport.h"
#include "tests/engine/marginRunTestSupport.h"

namespace {

using MarginRunTest::DetailRecorder;
using MarginRunTest::PositionRow;
using MarginRunTest::ResultsRecorder;
using MarginRunTest::SamplePath;
using MarginRunTest::SamplePositions;
using MarginRunTest::SeriesOf;

// What a run gave each account: its result rows and its "Account" element of the detail.
struct AccountOutput {
    std::vector<std::string> rows;
    std::string detail;
};

std::map<std::string, AccountOutput> MarginEachAccount(const std::vector<PositionRow>& positions)
{
    ResultsRecorder results;
    DetailRecorder detail;
    const uint32_t set = ZEQ_OpenPositionSet(&results, &detail, false, true);
    for (const PositionRow& p : positions) {
        EXPECT_EQ(ZEQ_AddPositionToSet(set, p.account.c_str(), p.exchange.c_str(), p.contract.c_str(), p.type.c_str(),
                                       p.expiry.c_str(), p.strike, p.lots, p.regime.c_str(), p.customerType.c_str()),
                  0u);
    }
    EXPECT_LE(ZEQ_CalculateMarginsForSet(set, false, true), 1u);
    EXPECT_EQ(ZEQ_ClosePositionSet(set), 0u);

    std::map<std::string, AccountOutput> outputs;
    for (const std::string& row : results.rows) {
        outputs[row.substr(0, row.find(','))].rows.push_back(row);
    }
    const std::string& xml = detail.text;
    const std::string nameStart = "<Account><Name><![CDATA[";
    for (size_t at = xml.find(nameStart); at != std::string::npos; at = xml.find(nameStart, at + 1)) {
        const size_t name = at + nameStart.size();
        const size_t end = xml.find("</Account>", at);
        outputs[xml.substr(name, xml.find(']', name) - name)].detail = xml.substr(at, end - at);
    }
    return outputs;
}

// The positions of each account of a list, margined all in one run and each alone, give every
// account the same rows and detail; returns the run's outputs.
std::map<std::string, AccountOutput> ExpectEachAsAlone(const std::vector<PositionRow>& positions)
{
    const std::map<std::string, AccountOutput> together = MarginEachAccount(positions);
    for (const auto& [account, output] : together) {
        std::vector<PositionRow> own;
        for (const PositionRow& p : positions) {
            if (p.account == account) {
                own.push_back(p);
            }
        }
        const std::map<std::string, AccountOutput> alone = MarginEachAccount(own);
        EXPECT_EQ(alone.count(account), 1u) << account;
        if (alone.count(account) != 0) {
            EXPECT_EQ(output.rows, alone.at(account).rows) << account;
            EXPECT_EQ(output.detail, alone.at(account).detail) << account;
        }
        EXPECT_FALSE(output.detail.empty()) << account;
    }
    return together;
}

struct TwinCase {
    const char* twin;
    double lotFactor;
    bool futuresOnly;
};

class AccountIsolationTest : public ::testing::TestWithParam<TwinCase> {
protected:
    void SetUp() override { ASSERT_LE(ZEQ_LoadParameters(SamplePath("riskParameters.csv").c_str(), true), 1u); }
    void TearDown() override { ZEQ_UnloadParameters(); }
};

TEST_P(AccountIsolationTest, EachAccountGetsWhatItGetsAlone)
{
    const TwinCase& twinCase = GetParam();
    std::vector<PositionRow> positions = SamplePositions();
    for (const PositionRow& p : SamplePositions()) {
        if (p.account == "ACC1" && (!twinCase.futuresOnly || p.type == "F")) {
            PositionRow twin = p;
            twin.account = twinCase.twin;
            twin.lots = p.lots * twinCase.lotFactor;
            positions.push_back(twin);
        }
    }
    const std::map<std::string, AccountOutput> together = ExpectEachAsAlone(positions);
    ASSERT_EQ(together.count(twinCase.twin), 1u);
    ASSERT_EQ(together.count("ACC1"), 1u);
    // The twin's other lots give other figures: the comparison above can tell the accounts apart.
    EXPECT_NE(together.at(twinCase.twin).rows, together.at("ACC1").rows);
}

INSTANTIATE_TEST_SUITE_P(Twins, AccountIsolationTest,
                         ::testing::Values(TwinCase{"ACC0", -3.0, false}, TwinCase{"ACC1B", 0.5, true},
                                           TwinCase{"ACC9", 2.0, false}, TwinCase{"ACC0", 4.0, true}));

// The fixture has tier spreads, strategy spreads, prompt dates, two intercontract tiers, an
// expiry split over two expiry groups, a foreign margin currency, customer and clearing house
// ratios, a short option minimum, and intercontract spreads of methods 10 and 11, of method 2 and
// of method 10 on method 2's synthetic combined contract. Each account holds each series with
// some chance, in random lots of either sign, and some take the regime's ratios; the last
// accounts repeat the first one, in its order and reversed, so that a later account takes objects
// that the same positions left.
class AccountReuseTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        ASSERT_LE(ZEQ_LoadParameters(EngineTest::TestDataPath("engine/everyStep.csv").c_str(), true), 1u);
    }
    void TearDown() override { ZEQ_UnloadParameters(); }
};

TEST_P(AccountReuseTest, EveryStepGivesEachAccountWhatItGetsAlone)
{
    const std::vector<SeriesOf> series = MarginRunTest::SeriesOfFile(EngineTest::TestDataPath("engine/everyStep.csv"));
    ASSERT_GT(series.size(), 10u);
    std::mt19937 random(GetParam());
    const char* const customerTypes[] = {"M", "H", "S", "O"};
    std::vector<PositionRow> positions;
    for (int account = 0; account < 10; ++account) {
        const std::string code = "ACC" + std::to_string(account);
        const bool ratios = random() % 3 == 0;
        const std::string customerType = customerTypes[random() % 4];
        for (const SeriesOf& s : series) {
            if (random() % 5 < 2) {
                continue;
            }
            const double lots = static_cast<double>(static_cast<int>(random() % 13) - 6);
            positions.push_back({code, s.exchange, s.contract, s.type, s.expiry, s.strike, lots == 0.0 ? 7.0 : lots,
                                 ratios ? "REG" : "", ratios ? customerType : ""});
        }
    }
    std::vector<PositionRow> first;
    for (const PositionRow& p : positions) {
        if (p.account == "ACC0") {
            first.push_back(p);
        }
    }
    for (const char* repeat : {"ACC9A", "ACC9B"}) {
        for (PositionRow p : first) {
            p.account = repeat;
            positions.push_back(p);
        }
        std::reverse(first.begin(), first.end());
    }
    const std::map<std::string, AccountOutput> together = ExpectEachAsAlone(positions);
    ASSERT_EQ(together.size(), 12u);
    EXPECT_EQ(together.at("ACC9A").detail.substr(together.at("ACC9A").detail.find(']')),
              together.at("ACC0").detail.substr(together.at("ACC0").detail.find(']')));
}

INSTANTIATE_TEST_SUITE_P(Seeds, AccountReuseTest, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
