/*
 * Checks the record definitions of the risk parameter format in two encodings, fixed-width and
 * delimited, without parsing any data. The tests build definitions from a record name and read
 * back their keys, field names, widths and indexes. Fixed-width layouts are held to a table of
 * counts and line lengths, delimited ones to the field names of a fixed-width partner. The last
 * two tests pin the order inside repeating groups and the places where versions of one record
 * differ.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/v5Records.h"
#include "params/vcsvRecords.h"

using namespace Tolvarin::Params;
using Tolvarin::FileHandling::DelimitedField;
using Tolvarin::FileHandling::FixedField;
using Tolvarin::FileHandling::Record;

namespace {

// Uses only FieldCount and Definition(i).Name(), which both record kinds offer, so a delimited and
// a fixed-width definition come out as vectors that compare directly.
template <typename RecordT>
std::vector<std::string> Names(const RecordT& record)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < record.FieldCount(); ++i) {
        names.push_back(record.Definition(i).Name());
    }
    return names;
}

// Adds up the widths from field 0 on, so the key's own characters count towards the length; a
// definition without fields gives 0.
int32_t LineLength(const Record<FixedField>& record)
{
    int32_t length = 0;
    for (size_t i = 0; i < record.FieldCount(); ++i) {
        length += record.Definition(i).Width();
    }
    return length;
}

struct FixedCase {
    Record<FixedField> definition;
    const char* code;
    size_t fields;
    int32_t lineLength;
};

} // namespace

TEST(RiskParameterRecords, FixedWidthDefinitionsHaveTheirFieldsAndLineLengths)
{
    // The code alone does not identify a layout: all three ICSpreads versions carry 14. A changed
    // width must show up in the last column, as from V4 to V5 ICSpreads, where field 2 grows from
    // 3 to 6 and the length from 69 to 72.
    const FixedCase cases[] = {
        {V5Header("HeaderRecord"), "10", 8, 32},
        {V5ContractTypes("ContractTypes"), "11", 4, 25},
        {V5Currency("Currency"), "12", 4, 27},
        {V5CurrencyConversion("FXRates"), "13", 6, 30},
        {V3ICSpreads("ICSpreads"), "14", 23, 61},
        {V4ICSpreads("ICSpreads"), "14", 27, 69},
        {V5ICSpreads("ICSpreads"), "14", 27, 72},
        {V5Scenario("Scenario"), "15", 4, 23},
        {V5MarginGroup("MarginGroup"), "16", 3, 30},
        {V5Exchange("Exchange"), "20", 4, 15},
        {V5PositionMapping("PositionMapping"), "21", 10, 51},
        {V3CombinedContract("CombinedContract"), "30", 12, 66},
        {V4CombinedContract("CombinedContract"), "30", 13, 68},
        {V5CombinedContract("CombinedContract"), "30", 13, 68},
        {V5MonthTiers("MonthTiers"), "31", 26, 148},
        {V5TierSpreads("TierSpreads"), "32", 16, 37},
        {V5PromptDates("PromptDates"), "33", 18, 120},
        {V5ICTiers("ICTiers"), "34", 26, 52},
        {V4StrategyDetails("StrategyDetails"), "35", 28, 105},
        {V5StrategyDetails("StrategyDetails"), "35", 28, 108},
        {V5CustMarginRatios("CustMarginRatios"), "36", 6, 25},
        {V5ClearingHouseMarginRatios("ClearingHouseMarginRatios"), "37", 3, 39},
        {V3Contract("Contract"), "40", 13, 75},
        {V4Contract("Contract"), "40", 13, 83},
        {V5Contract("Contract"), "40", 13, 83},
        {V5ContractExpiry("ContractExpiry"), "50", 38, 289},
        {V5RiskArray("RiskArray"), "60", 22, 146},
    };
    for (const FixedCase& c : cases) {
        EXPECT_EQ(c.definition.Key(), c.code) << c.definition.Name();
        EXPECT_EQ(c.definition.FieldCount(), c.fields) << c.code;
        EXPECT_EQ(LineLength(c.definition), c.lineLength) << c.code;
        EXPECT_EQ(Names(c.definition).front(), "Key");
    }
}

TEST(RiskParameterRecords, BothEncodingsDeclareTheSameFieldsInTheSameOrder)
{
    struct Pair {
        Record<DelimitedField> delimited;
        Record<FixedField> fixed;
    };
    // The fixed-width partner need not be the newest version: VCSVContract goes with V3 and
    // VCSVStrategyDetails with V4.
    const Pair pairs[] = {
        {VCSVHeader("HeaderRecord"), V5Header("HeaderRecord")},
        {VCSVICSpreadsV3("ICSpreads"), V3ICSpreads("ICSpreads")},
        {VCSVICSpreadsV4("ICSpreads"), V4ICSpreads("ICSpreads")},
        {VCSVICSpreadsV5("ICSpreads"), V5ICSpreads("ICSpreads")},
        {VCSVCombinedContractV3("CombinedContract"), V3CombinedContract("CombinedContract")},
        {VCSVCombinedContractV5("CombinedContract"), V5CombinedContract("CombinedContract")},
        {VCSVMonthTiers("MonthTiers"), V5MonthTiers("MonthTiers")},
        {VCSVStrategyDetails("StrategyDetails"), V4StrategyDetails("StrategyDetails")},
        {VCSVCustMarginRatios("CustMarginRatios"), V5CustMarginRatios("CustMarginRatios")},
        {VCSVContract("Contract"), V3Contract("Contract")},
        {VCSVContractExpiry("ContractExpiry"), V5ContractExpiry("ContractExpiry")},
        {VCSVRiskArray("RiskArray"), V5RiskArray("RiskArray")},
    };
    for (const Pair& p : pairs) {
        // Vector equality compares position by position, so two swapped fields fail even when the
        // sets of names agree. Widths play no part here.
        EXPECT_EQ(Names(p.delimited), Names(p.fixed)) << p.fixed.Key();
        EXPECT_EQ(p.delimited.Key(), p.fixed.Key());
    }
}

TEST(RiskParameterRecords, RepeatingGroupsAreInterleaved)
{
    const std::vector<std::string> tiers = Names(V5MonthTiers("MonthTiers"));
    // Eight names cover the two leading fields and two whole groups of three, enough to tell
    // interleaving from listing all tiers first. Eight groups give 2 + 8 * 3 = 26 fields, the
    // count in the table above.
    const std::vector<std::string> head(tiers.begin(), tiers.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::string>{"Key", "NumberOfTiers", "Tier1", "StartExpiry1", "EndExpiry1", "Tier2",
                                              "StartExpiry2", "EndExpiry2"}));
    EXPECT_EQ(tiers.back(), "EndExpiry8");

    // Seven fields precede the groups. Six names from there take in the five of group 1 and the
    // first of group 2, which shows where a group ends. Version 3 has no TierNumber, so its second
    // group already starts at 7 + 4 = 11.
    const std::vector<std::string> spreads = Names(VCSVICSpreadsV5("ICSpreads"));
    EXPECT_EQ(std::vector<std::string>(spreads.begin() + 7, spreads.begin() + 13),
              (std::vector<std::string>{"ExchangeCode1", "CombinedContract1", "TierNumber1", "SpreadSide1",
                                        "DeltaSpreadRatio1", "ExchangeCode2"}));
    const std::vector<std::string> spreadsV3 = Names(VCSVICSpreadsV3("ICSpreads"));
    EXPECT_EQ(std::vector<std::string>(spreadsV3.begin() + 7, spreadsV3.begin() + 12),
              (std::vector<std::string>{"ExchangeCode1", "CombinedContract1", "SpreadSide1", "DeltaSpreadRatio1",
                                        "ExchangeCode2"}));

    // Checking both ends pins the size of the run: 6 to 21 leaves room for 16 loss values, and 6
    // to 37 for 32 expiry groups.
    const std::vector<std::string> risk = Names(VCSVRiskArray("RiskArray"));
    EXPECT_EQ(risk[6], "LossValue1");
    EXPECT_EQ(risk[21], "LossValue16");
    const std::vector<std::string> expiry = Names(V5ContractExpiry("ContractExpiry"));
    EXPECT_EQ(expiry[6], "ExpiryGroup1");
    EXPECT_EQ(expiry[37], "ExpiryGroup32");
}

TEST(RiskParameterRecords, VersionedLayoutsDifferWhereTheFormatChanged)
{
    const Record<FixedField> v3 = V3CombinedContract("CombinedContract");
    const Record<FixedField> v5 = V5CombinedContract("CombinedContract");
    // StrategySpreadMethod sits at index 9 in V5 and pushes EndOfRiskPeriod from 11 to 12. Looking
    // it up in V3 must throw, not return an index.
    EXPECT_EQ(v3.FieldIndex("EndOfRiskPeriod"), 11u);
    EXPECT_EQ(v5.FieldIndex("EndOfRiskPeriod"), 12u);
    EXPECT_EQ(v5.FieldIndex("StrategySpreadMethod"), 9u);
    EXPECT_THROW(v3.FieldIndex("StrategySpreadMethod"), Tolvarin::Common::ErrorException);
    EXPECT_EQ(V5ICSpreads("ICSpreads").Definition(2).Width(), 6);
    EXPECT_EQ(V4ICSpreads("ICSpreads").Definition(2).Width(), 3);
    EXPECT_EQ(V5StrategyDetails("StrategyDetails").Definition(1).Width(), 6);
    EXPECT_EQ(V4StrategyDetails("StrategyDetails").Definition(1).Width(), 3);
}
