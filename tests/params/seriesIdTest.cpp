/*
 * Checks how a series is ordered and used as a map key, and how a mapping from one series to
 * another keeps its fields and flags. SeriesMapping::Key() yields the SeriesId of the source
 * series, and std::map groups mappings under it through the less-than of SeriesId. The target
 * series takes no part in the key, so one source can have several targets.
 */
#include "params/seriesId.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

using Tolvarin::Params::SeriesId;
using Tolvarin::Params::SeriesMapping;

TEST(SeriesId, OrdersByExchangeContractExpiryStrikeTypeAndFlag)
{
    struct Case {
        SeriesId lower;
        SeriesId higher;
    };
    // Several rows set a later field against the deciding one: the third puts strike 500 before
    // 900 although its type P sorts after C.
    const Case cases[] = {
        {{"X", "AAA", "C", "E1", 0, false}, {"X", "AAA", "P", "E1", 0, false}},
        {{"X", "AAA", "C", "E1", 900, false}, {"X", "AAA", "C", "E2", 500, false}},
        {{"X", "AAA", "P", "E1", 500, false}, {"X", "AAA", "C", "E1", 900, false}},
        {{"X", "AAA", "C", "E1", -100, false}, {"X", "AAA", "C", "E1", 0, false}},
        {{"X", "AAA", "C", "E1", 0, false}, {"X", "AAA", "C", "E1", 0, true}},
        {{"X", "ZZZ", "C", "E1", 0, false}, {"Y", "AAA", "A", "E0", 0, false}},
        {{"X", "AAA", "Z", "E9", 9, true}, {"X", "AAB", "A", "E0", 0, false}},
        {{"X", "AAA", "C", "E1", 0, false}, {"X", "AAA", "C", "E1", 0, false}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The equal pair must stay the last row, as its position alone marks it as equal.
        const bool equal = i + 1 == std::size(cases);
        EXPECT_EQ(c.lower < c.higher, !equal) << i;
        EXPECT_FALSE(c.higher < c.lower) << i;
    }
}

TEST(SeriesId, ComparesTextByteWise)
{
    const SeriesId plain{"X", "A", "C", "E1", 0, false};
    // 0xC3 is 195 as an unsigned byte but negative as a signed char, so a signed comparison would
    // sort it before A, which is 65.
    const SeriesId high{"X", "\xC3", "C", "E1", 0, false};
    EXPECT_TRUE(plain < high);
}

TEST(SeriesMapping, TwoRecordsForOneSeriesGiveOneKeyWithBothInOrder)
{
    std::map<SeriesId, std::vector<SeriesMapping>> mappings;
    const SeriesMapping first("XEX", "AAA", "C", "20240315", 100, "XEX", "AAA", "F", "20240315", 0, 0.5, false);
    const SeriesMapping second("XEX", "AAA", "C", "20240315", 100, "XEX", "AAA", "C", "20240315", 105, 0.25, false);
    mappings[first.Key()].push_back(first);
    mappings[second.Key()].push_back(second);

    // The size checks are fatal because the lines after them dereference begin() and index the
    // list.
    ASSERT_EQ(mappings.size(), 1u);
    const auto& list = mappings.begin()->second;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].MappedContractType, "F");
    EXPECT_EQ(list[1].MappedStrikePrice, 105);
    EXPECT_EQ(list[1].CompositeDelta, 0.25);
    EXPECT_FALSE(list[0].Replaced);
    EXPECT_FALSE(list[0].Terminal);
}

TEST(SeriesMapping, FlagsAreCopiedWithTheMapping)
{
    SeriesMapping mapping("XEX", "AAA", "C", "20240315", 0, "XEX", "BBB", "C", "20240615", 0, 1.0, true);
    EXPECT_FALSE(mapping.Replaced);
    EXPECT_FALSE(mapping.Terminal);
    mapping.Replaced = true;
    mapping.Terminal = true;
    const SeriesMapping copy(mapping);
    // Starts with other values and AllStrikes false, so a checked member that the assignment left
    // out would show.
    SeriesMapping assigned("", "", "", "", 1, "", "", "", "", 2, 0.0, false);
    assigned = mapping;
    // The cast gives both pointers one type, which the braced list needs for deduction.
    for (const SeriesMapping* m : {&copy, static_cast<const SeriesMapping*>(&assigned)}) {
        EXPECT_TRUE(m->AllStrikes);
        EXPECT_TRUE(m->Replaced);
        EXPECT_TRUE(m->Terminal);
        EXPECT_EQ(m->MappedContractCode, "BBB");
        EXPECT_EQ(m->MappedExpiryDate, "20240615");
    }
    EXPECT_TRUE(copy.Key().AllStrikes);
    EXPECT_EQ(copy.Key().ContractCode, "AAA");
}
