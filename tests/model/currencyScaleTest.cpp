#include "model/currencyScale.h"

#include <gtest/gtest.h>

#include "common/helpers.h"

namespace Tolvarin::Calc {
namespace {

// Every exponent, inside the worked-out range and past both its ends, scales exactly as the
// rounding helper does for the currency's decimals.
TEST(CurrencyScale, EqualsTheRoundingScaleOfTheCurrencyDecimals)
{
    for (int32_t exponent = -40; exponent <= 40; ++exponent) {
        EXPECT_EQ(CurrencyScale(exponent), Common::RoundingScale(-static_cast<double>(exponent))) << exponent;
    }
    EXPECT_EQ(CurrencyScale(-2), 100.0);
    EXPECT_EQ(CurrencyScale(0), 1.0);
    EXPECT_EQ(CurrencyScale(3), 0.001);
}

} // namespace
} // namespace Tolvarin::Calc
