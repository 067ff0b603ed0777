#ifndef TOLVARIN_PRICING_DATE_H
#define TOLVARIN_PRICING_DATE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Tolvarin::Common {

// A Gregorian calendar date read from the text of a settings or input file (YYYYMMDD, YYYY-MM-DD
// or DD/MM/YYYY), with its day of the week. A constructed date is always valid (years 1 to 9999);
// only AddMonths can leave a day beyond the length of its month. Each date keeps the Good Friday
// of every year it has been asked about, so a date walked forward day by day computes each
// Easter once.
class Date {
public:
    // Reads the text; with dayZeroIsOne a day of 00 (a month text YYYYMM00) is taken as the 1st.
    // Error 300 "Invalid Date" with the text for any other form or a date that does not exist.
    Date(const std::string& text, bool dayZeroIsOne);
    // Error 300 "Invalid Date" with year/month/day for a date that does not exist.
    Date(uint32_t year, uint32_t month, uint32_t day);

    uint32_t Day() const { return m_day; }
    uint32_t Month() const { return m_month; }
    uint32_t Year() const { return m_year; }
    // 0 for Sunday to 6 for Saturday.
    uint32_t WeekDay() const { return m_weekDay; }

    // YYYYMMDD (the year at least 4 digits); with dayAs00 the day is written "00".
    std::string ToString(bool dayAs00) const;

    // Moves the month on by n, rolling the year; the day is kept even when the new month is
    // shorter, and the day of the week is that of the date the surplus days run into.
    void AddMonths(uint32_t n);

    // Moves on to the next day, rolling month and year.
    void NextDay();

    // The length of the date's month.
    uint32_t DaysInMonth() const;

    // Whether the date is Good Friday of its year.
    bool IsGoodFriday() const;

    // The Gregorian day of the week, 0 for Sunday; a day beyond the month's length counts on into
    // the next month.
    static uint32_t DayOfWeek(uint32_t day, uint32_t month, uint32_t year);

    // Good Friday of the year as (month, day), from the Paschal full moon table by golden number.
    static std::pair<uint32_t, uint32_t> GoodFriday(uint32_t year);

    // Calendar days from `from` to `to` (negative when `to` is earlier).
    static int32_t DaysDiff(Date from, Date to);

    // Months from `from`'s month to `to`'s month; the days play no part.
    static int32_t MonthsDiff(Date from, Date to);

private:
    // Validates the parts and computes the day of the week; error 300 with the argument.
    void Validate(const std::string& errorArgument);

    uint32_t m_day;
    uint32_t m_month;
    uint32_t m_year;
    uint32_t m_weekDay = 0;
    mutable std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_goodFridays;  // year to (month, day)
};

} // namespace Tolvarin::Common

#endif
