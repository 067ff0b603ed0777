// CSV result rows, results callback calls and the "Summary" and "LossValues" XML elements.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "common/helpers.h"
#include "common/xmlOutput.h"
#include "model/results.h"
#include "tests/model/marginFixtures.h"

namespace Tolvarin::Calc {
namespace {

using Testing::ExpectError;

// The figures of CC1's account A1 in the hand-checked fixtures.
ResultRecord AccountA1Record()
{
    // The amounts fit together: 1700 + 30 + 20 + 12.5 - 0 = 1762.5, times 1.25 is 2203.125, times
    // 1.5 is 3304.6875. They are all exact in binary, so tests can compare them with == after a
    // change of sign.
    ResultRecord record;
    record.Scenario = 5;
    record.ScanningRisk = 1700.0;
    record.StrategySpreadCharge = 30.0;
    record.IntermonthSpreadCharge = 20.0;
    record.PromptDateCharge = 12.5;
    record.IntercontractCredit = 0.0;
    record.ShortOptionCharge = 50.0;
    record.BaseInitialMargin = 1762.5;
    record.ClearingHouseRatio = 1.25;
    record.ClearingHouseMargin = 2203.125;
    record.CustomerRatio = 1.5;
    record.InitialMargin = 3304.6875;
    return record;
}

// Collects the XML fragments sent to the detail callback while it is the current target.
class CollectedXml : public ZEQ_ResultsDetailCallbackBase {
public:
    // Keeps the current XML stream and names this object as the callback, with set id 7. Invoke
    // checks that the same id comes back with each fragment.
    CollectedXml() : m_target(Common::XmlTarget{Common::g_xmlStream, this, 7}) {}

    int32_t Invoke(uint32_t setId, const char* xml) override
    {
        EXPECT_EQ(setId, 7u);
        // Appends, so a test compares one whole text however the output is split into fragments.
        text += xml;
        return 0;
    }

    std::string text;

private:
    // Declared after text and therefore destroyed before it, so the scope ends while the string it
    // feeds still exists.
    const Common::XmlTargetScope m_target;
};

// Records every call of the results callback; answers 0, or abortAt for the call of that number.
class RecordedResults : public ZEQ_ResultsCallbackBase {
public:
    // Holds strings, not the pointers received, so the names can be compared after Report has
    // returned.
    struct Call {
        uint32_t setId;
        std::string account, exchange, combinedContract, currency;
        uint32_t scenario;
        // In the order of the callback's parameters: index 0 is the scanning risk, 4 the credit, 7
        // and 9 the two ratios and 10 the initial margin.
        std::vector<double> figures;
    };

    int32_t Invoke(uint32_t setId, const char* account, const char* exchange, const char* combinedContract,
                   const char* currency, uint32_t scenario, double scanningRisk, double strategySpreadCharge,
                   double intermonthSpreadCharge, double promptDateCharge, double intercontractCredit,
                   double shortOptionCharge, double baseInitialMargin, double clearingHouseRatio,
                   double clearingHouseMargin, double customerRatio, double initialMargin) override
    {
        calls.push_back({setId, account, exchange, combinedContract, currency, scenario,
                         {scanningRisk, strategySpreadCharge, intermonthSpreadCharge, promptDateCharge,
                          intercontractCredit, shortOptionCharge, baseInitialMargin, clearingHouseRatio,
                          clearingHouseMargin, customerRatio, initialMargin}});
        // The call is stored before the count is compared, so abortAt = 1 stops at the first call
        // and that call is still recorded. The count is at least 1 here, so the default of 0 never
        // matches.
        return calls.size() == abortAt ? 1 : 0;
    }

    size_t abortAt = 0;
    std::vector<Call> calls;
};

class ResultsOutputTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::LoadFixtureReferenceData(); }
};

// The row tests below expect their values in this order. The exchange comes last here, while the
// callback receives it before the combined contract.
TEST_F(ResultsOutputTest, CsvHeaderNamesTheSixteenColumns)
{
    std::ostringstream stream;
    Results::WriteCsvHeader(stream);
    EXPECT_EQ(stream.str(),
              "Account,CombinedContract,Currency,Scenario,ScanningRisk,StrategySpreadCharge,IntermonthSpreadCharge,"
              "PromptDateCharge,IntercontractCredit,ShortOptionCharge,BaseInitialMargin,ClearingHouseRatio,"
              "ClearingHouseMargin,CustomerRatio,InitialMargin,ExchangeId\n");
}

TEST_F(ResultsOutputTest, CsvRowNegatesTheAmountsButNotTheCreditAndRatios)
{
    // The fields not set here are the strategy, intermonth and prompt date charges; they stay at
    // zero and appear in the row as such.
    ResultRecord record;
    record.Scenario = 3;
    record.ScanningRisk = 40.0;
    record.IntercontractCredit = 12.34;
    record.ShortOptionCharge = 100.0;
    record.BaseInitialMargin = 100.0;
    record.ClearingHouseRatio = 1.0;
    record.ClearingHouseMargin = 100.0;
    record.CustomerRatio = 1.0;
    record.InitialMargin = 100.0;
    std::ostringstream stream;
    // The row begins with the second text of the pair, "A2"; the first, "positions", does not
    // appear in it.
    Results::WriteCsvRow(stream, {"positions", "A2"}, "USD", record, "CC1", "X1");
    // Zero charges are negated too and show as -0.000000.
    EXPECT_EQ(stream.str(), "A2,CC1,USD,3,-40.000000,-0.000000,-0.000000,-0.000000,12.340000,-100.000000,"
                            "-100.000000,1.000000,-100.000000,1.000000,-100.000000,X1\n");
}

// Rows past the room kept on the stack, and figures written from their full digits: the text is
// the same as field by field.
TEST_F(ResultsOutputTest, CsvRowOfLongNamesAndFiguresBeyondShortForm)
{
    const std::string longAccount(700, 'a');
    const std::string longExchange(300, 'x');
    // The figure goes into both the scanning risk and the initial margin, so its text is checked
    // near the start of the row and again near the end, after the other columns.
    struct Case {
        std::string account, combinedContract, exchange;
        double figure;
        std::string text;
    };
    // The text is that of the negated figure: minus infinity turns into "inf" and -2.5e13 loses
    // its sign. 1e300 has 301 digits before the point, so its text is taken from FormatDouble
    // instead of being spelled out.
    const Case cases[] = {
        {"A1", "CC1", "X1", 1e20, "-100000000000000000000.000000"},
        {"A1", "CC1", "X1", -2.5e13, "25000000000000.000000"},
        {"A1", "CC1", "X1", -INFINITY, "inf"},
        {longAccount, "CC1", longExchange, 1e300, Common::FormatDouble(-1e300, 6)},
        {longAccount, std::string(200, 'c'), longExchange, 0.125, "-0.125000"},
        // The stack's room runs out in the middle of the row.
        {std::string(300, 'a'), std::string(300, 'c'), "X1", 0.125, "-0.125000"},
        {"A1", std::string(450, 'c'), "X1", 1e300, Common::FormatDouble(-1e300, 6)},
    };
    for (const Case& c : cases) {
        ResultRecord record;
        record.Scenario = 2;
        record.ScanningRisk = c.figure;
        record.InitialMargin = c.figure;
        // A ratio between negated amounts: it must come out as 0.500000, while the unset clearing
        // house ratio shows as 0.000000 without a sign.
        record.CustomerRatio = 0.5;
        std::ostringstream stream;
        Results::WriteCsvRow(stream, {"positions", c.account}, "USD", record, c.combinedContract, c.exchange);
        EXPECT_EQ(stream.str(), c.account + "," + c.combinedContract + ",USD,2," + c.text +
                                    ",-0.000000,-0.000000,-0.000000,0.000000,-0.000000,-0.000000,0.000000,-0.000000,"
                                    "0.500000," +
                                    c.text + "," + c.exchange + "\n")
            << c.figure;
    }
}

TEST_F(ResultsOutputTest, CsvRowsGoToTheStreamGivenOnePerCurrencyInAscendingCode)
{
    Results results;
    // USD is added before EUR, yet the EUR row is expected first: the order follows the currency
    // code, not the order of adding.
    results.Add("USD", AccountA1Record());
    results.Add("EUR", ResultRecord());
    std::ostringstream stream;
    results.WriteCsvRows(stream, {"day1", "A1"}, "CC1", "X1");
    EXPECT_EQ(stream.str(), "A1,CC1,EUR,0,-0.000000,-0.000000,-0.000000,-0.000000,0.000000,-0.000000,"
                            "-0.000000,0.000000,-0.000000,0.000000,-0.000000,X1\n"
                            "A1,CC1,USD,5,-1700.000000,-30.000000,-20.000000,-12.500000,0.000000,-50.000000,"
                            "-1762.500000,1.250000,-2203.125000,1.500000,-3304.687500,X1\n");
    // Without entries nothing is written.
    std::ostringstream empty;
    Results().WriteCsvRows(empty, {"day1", "A1"}, "CC1", "X1");
    EXPECT_EQ(empty.str(), "");
}

TEST_F(ResultsOutputTest, CallbackReceivesTheFiguresNegatedWithTheExchangeBeforeTheCombinedContract)
{
    Results results;
    ResultRecord usd = AccountA1Record();
    // The fixture's credit is zero, which could not show whether its sign is kept; 7.5 can. The
    // base margin stays at 1762.5, as Report passes on the stored figures and does not work them
    // out again.
    usd.IntercontractCredit = 7.5;
    // Only the low 32 bits of the scenario reach the callback.
    usd.Scenario = (int64_t{1} << 32) + 5;
    ResultRecord eur;
    results.Add("USD", usd);
    results.Add("EUR", eur);
    RecordedResults callback;
    results.Report(42, &callback, {"", "A1"}, "CC1", "X1");

    // ASSERT, because calls[0] and calls[1] are read below.
    ASSERT_EQ(callback.calls.size(), 2u);
    const RecordedResults::Call& first = callback.calls[0];
    EXPECT_EQ(first.setId, 42u);
    EXPECT_EQ(first.account, "A1");
    EXPECT_EQ(first.exchange, "X1");
    EXPECT_EQ(first.combinedContract, "CC1");
    EXPECT_EQ(first.currency, "EUR");
    EXPECT_EQ(first.scenario, 0u);
    // Negative zero equals zero in this comparison, so it passes with either sign; the signbit
    // checks that follow tell the two apart.
    for (const double figure : first.figures) {
        EXPECT_EQ(figure, 0.0);
    }
    // A zero amount arrives as negative zero; the credit and the ratios as stored.
    EXPECT_TRUE(std::signbit(first.figures[0]));
    EXPECT_FALSE(std::signbit(first.figures[4]));
    const RecordedResults::Call& second = callback.calls[1];
    EXPECT_EQ(second.currency, "USD");
    EXPECT_EQ(second.scenario, 5u);
    // An exact comparison of doubles holds here because the figures are sums of powers of two and
    // negation does not round.
    EXPECT_EQ(second.figures,
              (std::vector<double>{-1700, -30, -20, -12.5, 7.5, -50, -1762.5, 1.25, -2203.125, 1.5, -3304.6875}));
}

TEST_F(ResultsOutputTest, CallbackAskingToStopAbortsWithError22)
{
    Results results;
    results.Add("EUR", ResultRecord());
    results.Add("USD", AccountA1Record());
    RecordedResults callback;
    // The first call is for EUR, the lower code. Its answer of 1 makes Report fail with error 22
    // before USD is sent, which the count of one call confirms.
    callback.abortAt = 1;
    ExpectError([&] { results.Report(1, &callback, {"", "A1"}, "CC1", "X1"); }, 22, "Processing aborted by user");
    EXPECT_EQ(callback.calls.size(), 1u);

    // No callback, no call.
    results.Report(1, nullptr, {"", "A1"}, "CC1", "X1");
}

TEST_F(ResultsOutputTest, SummaryOfACombinedContractCarriesItsRatios)
{
    Results results;
    results.Add("USD", AccountA1Record());
    CollectedXml xml;
    results.WriteSummaryXml(Testing::Reference(), false, true);
    // Unlike the CSV row and the callback, the summary keeps the amounts positive. Amounts have
    // six decimals and ratios three. The credit is zero, so no HasIntercontractCredit follows the
    // three flags for the charges that are not zero.
    EXPECT_EQ(xml.text,
              "<Summary><Currency id=\"USD\" units=\"0.01\"><ScanningRisk>1700.000000</ScanningRisk>"
              "<StrategySpreadCharge>30.000000</StrategySpreadCharge>"
              "<IntermonthSpreadCharge>20.000000</IntermonthSpreadCharge>"
              "<PromptDateCharge>12.500000</PromptDateCharge><IntercontractCredit>0.000000</IntercontractCredit>"
              "<ShortOptionCharge>50.000000</ShortOptionCharge><BaseInitialMargin>1762.500000</BaseInitialMargin>"
              "<ClearingHouseMarginRatio>1.250</ClearingHouseMarginRatio>"
              "<ClearingHouseMargin>2203.125000</ClearingHouseMargin><CustomerRatio>1.500</CustomerRatio>"
              "<InitialMargin>3304.687500</InitialMargin></Currency>"
              "<HasStrategySpreadCharge></HasStrategySpreadCharge>"
              "<HasIntermonthSpreadCharge></HasIntermonthSpreadCharge>"
              "<HasPromptDateCharge></HasPromptDateCharge></Summary>");
}

TEST_F(ResultsOutputTest, SummaryFlagsFollowAllCurrenciesAndIgnoreNegativeZero)
{
    ResultRecord eur;
    // Negative zero compares equal to zero and so must not raise the flag by itself. The 0.01 in
    // USD does raise it, which shows that one currency is enough for the whole summary.
    eur.StrategySpreadCharge = -0.0;
    // Set to a value other than zero, so that the missing ratio element below is due to the
    // arguments of WriteSummaryXml and not to an empty figure.
    eur.ClearingHouseRatio = 1.0;
    ResultRecord usd;
    usd.StrategySpreadCharge = 0.01;
    usd.IntercontractCredit = 5.0;
    Results results;
    results.Add("EUR", eur);
    results.Add("USD", usd);
    CollectedXml xml;
    results.WriteSummaryXml(Testing::Reference(), true, false);

    EXPECT_EQ(xml.text.find("ClearingHouseMarginRatio"), std::string::npos);
    EXPECT_EQ(xml.text.find("CustomerRatio"), std::string::npos);
    // The flags stand once, after the last currency. Cutting the text at the last closing tag
    // leaves just them and the end of the summary, so a flag too many would fail the comparison.
    const size_t lastCurrency = xml.text.rfind("</Currency>");
    EXPECT_LT(xml.text.find("<Currency id=\"EUR\""), xml.text.find("<Currency id=\"USD\""));
    EXPECT_EQ(xml.text.substr(lastCurrency),
              "</Currency><HasStrategySpreadCharge></HasStrategySpreadCharge>"
              "<HasIntercontractCredit></HasIntercontractCredit><HasExpiryGroups></HasExpiryGroups></Summary>");
}

TEST_F(ResultsOutputTest, EmptyResultsWriteAnEmptySummary)
{
    // One collector takes both summaries, so the expected text holds them one after the other.
    // HasExpiryGroups appears in the second although there are no entries: it does not depend on
    // the figures.
    CollectedXml xml;
    Results().WriteSummaryXml(Testing::Reference(), false, true);
    Results().WriteSummaryXml(Testing::Reference(), true, false);
    EXPECT_EQ(xml.text, "<Summary></Summary><Summary><HasExpiryGroups></HasExpiryGroups></Summary>");
}

TEST_F(ResultsOutputTest, UnitsAreTenToTheCurrencyExponent)
{
    // Exponents of 0, -3 and 2 give units of 1, 0.001 and 100. USD comes from the fixture tables,
    // where its units of 0.01 mean an exponent of -2.
    Testing::SetCurrency("JPY", 0);
    Testing::SetCurrency("KWD", -3);
    Testing::SetCurrency("HUN", 2);
    const std::pair<const char*, const char*> cases[] = {
        {"USD", "0.01"}, {"JPY", "1"}, {"KWD", "0.001"}, {"HUN", "100"}};
    for (const auto& [currency, units] : cases) {
        // A new collector for each currency starts with an empty text, and the one before has
        // ended by then. With no loss values the currency element is still written, but empty.
        CollectedXml xml;
        WriteLossValuesXml(Testing::Reference(), {}, currency);
        EXPECT_EQ(xml.text, std::string("<LossValues><Currency id=\"") + currency + "\" units=\"" + units +
                                "\"></Currency></LossValues>");
    }
}

TEST_F(ResultsOutputTest, UnknownCurrencyWarnsAndCountsAsOneUnit)
{
    Results results;
    results.Add("XTS", ResultRecord());
    // Created before the two writes, which look the currency up separately and so warn once each.
    // The assumed exponent of zero gives units of 1.
    Testing::RecordedLog log;
    CollectedXml xml;
    results.WriteSummaryXml(Testing::Reference(), false, false);
    WriteLossValuesXml(Testing::Reference(), {1.0}, "XTS");

    // ASSERT, because the first warning is then read by index.
    ASSERT_EQ(log.Warnings().size(), 2u);
    EXPECT_EQ(log.Warnings()[0],
              "Potential Data Problem at line: {0}; Reason: {Can't find currency exponent for XTS assuming zero}");
    EXPECT_NE(xml.text.find("<Currency id=\"XTS\" units=\"1\">"), std::string::npos);
    EXPECT_NE(xml.text.find("<LossValues><Currency id=\"XTS\" units=\"1\"><LossValue id=\"1\">"), std::string::npos);
}

// "Currency" encloses its loss values, as it encloses the figures of a summary.
TEST_F(ResultsOutputTest, LossValuesAreNumberedFromOneInsideTheirCurrency)
{
    CollectedXml xml;
    // Loss values keep their sign, unlike the amounts of a CSV row: -0.25 is written as -0.250000.
    // The id is the position in the list plus one, so the value at index 0 gets id 1.
    WriteLossValuesXml(Testing::Reference(), {200.0, -0.25, 0.0}, "USD");
    EXPECT_EQ(xml.text,
              "<LossValues><Currency id=\"USD\" units=\"0.01\"><LossValue id=\"1\">200.000000</LossValue>"
              "<LossValue id=\"2\">-0.250000</LossValue><LossValue id=\"3\">0.000000</LossValue></Currency>"
              "</LossValues>");
}

} // namespace
} // namespace Tolvarin::Calc
