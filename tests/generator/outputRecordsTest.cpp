// The generator's own record writers: the text of each line, and texts that read back unchanged
// through the delimited field reader.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/config.h"
#include "common/field.h"
#include "common/helpers.h"
#include "generator/outputRecords.h"

namespace {

using namespace Tolvarin::Calc;

template <typename Data, typename Writer>
std::string Line(const Data& data, Writer writer)
{
    std::ostringstream out;
    writer(data, out);
    return out.str();
}

TEST(OutputRecords, RepeatedGroupsWithoutEntriesEndAfterTheirCount)
{
    EXPECT_EQ(Line(MakePromptDatesRecordData({}), WritePromptDatesRecord), "33,0,\n");
    EXPECT_EQ(Line(MakeICTiersRecordData({}), WriteICTiersRecord), "34,0,\n");
    EXPECT_EQ(Line(MakeStrategyDetailsRecordData(StrategyEntry{}), WriteStrategyDetailsRecord), "35,0,0,0,\n");
    EXPECT_EQ(Line(MakeMonthTiersRecordData({}), WriteMonthTiersRecord), "31,0,\n");
}

TEST(OutputRecords, StrategyChargeRatesAreTruncatedTowardZero)
{
    struct Case {
        double rate;
        const char* text;
    };
    const Case cases[] = {{7.9, "7"}, {-7.9, "-7"}, {0.99, "0"}, {1e12, "2147483647"}};
    for (const Case& c : cases) {
        StrategyEntry strategy;
        strategy.Priority = 2;
        strategy.ChargeRate = c.rate;
        strategy.Legs.emplace_back("20240300", 1, "A");
        EXPECT_EQ(Line(MakeStrategyDetailsRecordData(strategy), WriteStrategyDetailsRecord),
                  std::string("35,2,") + c.text + ",1,20240300,1,\"A\"\n")
            << c.rate;
    }
}

TEST(OutputRecords, TierSpreadChargeRateIsRoundedUnlessKept)
{
    Tolvarin::Common::Config::Instance().Parse("dnrimc;0;");
    const std::vector<TierSpreadLegEntry> legs = {{1, 1, "A"}, {2, 3, "B"}};
    EXPECT_EQ(Line(MakeTierSpreadsRecordData(4, 12.5, legs, "A", 0.0), WriteTierSpreadsRecord),
              "32,4,13,2,1,1,\"A\",2,3,\"B\"\n");
    EXPECT_EQ(Line(MakeTierSpreadsRecordData(4, -12.5, legs, "A", 0.0), WriteTierSpreadsRecord),
              "32,4,-13,2,1,1,\"A\",2,3,\"B\"\n");
    // A percentage charge is a share of the price factor.
    EXPECT_EQ(Line(MakeTierSpreadsRecordData(4, 0.25, legs, "P", 30.0), WriteTierSpreadsRecord),
              "32,4,8,2,1,1,\"A\",2,3,\"B\"\n");
    Tolvarin::Common::Config::Instance().Parse("dnrimc;1;");
    EXPECT_EQ(Line(MakeTierSpreadsRecordData(4, 12.5, legs, "A", 0.0), WriteTierSpreadsRecord),
              "32,4,12.5000000000000,2,1,1,\"A\",2,3,\"B\"\n");
}

TEST(OutputRecords, TextsReadBackAsWritten)
{
    ContractTypeRecordData type{"F", "F", "Futures \"near\", far"};
    const std::string line = Line(type, WriteContractTypesRecord);
    EXPECT_EQ(line, "11,\"F\",\"F\",\"Futures \"\"near\"\", far\"\n");
    std::string value;
    size_t position = 0;
    for (int field = 0; field < 4; ++field) {
        position = Tolvarin::FileHandling::DelimitedField::ExtractField(line, position, value);
    }
    EXPECT_EQ(value, type.Description);

    // An unquoted expiry group holding a comma is quoted, so it stays one field.
    EXPECT_EQ(Line(MakePromptDatesRecordData({PromptDateEntry{"2024,03", 1, 2, "B"}}), WritePromptDatesRecord),
              "33,1,\"2024,03\",1,2,\"B\"\n");
}

TEST(OutputRecords, PositionMappingAndRatioRecords)
{
    const Tolvarin::Params::SeriesMapping mapping("X", "ABC", "C", "20240200", 4800, "X", "ABF", "F", "20240300", 0,
                                                  -0.00001, false);
    // A composite delta below zero that shows as zero keeps its sign.
    EXPECT_EQ(Line(mapping, WritePositionMappingRecord),
              "21,\"ABC\",\"C\",\"20240200\",4800,\"ABF\",\"F\",\"20240300\",0,-0.0000\n");
    EXPECT_EQ(Line(CustMarginRatiosRecordData{"REG", 1.0625, 1, 1.5, 0.1}, WriteCustMarginRatiosRecord),
              "36,\"REG\",1.063,1.000,1.500,0.100\n");
    // -0.0001 with 3 decimals is "-0.000"; a negative zero shows no sign.
    EXPECT_EQ(Line(CustMarginRatiosRecordData{"REG", -0.0001, -0.0, 0.0, -0.0004}, WriteCustMarginRatiosRecord),
              "36,\"REG\",-0.000,0.000,0.000,-0.000\n");
    EXPECT_EQ(Line(ClearingHouseMarginRatiosRecordData{"Procyclicality Ratio", 1.0}, WriteClearingHouseMarginRatiosRecord),
              "37,\"Procyclicality Ratio\",1.000\n");
    EXPECT_EQ(Line(CurrencyRecordData{"USD", "US Dollar", -2}, WriteCurrencyRecord), "12,\"USD\",\"US Dollar\",-2\n");
}

} // namespace
