// Accounts margined one after the other in a run share what was built from the parameter files:
// an account's results and detail must be those it gets when it is margined alone, whatever the
// accounts before it held. The sample's accounts run beside a twin of ACC1 that holds its series
// (or only its futures) in other lots, margined before ACC1, right after it or last.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "tests/engine/marginRunTestSupport.h"

namespace {

using MarginRunTest::DetailRecorder;
using MarginRunTest::PositionRow;
using MarginRunTest::ResultsRecorder;
using MarginRunTest::SamplePath;
using MarginRunTest::SamplePositions;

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
    const std::map<std::string, AccountOutput> together = MarginEachAccount(positions);
    ASSERT_EQ(together.count(twinCase.twin), 1u);
    ASSERT_EQ(together.count("ACC1"), 1u);
    for (const auto& [account, output] : together) {
        std::vector<PositionRow> own;
        for (const PositionRow& p : positions) {
            if (p.account == account) {
                own.push_back(p);
            }
        }
        const std::map<std::string, AccountOutput> alone = MarginEachAccount(own);
        ASSERT_EQ(alone.count(account), 1u) << account;
        EXPECT_EQ(output.rows, alone.at(account).rows) << account;
        EXPECT_EQ(output.detail, alone.at(account).detail) << account;
        EXPECT_FALSE(output.detail.empty()) << account;
    }
    // The twin's other lots give other figures: the comparison above can tell the accounts apart.
    EXPECT_NE(together.at(twinCase.twin).rows, together.at("ACC1").rows);
}

INSTANTIATE_TEST_SUITE_P(Twins, AccountIsolationTest,
                         ::testing::Values(TwinCase{"ACC0", -3.0, false}, TwinCase{"ACC1B", 0.5, true},
                                           TwinCase{"ACC9", 2.0, false}, TwinCase{"ACC0", 4.0, true}));

} // namespace
