/*
 * Checks how a message text is built from its id and values: each Arg call replaces the first "@@"
 * left in the text with the value in braces, and Text returns the result. The cases cover number
 * widths, strings, missing or extra values, an unknown id and a host locale that groups digits.
 */
#include "common/message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <locale>
#include <string>

#include "common/errorException.h"

namespace Tolvarin::Common {
namespace {

struct ArgCase {
    const char* name;
    Message message;
    const char* text;
};

TEST(MessageTest, ArgFillsTheFirstPlaceholderWithBracedValueText)
{
    // A variable of pointer type makes the call pass a null C string, which is formatted like
    // empty text, as "{}".
    const char* const nullText = nullptr;
    // Needs more than 32 bits, so a narrowing conversion on the way would show in the text.
    const long wide = -9000000000L;
    // Filling restarts from the front on each call, so a placeholder brought in by a value is next
    // in line: "a@@b" gives "{a@@b}", then 3 turns it into "{a{3}b}" and the template's second
    // "@@" stays.
    const ArgCase cases[] = {
        {"unsigned", Message(14).Arg(200u), "The warning limit of {200} has been exceeded"},
        {"signed", Message(14).Arg(int32_t{-1}), "The warning limit of {-1} has been exceeded"},
        {"set id as signed 32-bit", Message(28).Arg(static_cast<int32_t>(4294967295u)),
         "Unknown Position Set Id: {-1}; no position set with that Id has been opened"},
        {"largest unsigned 32-bit", Message(28).Arg(uint32_t{4294967295u}),
         "Unknown Position Set Id: {4294967295}; no position set with that Id has been opened"},
        {"unsigned 64-bit", Message(24).Arg(uint64_t{18446744073709551615u}),
         "Using a risk array with strike of {18446744073709551615} instead"},
        {"signed 64-bit", Message(24).Arg(wide), "Using a risk array with strike of {-9000000000} instead"},
        {"C string", Message(10).Arg("Config has no entry for key: x"),
         "Internal Error: {Config has no entry for key: x}"},
        {"string", Message(15).Arg(std::string("risk.csv")), "Failed to open file: {risk.csv}"},
        {"empty text", Message(15).Arg(""), "Failed to open file: {}"},
        {"null text", Message(15).Arg(nullText), "Failed to open file: {}"},
        {"in order", Message(2).Arg(7).Arg("99,unknown"), "Unknown Record at line: {7}; Data: {99,unknown}"},
        {"extra value ignored", Message(11).Arg("a").Arg("b"), "Memory Allocation Failure: {a}"},
        {"no placeholder", Message(22).Arg(5), "Processing aborted by user"},
        {"missing value keeps placeholder", Message(26).Arg(16),
         "The number of scenarios defined in the header record {16} is not the same as the number of "
         "scenario records @@"},
        {"value holding a placeholder takes the next value", Message(2).Arg("a@@b").Arg(3),
         "Unknown Record at line: {a{3}b}; Data: @@"},
    };
    for (const ArgCase& entry : cases) {
        EXPECT_EQ(entry.message.Text(), entry.text) << entry.name;
    }
    EXPECT_EQ(Message(26).Code(), 26);
}

TEST(MessageTest, UnknownIdRaisesInternalError)
{
    // The constructor itself looks up the id and throws, before any Arg or Text call.
    try {
        Message message(99);
        FAIL() << "nothing thrown";
    } catch (const ErrorException& error) {
        EXPECT_EQ(error.Code(), 10);
        EXPECT_STREQ(error.what(), "Internal Error: {Unknown Resouce Id: 99}");
    }
}

// A host locale with digit grouping must not reach message texts.
struct GroupingPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3 asks for groups of three digits, so a stream using this locale would print
    // 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(MessageTest, NumbersIgnoreTheHostLocale)
{
    // The new locale owns the facet and deletes it. Streams take the global locale when they are
    // constructed, so the text has to be built while this one is installed.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    const std::string text = Message(2).Arg(1234567).Arg(uint64_t{9876543210u}).Text();
    // Restored before the check, so that the grouping does not affect gtest's own output.
    std::locale::global(previous);
    EXPECT_EQ(text, "Unknown Record at line: {1234567}; Data: {9876543210}");
}

} // namespace
} // namespace Tolvarin::Common
