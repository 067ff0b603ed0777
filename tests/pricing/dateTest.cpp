/*
 * Holds the date class to fixed figures: how it reads and writes texts, works out weekdays, moves
 * and measures by days and months, and finds Good Friday. A date is built either from a text with
 * a flag for day 00 or from year, month and day, and its parts are then compared one by one.
 * Refused input is caught as an error code and message. AddMonths and NextDay change the date in
 * place, so checks after them depend on the calls before. Good Friday is also compared with an
 * Easter rule worked out here.
 */
#include "pricing/date.h"

#include <gtest/gtest.h>

#include <string>

#include "pricingTestSupport.h"

using Tolvarin::Common::Date;
using PricingTest::RaisedError;

namespace {

struct Ymd {
    uint32_t year, month, day;
};

// Compares the parts and not a text, so a day past the end of its month, such as 31 February, can
// be expected as it stands.
void ExpectDate(const Date& date, Ymd expected)
{
    EXPECT_EQ(date.Year(), expected.year);
    EXPECT_EQ(date.Month(), expected.month);
    EXPECT_EQ(date.Day(), expected.day);
}

// Easter Sunday by the anonymous Gregorian computus (Meeus, Jones and Butcher), independent of
// the full moon table.
Ymd ComputusEaster(uint32_t year)
{
    // For 2024: a = 10, b = 20, c = 24, h = 4, l = 5 and m = 0, so h + l + 114 = 123 gives month 3
    // and day 30 + 1 = 31, Easter on 31 March.
    const uint32_t a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    const uint32_t f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    // The 32 keeps the unsigned sum from wrapping: h is at most 29 and k at most 3.
    const uint32_t i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const uint32_t m = (a + 11 * h + 22 * l) / 451;
    const uint32_t month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return {year, month, day};
}

} // namespace

TEST(Date, ReadsTheThreeForms)
{
    struct Case {
        const char* text;
        // When set, day 00 reads as the first of the month; without it the same text is refused.
        bool dayZeroIsOne;
        Ymd expected;
    };
    const Case cases[] = {
        {"20240229", false, {2024, 2, 29}},
        {"2024-02-29", false, {2024, 2, 29}},
        {"29/02/2024", false, {2024, 2, 29}},
        {"20240100", true, {2024, 1, 1}},
        {"00010101", false, {1, 1, 1}},
        {"99991231", false, {9999, 12, 31}},
        {"20000229", false, {2000, 2, 29}},  // divisible by 400: a leap year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectDate(Date(c.text, c.dayZeroIsOne), c.expected);
    }
}

TEST(Date, RefusesTextsThatAreNotDates)
{
    const char* const texts[] = {
        "20230229",   "19000229",  "2024/02/29", "20240100", "20241301", "20240001",
        "00000101",   "2024-0229", "2024022",    "",         "20240431", "29-02-2024",
    };
    for (const char* text : texts) {
        const auto error = RaisedError([&] { Date date(text, false); });
        EXPECT_EQ(error.first, 300) << text;
        EXPECT_EQ(error.second, std::string("Invalid Date: {") + text + "}");
    }
    // With no text to quote, the message joins the three numbers by slashes, without padding.
    const auto numeric = RaisedError([] { Date date(2023, 2, 29); });
    EXPECT_EQ(numeric.first, 300);
    EXPECT_EQ(numeric.second, "Invalid Date: {2023/2/29}");
}

TEST(Date, WritesYearMonthAndDay)
{
    const Date date(2024, 3, 5);
    EXPECT_EQ(date.ToString(false), "20240305");
    EXPECT_EQ(date.ToString(true), "20240300");
    EXPECT_EQ(Date(12, 1, 9).ToString(false), "00120109");
}

TEST(Date, DayOfWeekIsGregorian)
{
    struct Case {
        Ymd date;
        uint32_t weekDay;  // 0 Sunday
    };
    const Case cases[] = {
        {{1970, 1, 1}, 4}, {{2000, 1, 1}, 6}, {{2024, 2, 29}, 4}, {{2021, 12, 25}, 6},
        {{1, 1, 1}, 1},    {{1900, 3, 1}, 4}, {{9999, 12, 31}, 5}, {{2100, 3, 1}, 1},
    };
    for (const Case& c : cases) {
        // The static call takes day, month, year, the reverse of the constructor, and a swap would
        // still compile.
        EXPECT_EQ(Date::DayOfWeek(c.date.day, c.date.month, c.date.year), c.weekDay) << c.date.year;
        EXPECT_EQ(Date(c.date.year, c.date.month, c.date.day).WeekDay(), c.weekDay) << c.date.year;
    }
}

TEST(Date, AddMonthsKeepsTheDay)
{
    Date date("20240131", false);
    date.AddMonths(13);
    ExpectDate(date, {2025, 2, 31});
    EXPECT_EQ(date.ToString(false), "20250231");
    EXPECT_EQ(date.WeekDay(), 1u);  // 3 March 2025, where the surplus days run to, is a Monday

    Date december("20241215", false);
    december.AddMonths(1);
    ExpectDate(december, {2025, 1, 15});
    Date twoYears("20241115", false);
    // 11 + 25 = 36 is a whole number of years, which must come out as December 2026 and not as
    // month 0 of 2027.
    twoYears.AddMonths(25);
    ExpectDate(twoYears, {2026, 12, 15});
}

TEST(Date, DaysAndMonthsBetweenDates)
{
    struct Case {
        const char* from;
        const char* to;
        int32_t days, months;
    };
    // Months count calendar months and ignore the day, so 31 January to 1 February is one. The
    // century has 25 leap days: 36500 + 25.
    const Case cases[] = {
        {"20240228", "20240301", 2, 1},   {"20231231", "20240101", 1, 1},  {"20240131", "20240201", 1, 1},
        {"20240115", "20240110", -5, 0},  {"20240101", "20250101", 366, 12}, {"19991231", "20991231", 36525, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to);
        EXPECT_EQ(Date::DaysDiff(Date(c.from, false), Date(c.to, false)), c.days);
        EXPECT_EQ(Date::MonthsDiff(Date(c.from, false), Date(c.to, false)), c.months);
    }
    // A day beyond its month counts on into the next.
    Date overflowing("20240131", false);
    overflowing.AddMonths(1);  // 31 February 2024
    EXPECT_EQ(Date::DaysDiff(Date("20240301", false), overflowing), 1);
    // An earlier month gives the negative difference.
    EXPECT_EQ(Date::DaysDiff(Date("20240301", false), Date("20240201", false)), -29);
    EXPECT_EQ(Date::MonthsDiff(Date("20240301", false), Date("20231201", false)), -3);
}

TEST(Date, GoodFridayFollowsTheGregorianEaster)
{
    // Easter 2018 fell on 1 April: Good Friday crosses back into March.
    EXPECT_EQ(Date::GoodFriday(2018), std::make_pair(3u, 30u));
    EXPECT_TRUE(Date("20180330", false).IsGoodFriday());
    EXPECT_FALSE(Date("20180401", false).IsGoodFriday());
    EXPECT_EQ(Date::GoodFriday(2024), std::make_pair(3u, 29u));
    EXPECT_EQ(Date::GoodFriday(2025), std::make_pair(4u, 18u));
    // The full moon table holds for 1900 to 2199.
    for (uint32_t year = 1900; year <= 2199; ++year) {
        SCOPED_TRACE(year);
        const Ymd easter = ComputusEaster(year);
        // Signed, because Easter on 1 April gives -1, which becomes 31 - 1 = 30 March.
        const int32_t back = static_cast<int32_t>(easter.day) - 2;
        const std::pair<uint32_t, uint32_t> expected =
            back >= 1 ? std::make_pair(easter.month, static_cast<uint32_t>(back))
                      : std::make_pair(3u, static_cast<uint32_t>(31 + back));
        EXPECT_EQ(Date::GoodFriday(year), expected);
        // The pair holds month first, so its second part is passed as the day.
        EXPECT_EQ(Date::DayOfWeek(expected.second, expected.first, year), 5u);
    }
}

TEST(Date, NextDayRollsMonthAndYear)
{
    Date date("20231231", false);
    date.NextDay();
    ExpectDate(date, {2024, 1, 1});
    EXPECT_EQ(date.WeekDay(), 1u);
    Date leap("20240228", false);
    leap.NextDay();
    ExpectDate(leap, {2024, 2, 29});
    leap.NextDay();
    ExpectDate(leap, {2024, 3, 1});
    // The length must be that of March, not of the February the date started in.
    EXPECT_EQ(leap.DaysInMonth(), 31u);
}
