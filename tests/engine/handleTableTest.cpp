// The flat table that finds a margin run's series look-ups by the handles of a position's codes:
// every key filed finds its own value through the table's growth, keys one handle apart are told
// apart, and keys never filed find nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "engine/seriesLookups.h"

using Tolvarin::Calc::HandleTable;

namespace {

TEST(HandleTable, EveryKeyFindsItsOwnValueAsTheTableGrows)
{
    using Table = HandleTable<int>;
    Table table;
    // Keys that share three handles and differ in the fourth, in each place, the empty code's 0
    // among them.
    std::vector<Table::Handles> keys;
    for (uint32_t n = 0; n < 1500; ++n) {
        keys.push_back({{n, 7, 7, 7}});
        keys.push_back({{7, n + 1, 7, 7}});
        keys.push_back({{7, 7, n * 4096, 7}});
        keys.push_back({{7, 7, 7, n == 7 ? 0u : n}});
    }
    std::deque<int> values;
    std::map<Table::Handles, int> expected;
    EXPECT_EQ(table.Find(keys[0], Table::Hash(keys[0])), nullptr);
    for (const Table::Handles& key : keys) {
        if (expected.count(key) != 0) {
            continue;  // {7, 7, 7, 7} comes up in each place
        }
        ASSERT_EQ(table.Find(key, Table::Hash(key)), nullptr);
        values.push_back(static_cast<int>(values.size()));
        expected[key] = values.back();
        table.Add(key, Table::Hash(key), values.back());
    }
    EXPECT_EQ(table.Size(), expected.size());
    for (const auto& [key, value] : expected) {
        const int* found = table.Find(key, Table::Hash(key));
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(*found, value);
    }
    for (const Table::Handles& missing :
         {Table::Handles{{1500, 7, 7, 7}}, Table::Handles{{7, 7, 7, 1500}}, Table::Handles{{0, 0, 0, 0}},
          Table::Handles{{8, 8, 8, 8}}}) {
        EXPECT_EQ(table.Find(missing, Table::Hash(missing)), nullptr);
    }
}

} // namespace
