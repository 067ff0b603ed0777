// The detail XML of a margin group: its summary and the intercontract spreads with legs in it, on
// the hand-checked combined contracts of the margin fixtures after their margin steps, with the
// figures that the margin engine's intercontract spreads would have left set by hand.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/initialMargin.h"
#include "model/intercontractSpread.h"
#include "model/marginGroup.h"
#include "tests/model/marginFixtures.h"
#include "tests/model/xmlTree.h"

namespace Tolvarin::Calc {
namespace {

using Testing::XmlCapture;
using Testing::XmlNode;
using Leaves = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// Sets only what identifies a leg and its ratio. The remaining delta, credits and vega figures
// keep their defaults unless a test fills them in afterwards.
IntercontractSpreadLeg Leg(const std::string& exchange, const std::string& combinedContract, uint64_t tier,
                           const std::string& side, int32_t ratio)
{
    IntercontractSpreadLeg leg;
    leg.ExchangeCode = exchange;
    leg.CombinedContract = combinedContract;
    leg.TierNumber = tier;
    leg.SpreadSide = side;
    leg.DeltaSpreadRatio = ratio;
    return leg;
}

// Priority comes before method, and both are int32_t, so swapping them would compile:
// Spread("AAA", 7, 2, ...) is priority 7, method 2. Rates and savings are left for the caller to
// set.
IntercontractSpread Spread(const std::string& group, int32_t priority, int32_t method, double spreads,
                           double vegaSpreads, std::vector<IntercontractSpreadLeg> legs)
{
    IntercontractSpread spread;
    spread.ContractGroup = group;
    spread.Priority = priority;
    spread.Method = method;
    spread.Spreads = spreads;
    spread.VegaSpreads = vegaSpreads;
    spread.Legs = std::move(legs);
    return spread;
}

// A synthetic combined contract of a method 2 spread of contract group "AAA".
CombinedContract Synthetic(const std::string& code)
{
    // This constructor leaves a tier 1 in place, which SetUp relies on when it calls at(1) or
    // erases it. The group "AAA" together with the number in the code leads to the method 2
    // spread: "007" belongs to priority 7.
    return CombinedContract(code, "AAA", "USD");
}

// The document of a margin group's detail, inside the element that the margin engine opens.
XmlNode MarginGroupDetail(const MarginGroup& marginGroup, const IntercontractSpreadMap& spreads)
{
    // Created before the root element is opened so that the whole output is captured, and read
    // only after the root is closed, when the document is complete.
    XmlCapture capture;
    Common::XmlElement root = Common::XmlOpen("MarginGroup", "", false);
    marginGroup.WriteXml(Testing::Reference(), spreads);
    Common::XmlClose(root);
    return capture.Document();
}

std::string ChildText(const XmlNode& node, const std::string& name)
{
    return node.Child(name).text;
}

// Holds two margin groups and one set of spreads that reaches into both. Each test writes one
// group against a set of spreads and inspects the resulting tree, so what is left out matters as
// much as what is written.
class MarginGroupXmlTest : public ::testing::Test {
protected:
    // The order matters: reference data first, then the margin steps, then the figures set by
    // hand, and only then the exchanges and groups. These hold their parts by value, so a later
    // change to a local combined contract would not reach the model.
    void SetUp() override
    {
        Testing::LoadFixtureReferenceData();
        // MG1: CC1 (account A1) and three synthetic combined contracts in X1, CC2 (account B1) in X2.
        CombinedContract cc1 = Testing::BuildCc1AccountA1();
        CombinedContract cc2 = Testing::BuildCc2AccountB1();
        Results exchangeTotal;
        Results groupTotal;
        Results accountTotal;
        // The tuples carry pointers so that the loop works on cc1 and cc2 themselves; a tuple of
        // values would leave the margin results in copies. Of the three totals only groupTotal is
        // used later, as the results of MG1 with its EUR and USD records.
        for (auto [cc, regime, type] : {std::make_tuple(&cc1, "REG", "S"), std::make_tuple(&cc2, "REG", "H")}) {
            Testing::RunMarginSteps(*cc, true);
            ApplyInitialMargin(*cc, regime, type, exchangeTotal, groupTotal, accountTotal);
        }
        // From here on, figures are set by hand after the margin steps, so that the steps cannot
        // overwrite them. This 45.0 comes back as the AdjustedCredit of CC1's apportionment leg,
        // and the tier's 0.6 as its Apportionment.
        cc1.IntercontractCredit = 45.0;
        IntercontractTier& cc1Tier = cc1.IntercontractTiers.at(1);
        cc1Tier.PortfolioRisk = 1600.0;
        cc1Tier.Apportionment = 0.6;
        cc2.IntercontractCredit = 12.5;
        // CC2 is referred to by its tier 2 throughout, both here and in the legs below.
        cc2.IntercontractTiers.at(2).Apportionment = 0.4;

        CombinedContract synthetic7 = Synthetic("007");
        // These two figures head the Apportionment element of the method 10 leg on 007. They are
        // read from the synthetic contract's tier 1.
        synthetic7.IntercontractTiers.at(1).TotalScanningRisk = 1500.0;
        synthetic7.IntercontractTiers.at(1).IntercontractCredit = 120.0;
        // Without tier 1; its tier 2 takes the method 10 leg.
        CombinedContract synthetic8 = Synthetic("008");
        synthetic8.IntercontractTiers.erase(1);
        // Lets the leg that names tier 2 of 008 be found and written, while the missing tier 1
        // leaves its Apportionment element empty.
        synthetic8.IntercontractTiers.emplace(2, IntercontractTier(2, 1, 1, "20250101", "20251231"));
        // No method 2 spread of priority 9.
        CombinedContract synthetic9 = Synthetic("009");

        Exchange x1("X1", "Exch 1", "F");
        x1.AddCombinedContract("CC1", cc1);
        x1.AddCombinedContract("007", synthetic7);
        x1.AddCombinedContract("008", synthetic8);
        x1.AddCombinedContract("009", synthetic9);
        Exchange x2("X2", "Exch 2", "F");
        x2.AddCombinedContract("CC2", cc2);
        // Assigns a whole new group, so results, flag and exchanges have to be set after it.
        m_group1 = MarginGroup("MG1", "Group 1");
        m_group1.Results = groupTotal;
        m_group1.HasExpiryGroups = true;
        m_group1.Exchanges.emplace("X1", x1);
        m_group1.Exchanges.emplace("X2", x2);

        // MG2: one combined contract in X9.
        CombinedContract zzz("ZZZ", "Other", "G", "MG2", "USD", 2.0, 0.35, 0, 10, 10, 10, "");
        // The full constructor is used here, so the tier that the ZZZ legs name as tier 1 is added
        // explicitly. A leg whose tier is missing is not written.
        zzz.AddDefaultIntercontractTier();
        Exchange x9("X9", "Exch 9", "F");
        x9.AddCombinedContract("ZZZ", zzz);
        m_group2 = MarginGroup("MG2", "Group 2");
        m_group2.Exchanges.emplace("X9", x9);

        // Zero spreads and zero vega spreads: a spread of another method would be left out with
        // these. Two legs lie in MG1 and the third, X9, in MG2, so each group shows a different
        // part of it.
        IntercontractSpread method2 = Spread("AAA", 7, 2, 0.0, 0.0,
                                             {Leg("X1", "CC1", 1, "A", 1), Leg("X2", "CC2", 2, "B", 2),
                                              Leg("X9", "ZZZ", 1, "B", 1)});
        method2.OffsetRate = 3.0;
        method2.PercentageSaving = 0.4;
        // Does not appear in this spread's own element. It shows up as ApportionmentSaving under
        // the method 10 leg on 007.
        method2.ApportionmentSaving = 0.25;
        // Keyed by contract group, then by priority. The document follows that order, so AAA with
        // priority 7 comes before CG1 with priority 1.
        m_spreads["AAA"].emplace(7, method2);

        // All four legs are in X1 and each stands for one case: an ordinary combined contract, a
        // synthetic one with everything in place, one without tier 1, and one with no matching
        // method 2 spread.
        IntercontractSpread vega = Spread("CG1", 1, 10, 1.5, 0.25,
                                          {Leg("X1", "CC1", 1, "A", 1), Leg("X1", "007", 1, "B", 1),
                                           Leg("X1", "008", 2, "B", 1), Leg("X1", "009", 1, "B", 1)});
        vega.CreditRate = 0.5;
        // The figures of this leg differ from those of the tier where both exist: -20.0 here
        // against a remaining vega of -25.0 in the tier. A mix-up of the two would show in the
        // expected leaves.
        vega.Legs[0].RemainingDelta = 0.25;
        vega.Legs[0].Credit = 30.0;
        vega.Legs[0].FuturesRiskCredit = 25.0;
        vega.Legs[0].LegRemainingVega = -20.0;
        vega.Legs[0].LegVegaCredit = 5.0;
        m_spreads["CG1"].emplace(1, vega);
        // No spread formed: left out, though its legs lie in MG1.
        m_spreads["CG1"].emplace(2, Spread("CG1", 2, 11, 0.0, 0.0, {Leg("X1", "CC1", 1, "A", 1)}));
        // One leg in each margin group, so this spread is written under both, with a single leg
        // each time.
        m_spreads["CG1"].emplace(3, Spread("CG1", 3, 11, 2.0, 0.0, {Leg("X2", "CC2", 2, "A", 1),
                                                                     Leg("X9", "ZZZ", 1, "B", 1)}));
        // Its only leg is in MG2, so MG1 must leave out the whole spread.
        m_spreads["CG1"].emplace(4, Spread("CG1", 4, 10, 1.0, 0.0, {Leg("X9", "ZZZ", 1, "A", 1)}));
        // Legs naming a tier or a combined contract that MG1 lacks.
        m_spreads["CG1"].emplace(5, Spread("CG1", 5, 10, 1.0, 0.0, {Leg("X1", "CC1", 7, "A", 1),
                                                                     Leg("X1", "NOPE", 1, "B", 1)}));
        // Vega spreads only.
        m_spreads["CG1"].emplace(6, Spread("CG1", 6, 10, 0.0, 0.5, {Leg("X2", "CC2", 2, "A", 1)}));
    }

    MarginGroup m_group1;
    MarginGroup m_group2;
    // Shared by both groups; WriteXml picks the spreads and legs that belong to the group it is
    // called on.
    IntercontractSpreadMap m_spreads;
};

TEST_F(MarginGroupXmlTest, WritesTheSummaryThenTheSpreadsWithLegsInTheGroup)
{
    const XmlNode root = MarginGroupDetail(m_group1, m_spreads);

    // Four of the seven spreads remain. Under CG1, priority 2 formed no spread, priority 4 has
    // legs only in MG2, and priority 5 names a tier and a combined contract that are not there.
    // The extra parentheses around the list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(root.ChildNames(), (Names{"Summary", "IntercontractSpread", "IntercontractSpread",
                                        "IntercontractSpread", "IntercontractSpread"}));
    // Both currencies of the margin group, without the ratios of a combined contract.
    const XmlNode& summary = root.Child("Summary");
    EXPECT_EQ(summary.ChildNames(),
              (Names{"Currency", "Currency", "HasStrategySpreadCharge", "HasIntermonthSpreadCharge",
                     "HasPromptDateCharge", "HasExpiryGroups"}));
    // Currencies come in code order, EUR before USD, although the USD contract CC1 was processed
    // first.
    EXPECT_EQ(summary.Child("Currency", 0).Attribute("id"), "EUR");
    EXPECT_EQ(summary.Child("Currency", 1).Attribute("id"), "USD");
    EXPECT_EQ(summary.Child("Currency", 1).ChildNames(),
              (Names{"ScanningRisk", "StrategySpreadCharge", "IntermonthSpreadCharge", "PromptDateCharge",
                     "IntercontractCredit", "ShortOptionCharge", "BaseInitialMargin", "ClearingHouseMargin",
                     "InitialMargin"}));
    EXPECT_EQ(ChildText(summary.Child("Currency", 1), "InitialMargin"), "3304.687500");
    EXPECT_EQ(ChildText(summary.Child("Currency", 0), "BaseInitialMargin"), "465.840000");

    const std::vector<const XmlNode*> spreads = root.All("IntercontractSpread");
    const char* const groups[] = {"AAA", "CG1", "CG1", "CG1"};
    const char* const priorities[] = {"7", "1", "3", "6"};
    // Legs written, not legs held: AAA has three but loses X9, and CG1 priority 3 has two but
    // loses X9 as well. The three arrays run in parallel, one entry per expected spread.
    const size_t legs[] = {2, 4, 1, 1};
    for (size_t i = 0; i < spreads.size(); ++i) {
        SCOPED_TRACE(priorities[i]);
        EXPECT_EQ(ChildText(*spreads[i], "ContractGroup"), groups[i]);
        EXPECT_EQ(ChildText(*spreads[i], "Priority"), priorities[i]);
        EXPECT_EQ(spreads[i]->All("Leg").size(), legs[i]);
    }

    // A method 2 spread is written though no spread formed; the leg in MG2 is not.
    const XmlNode& method2 = *spreads[0];
    // An element with children, such as Leg, is listed with empty text, so this fixes the order of
    // the elements and the number of legs in one comparison. CreditRate is zero because SetUp sets
    // only the offset rate and the savings.
    EXPECT_EQ(method2.Leaves(), (Leaves{{"ContractGroup", "AAA"},
                                        {"Priority", "7"},
                                        {"Method", "2"},
                                        {"CreditRate", "0.000000"},
                                        {"OffsetRate", "3.000000"},
                                        {"OffsetCharge", "0.000000"},
                                        {"PercentageSaving", "0.400000"},
                                        {"Spreads", "0.000000"},
                                        {"VegaSpreads", "0.000000"},
                                        {"Leg", ""},
                                        {"Leg", ""}}));
    EXPECT_EQ(ChildText(method2.Child("Leg", 1), "CombinedContract"), "CC2");
    EXPECT_EQ(ChildText(method2.Child("Leg", 1), "DeltaRatio"), "2");
    // Method 2 shows the rounded weighted futures price risk; no apportionment.
    EXPECT_EQ(ChildText(method2.Child("Leg", 1), "WeightedFuturesPriceRisk"), "427.000000");
    // The last child is the vega credit, so no Apportionment element follows; a method 2 leg does
    // not get one.
    EXPECT_EQ(method2.Child("Leg", 1).ChildNames().back(), "LegVegaCredit");

    // Every figure of a leg: the leg's own and those of CC1's intercontract tier.
    const XmlNode& vega = *spreads[1];
    EXPECT_EQ(ChildText(vega, "Method"), "10");
    EXPECT_EQ(ChildText(vega, "CreditRate"), "0.500000");
    EXPECT_EQ(ChildText(vega, "Spreads"), "1.500000");
    EXPECT_EQ(ChildText(vega, "VegaSpreads"), "0.250000");
    // Figures from SetUp (1600, 0.25, 30, 25, -20, 5) stand beside those from the margin steps.
    // The latter fit together: 1700 less a volatility risk of 25 and a time risk of 0 is 1675, and
    // 1675 / 1.5 is 1116.666667, rounded to 1117. The WeightedFuturesPriceRisk of 1000 is a
    // separate figure, lower than the uncapped one.
    EXPECT_EQ(vega.Child("Leg", 0).Leaves(), (Leaves{{"ExchangeCode", "X1"},
                                                     {"CombinedContract", "CC1"},
                                                     {"TierNumber", "1"},
                                                     {"SpreadSide", "A"},
                                                     {"DeltaRatio", "1"},
                                                     {"RemainingDelta", "0.250000"},
                                                     {"PortfolioRisk", "1600.000000"},
                                                     {"Credit", "30.000000"},
                                                     {"FuturesRiskCredit", "25.000000"},
                                                     {"ScanningRisk", "1700.000000"},
                                                     {"PairedLine", "1650.000000"},
                                                     {"TimeRisk", "0.000000"},
                                                     {"VolatilityRisk", "25.000000"},
                                                     {"FuturesPriceRisk", "1675.000000"},
                                                     {"UncappedWFPR", "1117.000000"},
                                                     {"UncappedUnroundedWFPR", "1116.666667"},
                                                     {"WfprDelta", "1.500000"},
                                                     {"WeightedFuturesPriceRisk", "1000.000000"},
                                                     {"PreNettedVega", "-25.000000"},
                                                     {"TierVega", "-25.000000"},
                                                     {"TierRemainingVega", "-25.000000"},
                                                     {"LegRemainingVega", "-20.000000"},
                                                     {"LegVegaCredit", "5.000000"}}));

    // Method 11 works with the weighted futures price risk before its rounding.
    EXPECT_EQ(ChildText(spreads[2]->Child("Leg"), "WeightedFuturesPriceRisk"), "427.289000");
    // The same tier of CC2 under method 10, so the difference between 427.289 and 427 comes from
    // the method alone.
    EXPECT_EQ(ChildText(spreads[3]->Child("Leg"), "WeightedFuturesPriceRisk"), "427.000000");
}

// A method 10 leg on a synthetic combined contract shows how the method 2 spread behind it passed the
// credit on to its legs in the margin group.
TEST_F(MarginGroupXmlTest, Method10LegsOnSyntheticCombinedContractsShowTheApportionment)
{
    const XmlNode root = MarginGroupDetail(m_group1, m_spreads);
    const XmlNode& vega = root.Child("IntercontractSpread", 1);
    // An assertion that ends the test here, since the legs are picked by index below.
    ASSERT_EQ(vega.All("Leg").size(), 4u);

    // CC1 is an ordinary combined contract, so its leg has no Apportionment even though the spread
    // uses method 10.
    EXPECT_EQ(vega.Child("Leg", 0).ChildNames().back(), "LegVegaCredit");
    const XmlNode& synthetic = vega.Child("Leg", 1);
    EXPECT_EQ(ChildText(synthetic, "CombinedContract"), "007");
    EXPECT_EQ(synthetic.ChildNames().back(), "Apportionment");
    const XmlNode& apportionment = synthetic.Child("Apportionment");
    // Drawn from two places: the saving from the method 2 spread of priority 7, the scanning risk
    // and credit from tier 1 of 007. Of that spread's three legs only two are listed, since X9 is
    // outside MG1.
    EXPECT_EQ(apportionment.Leaves(), (Leaves{{"ApportionmentSaving", "0.250000"},
                                              {"TotalScanningRisk", "1500.000000"},
                                              {"IntercontractCredit", "120.000000"},
                                              {"ApportionmentLeg", ""},
                                              {"ApportionmentLeg", ""}}));
    // The adjusted credit is the stored credit of CC1 and is not worked out while writing: 0.6 of
    // 120 would be 72, not 45.
    EXPECT_EQ(apportionment.Child("ApportionmentLeg", 0).Leaves(), (Leaves{{"ExchangeCode", "X1"},
                                                                           {"CombinedContract", "CC1"},
                                                                           {"Tier", "1"},
                                                                           {"ScanningRisk", "1700.000000"},
                                                                           {"Apportionment", "0.600000"},
                                                                           {"AdjustedCredit", "45.000000"}}));
    // The same holds for CC2, where tier 2 supplies the scanning risk and the share, and the
    // combined contract supplies the 12.5.
    EXPECT_EQ(apportionment.Child("ApportionmentLeg", 1).Leaves(), (Leaves{{"ExchangeCode", "X2"},
                                                                           {"CombinedContract", "CC2"},
                                                                           {"Tier", "2"},
                                                                           {"ScanningRisk", "2139.000000"},
                                                                           {"Apportionment", "0.400000"},
                                                                           {"AdjustedCredit", "12.500000"}}));

    // Tier 1 missing (008) or no method 2 spread of the code's priority (009): an empty element.
    for (size_t leg : {2u, 3u}) {
        const XmlNode& empty = vega.Child("Leg", leg);
        EXPECT_EQ(empty.ChildNames().back(), "Apportionment");
        // The element itself must be present, as checked above, but with neither children nor
        // text.
        EXPECT_TRUE(empty.Child("Apportionment").children.empty());
        EXPECT_TRUE(empty.Child("Apportionment").text.empty());
    }
}

// A spread whose legs lie in two margin groups is written under each with the legs of that group.
TEST_F(MarginGroupXmlTest, EachMarginGroupShowsOnlyItsOwnLegs)
{
    const XmlNode root = MarginGroupDetail(m_group2, m_spreads);

    const std::vector<const XmlNode*> spreads = root.All("IntercontractSpread");
    // Priorities 1, 2, 5 and 6 of CG1 have no leg in X9 and drop out. Stopping on a wrong count
    // also keeps the loop within the three expected priorities.
    ASSERT_EQ(spreads.size(), 3u);
    const char* const priorities[] = {"7", "3", "4"};
    for (size_t i = 0; i < spreads.size(); ++i) {
        SCOPED_TRACE(priorities[i]);
        EXPECT_EQ(ChildText(*spreads[i], "Priority"), priorities[i]);
        // In the model the X9 leg is the third of priority 7 and the second of priority 3, yet it
        // is the first and only leg in this group's document.
        ASSERT_EQ(spreads[i]->All("Leg").size(), 1u);
        EXPECT_EQ(ChildText(spreads[i]->Child("Leg"), "ExchangeCode"), "X9");
    }
}

TEST_F(MarginGroupXmlTest, WithoutSpreadsOnlyTheSummary)
{
    // An empty map is valid input: the summary is still written, with no spread element after it.
    const XmlNode root = MarginGroupDetail(m_group1, IntercontractSpreadMap());
    EXPECT_EQ(root.ChildNames(), Names{"Summary"});
}

// Codes in CDATA sections stay intact whatever they hold, and writing adds nothing to the model.
TEST_F(MarginGroupXmlTest, OddCodesStayWellFormedAndTheModelIsUnchanged)
{
    IntercontractSpreadMap spreads;
    // The characters ]]> end a CDATA section, so a code holding them would cut the section short
    // if written as it is. Method 2 gets the spread written despite its zero spreads. Only the
    // first leg can be found; the second names a tier that CC1 lacks and the third an unknown
    // exchange.
    spreads["]]>"].emplace(1, Spread("]]>", 1, 2, 0.0, 0.0, {Leg("X1", "CC1", 1, "]]><", 1),
                                                            Leg("X1", "CC1", 9, "A", 1),
                                                            Leg("Q]]>", "CC1", 1, "A", 1)}));

    const XmlNode root = MarginGroupDetail(m_group1, spreads);

    const XmlNode& spread = root.Child("IntercontractSpread");
    EXPECT_EQ(ChildText(spread, "ContractGroup"), "]]>");
    ASSERT_EQ(spread.All("Leg").size(), 1u);
    EXPECT_EQ(ChildText(spread.Child("Leg"), "SpreadSide"), "]]><");
    // The unknown exchange and tier above would have been added by a lookup that inserts, such as
    // operator[] on a map. The counts from SetUp, two exchanges, four combined contracts in X1 and
    // one tier in CC1, show that this did not happen.
    EXPECT_EQ(m_group1.Exchanges.size(), 2u);
    EXPECT_EQ(m_group1.Exchanges.at("X1").CombinedContracts.size(), 4u);
    EXPECT_EQ(m_group1.Exchanges.at("X1").CombinedContracts.at("CC1").IntercontractTiers.size(), 1u);
}

} // namespace
} // namespace Tolvarin::Calc
