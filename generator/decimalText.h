#ifndef TOLVARIN_GENERATOR_DECIMALTEXT_H
#define TOLVARIN_GENERATOR_DECIMALTEXT_H

#include <string_view>

namespace Tolvarin::Calc {

// The number of a field's text as Common::ParseNumber<double> reads it, bit for bit. The plain
// decimals that make most input fields ("-12.345": a sign, at most 15 digits, a point, nothing
// else) are worked out directly: their digits as a whole number, exact in a double, divided by an
// exact power of ten give the correctly rounded value, as the general reading does. Any other text
// goes to the general reading.
double DecimalValue(std::string_view text);

} // namespace Tolvarin::Calc

#endif
