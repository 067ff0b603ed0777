#ifndef TOLVARIN_MODEL_CURRENCYSCALE_H
#define TOLVARIN_MODEL_CURRENCYSCALE_H

#include <cstdint>

namespace Tolvarin::Calc {

// The rounding scale of a currency's amounts: 10 to the power of -exponent, the value
// Common::RoundingScale gives for those decimals. The margin steps round every loss and charge to
// a currency, so the scales of the usual exponents are worked out once and looked up.
double CurrencyScale(int32_t currencyExponent);

} // namespace Tolvarin::Calc

#endif
