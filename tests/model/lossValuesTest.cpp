/*
 * Checks how LossValues gathers losses per key of code and currency, one for each scenario, and
 * how Consolidate turns them into a single row in the margin currency. Losses enter through Add or
 * GetBeforeShift and stay in m_beforeShift; Consolidate converts the foreign rows, adds everything
 * into m_lossValues and searches that sum for the largest loss. The number of scenarios has to be
 * loaded before an object is constructed, so the fixture does that first. The later tests assign
 * one object to another and compare the result with an object that has no past.
 */
#include "model/lossValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/logger.h"
#include "tests/model/modelTestSupport.h"

namespace Tolvarin::Calc {
namespace {

using Testing::ExpectError;
using Row = LossValues::Row;

class LossValuesTest : public ::testing::Test {
protected:
    // Rows take their length from the scenarios loaded here, so the expected rows below hold four
    // losses. The exponent -2 makes converted losses round to the cent.
    void SetUp() override
    {
        Testing::LoadScenarios(4);
        Testing::SetCurrency("EUR", -2);
        Testing::SetCurrency("USD", -2);
    }

    // A loss values object with one row added per key.
    static LossValues WithRows(const std::vector<std::pair<LossValues::Key, Row>>& rows)
    {
        LossValues values;
        for (const auto& [key, row] : rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                // This form of Add raises error 10 from index 4 on, so a row passed in may not be
                // longer than the four scenarios.
                values.Add(key, i, row[i]);
            }
        }
        return values;
    }
};

TEST_F(LossValuesTest, NewObjectHoldsOneZeroPerScenario)
{
    const LossValues values;
    EXPECT_EQ(values.m_lossValues, Row(4, 0.0));
    EXPECT_TRUE(values.m_beforeShift.empty());
    EXPECT_EQ(values.m_largestLoss, 0.0);
    // Index 0 is a real scenario, so -1 is what tells that there is no largest loss.
    EXPECT_EQ(values.m_largestLossIndex, -1);
    EXPECT_FALSE(values.m_converted);
}

// A plain TEST, because the fixture's SetUp would load scenarios and the constructor would then
// succeed.
TEST(LossValuesWithoutScenarios, ConstructionRaisesError10)
{
    ExpectError([] { LossValues values; }, 10, "Internal Error: {Uninitialised number of scenarios}");
}

TEST_F(LossValuesTest, ForeignCurrencyTakesTheLargerShiftedLossRoundedToTheMarginCurrency)
{
    // Rate 0.8 shifted by 0.05 either way: 0.84 up, 0.76 down.
    Testing::SetFxRate("USD", "EUR", 0.8, 0.05, 0.05);
    const LossValues::Key key{"F1", "USD"};
    LossValues values = WithRows({{key, {100.0, -100.0, 33.333, 0.0}}});

    values.Consolidate(Testing::Reference(), "EUR");

    // The shift is a fraction of the rate: 0.8 x 1.05 = 0.84, not 0.85. 33.333 x 0.84 = 27.99972
    // rounds to 28.00, and at 0.76 it gives 25.33308, so 25.33.
    EXPECT_EQ(*values.ShiftedUp(key), (Row{84.0, -84.0, 28.0, 0.0}));
    EXPECT_EQ(*values.ShiftedDown(key), (Row{76.0, -76.0, 25.33, 0.0}));
    // Larger is meant by value, not by size. The loss of 100 takes the higher rate, but the gain
    // takes the lower one because -76 is above -84.
    EXPECT_EQ(*values.Chosen(key), (Row{84.0, -76.0, 28.0, 0.0}));
    EXPECT_EQ(values.m_beforeShift.at(key), (Row{100.0, -100.0, 33.333, 0.0}));
    EXPECT_EQ(values.m_lossValues, (Row{84.0, -76.0, 28.0, 0.0}));
    EXPECT_TRUE(values.m_converted);
    EXPECT_EQ(values.m_largestLoss, 84.0);
    EXPECT_EQ(values.m_largestLossIndex, 0);
}

TEST_F(LossValuesTest, MarginCurrencyRowsAreSummedUnroundedAndKeptAsAdded)
{
    const LossValues::Key a{"A", "EUR"};
    const LossValues::Key b{"B", "EUR"};
    LossValues values = WithRows({{a, {1.004, 2.0, 0.0, 0.0}}, {b, {3.0, 4.0, 0.0, 0.0}}});

    values.Consolidate(Testing::Reference(), "EUR");

    // 1.004 + 3.0 stays 4.004; rounding to the cent, as converted rows get, would have made it
    // 4.00.
    EXPECT_EQ(values.m_lossValues, (Row{4.004, 6.0, 0.0, 0.0}));
    // m_shifted stays empty here, yet the three accessors must still answer for such keys, with
    // the row as it was added. Callers need not ask which currency a key has.
    for (const auto shifted : {&LossValues::ShiftedUp, &LossValues::ShiftedDown, &LossValues::Chosen}) {
        EXPECT_EQ(*(values.*shifted)(a), (Row{1.004, 2.0, 0.0, 0.0}));
        EXPECT_EQ(*(values.*shifted)(b), (Row{3.0, 4.0, 0.0, 0.0}));
    }
    // Rows in the margin currency need no shifted copies.
    EXPECT_TRUE(values.m_shifted.empty());
    EXPECT_FALSE(values.m_converted);
}

TEST_F(LossValuesTest, MixedCurrenciesMarkTheObjectConverted)
{
    // The USD row sorts after the EUR row of the same code, and a later row in margin currency
    // must not clear the mark either.
    Testing::SetFxRate("USD", "EUR", 0.5, 0.0, 0.0);
    LossValues values =
        WithRows({{{"A", "USD"}, {10.0, 0.0, 0.0, 0.0}}, {{"B", "EUR"}, {1.0, 0.0, 0.0, 0.0}}});

    values.Consolidate(Testing::Reference(), "EUR");

    // 10 x 0.5 from the dollar row plus 1 from the euro row.
    EXPECT_EQ(values.m_lossValues, (Row{6.0, 0.0, 0.0, 0.0}));
    EXPECT_TRUE(values.m_converted);
}

// The search starts from a largest loss of 0 and needs a strictly higher value. Of two equal
// losses of 30 the one at index 1 wins, and rows of gains and zeros leave 0 and -1.
TEST_F(LossValuesTest, LargestLossIsTheFirstHighestPositiveLoss)
{
    struct Case {
        Row losses;
        double largest;
        int32_t index;
    };
    const Case cases[] = {
        {{10.0, 30.0, 30.0, 5.0}, 30.0, 1},
        {{0.0, 0.0, 0.0, 0.0}, 0.0, -1},
        {{-5.0, -1.0, 0.0, -3.0}, 0.0, -1},
        {{0.0, -2.0, 0.0, 7.0}, 7.0, 3},
    };
    for (const Case& c : cases) {
        // A new object for each case, since Consolidate adds to the losses already held and would
        // mix the cases.
        LossValues values = WithRows({{{"A", "EUR"}, c.losses}});
        values.Consolidate(Testing::Reference(), "EUR");
        EXPECT_EQ(values.m_largestLoss, c.largest) << ::testing::PrintToString(c.losses);
        EXPECT_EQ(values.m_largestLossIndex, c.index) << ::testing::PrintToString(c.losses);
    }
}

TEST_F(LossValuesTest, EmptyMarginCurrencyOnlySearchesTheLargestLoss)
{
    LossValues values = WithRows({{{"A", "USD"}, {50.0, 0.0, 0.0, 0.0}}});
    // Set by hand so that the result shows its source: had the row of 50 been added in, scenario
    // index 0 would win with 51 instead of index 1 with 9.
    values.m_lossValues = {1.0, 9.0, 3.0, 0.0};

    values.Consolidate(Testing::Reference(), "");

    EXPECT_EQ(values.m_lossValues, (Row{1.0, 9.0, 3.0, 0.0}));
    EXPECT_EQ(values.m_largestLoss, 9.0);
    EXPECT_EQ(values.m_largestLossIndex, 1);
    EXPECT_EQ(Common::WarningCount(), 0);
}

// Consolidate does not clear m_lossValues first, so 1 and 2 become 2 and 4. Code that wants a new
// total must start from a fresh or newly assigned object.
TEST_F(LossValuesTest, SecondConsolidateAddsTheKeptLossesAgain)
{
    LossValues values = WithRows({{{"A", "EUR"}, {1.0, 2.0, 0.0, 0.0}}});
    values.Consolidate(Testing::Reference(), "EUR");
    values.Consolidate(Testing::Reference(), "EUR");
    EXPECT_EQ(values.m_lossValues, (Row{2.0, 4.0, 0.0, 0.0}));
}

TEST_F(LossValuesTest, UnknownRateConvertsAtOneWithAWarning)
{
    LossValues values = WithRows({{{"A", "USD"}, {12.346, 0.0, 0.0, 0.0}}});
    values.Consolidate(Testing::Reference(), "EUR");
    // The row still takes the conversion path at rate 1, so 12.346 is rounded to the cent.
    EXPECT_EQ(values.m_lossValues, (Row{12.35, 0.0, 0.0, 0.0}));
    // One warning for the row, not one per scenario or per shift direction.
    EXPECT_EQ(Common::WarningCount(), 1);
    EXPECT_STREQ(Common::GetLastLogMessage(),
                 "Potential Data Problem at line: {0}; Reason: {Can't find fx rate for USD/EUR assuming 1}");
}

TEST_F(LossValuesTest, RowFormAddsLikeOneAddPerScenario)
{
    const LossValues::Key key{"A", "EUR"};
    LossValues byRow;
    byRow.Add(key, Row{1.0, 2.0, 3.0, 4.0});
    byRow.Add(key, Row{0.5, 0.5, 0.5, 0.5});
    EXPECT_EQ(byRow.m_beforeShift.at(key), (Row{1.5, 2.5, 3.5, 4.5}));
    EXPECT_TRUE(byRow.m_shifted.empty());

    // The row form wants exactly one loss per scenario and reports the length it was given, 2 of
    // 4.
    ExpectError([&] { byRow.Add(key, Row{1.0, 2.0}); }, 10, "Internal Error: {Index Out of Bounds: m_beforeShift[2 / 4]}");
    ExpectError([&] { byRow.Add(key, 4, 1.0); }, 10, "Internal Error: {Index Out of Bounds: m_beforeShift[4 / 4]}");
    // Both rejected calls leave the row untouched; the short row is not added in part.
    EXPECT_EQ(byRow.m_beforeShift.at(key), (Row{1.5, 2.5, 3.5, 4.5}));
}

// GetBeforeShift hands out the stored row itself, so writing through the result changes what
// Consolidate will later add.
TEST_F(LossValuesTest, GetBeforeShiftCreatesAZeroRowInThatMapOnly)
{
    LossValues values;
    const LossValues::Key key{"Z", "USD"};
    EXPECT_EQ(values.GetBeforeShift(key), Row(4, 0.0));
    EXPECT_EQ(values.m_beforeShift.count(key), 1u);
    EXPECT_TRUE(values.m_shifted.empty());

    // Such a row still consolidates like any other.
    values.GetBeforeShift(key)[2] = 7.0;
    values.Consolidate(Testing::Reference(), "USD");
    EXPECT_EQ(values.m_lossValues, (Row{0.0, 0.0, 7.0, 0.0}));
    EXPECT_EQ(*values.Chosen(key), (Row{0.0, 0.0, 7.0, 0.0}));
}

// An object used for one set of rows and then assigned another (a fresh one, as the margin engine
// does for each account, or one with rows) holds exactly what the other holds, and adding and
// consolidating from there gives what the same steps give on a fresh copy: no loss, shifted row or
// largest loss of the earlier use is left, whichever keys the two uses hold.
TEST_F(LossValuesTest, AssignedObjectsWorkOnAsFreshCopiesWouldWhateverTheyHeld)
{
    Testing::SetFxRate("USD", "EUR", 0.8, 0.05, 0.05);
    using Rows = std::vector<std::pair<LossValues::Key, Row>>;
    const Rows none;
    // In euros these sum to 9.56, -3.84, 8.20 and 50.84, so the largest loss is at index 3. The
    // next set peaks at index 1 with 7 x 0.84 = 5.88, and a largest loss left from this one would
    // show.
    const Rows two = {{{"A", "USD"}, {9.0, -9.0, 5.0, 1.0}}, {{"B", "EUR"}, {2.0, 3.0, 4.0, 50.0}}};
    const Rows three = {{{"A", "EUR"}, {1.0, 0.0, 0.0, 0.0}},
                        {{"C", "USD"}, {0.0, 7.0, 0.0, 0.0}},
                        {{"D", "EUR"}, {0.0, 0.0, -3.0, 0.0}}};
    // Holds euros only, so a converted mark left over from the dollar row of the earlier use would
    // be noticed.
    const Rows oneOfTwo = {{{"B", "EUR"}, {0.0, 1.0, 0.0, 0.0}}};
    const struct {
        const Rows* held;
        const Rows* assigned;
        const Rows* added;
    } cases[] = {
        {&two, &none, &three}, {&three, &none, &oneOfTwo}, {&two, &none, &two},  {&none, &none, &two},
        {&two, &three, &two},  {&three, &two, &none},      {&two, &two, &three}, {&three, &none, &none},
    };
    const auto sameAs = [](const LossValues& value, const LossValues& expected) {
        EXPECT_EQ(value.m_lossValues, expected.m_lossValues);
        EXPECT_EQ(value.m_beforeShift, expected.m_beforeShift);
        // The loop below visits just the expected keys; comparing the sizes first catches
        // additional rows left in the value.
        EXPECT_EQ(value.m_shifted.size(), expected.m_shifted.size());
        for (const auto& [key, rows] : expected.m_shifted) {
            EXPECT_EQ(*value.ShiftedUp(key), rows.m_up);
            EXPECT_EQ(*value.ShiftedDown(key), rows.m_down);
            EXPECT_EQ(*value.Chosen(key), rows.m_chosen);
        }
        EXPECT_EQ(value.m_largestLoss, expected.m_largestLoss);
        EXPECT_EQ(value.m_largestLossIndex, expected.m_largestLossIndex);
        EXPECT_EQ(value.m_converted, expected.m_converted);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.held->size()) + " held, " + std::to_string(c.assigned->size()) +
                     " assigned, " + std::to_string(c.added->size()) + " added");
        LossValues used = WithRows(*c.held);
        used.Consolidate(Testing::Reference(), "EUR");
        LossValues source = WithRows(*c.assigned);
        // An empty set stays unconsolidated, so that source is an object straight from its
        // constructor. The other sets arrive with a total, to which the later Consolidate adds
        // again.
        if (!c.assigned->empty()) {
            source.Consolidate(Testing::Reference(), "EUR");
        }
        // Kept to show that the assignment does not change the object it reads from.
        const LossValues before = source;

        used = source;
        sameAs(used, source);
        sameAs(source, before);

        // Copy-constructed, so it has the same contents as used but none of its history.
        LossValues fresh = source;
        for (LossValues* value : {&used, &fresh}) {
            for (const auto& [key, row] : *c.added) {
                value->Add(key, row);
            }
            value->Consolidate(Testing::Reference(), "EUR");
        }
        sameAs(used, fresh);
    }
}

// The rows of the earlier use serve the keys added after an assignment of a fresh object.
TEST_F(LossValuesTest, AssignmentOfAFreshObjectKeepsTheRowsForNewKeys)
{
    LossValues used = WithRows({{{"A", "EUR"}, {1.0, 2.0, 3.0, 4.0}}});
    // A capacity that no new row of four scenarios has tells the kept row apart.
    used.m_beforeShift.begin()->second.reserve(64);
    // Taken after the reserve, which may move the losses to other memory.
    const double* const held = used.m_beforeShift.begin()->second.data();
    const LossValues fresh;
    used = fresh;
    EXPECT_TRUE(used.m_beforeShift.empty());
    Row& row = used.GetBeforeShift({"Q", "EUR"});
    EXPECT_EQ(row.data(), held);
    EXPECT_GE(row.capacity(), 64u);
    // The reused row must come back with four zeros and not with the 1, 2, 3, 4 it held.
    EXPECT_EQ(row, Row(4, 0.0));
}

// Index 3 is the last of four scenarios; index 4 equals the row length and is already outside.
TEST_F(LossValuesTest, GetOutsideTheScenariosRaisesError10)
{
    LossValues values;
    values.m_lossValues[3] = 2.5;
    EXPECT_EQ(values.Get(3), 2.5);
    ExpectError([&] { values.Get(4); }, 10, "Internal Error: {Index Out of Bounds: m_lossValues[4 / 4]}");
}

} // namespace
} // namespace Tolvarin::Calc
