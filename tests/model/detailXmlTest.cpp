// The detail XML of a combined contract, with its contracts, expiries and series, on the
// hand-checked combined contracts of the margin fixtures after their margin steps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/initialMargin.h"
#include "tests/model/marginFixtures.h"
#include "tests/model/xmlTree.h"

namespace Tolvarin::Calc {
namespace {

using Testing::XmlCapture;
using Testing::XmlNode;
using Leaves = std::vector<std::pair<std::string, std::string>>;

// The detail document of a combined contract with the elements that the margin engine writes around
// the model's writers: per contract code, then generic type, expiry and series.
void WriteCombinedContractDocument(const CombinedContract& cc)
{
    // Each element is closed only after everything inside it has been written, so the closing
    // calls run in the reverse order of the opening ones. The handle returned on opening has to be
    // kept until then.
    Common::XmlElement root = Common::XmlOpenWithAttribute("CombinedContract", {"id", cc.CombinedCode}, "");
    Common::XmlClose(Common::XmlOpen("Description", cc.Description, true));
    cc.WriteXml(Testing::Reference());
    // Contracts is keyed by code and generic type, so the types of one code stand next to each
    // other. The outer loop handles one code per round and has no step of its own, because the
    // inner loop moves the iterator on to the next code. With F1 F and F1 O the outer loop runs
    // once and the inner one twice.
    for (auto first = cc.Contracts.begin(); first != cc.Contracts.end();) {
        // Refers to the key of the first entry of this code. The inner loop moves the iterator
        // away, but the entry stays in the map, so the reference remains valid for the comparison.
        const std::string& code = first->first.first;
        Common::XmlElement contractElement = Common::XmlOpenWithAttribute("Contract", {"id", code}, "");
        // The description comes from the first generic type of the code, so F1 shows "F1 F"
        // although it also has the type O.
        Common::XmlClose(Common::XmlOpen("Description", first->second.Description, true));
        // These losses belong to the contract code and not to one generic type, so they are
        // written once, ahead of the types. They are looked up in the combined contract's loss
        // values, and the margin currency decides whether a plain LossValues block or the currency
        // shifts appear.
        first->second.WriteCurrencyLossValuesXml(Testing::Reference(), cc.MarginCurrency, cc.LossValues);
        // The test for the end has to come first, since the key of the end iterator must not be
        // read.
        for (; first != cc.Contracts.end() && first->first.first == code; ++first) {
            const Contract& contract = first->second;
            Common::XmlElement type = Common::XmlOpenWithAttribute("GenericType", {"id", contract.GenericType}, "");
            contract.WriteXml(Testing::Reference());
            for (const auto& [date, expiry] : contract.Expiries) {
                Common::XmlElement expiryElement = Common::XmlOpenWithAttribute("Expiry", {"id", date}, "");
                // Expiries and series are written in the contract's own currency, even where the
                // combined contract is margined in another one.
                expiry.WriteXml(Testing::Reference(), contract.ContractCurrency);
                for (const auto& [key, series] : expiry.SeriesMap) {
                    series.WriteXml(Testing::Reference(), contract.ContractCurrency);
                }
                Common::XmlClose(expiryElement);
            }
            Common::XmlClose(type);
        }
        Common::XmlClose(contractElement);
    }
    Common::XmlClose(root);
}

// The document of the combined contract's own detail alone.
XmlNode CombinedContractDetail(const CombinedContract& cc)
{
    // Set up before the first element is opened, so that the whole document ends up in it.
    XmlCapture capture;
    // The combined contract writes a row of sibling elements, and a well-formed document needs a
    // single root around them.
    Common::XmlElement root = Common::XmlOpen("Detail", "", false);
    cc.WriteXml(Testing::Reference());
    Common::XmlClose(root);
    return capture.Document();
}

// The loss values of a "LossValues" element, which must hold them in one "Currency" element with ids
// 1, 2, ... in order.
std::vector<std::string> LossValueTexts(const XmlNode& lossValues, const std::string& currency,
                                        const std::string& units)
{
    // These checks do not stop the function, so a wrong name, currency or unit is reported and the
    // texts are still returned for the caller to compare.
    EXPECT_EQ(lossValues.name, "LossValues");
    EXPECT_EQ(lossValues.ChildNames(), std::vector<std::string>{"Currency"});
    const XmlNode& currencyNode = lossValues.Child("Currency");
    EXPECT_EQ(currencyNode.Attribute("id"), currency);
    EXPECT_EQ(currencyNode.Attribute("units"), units);
    std::vector<std::string> texts;
    for (const XmlNode& value : currencyNode.children) {
        EXPECT_EQ(value.name, "LossValue");
        // The list holds the values read so far, so its size plus one is the id due next: the
        // first value must have id 1, and a gap or a wrong order fails here.
        EXPECT_EQ(value.Attribute("id"), std::to_string(texts.size() + 1));
        texts.push_back(value.text);
    }
    return texts;
}

// Shorthand for loss values in dollars. Since the currency and unit are checked on the way, a
// block written in the wrong currency fails even if its numbers happen to match.
std::vector<std::string> Dollars(const XmlNode& lossValues)
{
    return LossValueTexts(lossValues, "USD", "0.01");
}

// The same for euros, with the same unit of 0.01.
std::vector<std::string> Euros(const XmlNode& lossValues)
{
    return LossValueTexts(lossValues, "EUR", "0.01");
}

class DetailXmlTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::LoadFixtureReferenceData(); }

    // The combined contract after its margin steps and margin formula.
    static CombinedContract Margined(CombinedContract cc, const std::string& regime, const std::string& type)
    {
        // The contract is taken by value, so the caller's object keeps its figures from before the
        // margin steps. The steps have to run first, because the margin formula works on the
        // scanning risk and charges that they leave in the contract.
        Testing::RunMarginSteps(cc, true);
        // The formula needs these three results to write to. They start fresh on each call and are
        // dropped afterwards, since the tests read only the combined contract.
        Results exchange;
        Results marginGroup;
        Results account;
        ApplyInitialMargin(cc, regime, type, exchange, marginGroup, account);
        return cc;
    }
};

// Account A1 of CC1: every kind of spread and prompt date charge in one currency.
TEST_F(DetailXmlTest, AccountA1ShowsEveryFigureOfItsMarginSteps)
{
    const CombinedContract cc = Margined(Testing::BuildCc1AccountA1(), "REG", "S");
    XmlCapture capture;
    WriteCombinedContractDocument(cc);
    const XmlNode root = capture.Document();

    EXPECT_EQ(root.name, "CombinedContract");
    EXPECT_EQ(root.Attribute("id"), "CC1");
    // Compares the names in document order, so an element that is missing, added or moved fails
    // here before its content is looked at.
    EXPECT_EQ(root.ChildNames(),
              (std::vector<std::string>{"Description", "Summary", "LossValues", "LargestLossScenario",
                                        "StrategySpreadMethod", "IntermonthSpreadMethod", "PromptDateMethod",
                                        "NumberOfShortOptions", "ShortOptionChargeRate", "CombinedContractVega",
                                        "MaxWFPR", "ExpiryDeltas", "StrategySpreads", "IntermonthTiers",
                                        "IntermonthSpreads", "PromptDates", "IntercontractTiers", "Contract"}));
    EXPECT_EQ(root.Child("Description").text, "Combined 1");

    const XmlNode& summary = root.Child("Summary");
    EXPECT_EQ(summary.ChildNames(), (std::vector<std::string>{"Currency", "HasStrategySpreadCharge",
                                                              "HasIntermonthSpreadCharge", "HasPromptDateCharge"}));
    EXPECT_EQ(summary.Child("Currency").Attribute("id"), "USD");
    // The base margin is 1700 + 30 + 20 + 12.5 = 1762.5; the short option charge of 50 is shown
    // but not added to it. Times 1.25 this gives 2203.125, and times the customer ratio 1.5 it
    // gives 3304.6875.
    EXPECT_EQ(summary.Child("Currency").Leaves(),
              (Leaves{{"ScanningRisk", "1700.000000"},
                      {"StrategySpreadCharge", "30.000000"},
                      {"IntermonthSpreadCharge", "20.000000"},
                      {"PromptDateCharge", "12.500000"},
                      {"IntercontractCredit", "0.000000"},
                      {"ShortOptionCharge", "50.000000"},
                      {"BaseInitialMargin", "1762.500000"},
                      {"ClearingHouseMarginRatio", "1.250"},
                      {"ClearingHouseMargin", "2203.125000"},
                      {"CustomerRatio", "1.500"},
                      {"InitialMargin", "3304.687500"}}));

    // Each value is the sum of the futures and the options checked further down: in scenario 3
    // that is -2000 + 700 = -1300, in scenario 5 it is 2000 - 300 = 1700.
    EXPECT_EQ(Dollars(root.Child("LossValues")),
              (std::vector<std::string>{"200.000000", "-200.000000", "-1300.000000", "-1500.000000", "1700.000000",
                                        "1650.000000"}));
    // Scenarios count from 1. The fifth holds the largest loss, 1700, which is also the scanning
    // risk in the summary.
    EXPECT_EQ(root.Child("LargestLossScenario").text, "5");
    EXPECT_EQ(root.Child("StrategySpreadMethod").text, "10");
    EXPECT_EQ(root.Child("IntermonthSpreadMethod").text, "10");
    EXPECT_EQ(root.Child("PromptDateMethod").text, "10");
    // One short option at a rate of 50 makes the short option charge of 50 in the summary.
    EXPECT_EQ(root.Child("NumberOfShortOptions").text, "1.000000");
    EXPECT_EQ(root.Child("ShortOptionChargeRate").text, "50");
    EXPECT_EQ(root.Child("CombinedContractVega").text, "-25.000000");
    EXPECT_EQ(root.Child("MaxWFPR").text, "1000.000000");

    // Deltas before any spread; a long group's short delta of 0 shows negated.
    const XmlNode& expiryDeltas = root.Child("ExpiryDeltas");
    // Has to stop the test on failure, since the loop below indexes three children.
    ASSERT_EQ(expiryDeltas.All("ExpiryDelta").size(), 3u);
    const char* const groups[] = {"20250321", "20250620", "20250919"};
    const char* const tiers[] = {"1", "2", "2"};
    // June's short delta of 1.5 is made up of one short future and the -0.5 of the short call.
    // Short deltas are kept as positive amounts and get their minus sign on writing, which is why
    // a zero appears as -0.000000.
    const Leaves deltas[] = {
        {{"Tier", ""}, {"ExpiryDate", "20250321"}, {"LongDelta", "2.000000"}, {"ShortDelta", "-0.000000"}},
        {{"Tier", ""}, {"ExpiryDate", "20250620"}, {"LongDelta", "0.000000"}, {"ShortDelta", "-1.500000"}},
        {{"Tier", ""}, {"ExpiryDate", "20250919"}, {"LongDelta", "1.000000"}, {"ShortDelta", "-0.000000"}},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(groups[i]);
        const XmlNode& delta = expiryDeltas.children[i];
        EXPECT_EQ(delta.Leaves(), deltas[i]);
        // The tier number is an attribute of an element without text, so the leaves above show an
        // empty Tier and the number is checked on its own.
        EXPECT_EQ(delta.Child("Tier").Attribute("id"), tiers[i]);
    }

    const XmlNode& strategy = root.Child("StrategySpreads").Child("Strategy");
    EXPECT_EQ(root.Child("StrategySpreads").children.size(), 1u);
    // With ratios of 1 on both legs, the long 1 of September and the short 1.5 of June allow one
    // spread, which costs 30. The legs hold elements instead of text and so appear empty here;
    // their content is checked one by one below.
    EXPECT_EQ(strategy.Leaves(), (Leaves{{"SpreadPriority", "1"},
                                         {"NumberOfLegs", "2"},
                                         {"NumberOfSpreads", "1.000000"},
                                         {"ChargeRate", "30.0000000000000"},
                                         {"SpreadCharge", "30.000000"},
                                         {"Leg", ""},
                                         {"Leg", ""}}));
    EXPECT_EQ(strategy.Child("Leg", 0).Attribute("id"), "1");
    // The leg shows the delta from before the spread. The one delta that the spread uses up is not
    // taken off here, only in the month tiers.
    EXPECT_EQ(strategy.Child("Leg", 0).Leaves(), (Leaves{{"ExpiryGroup", "20250919"},
                                                         {"DeltaRatio", "1"},
                                                         {"MarketSide", "A"},
                                                         {"LongDelta", "1.000000"},
                                                         {"ShortDelta", "-0.000000"}}));
    EXPECT_EQ(strategy.Child("Leg", 1).Attribute("id"), "2");
    EXPECT_EQ(strategy.Child("Leg", 1).Leaves(), (Leaves{{"ExpiryGroup", "20250620"},
                                                         {"DeltaRatio", "1"},
                                                         {"MarketSide", "B"},
                                                         {"LongDelta", "0.000000"},
                                                         {"ShortDelta", "-1.500000"}}));

    // Month tiers with their deltas after the strategy spread, before the tier spread.
    const XmlNode& monthTiers = root.Child("IntermonthTiers");
    ASSERT_EQ(monthTiers.children.size(), 2u);
    EXPECT_EQ(monthTiers.children[0].Attribute("id"), "1");
    // Tier 1 holds March alone, which the strategy spread did not touch, so its long delta is
    // still 2.
    EXPECT_EQ(monthTiers.children[0].Leaves(), (Leaves{{"StartExpiry", "20250101"},
                                                       {"EndExpiry", "20250331"},
                                                       {"LongDelta", "2.000000"},
                                                       {"ShortDelta", "-0.000000"}}));
    EXPECT_EQ(monthTiers.children[1].Attribute("id"), "2");
    // Tier 2 covers June and September. One strategy spread takes June from 1.5 short to 0.5 and
    // September from 1 long to 0.
    EXPECT_EQ(monthTiers.children[1].Leaves(), (Leaves{{"StartExpiry", "20250401"},
                                                       {"EndExpiry", "20251231"},
                                                       {"LongDelta", "0.000000"},
                                                       {"ShortDelta", "-0.500000"}}));

    const XmlNode& tierSpread = root.Child("IntermonthSpreads").Child("Spread");
    // Tier 1 has 2 long and tier 2 has 0.5 short left, so at equal ratios 0.5 spreads form, and
    // 0.5 x 40 = 20. These legs name a tier in place of an expiry group and show no deltas.
    EXPECT_EQ(tierSpread.Leaves(), (Leaves{{"SpreadPriority", "1"},
                                           {"NumberOfLegs", "2"},
                                           {"NumberOfSpreads", "0.500000"},
                                           {"ChargeRate", "40.0000000000000"},
                                           {"SpreadCharge", "20.000000"},
                                           {"Leg", ""},
                                           {"Leg", ""}}));
    EXPECT_EQ(tierSpread.Child("Leg", 0).Attribute("id"), "1");
    EXPECT_EQ(tierSpread.Child("Leg", 0).Leaves(),
              (Leaves{{"TierNumber", "1"}, {"DeltaRatio", "1"}, {"MarketSide", "A"}}));
    EXPECT_EQ(tierSpread.Child("Leg", 1).Attribute("id"), "2");
    EXPECT_EQ(tierSpread.Child("Leg", 1).Leaves(),
              (Leaves{{"TierNumber", "2"}, {"DeltaRatio", "1"}, {"MarketSide", "B"}}));

    // March pays 0.5 used x 10 and 1.5 net x 5; June ("L") is short and pays nothing.
    const XmlNode& promptDates = root.Child("PromptDates");
    ASSERT_EQ(promptDates.children.size(), 2u);
    EXPECT_EQ(promptDates.children[0].Leaves(), (Leaves{{"ExpiryGroup", "20250321"},
                                                        {"DeltaSign", "B"},
                                                        {"NumberOfSpreads", "0.500000"},
                                                        {"SpreadRate", "10"},
                                                        {"SpreadCharge", "5.000000"},
                                                        {"NumberOfOutrights", "1.500000"},
                                                        {"OutrightRate", "5"},
                                                        {"OutrightCharge", "7.500000"},
                                                        {"Charge", "12.500000"}}));
    // June spent 1 delta in the strategy spread and 0.5 in the tier spread, which gives 1.5 used
    // and leaves nothing for the outright part. The rates still appear although no charge comes of
    // them.
    EXPECT_EQ(promptDates.children[1].Leaves(), (Leaves{{"ExpiryGroup", "20250620"},
                                                        {"DeltaSign", "L"},
                                                        {"NumberOfSpreads", "1.500000"},
                                                        {"SpreadRate", "8"},
                                                        {"SpreadCharge", "0.000000"},
                                                        {"NumberOfOutrights", "0.000000"},
                                                        {"OutrightRate", "3"},
                                                        {"OutrightCharge", "0.000000"},
                                                        {"Charge", "0.000000"}}));

    const XmlNode& icTier = root.Child("IntercontractTiers").Child("Tier");
    EXPECT_EQ(root.Child("IntercontractTiers").children.size(), 1u);
    EXPECT_EQ(icTier.Attribute("id"), "1");
    // The net delta is 2 - 1.5 + 1 = 1.5 over the three expiry groups. Spreads do not change it,
    // as they take equal amounts from both sides. With a single tier there is nothing to net the
    // vega against, so both vegas are the same.
    EXPECT_EQ(icTier.Leaves(), (Leaves{{"StartExpiry", "20250101"},
                                       {"EndExpiry", "20251231"},
                                       {"NetDelta", "1.500000"},
                                       {"PreNettedVega", "-25.000000"},
                                       {"TierVega", "-25.000000"}}));

    // One contract code with two generic types: one loss block, two generic types.
    const XmlNode& contract = root.Child("Contract");
    EXPECT_EQ(contract.Attribute("id"), "F1");
    EXPECT_EQ(contract.ChildNames(),
              (std::vector<std::string>{"Description", "LossValues", "GenericType", "GenericType"}));
    EXPECT_EQ(contract.Child("Description").text, "F1 F");
    // F1 is the only contract code here, so its losses equal those of the whole combined contract.
    EXPECT_EQ(Dollars(contract.Child("LossValues")),
              (std::vector<std::string>{"200.000000", "-200.000000", "-1300.000000", "-1500.000000", "1700.000000",
                                        "1650.000000"}));

    const XmlNode& futures = contract.Child("GenericType", 0);
    EXPECT_EQ(futures.Attribute("id"), "F");
    EXPECT_EQ(futures.ChildNames(), (std::vector<std::string>{"LossValues", "Expiry", "Expiry", "Expiry"}));
    // Two long in March, one short in June and one long in September: scenario 3 adds up to -2000
    // + 1000 - 1000 = -2000.
    EXPECT_EQ(Dollars(futures.Child("LossValues")),
              (std::vector<std::string>{"0.000000", "0.000000", "-2000.000000", "-2000.000000", "2000.000000",
                                        "2000.000000"}));
    const XmlNode& march = futures.Child("Expiry", 0);
    EXPECT_EQ(march.Attribute("id"), "20250321");
    EXPECT_EQ(march.ChildNames(), (std::vector<std::string>{"NetPosition", "NetDelta", "LossValues", "Series"}));
    EXPECT_EQ(march.Child("NetPosition").text, "2.000000");
    EXPECT_EQ(march.Child("NetDelta").text, "2.000000");
    // March holds a single series, so its position, delta and losses repeat those of the expiry
    // around it.
    const XmlNode& marchSeries = march.Child("Series");
    EXPECT_EQ(marchSeries.ChildNames(),
              (std::vector<std::string>{"ContractType", "StrikePrice", "NetPosition", "NetDelta", "LossValues"}));
    EXPECT_EQ(marchSeries.Child("ContractType").text, "FU");
    // A future has no strike price and shows 0.
    EXPECT_EQ(marchSeries.Child("StrikePrice").text, "0");
    EXPECT_EQ(Dollars(marchSeries.Child("LossValues")),
              (std::vector<std::string>{"0.000000", "0.000000", "-2000.000000", "-2000.000000", "2000.000000",
                                        "2000.000000"}));
    const XmlNode& juneFuture = futures.Child("Expiry", 1);
    EXPECT_EQ(juneFuture.Attribute("id"), "20250620");
    EXPECT_EQ(juneFuture.Child("NetPosition").text, "-1.000000");
    // One short future against the two long ones of March: half the size and the opposite sign in
    // each scenario.
    EXPECT_EQ(Dollars(juneFuture.Child("LossValues")),
              (std::vector<std::string>{"0.000000", "0.000000", "1000.000000", "1000.000000", "-1000.000000",
                                        "-1000.000000"}));
    EXPECT_EQ(futures.Child("Expiry", 2).Attribute("id"), "20250919");

    const XmlNode& options = contract.Child("GenericType", 1);
    EXPECT_EQ(options.Attribute("id"), "O");
    // These equal the losses of the short call below, because the other series has no position.
    EXPECT_EQ(Dollars(options.Child("LossValues")),
              (std::vector<std::string>{"200.000000", "-200.000000", "700.000000", "500.000000", "-300.000000",
                                        "-350.000000"}));
    const XmlNode& juneOptions = options.Child("Expiry");
    // One group share: no expiry groups shown; the series in strike order.
    EXPECT_EQ(juneOptions.ChildNames(),
              (std::vector<std::string>{"NetPosition", "NetDelta", "LossValues", "Series", "Series"}));
    EXPECT_EQ(juneOptions.Child("NetPosition").text, "-1.000000");
    EXPECT_EQ(juneOptions.Child("NetDelta").text, "-0.500000");
    const XmlNode& shortCall = juneOptions.Child("Series", 0);
    EXPECT_EQ(shortCall.Child("ContractType").text, "CA");
    EXPECT_EQ(shortCall.Child("StrikePrice").text, "1000");
    EXPECT_EQ(shortCall.Child("NetPosition").text, "-1.000000");
    EXPECT_EQ(shortCall.Child("NetDelta").text, "-0.500000");
    EXPECT_EQ(Dollars(shortCall.Child("LossValues")),
              (std::vector<std::string>{"200.000000", "-200.000000", "700.000000", "500.000000", "-300.000000",
                                        "-350.000000"}));
    // A series with a net position of zero is still written, with its strike price.
    EXPECT_EQ(juneOptions.Child("Series", 1).Child("StrikePrice").text, "1500");
    EXPECT_EQ(juneOptions.Child("Series", 1).Child("NetPosition").text, "0.000000");
}

// Account A2 of CC1: no spread forms; the futures expiries took no delta.
TEST_F(DetailXmlTest, SpreadsNotFormedAreLeftOut)
{
    // Both the regime and the customer type are left empty here; the checks below look only at the
    // combined contract's own detail, not at the summary.
    const XmlNode detail = CombinedContractDetail(Margined(Testing::BuildCc1AccountA2(), "", ""));

    EXPECT_EQ(detail.Child("LargestLossScenario").text, "3");
    EXPECT_EQ(detail.Child("NumberOfShortOptions").text, "2.000000");
    // The list elements themselves are still there, only without children. Child finds them first,
    // and only then is their content tested.
    EXPECT_TRUE(detail.Child("StrategySpreads").children.empty());
    EXPECT_TRUE(detail.Child("IntermonthSpreads").children.empty());
    // Index 1 is June, as the expiry groups come in date order.
    const XmlNode& june = detail.Child("ExpiryDeltas").Child("ExpiryDelta", 1);
    EXPECT_EQ(june.Leaves(), (Leaves{{"Tier", ""}, {"ExpiryDate", "20250620"}, {"LongDelta", "0.000000"},
                                     {"ShortDelta", "-0.100000"}}));
    const XmlNode& promptDates = detail.Child("PromptDates");
    ASSERT_EQ(promptDates.children.size(), 2u);
    EXPECT_EQ(promptDates.children[1].Child("ExpiryGroup").text, "20250620");
    // What remains after the spreads keeps its sign: 0.1 short shows as -0.100000. It brings no
    // charge.
    EXPECT_EQ(promptDates.children[1].Child("NumberOfOutrights").text, "-0.100000");
    EXPECT_EQ(promptDates.children[1].Child("Charge").text, "0.000000");
    EXPECT_EQ(detail.Child("IntercontractTiers").Child("Tier").Child("NetDelta").text, "-0.100000");
    EXPECT_EQ(detail.Child("IntercontractTiers").Child("Tier").Child("PreNettedVega").text, "-10.000000");
}

// Account B1 of CC2: dollar contracts margined in euros next to a euro contract.
TEST_F(DetailXmlTest, AccountB1ShowsTheCurrencyShiftsOfTheForeignContractOnly)
{
    const CombinedContract cc = Margined(Testing::BuildCc2AccountB1(), "REG", "H");
    XmlCapture capture;
    WriteCombinedContractDocument(cc);
    const XmlNode root = capture.Document();

    // A1 had no such entry at the end of its summary. It appears here because an option expiry
    // spreads its delta over more than one group.
    EXPECT_EQ(root.Child("Summary").ChildNames().back(), "HasExpiryGroups");
    // Each value is the chosen loss of G1 plus the loss of H1, both in euros: 72.64 - 10 = 62.64
    // in scenario 1 and -234.64 + 602.47 = 367.83 in scenario 3, which is the largest.
    EXPECT_EQ(Euros(root.Child("LossValues")),
              (std::vector<std::string>{"62.640000", "-69.560000", "367.830000", "297.810000", "-319.180000",
                                        "-426.050000"}));
    EXPECT_EQ(root.Child("LargestLossScenario").text, "3");
    EXPECT_EQ(root.Child("MaxWFPR").text, "450.000000");
    EXPECT_EQ(root.Child("CombinedContractVega").text, "-35.010000");

    const XmlNode& icTiers = root.Child("IntercontractTiers");
    ASSERT_EQ(icTiers.children.size(), 2u);
    // Two tiers with vegas of opposite sign are netted against each other: the first goes from
    // -40.57 to -35, and the 5.555 of the second tier is used up and shows as 0.
    EXPECT_EQ(icTiers.children[0].Leaves(), (Leaves{{"StartExpiry", "20250301"},
                                                    {"EndExpiry", "20250630"},
                                                    {"NetDelta", "0.000000"},
                                                    {"PreNettedVega", "-40.570000"},
                                                    {"TierVega", "-35.000000"}}));
    EXPECT_EQ(icTiers.children[1].Leaves(), (Leaves{{"StartExpiry", "20250701"},
                                                    {"EndExpiry", "20251231"},
                                                    {"NetDelta", "-1.720340"},
                                                    {"PreNettedVega", "5.555000"},
                                                    {"TierVega", "0.000000"}}));
    EXPECT_EQ(root.Child("StrategySpreads").Child("Strategy").Child("NumberOfSpreads").text, "3.860140");
    // Charge rates come with more decimals than the charges worked out from them, so 15 is written
    // with thirteen zeros here.
    EXPECT_EQ(root.Child("StrategySpreads").Child("Strategy").Child("ChargeRate").text, "15.0000000000000");
    EXPECT_EQ(root.Child("IntermonthSpreads").Child("Spread").Child("ChargeRate").text, "25.5000000000000");
    EXPECT_EQ(root.Child("PromptDates").children.size(), 3u);

    // G1 in dollars: before the shift in dollars, then shifted up, down and chosen in euros.
    const XmlNode& g1 = root.Child("Contract", 0);
    EXPECT_EQ(g1.Attribute("id"), "G1");
    // G1 has CurrencyLossValues in the place where a contract in the margin currency has its plain
    // LossValues.
    EXPECT_EQ(g1.ChildNames(),
              (std::vector<std::string>{"Description", "CurrencyLossValues", "GenericType", "GenericType"}));
    const XmlNode& shifts = g1.Child("CurrencyLossValues");
    EXPECT_EQ(shifts.ChildNames(), (std::vector<std::string>{"BeforeShift", "ShiftedUp", "ShiftedDown", "Chosen"}));
    // The amounts before the shift stay in dollars, the contract's own currency; the three lists
    // after it are in euros.
    EXPECT_EQ(Dollars(shifts.Child("BeforeShift").Child("LossValues")),
              (std::vector<std::string>{"75.000000", "-85.000000", "-267.500000", "-360.000000", "292.500000",
                                        "200.000000"}));
    EXPECT_EQ(Euros(shifts.Child("ShiftedUp").Child("LossValues")),
              (std::vector<std::string>{"72.640000", "-82.320000", "-259.080000", "-348.670000", "283.290000",
                                        "193.700000"}));
    EXPECT_EQ(Euros(shifts.Child("ShiftedDown").Child("LossValues")),
              (std::vector<std::string>{"65.790000", "-74.560000", "-234.640000", "-315.770000", "256.570000",
                                        "175.430000"}));
    // In each scenario the higher of the two shifted values is chosen, that is the greater loss or
    // the smaller gain. In scenario 1 this is 72.64 from the shift up, against 65.79; in scenario
    // 2 it is -74.56 from the shift down, against -82.32.
    EXPECT_EQ(Euros(shifts.Child("Chosen").Child("LossValues")),
              (std::vector<std::string>{"72.640000", "-74.560000", "-234.640000", "-315.770000", "283.290000",
                                        "193.700000"}));

    // The option expiry splits its delta over two groups.
    const XmlNode& g1Options = g1.Child("GenericType", 1);
    EXPECT_EQ(g1Options.Attribute("id"), "O");
    // The marker for expiry groups comes ahead of the losses, and it is written for the options
    // only if one of their expiries splits its delta.
    EXPECT_EQ(g1Options.ChildNames(), (std::vector<std::string>{"HasExpiryGroups", "LossValues", "Expiry"}));
    const XmlNode& juneOptions = g1Options.Child("Expiry");
    EXPECT_EQ(juneOptions.ChildNames(),
              (std::vector<std::string>{"NetPosition", "NetDelta", "LossValues", "ExpiryGroups", "Series", "Series"}));
    EXPECT_EQ(juneOptions.Child("NetPosition").text, "-2.000000");
    EXPECT_EQ(juneOptions.Child("NetDelta").text, "-1.720340");
    const XmlNode& shares = juneOptions.Child("ExpiryGroups");
    ASSERT_EQ(shares.children.size(), 2u);
    EXPECT_EQ(shares.children[0].Attribute("id"), "1");
    // The two shares add up to the net delta of the expiry: -0.8602 - 0.86014 = -1.72034. Ids
    // count the shares from 1.
    EXPECT_EQ(shares.children[0].Leaves(), (Leaves{{"Date", "20250620"}, {"Delta", "-0.860200"}}));
    EXPECT_EQ(shares.children[1].Attribute("id"), "2");
    EXPECT_EQ(shares.children[1].Leaves(), (Leaves{{"Date", "20250919"}, {"Delta", "-0.860140"}}));
    EXPECT_EQ(juneOptions.Child("Series", 0).Child("ContractType").text, "P");
    // Of the expiry's -1.72034 the second series carries -1.37034, which leaves -0.35 for the put.
    EXPECT_EQ(juneOptions.Child("Series", 1).Child("NetDelta").text, "-1.370340");
    // Losses of a series stay in dollars; the conversion to euros is made for the contract code as
    // a whole.
    EXPECT_EQ(Dollars(juneOptions.Child("Series", 1).Child("LossValues")),
              (std::vector<std::string>{"90.000000", "-105.000000", "547.500000", "420.000000", "-502.500000",
                                        "-630.000000"}));

    // H1 is in the margin currency: nothing of it was converted.
    const XmlNode& h1 = root.Child("Contract", 1);
    EXPECT_EQ(h1.Attribute("id"), "H1");
    EXPECT_EQ(h1.ChildNames(), (std::vector<std::string>{"Description", "LossValues", "GenericType"}));
    EXPECT_EQ(Euros(h1.Child("LossValues")),
              (std::vector<std::string>{"-10.000000", "5.000000", "602.470000", "613.580000", "-602.470000",
                                        "-619.750000"}));
}

TEST_F(DetailXmlTest, AnEmptyCombinedContractStillWritesEveryList)
{
    // Goes straight from construction to writing, with no contracts added and no margin steps run,
    // so the writer must cope with empty lists and unset figures.
    const CombinedContract cc("CC", "Nothing", "G", "MG", "USD", 2.0, 0.35, 0, 1, 1, 1, "");
    const XmlNode detail = CombinedContractDetail(cc);

    // Description and Contract are absent because the detail alone is written, without the
    // elements that the document helper puts around it.
    EXPECT_EQ(detail.ChildNames(),
              (std::vector<std::string>{"Summary", "LossValues", "LargestLossScenario", "StrategySpreadMethod",
                                        "IntermonthSpreadMethod", "PromptDateMethod", "NumberOfShortOptions",
                                        "ShortOptionChargeRate", "CombinedContractVega", "MaxWFPR", "ExpiryDeltas",
                                        "StrategySpreads", "IntermonthTiers", "IntermonthSpreads", "PromptDates",
                                        "IntercontractTiers"}));
    // No scenario shows a loss.
    EXPECT_EQ(detail.Child("LargestLossScenario").text, "0");
    for (const char* list : {"ExpiryDeltas", "StrategySpreads", "IntermonthTiers", "IntermonthSpreads", "PromptDates",
                             "IntercontractTiers"}) {
        EXPECT_TRUE(detail.Child(list).children.empty()) << list;
    }
}

// The whole document of a combined contract after its margin steps and margin formula.
std::string MarginedDocument(const CombinedContract& cc)
{
    // Writes the contract as it stands and runs no margin step itself, so it also serves for
    // contracts that have not been margined yet.
    XmlCapture capture;
    WriteCombinedContractDocument(cc);
    // The raw text is returned instead of the parsed tree, so two documents are equal only if they
    // match character by character.
    return capture.text;
}

// The margin engine makes the objects of an earlier account equal to kept combined contracts by
// assignment, which keeps their memory: assigned onto a combined contract of another shape, or of
// the same shape with the figures of another account's margin steps, one margins and writes exactly
// as a copy of what was assigned.
TEST_F(DetailXmlTest, ACombinedContractAssignedOntoAnEarlierOneMarginsAsACopy)
{
    // The lambda captures nothing, which lets the unary plus below turn it into a plain function
    // pointer, the same type as the fixture builders.
    const auto empty = [] { return CombinedContract("CC", "Nothing", "G", "MG", "USD", 2.0, 0.35, 0, 1, 1, 1, ""); };
    // The cases go from the larger shape to the smaller one and back, between accounts of one
    // combined contract, and to and from an empty one. Entries that were left over, or lists that
    // were not resized, would then show in the text.
    const struct {
        const char* name;
        CombinedContract (*earlier)();
        bool earlierMargined;
        CombinedContract (*assigned)();
    } cases[] = {
        {"CC2 onto CC1 A1", Testing::BuildCc1AccountA1, true, Testing::BuildCc2AccountB1},
        {"CC1 A1 onto CC2", Testing::BuildCc2AccountB1, true, Testing::BuildCc1AccountA1},
        {"CC1 A1 onto CC1 A2", Testing::BuildCc1AccountA2, true, Testing::BuildCc1AccountA1},
        {"CC1 A2 onto CC1 A1 not margined", Testing::BuildCc1AccountA1, false, Testing::BuildCc1AccountA2},
        {"CC2 onto an empty one", +empty, false, Testing::BuildCc2AccountB1},
        {"an empty one onto CC2", Testing::BuildCc2AccountB1, true, +empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays unmargined: Margined works on a copy, so this object can be both the source of the
        // assignment and the base of the expected text.
        const CombinedContract kept = c.assigned();
        const std::string expected = MarginedDocument(Margined(kept, "REG", "H"));

        CombinedContract earlier = c.earlier();
        if (c.earlierMargined) {
            // Margined with type S, while the comparison uses H, so figures that survived the
            // assignment would differ from the expected ones.
            earlier = Margined(std::move(earlier), "REG", "S");
        }
        earlier = kept;
        // Compared before any further step, since margining afterwards could overwrite figures
        // that the assignment should have replaced.
        EXPECT_EQ(MarginedDocument(earlier), MarginedDocument(kept));
        // Margining once more finds state that the text does not show but the steps build on. The
        // contract can be moved from, as it is not used again.
        EXPECT_EQ(MarginedDocument(Margined(std::move(earlier), "REG", "H")), expected);
    }
}

// A strategy leg or prompt date whose expiry group took no delta writes nothing; a strategy leg still
// uses up its number. Every leg of a tier spread is written.
TEST_F(DetailXmlTest, LegsAndPromptDatesOfGroupsWithoutDeltaAreLeftOut)
{
    CombinedContract cc("CC", "Spreads", "G", "MG", "USD", 2.0, 0.35, 0, 10, 10, 10, "");
    // G2 is left out on purpose: a strategy leg and a prompt date below refer to it and must find
    // no delta.
    for (const char* name : {"G1", "G3"}) {
        ExpiryGroupDelta group;
        group.ExpiryGroup = name;
        group.PreSpreadLongDelta = 4;
        group.PreSpreadShortDelta = 25;
        cc.ExpiryDeltas[name] = group;
    }
    StrategySpread strategy;
    // A spread counts as formed once its number is not zero, so 0.25 is enough. The default entry
    // under priority 4 stays at zero and is left out.
    strategy.NumberOfSpreads = 0.25;
    strategy.Legs = {{"G1", 1, "A"}, {"G2", 2, "B"}, {"G3", 1, "B"}};
    cc.StrategySpreads[3] = strategy;
    cc.StrategySpreads[4] = StrategySpread();  // none formed
    TierSpread tierSpread;
    tierSpread.NumberOfSpreads = 2;
    // Neither tier 7 nor tier 9 exists as a month tier in this combined contract, and both legs
    // must be written all the same.
    tierSpread.Legs = {{7, 1, "A"}, {9, 3, "B"}};
    // A negative priority has to come out with its sign.
    cc.IntermonthSpreads[-2] = tierSpread;
    cc.IntermonthSpreads[5] = TierSpread();  // none formed
    cc.PromptDates["G2"] = PromptDate{"G2", 1, 1, "B", 0.0, 0.0};
    cc.PromptDates["G3"] = PromptDate{"G3", 1, 1, "B", 0.0, 0.0};

    const XmlNode detail = CombinedContractDetail(cc);

    const XmlNode& strategies = detail.Child("StrategySpreads");
    ASSERT_EQ(strategies.children.size(), 1u);
    const std::vector<const XmlNode*> legs = strategies.Child("Strategy").All("Leg");
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(legs[0]->Attribute("id"), "1");
    // The leg for G2 is skipped but has used up number 2, so G3 keeps id 3 and a reader can still
    // match a leg to its place in the strategy.
    EXPECT_EQ(legs[1]->Attribute("id"), "3");
    EXPECT_EQ(legs[1]->Child("ExpiryGroup").text, "G3");
    // The group holds 25 as a positive amount; the minus sign is added on writing.
    EXPECT_EQ(legs[1]->Child("ShortDelta").text, "-25.000000");
    EXPECT_EQ(strategies.Child("Strategy").Child("SpreadPriority").text, "3");
    // Counts the legs the strategy has, not the two that are written.
    EXPECT_EQ(strategies.Child("Strategy").Child("NumberOfLegs").text, "3");

    const XmlNode& tierSpreads = detail.Child("IntermonthSpreads");
    ASSERT_EQ(tierSpreads.children.size(), 1u);
    EXPECT_EQ(tierSpreads.Child("Spread").Child("SpreadPriority").text, "-2");
    ASSERT_EQ(tierSpreads.Child("Spread").All("Leg").size(), 2u);
    // Both legs are present, so the ids run on without a gap.
    EXPECT_EQ(tierSpreads.Child("Spread").Child("Leg", 1).Attribute("id"), "2");
    EXPECT_EQ(tierSpreads.Child("Spread").Child("Leg", 1).Child("TierNumber").text, "9");

    const XmlNode& promptDates = detail.Child("PromptDates");
    ASSERT_EQ(promptDates.children.size(), 1u);
    // The prompt date of G2 is dropped for want of a delta, although its entry is in the map.
    EXPECT_EQ(promptDates.Child("PromptDate").Child("ExpiryGroup").text, "G3");
}

// Codes and names go into CDATA sections whatever they hold.
TEST_F(DetailXmlTest, NamesHoldingCdataEndsOrMarkupStayWellFormed)
{
    CombinedContract cc("CC", "Names", "G", "MG", "USD", 2.0, 0.35, 0, 10, 10, 10, "");
    // The first "]]>" would end a plain CDATA section early and leave "B<&" to be read as markup.
    // The last one follows another bracket, so the writer also has to find an end marker inside a
    // run of brackets.
    const std::string name = "A]]>B<&]]]>";
    ExpiryGroupDelta group;
    group.ExpiryGroup = name;
    cc.ExpiryDeltas[name] = group;
    StrategySpread strategy;
    strategy.NumberOfSpreads = 1;
    // The market side consists of nothing but the end marker, the shortest text that has to be
    // split.
    strategy.Legs = {{name, 1, "]]>"}};
    cc.StrategySpreads[1] = strategy;

    const XmlNode detail = CombinedContractDetail(cc);

    // Parsing must give back exactly the name that went in, which shows both that the document is
    // well formed and that no character was lost or added.
    EXPECT_EQ(detail.Child("ExpiryDeltas").Child("ExpiryDelta").Child("ExpiryDate").text, name);
    EXPECT_EQ(detail.Child("StrategySpreads").Child("Strategy").Child("Leg").Child("ExpiryGroup").text, name);
    EXPECT_EQ(detail.Child("StrategySpreads").Child("Strategy").Child("Leg").Child("MarketSide").text, "]]>");
}

// The losses of a contract code that the combined contract never collected show as zeros (or as
// empty lists after the shifts), and the combined contract's loss values gain no entry.
TEST_F(DetailXmlTest, ContractLossesMissingFromTheCombinedContractAreShownWithoutAddingThem)
{
    const CombinedContract cc = Margined(Testing::BuildCc2AccountB1(), "REG", "H");
    // No contract with the code Z9 is part of the combined contract, so its losses cannot be found
    // there.
    const Contract stranger = Testing::MakeContract("Z9", "F", "USD", 1.0, 1.0, 1.0);
    // Sizes are taken before writing. A lookup that inserts missing keys, as operator[] on a map
    // does, would make them grow.
    const size_t keys = cc.LossValues.m_beforeShift.size();
    const size_t shifted = cc.LossValues.m_shifted.size();

    XmlCapture capture;
    Common::XmlElement root = Common::XmlOpen("Contract", "", false);
    stranger.WriteCurrencyLossValuesXml(Testing::Reference(), "EUR", cc.LossValues);
    Common::XmlClose(root);
    const XmlNode contract = capture.Document();

    const XmlNode& shifts = contract.Child("CurrencyLossValues");
    // One zero for each of the six scenarios of the fixture.
    EXPECT_EQ(Dollars(shifts.Child("BeforeShift").Child("LossValues")), std::vector<std::string>(6, "0.000000"));
    for (const char* list : {"ShiftedUp", "ShiftedDown", "Chosen"}) {
        // Euros still checks the Currency element and its unit, so the element must be there even
        // though it holds no values.
        EXPECT_TRUE(Euros(shifts.Child(list).Child("LossValues")).empty()) << list;
    }
    EXPECT_EQ(cc.LossValues.m_beforeShift.size(), keys);
    EXPECT_EQ(cc.LossValues.m_shifted.size(), shifted);
    // The entries are keyed by contract code and currency, so this names the very key that the
    // writer looked for.
    EXPECT_EQ(cc.LossValues.m_beforeShift.count({"Z9", "USD"}), 0u);

    // Without a conversion only the zeros in the contract's currency.
    const CombinedContract a1 = Margined(Testing::BuildCc1AccountA1(), "REG", "S");
    XmlCapture unconverted;
    Common::XmlElement plain = Common::XmlOpen("Contract", "", false);
    stranger.WriteCurrencyLossValuesXml(Testing::Reference(), "USD", a1.LossValues);
    Common::XmlClose(plain);
    const XmlNode bare = unconverted.Document();
    // There is no CurrencyLossValues element around the losses, just as for a known contract in
    // the margin currency.
    EXPECT_EQ(bare.ChildNames(), std::vector<std::string>{"LossValues"});
    EXPECT_EQ(Dollars(bare.Child("LossValues")), std::vector<std::string>(6, "0.000000"));
    EXPECT_EQ(a1.LossValues.m_beforeShift.count({"Z9", "USD"}), 0u);
}

} // namespace
} // namespace Tolvarin::Calc
