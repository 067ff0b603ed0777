#include "common/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/errorException.h"
#include "common/field.h"
#include "tests/common/recordTestSupport.h"

using namespace Tolvarin::FileHandling;
using Tolvarin::Common::ErrorException;
using namespace RecordTestSupport;

namespace {

// The values of the line as each field reads it from the running position (a field past the end
// of the line empty), into expected; false when a field's parse fails.
template <typename FieldT>
bool ReadOneByOne(const std::vector<FieldShape>& shapes, const std::string& line, std::vector<std::string>& expected)
{
    size_t position = 0;
    try {
        for (const FieldShape& shape : shapes) {
            FieldT field = MakeField<FieldT>(shape);
            if (position < line.size()) {
                position = field.Parse(line, position);
            }
            expected.push_back(field.Value(true));
        }
    } catch (const ErrorException&) {
        return false;
    }
    return true;
}

template <typename FieldT>
class RecordTest : public ::testing::Test {};

using FieldKinds = ::testing::Types<FixedField, DelimitedField>;
TYPED_TEST_SUITE(RecordTest, FieldKinds);

TYPED_TEST(RecordTest, KeyIsTheLastNonEmptyDefaultAndDuplicateNamesMapToTheLaterField)
{
    const std::vector<FieldShape> shapes = {{"A", "", 2}, {"Key", "30", 2}, {"B", "", 3}, {"A", "", 4}};
    const Record<TypeParam> record = MakeRecord<TypeParam>("CombinedContract", shapes);
    EXPECT_EQ(record.Key(), "30");
    EXPECT_EQ(record.Name(), "CombinedContract");
    EXPECT_EQ(record.FieldIndex("A"), 3u);
    EXPECT_EQ(record.FieldIndex("B"), 2u);
    EXPECT_EQ(MakeRecord<TypeParam>("X", {{"A", "", 1}}).Key(), "");
}

TYPED_TEST(RecordTest, FieldsPastTheEndOfAShortLineAreEmpty)
{
    const std::vector<FieldShape> shapes = {{"Key", "60", 2}, {"A", "", 3}, {"B", "", 4}, {"C", "", 5}, {"D", "", 2}};
    Record<TypeParam> record = MakeRecord<TypeParam>("R", shapes);
    record.Parse(MakeLine<TypeParam>(shapes, {"60", "a", "bc"}));
    EXPECT_EQ(record["Key"].Value(true), "60");
    EXPECT_EQ(record["A"].Value(true), "a");
    EXPECT_EQ(record["B"].Value(true), "bc");
    EXPECT_EQ(record["C"].Value(true), "");
    EXPECT_EQ(record[4].Value(true), "");
    // A later line overwrites every value.
    record.Parse(MakeLine<TypeParam>(shapes, {"60", "x", "y", "z", "w"}));
    EXPECT_EQ(record["D"].Value(true), "w");
    record.Parse(MakeLine<TypeParam>(shapes, {"60"}));
    EXPECT_EQ(record["A"].Value(true), "");
}

TEST(Record, FixedFieldReachingPastTheLineGetsTheRest)
{
    Record<FixedField> record = MakeRecord<FixedField>("R", {{"A", "", 2}, {"B", "", 1}, {"C", "", 8}});
    record.Parse("ABCd e");
    EXPECT_EQ(record["A"].Value(true), "AB");
    EXPECT_EQ(record["B"].Value(true), "C");
    EXPECT_EQ(record["C"].Value(true), "d e");
}

TYPED_TEST(RecordTest, OutOfRangeIndexAndUnknownName)
{
    const Record<TypeParam> record = MakeRecord<TypeParam>("R", {{"Key", "10", 2}, {"A", "", 2}});
    ExpectError([&] { record[2]; }, 10, "Internal Error: {Index out of range: 2}");
    ExpectError([&] { record.FieldIndex("Description"); }, 13,
                "Unknown field: {Description} - truncated record?");
    ExpectError([&] { record["Description"]; }, 13, "Unknown field: {Description} - truncated record?");
}

// Two layouts of one record name: each record reads through the positions of its own fields, in
// whichever order they are parsed.
TYPED_TEST(RecordTest, LayoutsSharingANameKeepTheirOwnPositions)
{
    std::vector<FieldShape> version3 = {{"Key", "30", 2}};
    std::vector<FieldShape> version5 = {{"Key", "30", 2}};
    for (int i = 1; i <= 8; ++i) {
        version3.push_back({"F" + std::to_string(i), "", 3});
        version5.push_back({"F" + std::to_string(i), "", 3});
    }
    version3.push_back({"F9", "", 3});
    version3.push_back({"F10", "", 3});
    version3.push_back({"EndOfRiskPeriod", "", 3});
    version5.push_back({"StrategySpreadMethod", "", 3});
    version5.push_back({"F9", "", 3});
    version5.push_back({"F10", "", 3});
    version5.push_back({"EndOfRiskPeriod", "", 3});
    Record<TypeParam> v3 = MakeRecord<TypeParam>("CombinedContract", version3);
    Record<TypeParam> v5 = MakeRecord<TypeParam>("CombinedContract", version5);
    std::vector<std::string> values3(version3.size(), "x");
    std::vector<std::string> values5(version5.size(), "x");
    values3[0] = values5[0] = "30";
    values3[11] = "E3";
    values5[9] = "M5";
    values5[12] = "E5";
    for (int round = 0; round < 2; ++round) {
        v5.Parse(MakeLine<TypeParam>(version5, values5));
        v3.Parse(MakeLine<TypeParam>(version3, values3));
        EXPECT_EQ(v5.FieldIndex("StrategySpreadMethod"), 9u);
        EXPECT_EQ(v5.FieldIndex("EndOfRiskPeriod"), 12u);
        EXPECT_EQ(v3.FieldIndex("EndOfRiskPeriod"), 11u);
        EXPECT_EQ(v5["StrategySpreadMethod"].Value(true), "M5");
        EXPECT_EQ(v5["EndOfRiskPeriod"].Value(true), "E5");
        EXPECT_EQ(v3["EndOfRiskPeriod"].Value(true), "E3");
        EXPECT_THROW(v3["StrategySpreadMethod"], ErrorException);
    }
}

// A definition that gains fields after records were copied from it: the copies keep the fields
// they were made with, copies made afterwards have the new ones.
TYPED_TEST(RecordTest, DefinitionGrowingAfterCopiesLeavesTheCopiesTheirFields)
{
    std::vector<FieldShape> shapes = {{"Key", "60", 2}};
    std::vector<std::string> values = {"60"};
    for (int i = 1; i <= 16; ++i) {
        shapes.push_back({"LossValue" + std::to_string(i), "", 7});
        values.push_back(std::to_string(i * 10));
    }
    Record<TypeParam> definition = MakeRecord<TypeParam>("RiskArray", shapes);
    Record<TypeParam> before = definition;
    shapes.push_back({"LossValue17", "", 7});
    values.push_back("170");
    const std::string line = MakeLine<TypeParam>(shapes, values);
    before.Parse(line);

    definition.AddField(MakeField<TypeParam>(shapes.back()));
    Record<TypeParam> after = definition;
    after.Parse(line);

    EXPECT_FALSE(before.SameLayout(definition));
    EXPECT_TRUE(after.SameLayout(definition));
    EXPECT_EQ(before.FieldCount(), 17u);
    EXPECT_THROW(before["LossValue17"], ErrorException);
    EXPECT_EQ(before["LossValue16"].AsLong(true), 160);
    EXPECT_EQ(after.FieldIndex("LossValue17"), 17u);
    EXPECT_EQ(after["LossValue17"].AsLong(true), 170);
    EXPECT_EQ(after["LossValue16"].AsDouble(true), 160.0);
    // The definition itself, never parsed, reads empty.
    EXPECT_EQ(definition["LossValue17"].Value(true), "");
}

// Random lines of the characters that matter: a record reads every field as the field itself
// reads it from the running position (and a field past the end of the line as empty), whether the
// line is kept and split at the first look-up or copied value by value.
TYPED_TEST(RecordTest, ParsedRecordReadsAsItsFieldsOneByOne)
{
    std::mt19937 random(5);
    const char alphabet[] = {' ', ' ', 'a', 'b', '7', ',', ',', '"', '\r'};
    std::vector<FieldShape> shapes;
    for (int i = 0; i < 9; ++i) {
        shapes.push_back({"F" + std::to_string(i), i == 0 ? "K" : "", 1 + static_cast<int32_t>(random() % 9)});
    }
    Record<TypeParam> record = MakeRecord<TypeParam>("R", shapes);
    for (int round = 0; round < 20000; ++round) {
        std::string line(random() % 50, ' ');
        for (char& c : line) {
            c = alphabet[random() % sizeof(alphabet)];
        }
        std::vector<std::string> expected;
        const bool failed = !ReadOneByOne<TypeParam>(shapes, line, expected);
        Record<TypeParam> copy = record;
        try {
            copy.Parse(line);
            ASSERT_FALSE(failed) << '"' << line << '"';
        } catch (const ErrorException&) {
            ASSERT_TRUE(failed) << '"' << line << '"';
            continue;
        }
        // Read backwards, so that a value is asked before those before it were.
        for (size_t i = shapes.size(); i-- > 0;) {
            ASSERT_EQ(copy[i].Value(true), expected[i]) << ::testing::PrintToString(line) << " field " << i << " width " << shapes[i].width;
        }
        Record<TypeParam> again = copy;
        EXPECT_EQ(again[shapes.size() - 1].Value(true), expected.back());
    }
}

// Random lines, short and long (up to past the length that is split in one pass), with and
// without the characters that make a line other than plain: the values that Values gives of a
// parsed record, and that PlainValues gives of a plain line without parsing, for the first few
// fields, are those the fields read one by one; PlainValues refuses exactly the lines that are not
// plain, among them every line whose parse fails.
TYPED_TEST(RecordTest, ValuesAndPlainValuesReadAsTheFieldsOneByOne)
{
    std::mt19937 random(11);
    const char plainAlphabet[] = {' ', 'a', 'b', '7', ',', ',', ','};
    const char fullAlphabet[] = {' ', ' ', 'a', 'b', '7', ',', ',', '"', '\r'};
    std::vector<FieldShape> shapes;
    for (int i = 0; i < 12; ++i) {
        shapes.push_back({"F" + std::to_string(i), i == 0 ? "K" : "", 1 + static_cast<int32_t>(random() % 9)});
    }
    const Record<TypeParam> definition = MakeRecord<TypeParam>("R", shapes);
    std::string_view values[12];
    for (int round = 0; round < 20000; ++round) {
        const bool full = round % 3 == 0;
        std::string line(random() % 3 == 0 ? random() % 320 : random() % 60, ' ');
        for (char& c : line) {
            c = full ? fullAlphabet[random() % sizeof(fullAlphabet)] : plainAlphabet[random() % sizeof(plainAlphabet)];
        }
        if (random() % 8 == 0) {
            line += '\r';
        }
        std::vector<std::string> expected;
        const bool failed = !ReadOneByOne<TypeParam>(shapes, line, expected);
        const size_t count = random() % (shapes.size() + 1);
        const std::string shown = ::testing::PrintToString(line);
        const bool plain = Record<TypeParam>::IsPlainLine(line);
        ASSERT_EQ(definition.PlainValues(line, values, count), plain) << shown;
        if (plain) {
            ASSERT_FALSE(failed) << shown;
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(std::string(values[i]), expected[i]) << shown << " field " << i << " of " << count;
            }
        }
        Record<TypeParam> copy = definition;
        try {
            copy.ParseInPlace(line);
            ASSERT_FALSE(failed) << shown;
        } catch (const ErrorException&) {
            ASSERT_TRUE(failed) << shown;
            continue;
        }
        copy.Values(values, count);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(std::string(values[i]), expected[i]) << shown << " field " << i << " of " << count;
        }
    }
}

// Delimited lines of every length from empty to past 64 bytes, the delimiters placed at random,
// without spaces and with spaces around values at the edges of each 16 bytes, and a few that end
// with a carriage return or hold a quote: PlainValues gives, for every count of fields, the values
// the fields read one by one, and refuses only lines that are not plain.
TEST(Record, PlainValuesOfShortDelimitedLinesOfEveryLength)
{
    std::mt19937 random(29);
    std::vector<FieldShape> shapes;
    for (int i = 0; i < 14; ++i) {
        shapes.push_back({"F" + std::to_string(i), i == 0 ? "K" : "", 0});
    }
    const Record<DelimitedField> definition = MakeRecord<DelimitedField>("R", shapes);
    std::string_view values[14];
    for (size_t length = 0; length <= 80; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::string line(length, 'x');
            for (size_t i = 0; i < length; ++i) {
                line[i] = random() % 4 == 0 ? ',' : static_cast<char>('a' + random() % 26);
            }
            const int kind = round % 5;
            if (kind == 1 || kind == 2) {
                for (const size_t edge : {size_t{0}, size_t{15}, size_t{16}, size_t{31}, size_t{32}, size_t{47},
                                          size_t{48}, size_t{63}, size_t{64}}) {
                    if (edge < length && line[edge] != ',') {
                        line[edge] = ' ';
                    }
                }
            } else if (kind == 3 && length > 0) {
                line[length - 1] = '\r';
            } else if (kind == 4 && length > 0) {
                line[random() % length] = '"';
            }
            std::vector<std::string> expected;
            const bool failed = !ReadOneByOne<DelimitedField>(shapes, line, expected);
            const bool plain = Record<DelimitedField>::IsPlainLine(line);
            const std::string shown = ::testing::PrintToString(line);
            for (size_t count = 0; count <= shapes.size(); ++count) {
                ASSERT_EQ(definition.PlainValues(line, values, count), plain) << shown;
                if (!plain) {
                    continue;
                }
                ASSERT_FALSE(failed) << shown;
                for (size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(std::string(values[i]), expected[i]) << shown << " field " << i << " of " << count;
                }
            }
        }
    }
}

// Quoted values, which a line kept whole reads inside their quotes when each encloses a whole
// value, and which otherwise take the full rules: every field reads as the field itself reads it.
TEST(Record, QuotedDelimitedValuesReadAsTheFieldsReadThem)
{
    const std::vector<FieldShape> shapes = {{"Key", "60", 0}, {"A", "", 0}, {"B", "", 0}, {"C", "", 0}};
    const char* const lines[] = {
        "60,\"F\",1,2",      "60,\" F \",1,2",   "60,\"\",1,2",      "60,\"F\"x,1,2",  "60,x\"F\",1,2",
        "60,\"F,G\",1,2",    "60,\"F\"\"G\",1,2", "\"60\",\"F\",\"G\"", "60,\"F\"",       "60,1,\"F\"\r",
        "60, \"F\" ,1,2",    "60,\"\"\"\",1,2",    "60,\"F\",\"\"",    "60,\" \",\"a b\",3",
    };
    Record<DelimitedField> record = MakeRecord<DelimitedField>("R", shapes);
    for (const char* line : lines) {
        std::vector<std::string> expected;
        size_t position = 0;
        for (const FieldShape& shape : shapes) {
            DelimitedField field = MakeField<DelimitedField>(shape);
            if (position < std::strlen(line)) {
                position = field.Parse(line, position);
            }
            expected.push_back(field.Value(true));
        }
        record.Parse(line);
        for (size_t i = 0; i < shapes.size(); ++i) {
            EXPECT_EQ(record[i].Value(true), expected[i]) << line << " field " << i;
        }
    }
}

TEST(Record, UnclosedQuotePassesError12)
{
    Record<DelimitedField> record = MakeRecord<DelimitedField>("R", {{"Key", "10", 0}, {"A", "", 0}, {"B", "", 0}});
    ExpectError([&] { record.Parse("10,\"abc,d"); }, 12, "Badly formed/empty field: {10,\"abc,d}");
}

} // namespace
