// The risk model reads currencies and exchange rates only through the reference data it is given:
// margin steps and result output run on a small table of a test's own, while the margin engine's
// tables hold other figures for the same currencies.
#include "model/referenceData.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/combinedContract.h"
#include "model/results.h"
#include "tests/model/marginFixtures.h"
#include "tests/model/xmlTree.h"

namespace Tolvarin::Calc {
namespace {

using Row = std::vector<double>;

// A reference table of a test's own that counts its currency exponent look-ups.
class FakeReferenceData : public ReferenceData {
public:
    std::string GenericType(const std::string& contractType) const override
    {
        const auto found = genericTypes.find(contractType);
        return found == genericTypes.end() ? std::string() : found->second;
    }
    bool KnownCurrency(const std::string& currencyCode) const override { return exponents.count(currencyCode) != 0; }
    int32_t CurrencyExponent(const std::string& currencyCode) const override
    {
        ++exponentLookups[currencyCode];
        const auto found = exponents.find(currencyCode);
        return found == exponents.end() ? 0 : found->second;
    }
    FxRateEntry FxRate(const std::string& contractCurrency, const std::string& marginCurrency) const override
    {
        const auto found = rates.find({contractCurrency, marginCurrency});
        return found == rates.end() ? FxRateEntry{contractCurrency, marginCurrency, 1.0, 0.0, 0.0} : found->second;
    }

    std::map<std::string, std::string> genericTypes;
    std::map<std::string, int32_t> exponents;
    std::map<std::pair<std::string, std::string>, FxRateEntry> rates;
    mutable std::map<std::string, int> exponentLookups;
};

class ReferenceDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine's tables disagree with the fake on every figure the steps read.
        Testing::LoadFixtureReferenceData();
        Testing::SetFxRate("EUR", "USD", 2.0, 0.0, 0.0);
        reference.exponents = {{"USD", 0}, {"EUR", 0}, {"XTS", -3}};
        reference.rates[{"EUR", "USD"}] = FxRateEntry{"EUR", "USD", 1.5, 0.1, 0.1};
    }

    // A combined contract in USD with one contract in the currency given, holding two series of
    // one lot each in one expiry.
    static CombinedContract TwoSeries(const std::string& currency, const Row& first, const Row& second)
    {
        CombinedContract cc("CC", "Combined", "G", "MG", "USD", 2.0, 0.35, 10, 10, 10, 10, "");
        Contract contract = Testing::MakeContract("C1", "F", currency, 1.0, 1.0, 10.0);
        Expiry expiry = Testing::MakeExpiry("20250620", {"20250620"});
        Testing::AddSeries(expiry, 0, "S", 1.0, 0.5, first, 1.0);
        Testing::AddSeries(expiry, 1, "S", 1.0, 0.5, second, 1.0);
        contract.AddExpiry("20250620", expiry, false);
        cc.AddContract({"C1", "F"}, contract);
        return cc;
    }

    FakeReferenceData reference;
};

// Converted at (1 + 0.1) x 1.5 and (1 - 0.1) x 1.5, the larger kept and rounded to whole USD; the
// engine's rate of 2 and its cents would give other losses.
TEST_F(ReferenceDataTest, StepsConvertAndRoundByTheReferenceDataGiven)
{
    CombinedContract cc = TwoSeries("EUR", {4, -4, 3, 1, 0, 0}, {0, 0, 0, 0, 0, 0});
    cc.AddDefaultIntercontractTier();
    cc.AggregatePositions(reference);
    cc.CalculateScanningRisk(reference, true);

    EXPECT_EQ(cc.LossValues.m_lossValues, (Row{7, -5, 5, 2, 0, 0}));
    EXPECT_TRUE(cc.LossValues.m_converted);
    EXPECT_DOUBLE_EQ(cc.LossValues.m_largestLoss, 7.0);
    EXPECT_EQ(cc.LossValues.m_largestLossIndex, 0);
    EXPECT_EQ(cc.IntercontractTiers.at(1).LossValues.m_lossValues, (Row{7, -5, 5, 2, 0, 0}));
}

// Aggregation looks a known contract currency up once for the whole contract; an unknown one is
// asked again for every scenario of every series, as each look-up may warn.
TEST_F(ReferenceDataTest, AggregationLooksAKnownCurrencyUpOncePerContract)
{
    const std::pair<const char*, int> cases[] = {{"EUR", 1}, {"XXX", 12}};
    for (const auto& [currency, lookups] : cases) {
        SCOPED_TRACE(currency);
        reference.exponentLookups.clear();
        CombinedContract cc = TwoSeries(currency, {0.4, 0, 0, 0, 0, 0}, {0.6, 0, 0, 0, 0, 0});
        cc.AggregatePositions(reference);
        EXPECT_EQ(reference.exponentLookups[currency], lookups);
        EXPECT_EQ(cc.LossValues.m_beforeShift.at({"C1", currency}), (Row{1, 0, 0, 0, 0, 0}));
    }
}

// The "units" of the summary and of the loss values come from the reference data given.
TEST_F(ReferenceDataTest, ResultOutputTakesTheUnitsOfTheReferenceDataGiven)
{
    Results results;
    results.Add("XTS", ResultRecord());
    Testing::XmlCapture xml;
    results.WriteSummaryXml(reference, false, false);
    WriteLossValuesXml(reference, {1.0}, "USD");
    EXPECT_NE(xml.text.find("<Summary><Currency id=\"XTS\" units=\"0.001\">"), std::string::npos) << xml.text;
    EXPECT_NE(xml.text.find("<LossValues><Currency id=\"USD\" units=\"1\">"), std::string::npos) << xml.text;
    EXPECT_EQ(reference.exponentLookups["XTS"], 1);
    EXPECT_EQ(reference.exponentLookups["USD"], 1);
}

} // namespace
} // namespace Tolvarin::Calc
