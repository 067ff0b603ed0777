#include "pricing/calendar.h"

#include <gtest/gtest.h>

#include <string>

#include "pricingTestSupport.h"

using Tolvarin::Common::Calendar;
using PricingTest::RaisedError;

TEST(Calendar, IndexesCountBusinessDaysOverChristmasAndNewYear)
{
    // Friday 24 December 2021 to Tuesday 4 January 2022: Christmas and New Year fall on Saturdays
    // and take the index back by one each.
    const Calendar calendar("20211224", "20220104");
    struct Case {
        const char* date;
        int32_t index;
    };
    const Case cases[] = {
        {"20211224", 0}, {"20211225", -1}, {"20211226", -1}, {"20211227", 0}, {"20211231", 4},
        {"20220101", 3}, {"20220102", 3},  {"20220103", 4},  {"20220104", 5}, {"20220105", 6},
    };
    EXPECT_EQ(calendar.Days().size(), 13u);  // to the first day after the end
    for (const Case& c : cases) {
        EXPECT_EQ(calendar.Days().at(c.date), c.index) << c.date;
        EXPECT_EQ(calendar.BusinessDaysDiff("20211224", c.date), c.index) << c.date;
    }
    EXPECT_EQ(calendar.BusinessDaysDiff("20220104", "20211227"), -5);
}

TEST(Calendar, GoodFridayIsNotABusinessDay)
{
    // Monday 25 March 2024 to Friday 5 April 2024: Good Friday 29 March counts nothing.
    const Calendar calendar("20240325", "20240405");
    EXPECT_EQ(calendar.BusinessDaysDiff("20240328", "20240329"), 0);
    EXPECT_EQ(calendar.BusinessDaysDiff("20240325", "20240405"), 8);
}

TEST(Calendar, YearOfBusinessDays)
{
    // 2024: 262 weekdays less New Year's Day, Good Friday and Christmas, all on weekdays.
    const Calendar calendar("20240101", "20241231");
    EXPECT_EQ(calendar.BusinessDaysDiff("20240101", "20241231"), 259);
    EXPECT_EQ(calendar.Days().size(), 367u);
}

TEST(Calendar, EndsAtTheFirstDayAfterTheEndText)
{
    EXPECT_EQ(Calendar("20240105", "20240105").Days().size(), 2u);
    EXPECT_EQ(Calendar("20240105", "20240101").Days().size(), 1u);
    // The end is compared as text only: a month text ends the table at the month's first day.
    const Calendar month("20240128", "20240200");
    EXPECT_EQ(month.Days().rbegin()->first, "20240201");
    // The start may take any of the three forms; the table holds YYYYMMDD.
    EXPECT_EQ(Calendar("2024-01-05", "20240105").Days().begin()->first, "20240105");
}

TEST(Calendar, RefusesWhatItCannotHold)
{
    const auto start = RaisedError([] { Calendar calendar("20240230", "20240305"); });
    EXPECT_EQ(start.first, 300);
    EXPECT_EQ(start.second, "Invalid Date: {20240230}");
    // No day of the calendar's years sorts after this end.
    const auto end = RaisedError([] { Calendar calendar("99991230", "99999999"); });
    EXPECT_EQ(end.first, 300);
    EXPECT_EQ(end.second, "Invalid Date: {99999999}");
}

TEST(Calendar, LooksDatesUpAsWritten)
{
    const Calendar calendar("20211224", "20220104");
    const auto start = RaisedError([&] { calendar.BusinessDaysDiff("2021-12-24", "20220104"); });
    EXPECT_EQ(start.first, 300);
    EXPECT_EQ(start.second, "Invalid Date: {BusinessDaysDiff StartDate not in Calendar: 2021-12-24}");
    const auto end = RaisedError([&] { calendar.BusinessDaysDiff("20211224", "20220106"); });
    EXPECT_EQ(end.first, 300);
    EXPECT_EQ(end.second, "Invalid Date: {BusinessDaysDiff EndDate not in Calendar: 20220106}");
    // The start is looked up first.
    EXPECT_EQ(RaisedError([&] { calendar.BusinessDaysDiff("x", "y"); }).second,
              "Invalid Date: {BusinessDaysDiff StartDate not in Calendar: x}");
}
