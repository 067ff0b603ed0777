/*
 * Moves expiry dates on by months or by a contract's own interval. ExpiryInterval encodes the step
 * as text, AdvanceDate applies it once, and ExpiryExtrapolation repeats it from the first expiry,
 * with At setting the position from which Next carries on.
 */
#include "generator/monthDates.h"

#include <cstdint>

namespace Tolvarin::Calc {

namespace {

// Positions further ahead than this many intervals are taken at this many (a thousand years of
// monthly expiries).
constexpr uint64_t MaxIntervals = 12000;

} // namespace

std::string ShiftMonths(const std::string& date, uint64_t k)
{
    Common::Date shifted(date, true);
    // The bound is applied before the cast, so a huge k cannot wrap to a small number of months.
    shifted.AddMonths(static_cast<uint32_t>(k < MaxIntervals ? k : MaxIntervals));
    return shifted.ToString(true);
}

std::string ExpiryInterval(const std::string& genericType, const std::string& firstExpiry,
                           const std::string& secondExpiry)
{
    if (genericType == "D" || genericType == "M") {
        return genericType;
    }
    const int32_t months = Common::Date::MonthsDiff(Common::Date(firstExpiry, true), Common::Date(secondExpiry, true));
    // Expiries 20240300 and 20240600 give "MMM"; a difference of zero or less gives an empty text,
    // with which AdvanceDate adds no months.
    return std::string(months > 0 ? static_cast<size_t>(months) : 0, 'M');
}

void AdvanceDate(const std::string& interval, Common::Date& date)
{
    if (interval == "D") {
        date.NextDay();
    } else if (interval == "M") {
        date.AddMonths(1);
    } else {
        date.AddMonths(static_cast<uint32_t>(interval.size()));
    }
}

ExpiryExtrapolation::ExpiryExtrapolation(const std::string& genericType, const std::string& firstExpiry,
                                         const std::string& secondExpiry)
    : m_interval(ExpiryInterval(genericType, firstExpiry, secondExpiry)),
      m_first(firstExpiry, true),
      m_current(m_first)
{
}

std::string ExpiryExtrapolation::At(uint64_t i)
{
    m_current = m_first;
    const uint64_t steps = i < MaxIntervals ? i : MaxIntervals;
    for (uint64_t step = 0; step < steps; ++step) {
        AdvanceDate(m_interval, m_current);
    }
    // With interval "D", neighbouring positions often give the same text, as the month form drops
    // the day.
    return m_current.ToString(true);
}

std::string ExpiryExtrapolation::Next()
{
    AdvanceDate(m_interval, m_current);
    return m_current.ToString(true);
}

} // namespace Tolvarin::Calc
