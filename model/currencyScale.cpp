/*
 * Answers each request for a rounding scale from a table filled on the first call, and computes
 * the scale directly when the exponent lies outside the table's range.
 */
#include "model/currencyScale.h"

#include <array>

#include "common/helpers.h"

namespace Tolvarin::Calc {

namespace {

constexpr int32_t kLowest = -16;
constexpr int32_t kHighest = 16;

double ScaleOf(int32_t currencyExponent)
{
    return Common::RoundingScale(-static_cast<double>(currencyExponent));
}

} // namespace

double CurrencyScale(int32_t currencyExponent)
{
    static const std::array<double, kHighest - kLowest + 1> scales = [] {
        std::array<double, kHighest - kLowest + 1> made{};
        for (int32_t exponent = kLowest; exponent <= kHighest; ++exponent) {
            made[static_cast<size_t>(exponent - kLowest)] = ScaleOf(exponent);
        }
        return made;
    }();
    if (currencyExponent < kLowest || currencyExponent > kHighest) {
        return ScaleOf(currencyExponent);
    }
    // Subtracting the lowest exponent makes the index start at 0: exponent -2 reads entry 14,
    // which holds 100.
    return scales[static_cast<size_t>(currencyExponent - kLowest)];
}

} // namespace Tolvarin::Calc
