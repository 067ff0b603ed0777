#include "pricing/calendar.h"

#include "common/errorException.h"
#include "common/message.h"
#include "pricing/date.h"

namespace Tolvarin::Common {

namespace {

// The business-day step of a day: 1 for a working day, less 1 for a weekend day, less 1 for a
// holiday (1 January, Good Friday, 25 December).
int32_t BusinessDayStep(const Date& date)
{
    const int32_t weekend = date.WeekDay() == 0 || date.WeekDay() == 6 ? 1 : 0;
    const bool newYear = date.Month() == 1 && date.Day() == 1;
    const bool christmas = date.Month() == 12 && date.Day() == 25;
    const int32_t holiday = newYear || christmas || date.IsGoodFriday() ? 1 : 0;
    return 1 - weekend - holiday;
}

bool IsLastDay(const Date& date)
{
    return date.Year() == 9999 && date.Month() == 12 && date.Day() == 31;
}

} // namespace

Calendar::Calendar(const std::string& start, const std::string& end)
{
    Date date(start, false);
    std::string text = date.ToString(false);
    int32_t index = 0;
    m_days.emplace_hint(m_days.end(), text, index);
    while (!(text > end)) {
        if (IsLastDay(date)) {
            // The walk would leave the calendar's years without passing the end.
            ZEQ_THROW(Message(300).Arg(end));
        }
        date.NextDay();
        index += BusinessDayStep(date);
        text = date.ToString(false);
        m_days.emplace_hint(m_days.end(), text, index);
    }
}

int32_t Calendar::BusinessDaysDiff(const std::string& start, const std::string& end) const
{
    const auto from = m_days.find(start);
    if (from == m_days.end()) {
        ZEQ_THROW(Message(300).Arg("BusinessDaysDiff StartDate not in Calendar: " + start));
    }
    const auto to = m_days.find(end);
    if (to == m_days.end()) {
        ZEQ_THROW(Message(300).Arg("BusinessDaysDiff EndDate not in Calendar: " + end));
    }
    return to->second - from->second;
}

} // namespace Tolvarin::Common
