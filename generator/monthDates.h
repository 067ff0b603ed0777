#ifndef TOLVARIN_GENERATOR_MONTHDATES_H
#define TOLVARIN_GENERATOR_MONTHDATES_H

#include <cstdint>
#include <string>

#include "pricing/date.h"

namespace Tolvarin::Calc {

// The date steps of relative month tiers. Dates are texts YYYYMMDD; a day "00" names a month and
// is read as the 1st; results are written in the month form YYYYMM00.

// The most steps taken beyond the known expiries in search of a later tier date.
constexpr uint32_t MaxExtrapolationSteps = 1200;

// The date moved on by k months (the day kept), in the month form.
std::string ShiftMonths(const std::string& date, uint64_t k);

// The interval between a reference contract's expiries: its generic type when that is "D" (a day)
// or "M" (a month); otherwise one "M" for each month from its first expiry to its second.
std::string ExpiryInterval(const std::string& genericType, const std::string& firstExpiry,
                           const std::string& secondExpiry);

// The date moved on by one interval: "D" one day, "M" one month (the day kept), any other text as
// many months as it has characters.
void AdvanceDate(const std::string& interval, Common::Date& date);

// The expiries beyond a reference contract's known ones: its first expiry moved on i intervals.
class ExpiryExtrapolation {
public:
    ExpiryExtrapolation(const std::string& genericType, const std::string& firstExpiry,
                        const std::string& secondExpiry);

    // The first expiry moved on i intervals, in the month form (i held at a bound far beyond any
    // expiry list, so that a nonsensical position ends).
    std::string At(uint64_t i);
    // The date one interval after the last one given.
    std::string Next();

private:
    std::string m_interval;
    Common::Date m_first;
    Common::Date m_current;
};

} // namespace Tolvarin::Calc

#endif
