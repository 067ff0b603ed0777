/*
 * Builds the default currency look-up from two virtual calls.
 */
#include "model/referenceData.h"

namespace Tolvarin::Calc {

ReferenceData::~ReferenceData() = default;

bool ReferenceData::FindCurrencyExponent(const std::string& currencyCode, int32_t& exponent) const
{
    // Checked first, since CurrencyExponent warns on a missing currency; exponent then stays
    // untouched.
    if (!KnownCurrency(currencyCode)) {
        return false;
    }
    exponent = CurrencyExponent(currencyCode);
    return true;
}

} // namespace Tolvarin::Calc
