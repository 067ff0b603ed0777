/*
 * Reads a decimal number from text, working out short plain forms itself and leaving the rest to
 * the general parser.
 */
#include "generator/decimalText.h"

#include <cstdint>

#include "common/helpers.h"

namespace Tolvarin::Calc {

namespace {

constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Whole numbers below 10^15 are exact in a double.
constexpr int MaxDigits = 15;

} // namespace

double DecimalValue(std::string_view text)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        ++i;
    }
    uint64_t whole = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            whole = whole * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
            fraction += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            // A second point, an exponent or a blank pushes the count over the limit, which sends
            // the whole text to the general parser.
            digits = MaxDigits + 1;
            break;
        }
    }
    if (digits == 0 || digits > MaxDigits) {
        return Common::ParseNumber<double>(text.data(), text.data() + text.size());
    }
    // For "-12.345", whole is 12345 and fraction is 3, giving 12345 / 1000, negated afterwards so
    // that "-0" keeps its sign.
    const double value = static_cast<double>(whole) / PowersOfTen[fraction];
    return negative ? -value : value;
}

} // namespace Tolvarin::Calc
