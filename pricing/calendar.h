#ifndef TOLVARIN_PRICING_CALENDAR_H
#define TOLVARIN_PRICING_CALENDAR_H

#include <cstdint>
#include <map>
#include <string>

namespace Tolvarin::Common {

// The business-day calendar of a generation: every day from the business date to the first day
// after the last expiry, each with a running business-day index. A day adds 1 to the index, less 1
// for a Saturday or Sunday and less 1 for 1 January, Good Friday or 25 December, so a holiday on a
// weekend takes the index back by 1.
class Calendar {
public:
    // The days from the start date (index 0) until the first day whose text YYYYMMDD sorts after
    // the end text (the end is compared as text only). Error 300 when the start is not a date, or
    // when no day up to 31 December 9999 sorts after the end.
    Calendar(const std::string& start, const std::string& end);

    // Business days from the start date to the end date, both texts YYYYMMDD of the table: the
    // steps of the days after the start up to and including the end (negative when the end is
    // earlier). Error 300 when either is not in the table, the start looked up first.
    int32_t BusinessDaysDiff(const std::string& start, const std::string& end) const;

    // The table: date text to business-day index.
    const std::map<std::string, int32_t>& Days() const { return m_days; }

private:
    std::map<std::string, int32_t> m_days;
};

} // namespace Tolvarin::Common

#endif
