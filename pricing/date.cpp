/*
 * Turns date text or numeric parts into a checked calendar date and does day, month and weekday
 * arithmetic on it. Both constructors end in Validate, which first sets the weekday; NextDay then
 * steps it by one, while AddMonths works it out anew. Weekdays and day differences rest on the
 * same serial day count, DayNumber. The Good Friday test derives Easter from the full moon table
 * and keeps the answer by year inside the date object.
 */
#include "pricing/date.h"

#include <cstdio>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"

namespace Tolvarin::Common {

namespace {

constexpr uint32_t LastYear = 9999;

// Paschal full moon dates by golden number (year mod 19 + 1), as (month, day): the Gregorian
// table that holds for the years 1900 to 2199, applied to every year.
constexpr std::pair<uint32_t, uint32_t> PaschalFullMoons[19] = {
    {4, 14}, {4, 3},  {3, 23}, {4, 11}, {3, 31}, {4, 18}, {4, 8},  {3, 28}, {4, 16}, {4, 5},
    {3, 25}, {4, 13}, {4, 2},  {3, 22}, {4, 10}, {3, 30}, {4, 17}, {4, 7},  {3, 27}};

bool IsLeapYear(uint32_t year)
{
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

uint32_t MonthLength(uint32_t month, uint32_t year)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return IsLeapYear(year) ? 29 : 28;
    default:
        return 31;
    }
}

// Days from 1 January 1970 to the date in the proleptic Gregorian calendar; a day beyond the
// month's length counts on into the following months.
int64_t DayNumber(uint32_t year, uint32_t month, uint32_t day)
{
    // January and February count as months 10 and 11 of the year before, so a leap day is the last
    // day of the shifted year.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;  // March is month 0
    // The fraction gives the days before the shifted month: 31 for April (155 / 5) and 61 for May
    // (308 / 5, rounded down).
    const int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + static_cast<int64_t>(day) - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1 January 1970 the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

uint32_t NumberAt(const std::string& text, size_t position, size_t length)
{
    const char* begin = text.data() + position;
    return ParseNumber<uint32_t>(begin, begin + length);
}

} // namespace

Date::Date(const std::string& text, bool dayZeroIsOne)
{
    // The length is tested before any separator is indexed, which also keeps every slice given to
    // NumberAt inside the text.
    if (text.size() == 8) {
        m_year = NumberAt(text, 0, 4);
        m_month = NumberAt(text, 4, 2);
        m_day = NumberAt(text, 6, 2);
    } else if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        m_year = NumberAt(text, 0, 4);
        m_month = NumberAt(text, 5, 2);
        m_day = NumberAt(text, 8, 2);
    } else if (text.size() == 10 && text[2] == '/' && text[5] == '/') {
        m_day = NumberAt(text, 0, 2);
        m_month = NumberAt(text, 3, 2);
        m_year = NumberAt(text, 6, 4);
    } else {
        ZEQ_THROW(Message(300).Arg(text));
    }
    // This has to come before Validate, which rejects day 0.
    if (dayZeroIsOne && m_day == 0) {
        m_day = 1;
    }
    Validate(text);
}

Date::Date(uint32_t year, uint32_t month, uint32_t day) : m_day(day), m_month(month), m_year(year)
{
    Validate(FormatUnsigned(year) + "/" + FormatUnsigned(month) + "/" + FormatUnsigned(day));
}

void Date::Validate(const std::string& errorArgument)
{
    if (m_year < 1 || m_year > LastYear || m_month < 1 || m_month > 12 || m_day < 1 ||
        m_day > MonthLength(m_month, m_year)) {
        ZEQ_THROW(Message(300).Arg(errorArgument));
    }
    m_weekDay = DayOfWeek(m_day, m_month, m_year);
}

std::string Date::ToString(bool dayAs00) const
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u", static_cast<unsigned>(m_year), static_cast<unsigned>(m_month),
                  dayAs00 ? 0u : static_cast<unsigned>(m_day));
    return text;
}

void Date::AddMonths(uint32_t n)
{
    // At most 11 months are added here, so one subtraction of 12 is enough: November 2023 plus 14
    // becomes month 13 of 2024, then January 2025.
    m_month += n % 12;
    m_year += n / 12;
    if (m_month > 12) {
        m_year += 1;
        m_month -= 12;
    }
    m_weekDay = DayOfWeek(m_day, m_month, m_year);
}

void Date::NextDay()
{
    ++m_day;
    if (m_day > MonthLength(m_month, m_year)) {
        m_day = 1;
        ++m_month;
        if (m_month > 12) {
            m_month = 1;
            ++m_year;
        }
    }
    m_weekDay = (m_weekDay + 1) % 7;
}

uint32_t Date::DaysInMonth() const
{
    return MonthLength(m_month, m_year);
}

bool Date::IsGoodFriday() const
{
    // This const method may insert into the mutable map, so threads sharing one date object need a
    // lock around it.
    auto found = m_goodFridays.find(m_year);
    if (found == m_goodFridays.end()) {
        found = m_goodFridays.emplace(m_year, GoodFriday(m_year)).first;
    }
    return found->second.first == m_month && found->second.second == m_day;
}

uint32_t Date::DayOfWeek(uint32_t day, uint32_t month, uint32_t year)
{
    // 1 January 1970 was a Thursday.
    const int64_t days = DayNumber(year, month, day);
    // The remainder is negative before 1970, hence the added 7; the 4 is Thursday. Day -1 gives
    // (-1 + 7 + 4) % 7 = 3, a Wednesday.
    const int64_t weekDay = (days % 7 + 7 + 4) % 7;
    return static_cast<uint32_t>(weekDay);
}

std::pair<uint32_t, uint32_t> Date::GoodFriday(uint32_t year)
{
    const std::pair<uint32_t, uint32_t> fullMoon = PaschalFullMoons[year % 19];
    // Days counted from the last day of February: 1 March is 1, 1 April is 32.
    const uint32_t fullMoonDay = fullMoon.first == 3 ? fullMoon.second : fullMoon.second + 31;
    const uint32_t fullMoonWeekDay = DayOfWeek(fullMoon.second, fullMoon.first, year);
    // A full moon on a Sunday has weekday 0 and so moves a full week on. For 2024 the table gives
    // 25 March, a Monday: 25 + 6 = 31 is Easter and 29 March Good Friday.
    const uint32_t easterDay = fullMoonDay + (7 - fullMoonWeekDay);  // the first Sunday strictly after
    const uint32_t goodFriday = easterDay - 2;
    return goodFriday > 31 ? std::make_pair(4u, goodFriday - 31) : std::make_pair(3u, goodFriday);
}

int32_t Date::DaysDiff(Date from, Date to)
{
    return static_cast<int32_t>(DayNumber(to.m_year, to.m_month, to.m_day) -
                                DayNumber(from.m_year, from.m_month, from.m_day));
}

int32_t Date::MonthsDiff(Date from, Date to)
{
    // Signed 64-bit arithmetic lets the result go below zero; November 2023 to February 2024 gives
    // 3.
    const int64_t months = (static_cast<int64_t>(to.m_year) * 12 + to.m_month) -
                           (static_cast<int64_t>(from.m_year) * 12 + from.m_month);
    return static_cast<int32_t>(months);
}

} // namespace Tolvarin::Common
