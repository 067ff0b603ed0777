/*
 * Tests how values are cut out of text lines, either at commas with quoting or at fixed widths,
 * and then read as text or numbers. Parse takes a line and a start position, stores the value in
 * the field and returns where the next value starts; Value and the As... readers work on that
 * stored value, so Parse has to come first. The delimited rules are also written out as a slow
 * reference function, against which random lines are compared. Field names share one process-wide
 * registry of ids.
 */
#include "common/field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/errorException.h"

using namespace Tolvarin::FileHandling;
using Tolvarin::Common::ErrorException;

namespace {

// Every value of a delimited line, as the fields of a record read it one after the other, with the
// position returned after the last one.
std::vector<std::string> SplitDelimited(const std::string& line, size_t* last = nullptr)
{
    DelimitedField field("Value", "");
    std::vector<std::string> values;
    size_t position = 0;
    // Parse returns at least position plus 1, so the loop ends. It stops as soon as the position
    // reaches the line's length, so the empty value after a trailing delimiter is not collected:
    // "a,b," gives two values.
    while (position < line.size()) {
        position = field.Parse(line, position);
        values.push_back(field.Value(true));
    }
    if (last != nullptr) {
        *last = position;
    }
    return values;
}

struct DelimitedCase {
    const char* name;
    std::string line;
    std::vector<std::string> values;
};

TEST(DelimitedField, ValuesFollowTheQuotingRules)
{
    // A doubled quote stands for one quote character, inside or outside quotes, so four quotes
    // give two. A value that is just two quotes is empty instead, but with spaces around them the
    // exception no longer applies and one quote remains. Spaces are trimmed after the quotes are
    // resolved, hence also those inside quotes.
    const DelimitedCase cases[] = {
        {"quoted delimiter", "a,\"b,c\",d", {"a", "b,c", "d"}},
        {"doubled quote unquoted", "a\"\"b", {"a\"b"}},
        {"doubled quote quoted", "\"a\"\"b\"", {"a\"b"}},
        {"four quotes", "\"\"\"\"", {"\"\""}},
        {"two quotes are empty", "\"\",x", {"", "x"}},
        {"two quotes before the line end's CR", "x,\"\"\r", {"x", ""}},
        {"two quotes between spaces", " \"\" ", {"\""}},
        {"spaces inside quotes", "\" ab \",c", {"ab", "c"}},
        {"CR and LF dropped", "a\rb,\"c\nd\"", {"ab", "cd"}},
        {"spaces trimmed", "  a  , b ", {"a", "b"}},
        {"quotes mid value", "ab\"c,d\"e,f", {"abc,de", "f"}},
    };
    for (const DelimitedCase& c : cases) {
        EXPECT_EQ(SplitDelimited(c.line), c.values) << c.name;
    }
}

TEST(DelimitedField, TrailingDelimiterGivesAnEmptyLastValueAndPositionPastTheLine)
{
    DelimitedField field("Value", "");
    const std::string line = "a,b,";
    size_t position = field.Parse(line, 0);
    EXPECT_EQ(position, 2u);
    position = field.Parse(line, position);
    EXPECT_EQ(field.Value(true), "b");
    EXPECT_EQ(position, 4u);
    // Past the end: empty, position plus 1.
    EXPECT_EQ(field.Parse(line, position), 5u);
    EXPECT_EQ(field.Value(true), "");
    EXPECT_EQ(field.Parse("a,b", 2), 4u);  // the last value of a line returns its length plus 1
}

TEST(DelimitedField, UnclosedQuoteRaises12WithTheWholeLine)
{
    DelimitedField field("Value", "");
    const std::string line = "x,\"abc";
    // The first value is well formed and parses normally; the open quote matters only when its own
    // value is reached.
    EXPECT_EQ(field.Parse(line, 0), 2u);
    try {
        field.Parse(line, 2);
        FAIL() << "no error";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.Code(), 12);
        EXPECT_STREQ(e.what(), "Badly formed/empty field: {x,\"abc}");
    }
}

TEST(DelimitedField, ExtractFieldAndKeyOfLine)
{
    std::string text = "old";
    EXPECT_EQ(DelimitedField::ExtractField("\"10\",x", 0, text), 5u);
    EXPECT_EQ(text, "10");
    EXPECT_EQ(DelimitedField::LineKey("\"10\",x", 2), "10");
    EXPECT_EQ(DelimitedField::LineKey("123,x", 2), "12");
    EXPECT_EQ(DelimitedField::LineKey("1,x", 2), "1");
    // A key length of 0 gives an empty key without raising for the open quote, while a length of 2
    // has to read the value and raises.
    EXPECT_EQ(DelimitedField::LineKey("\"unclosed", 0), "");
    EXPECT_THROW(DelimitedField::LineKey("\"unclosed", 2), ErrorException);
}

// The rules of a delimited value, step by step, as plainly as they read.
size_t ReferenceDelimited(const std::string& line, size_t position, std::string& text, bool& unclosed)
{
    text.clear();
    unclosed = false;
    if (position >= line.size()) {
        return position + 1;
    }
    bool quoting = false;
    size_t i = position;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\n' || c == '\r') {
            ++i;
        } else if (c == '"') {
            quoting = !quoting;
            ++i;
            if (i >= line.size()) {
                break;
            }
            // The quote just read has already flipped the state. A second one directly after it
            // makes the pair a literal quote, so the flip is undone: in "a""b" the value stays
            // quoted across the middle pair and ends as a"b.
            if (line[i] == '"') {
                text += '"';
                quoting = !quoting;
                ++i;
            }
        } else if (c == ',' && !quoting) {
            break;
        } else {
            text += c;
            ++i;
        }
    }
    // An open quote swallows the delimiters after it, so this is reached only at the end of the
    // line.
    if (quoting) {
        unclosed = true;
        return i + 1;
    }
    // The pair rule has turned two quotes into one, which is what an empty quoted value looks like
    // here. It counts as empty if the value is exactly two characters long, as in "",x where i is
    // 2, or if the line ends after it, which covers a CR behind the quotes.
    if (text == "\"" && (i - position == 2 || i >= line.size())) {
        text.clear();
    } else {
        const size_t first = text.find_first_not_of(' ');
        text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
    return i + 1;
}

// Random short lines of the characters that matter, every position: the fast paths read exactly
// as the plain rules do.
TEST(Fields, RandomLinesReadAsThePlainRules)
{
    // The fixed seed makes each run draw the same lines, so a failure can be repeated.
    std::mt19937 random(11);
    const char alphabet[] = {' ', ' ', ' ', 'a', 'b', ',', '"', '\r', '\n', '7'};
    DelimitedField delimited("Value", "");
    for (int round = 0; round < 20000; ++round) {
        std::string line(random() % 40, ' ');
        for (char& c : line) {
            c = alphabet[random() % sizeof(alphabet)];
        }
        // The upper bound is inclusive so that the position just past the line is tried too.
        for (size_t position = 0; position <= line.size(); ++position) {
            std::string expected;
            bool unclosed = false;
            const size_t next = ReferenceDelimited(line, position, expected, unclosed);
            try {
                EXPECT_EQ(delimited.Parse(line, position), next) << '"' << line << "\" at " << position;
                EXPECT_FALSE(unclosed) << '"' << line << "\" at " << position;
                EXPECT_EQ(delimited.Value(true), expected) << '"' << line << "\" at " << position;
            } catch (const ErrorException&) {
                // Reaching the handler is right only for an open quote; the check inside the try
                // block covers the opposite case, an open quote that raised nothing.
                EXPECT_TRUE(unclosed) << '"' << line << "\" at " << position;
            }
            if (position == 0) {
                // The record code of the line: its first value cut to the key's length.
                for (uint32_t keyLength = 0; keyLength <= 3; ++keyLength) {
                    if (unclosed) {
                        // Length 0 does not raise, so 1 takes its place; one check per line is
                        // enough.
                        EXPECT_THROW(DelimitedField::LineKey(line, keyLength == 0 ? 1 : keyLength), ErrorException);
                        break;
                    }
                    EXPECT_EQ(DelimitedField::LineKey(line, keyLength), expected.substr(0, keyLength))
                        << '"' << line << "\" key length " << keyLength;
                }
            }
            const size_t rest = line.size() - position;
            const int32_t width = static_cast<int32_t>(random() % 20);
            FixedField fixed("Value", "", width);
            if (position < line.size()) {
                std::string value = line.substr(position, static_cast<size_t>(width));
                // A leading CR empties the value wherever it stands in the line, whereas a closing
                // CR is dropped only when the width reaches the line's end. This happens before
                // trimming, so that spaces in front of the CR go as well.
                if (!value.empty() && value[0] == '\r') {
                    value.clear();
                } else if (rest <= static_cast<size_t>(width) && !value.empty() && value.back() == '\r') {
                    value.pop_back();
                }
                const size_t first = value.find_first_not_of(' ');
                value = first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(' ') - first + 1);
                // The position advances by the full width even when the line is shorter: start 5
                // and width 8 give 13 on a line of 8 characters.
                EXPECT_EQ(fixed.Parse(line, position), position + static_cast<size_t>(width));
                EXPECT_EQ(fixed.Value(true), value) << '"' << line << "\" at " << position << " width " << width;
            }
        }
    }
}

struct FixedCase {
    const char* name;
    std::string line;
    size_t position;
    int32_t width;
    std::string value;
};

TEST(FixedField, ValuesAreTheWidthsCharactersTrimmed)
{
    const FixedCase cases[] = {
        {"trimmed", "  AB  ", 0, 6, "AB"},
        {"first character the line end's CR", "AB\r", 2, 3, ""},
        {"first character a CR inside the line", "A\rBC", 1, 2, ""},
        {"cut short by the line end", "ABCDE  X", 5, 8, "X"},
        {"tab kept", "\tA ", 0, 3, "\tA"},
        {"CR inside the value kept", "A\rB", 0, 3, "A\rB"},
        // A CRLF file whose trailing spaces were trimmed: the CR is no part of the last value.
        {"line end's CR after text", "60XYZ\r", 2, 8, "XYZ"},
        {"line end's CR after spaces", "60XY \r", 2, 4, "XY"},
    };
    for (const FixedCase& c : cases) {
        FixedField field("Value", "", c.width);
        EXPECT_EQ(field.Parse(c.line, c.position), c.position + static_cast<size_t>(c.width)) << c.name;
        EXPECT_EQ(field.Value(true), c.value) << c.name;
    }
}

TEST(FixedField, KeyOfLine)
{
    EXPECT_EQ(FixedField::LineKey("60 1234", 2), "60");
    EXPECT_EQ(FixedField::LineKey("6", 2), "6");
    // Unlike a parsed value, the fixed key is not trimmed, so a leading space takes up one of its
    // characters.
    EXPECT_EQ(FixedField::LineKey(" 60", 2), " 6");
}

// One value read by every number reader.
struct NumberCase {
    std::string text;
    double asDouble;
    int32_t asLong;
    int64_t asInt64;
    uint64_t asUInt64;
    uint16_t asUShort;
};

TEST(FieldReaders, ReadTheLeadingNumberLocaleFree)
{
    // Integer readers stop at the first character that is no digit, so "1.5e2" is 150 as a double
    // but 1 as an integer. Negative values wrap in the unsigned types: -3 becomes 65536 - 3 =
    // 65533 as a 16-bit number. Positive values too large for the type give 0, as 70000 does in 16
    // bits and 3000000000 in a signed 32-bit number.
    const NumberCase cases[] = {
        {"", 0.0, 0, 0, 0, 0},
        {"42", 42.0, 42, 42, 42, 42},
        {"  42", 42.0, 42, 42, 42, 42},
        {"\t7", 7.0, 7, 7, 7, 7},
        {"12x", 12.0, 12, 12, 12, 12},
        {"x", 0.0, 0, 0, 0, 0},
        {"1.5e2", 150.0, 1, 1, 1, 1},
        {"1e", 1.0, 1, 1, 1, 1},
        {"1e+", 1.0, 1, 1, 1, 1},
        {"+5", 5.0, 5, 5, 5, 5},
        {".5", 0.5, 0, 0, 0, 0},
        {"-3.25", -3.25, -3, -3, UINT64_MAX - 2, 65533},
        {"- 3", 0.0, 0, 0, 0, 0},
        {"-1", -1.0, -1, -1, UINT64_MAX, 65535},
        {"007", 7.0, 7, 7, 7, 7},
        {"0x10", 0.0, 0, 0, 0, 0},
        {"inf", 0.0, 0, 0, 0, 0},
        {"nan", 0.0, 0, 0, 0, 0},
        {"1,5", 1.0, 1, 1, 1, 1},
        {"3000000000", 3e9, 0, 3000000000LL, 3000000000ULL, 0},
        {"70000", 70000.0, 70000, 70000, 70000, 0},
        {"20240315", 20240315.0, 20240315, 20240315, 20240315, 0},
    };
    for (const NumberCase& c : cases) {
        // The width exceeds the length of each text above, so one Parse takes in the whole of it.
        FixedField field("Number", "", 40);
        field.Parse(c.text, 0);
        EXPECT_EQ(field.AsDouble(true), c.asDouble) << '"' << c.text << '"';
        EXPECT_EQ(field.AsLong(true), c.asLong) << '"' << c.text << '"';
        EXPECT_EQ(field.AsInt64(true), c.asInt64) << '"' << c.text << '"';
        EXPECT_EQ(field.AsUInt64(true), c.asUInt64) << '"' << c.text << '"';
        EXPECT_EQ(field.AsUShort(true), c.asUShort) << '"' << c.text << '"';
    }
}

TEST(FieldReaders, EmptyValueNotAllowedRaises12NamingTheField)
{
    FixedField field("NetOpenLots", "", 5);
    field.Parse("     ", 0);
    // Lambdas without captures convert to plain function pointers, and discarding the results
    // gives the readers one common signature.
    const std::vector<void (*)(const FixedField&)> readers = {
        [](const FixedField& f) { f.Value(false); },
        [](const FixedField& f) { f.AsDouble(false); },
        [](const FixedField& f) { f.AsLong(false); },
        [](const FixedField& f) { f.AsInt64(false); },
        [](const FixedField& f) { f.AsUInt64(false); },
        [](const FixedField& f) { f.AsUShort(false); },
    };
    for (size_t i = 0; i < readers.size(); ++i) {
        try {
            readers[i](field);
            // ADD_FAILURE does not leave the test, so the remaining readers are still tried.
            ADD_FAILURE() << "reader " << i << " did not raise";
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.Code(), 12);
            EXPECT_STREQ(e.what(), "Badly formed/empty field: {NetOpenLots}");
        }
    }
    // The same stored value reads as zero or empty text once the caller allows empties; the errors
    // above did not change it.
    EXPECT_EQ(field.AsDouble(true), 0.0);
    EXPECT_EQ(field.Value(true), "");
}

// The registry lives as long as the process (the record layouts made at start-up hold ids of
// theirs), so the names here are new to it: each gets the next id, a known name its first one.
TEST(FieldNameRegistry, IdsInOrderOfFirstUse)
{
    // Construction order matters: the next id is expected for the second name, so no other new
    // name may be registered between these two. Both field kinds draw on the same registry, and
    // the default value belongs to the field, not to the shared name.
    const FixedField key("RegistryKey", "10", 2);
    const DelimitedField fileType("RegistryFileType", "");
    const DelimitedField keyAgain("RegistryKey", "15");
    EXPECT_GE(key.Id(), 1);
    EXPECT_EQ(fileType.Id(), key.Id() + 1);
    EXPECT_EQ(keyAgain.Id(), key.Id());
    EXPECT_EQ(keyAgain.Name(), "RegistryKey");
    EXPECT_EQ(keyAgain.GetDefaultValue(), "15");
    EXPECT_EQ(Field::FieldName(fileType.Id()), "RegistryFileType");
    // These ids lie just outside the valid range, 0 below the first and the other one above the
    // newest. A new name registered before this loop would make the second id valid.
    for (const int32_t id : {0, fileType.Id() + 1}) {
        try {
            Field::FieldName(id);
            ADD_FAILURE() << "no error for " << id;
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.Code(), 10);
            EXPECT_EQ(std::string(e.what()), "Internal Error: {Unable to locate Field Id in map: " + std::to_string(id) + "}");
        }
    }
}

} // namespace
