/*
 * Checks how the values of the risk array records "60" are read, and how a scan from an expiry
 * record "50" finds the array of a given strike and contract type. Each test loads a fixture or a
 * short text through a Loader, which notes line numbers and fills an index. FindRiskArray starts
 * from such a line, while ReadRiskArray takes the parsed record itself. The Loader's constructor
 * clears a scenario set shared by the whole process, and the loaded scenarios decide how many loss
 * values a record has, so a new Loader goes with every load.
 */
#include "params/riskArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errorException.h"
#include "tests/params/recordingLog.h"
#include "tests/params/riskParameterLoader.h"

using namespace Tolvarin::Params;
using ParamsTest::DataPath;
using ParamsTest::Loader;

namespace {

// Losses for a single lot, in scenario order. CheckTwentyLossValues expects the first risk array
// of its fixture to give twice these.
const std::vector<double> kFutureLosses = {0,    0,    -100, -100, 100,  100,  -200, -200, 200, 200,
                                           -300, -300, 300,  300,  -210, 210,  -400, 400,  -450, 450};

template <typename FileT>
void CheckTwentyLossValues(bool lazyLoad)
{
    SCOPED_TRACE(std::string(ParamsTest::Encoding<FileT>::Extension) + (lazyLoad ? " on demand" : " in full"));
    Loader<FileT> loader;
    auto file = loader.Load(DataPath(std::string("riskParameters20Scenarios") + ParamsTest::Encoding<FileT>::Extension),
                            lazyLoad);
    std::vector<std::vector<double>> losses;
    for (const auto& [line, key] : loader.m_records) {
        if (key == "60") {
            const auto& record = *(*file)[line]();
            // Six fields stand before the losses, so twenty losses make 26 fields, and LossValue17
            // has the index 6 + 16 = 22, counted from zero.
            EXPECT_EQ(record.FieldCount(), 26u);
            EXPECT_EQ(record.FieldIndex("LossValue17"), 22u);
            losses.push_back(ReadRiskArray(record).m_lossValues);
        }
    }
    // Ends the check on a wrong count, because the lines below index three results.
    ASSERT_EQ(losses.size(), 3u);
    std::vector<double> doubled;
    for (double loss : kFutureLosses) {
        doubled.push_back(2 * loss);
    }
    EXPECT_EQ(losses[0], doubled);
    // Only the values of scenarios 17 to 20 are compared, the ones a layout for sixteen scenarios
    // would not hold.
    EXPECT_EQ(std::vector<double>(losses[1].begin() + 16, losses[1].end()), (std::vector<double>{-170, 310, -171, 311}));
    EXPECT_EQ(std::vector<double>(losses[2].begin() + 16, losses[2].end()), (std::vector<double>{-150, 290, -151, 291}));
}

// The line of the record "50" of an expiry, as the index has it.
template <typename FileT>
uint32_t ExpiryLine(const Loader<FileT>& loader, const char* exchange, const char* contract, const char* genericType,
                    const char* expiry)
{
    const ContractEntry entry = loader.m_index.FindContract(exchange, contract, genericType);
    const auto found = entry.m_expiries.find(expiry);
    // File lines are numbered from 1, so 0 is free to mean that the expiry was not found. Callers
    // check for it before they scan.
    return found == entry.m_expiries.end() ? 0 : found->second.m_line;
}

// One call of FindRiskArray and its expected answer. Without nearest only an equal strike counts;
// with it the closest strike of the same type will do, and exact tells the two apart. The chosen
// strike and type are compared only when found is true, so rows that find nothing leave them at 0
// and empty.
struct ScanCase {
    int32_t strike;
    const char* type;
    bool nearest;
    bool found;
    bool exact;
    int32_t chosenStrike;
    const char* chosenType;
};

template <typename FileT>
void CheckScans(bool lazyLoad)
{
    SCOPED_TRACE(std::string(ParamsTest::Encoding<FileT>::Extension) + (lazyLoad ? " on demand" : " in full"));
    Loader<FileT> loader;
    auto file = loader.Load(DataPath(std::string("riskParameters") + ParamsTest::Encoding<FileT>::Extension), lazyLoad);
    const uint32_t options = ExpiryLine(loader, "XEX", "AAA", "O", "20240315");
    ASSERT_NE(options, 0u);
    // The option expiry holds C 100, P 100, C 105, P 105, P 110, C 115 and P 115.
    const ScanCase cases[] = {
        {105, "C", false, true, true, 105, "C"},   {105, "P", true, true, true, 105, "P"},
        {110, "C", true, true, false, 115, "C"},   {108, "C", true, true, false, 105, "C"},
        {112, "C", true, true, false, 115, "C"},   {90, "C", true, true, false, 100, "C"},
        {130, "C", true, true, false, 115, "C"},   {110, "C", false, false, false, 0, ""},
        {110, "P", false, true, true, 110, "P"},   {108, "P", true, true, false, 110, "P"},
        {100, "F", true, false, false, 0, ""},     {-5, "P", true, true, false, 100, "P"},
    };
    // C 108 is 3 away from 105 and 7 from 115, so 105 is chosen. C 110 is 5 away from both, and
    // the higher strike is expected. Strikes outside the range, such as 90 and 130, give the first
    // or last of their type. P 110 does not serve a search for C 110, and type F finds nothing
    // even with nearest.
    for (const ScanCase& c : cases) {
        const RiskArrayMatch match = FindRiskArray(*file, options, c.strike, c.type, c.nearest);
        EXPECT_EQ(match.m_found, c.found) << c.type << c.strike;
        EXPECT_EQ(match.m_exact, c.exact) << c.type << c.strike;
        if (c.found) {
            const auto& record = *(*file)[match.m_line]();
            EXPECT_EQ(record["StrikePrice"].AsLong(true), c.chosenStrike) << c.type << c.strike;
            EXPECT_EQ(record["ContractType"].Value(true), c.chosenType) << c.type << c.strike;
            EXPECT_EQ(match.m_strikePrice, c.chosenStrike);
        }
    }
    // The lot size multiplies every loss: C 115 has lot size 2 and a first loss of 35.
    const RiskArrayMatch c115 = FindRiskArray(*file, options, 115, "C", false);
    const RiskArrayValues values = ReadRiskArray(*(*file)[c115.m_line]());
    EXPECT_EQ(values.m_lossValues.size(), 16u);
    EXPECT_EQ(values.m_lossValues[0], 70.0);
    EXPECT_EQ(values.m_lotSize, 2.0);
    EXPECT_EQ(values.m_settlementPrice, 120);
    EXPECT_EQ(values.m_compositeDelta, 0.3);
    EXPECT_EQ(values.m_contractType, "C");

    // The June futures expiry of BBB is the last of the file, its risk array followed by a position
    // mapping that the callback consumed: the scan ends there.
    const uint32_t june = ExpiryLine(loader, "YEX", "BBB", "F", "20240615");
    ASSERT_NE(june, 0u);
    EXPECT_TRUE(file->IsConsumed(june + 2));
    EXPECT_TRUE(FindRiskArray(*file, june, 0, "F", false).m_exact);
    // The expiry's one array has strike 0, so strike 5 finds it only when the nearest will do.
    const RiskArrayMatch nearest = FindRiskArray(*file, june, 5, "F", true);
    EXPECT_TRUE(nearest.m_found);
    EXPECT_EQ(nearest.m_line, june + 1);
    EXPECT_FALSE(FindRiskArray(*file, june, 5, "F", false).m_found);
}

// Loads the text on demand from a temporary file. WriteTempFile puts the running test's name
// before "scan.csv", which is why that name appears in the error text expected further down.
template <typename FileT>
std::unique_ptr<FileT> LoadText(Loader<FileT>& loader, const std::string& text)
{
    return loader.Load(ParamsTest::WriteTempFile("scan.csv", text), true);
}

} // namespace

TEST(RiskArray, TwentyScenariosGiveEveryRiskArrayTwentyLossValuesOnDemandAndInFull)
{
    for (const bool lazyLoad : {true, false}) {
        CheckTwentyLossValues<VCSVDatafile>(lazyLoad);
        CheckTwentyLossValues<V5Datafile>(lazyLoad);
    }
}

TEST(RiskArray, SixteenScenariosLeaveTheDefinitionAtSixteenLossValues)
{
    Loader<VCSVDatafile> loader;
    auto file = loader.Load(DataPath("riskParameters.csv"), false);
    // The line after the expiry is its first risk array, here with 6 + 16 = 22 fields. Asking for
    // a name outside the definition throws.
    const auto& record = *(*file)[loader.m_index.FindContract("XEX", "AAA", "F").m_expiries["20240315"].m_line + 1]();
    EXPECT_EQ(record.FieldCount(), 22u);
    EXPECT_THROW(record.FieldIndex("LossValue17"), Tolvarin::Common::ErrorException);
}

TEST(RiskArray, AFewScenariosReadOnlyTheirLossValues)
{
    Loader<VCSVDatafile> loader;
    auto file = LoadText(loader,
                         "10,R,5,20240115,F,20240115,173000,3\n15,1,a,2\n15,2,b,1\n15,3,c,3\n"
                         "60,100,C,2,10,0.5,-150,7\n");
    const RiskArrayValues values = ReadRiskArray(*(*file)[5]());
    EXPECT_EQ(values.m_lossValues, (std::vector<double>{-300, 14, 0}));
    EXPECT_EQ(values.m_strikePrice, 100);
}

TEST(RiskArray, ScanFindsTheExactOrTheNearestStrike)
{
    for (const bool lazyLoad : {true, false}) {
        CheckScans<VCSVDatafile>(lazyLoad);
        CheckScans<V5Datafile>(lazyLoad);
    }
}

TEST(RiskArray, ScanEndsAtTheNextRecordOrTheEndOfTheFile)
{
    Loader<VCSVDatafile> loader;
    auto file = LoadText(loader,
                         "10,R,5,20240115\n15,1,a,1\n20,XEX\n30,AAA\n40,AAA,O\n50,20240315\n50,20240415\n"
                         "60,100,C,1\n60,110,C,1\n50,20240515\n");
    EXPECT_FALSE(FindRiskArray(*file, 6, 100, "C", true).m_found);   // followed directly by a "50"
    EXPECT_TRUE(FindRiskArray(*file, 7, 110, "C", false).m_exact);
    EXPECT_EQ(FindRiskArray(*file, 7, 120, "C", true).m_line, 9u);   // the last lower strike
    EXPECT_FALSE(FindRiskArray(*file, 10, 100, "C", true).m_found);  // the last line of the file
}

TEST(RiskArray, AnUnrecognisedLineAmongTheRiskArraysIsAnError)
{
    ParamsTest::RecordingLog log;
    struct Case {
        const char* tail;
        uint32_t line;
    };
    const Case cases[] = {{"60,100,C,1\n99,junk\n60,110,C,1\n50,20240415\n", 7}, {"60,100,C,1\n99,junk\n", 7}};
    for (const Case& c : cases) {
        Loader<VCSVDatafile> loader;
        auto file = LoadText(loader, std::string("10,R,5,20240115\n15,1,a,1\n20,XEX\n40,AAA,O\n50,20240315\n") + c.tail);
        EXPECT_TRUE(FindRiskArray(*file, 5, 100, "C", true).m_exact);
        try {
            FindRiskArray(*file, 5, 110, "C", false);
            ADD_FAILURE() << c.tail;
        } catch (const Tolvarin::Common::ErrorException& error) {
            EXPECT_EQ(error.Code(), 10);
            EXPECT_EQ(error.Message(), "Internal Error: {Subscript refers to discarded record: " + std::to_string(c.line) +
                                           " (" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                           "_scan.csv)}");
        }
    }
}
