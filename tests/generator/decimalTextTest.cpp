// The direct reading of plain decimals gives the bits of the general reading, for every form of
// text, the plain ones and those it hands on.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "common/helpers.h"
#include "generator/decimalText.h"

namespace Tolvarin::Calc {
namespace {

void ExpectSameBits(const std::string& text)
{
    const double general = Common::ParseNumber<double>(text.data(), text.data() + text.size());
    const double direct = DecimalValue(text);
    EXPECT_EQ(std::memcmp(&direct, &general, sizeof direct), 0) << '"' << text << "\": " << direct << " for " << general;
}

TEST(DecimalValue, GivesTheBitsOfTheGeneralReading)
{
    const char* texts[] = {
        // Plain decimals, the halfway and the hard to round among them.
        "0", "-0", "0.000", "-0.0", "1", "40.25", "-12.345", "0.1", "0.3", "2.675", "1.005", "0.30",
        "999999999999999", "99999999999999.9", "0.000000000000001", "123456789012345", "9007199254740993",
        "5.", ".5", "-.5", "00000000000000012.5",
        // Texts the general reading takes: too many digits, exponents, signs, spaces, words.
        "1234567890123456", "0.1234567890123456", "1e5", "1.5E-3", "+2.5", " 3.25", "3.25 ", "12x", "x12", "-",
        ".", "", "1..2", "1.2.3", "--1", "inf", "nan", "1e400", "\t7",
    };
    for (const char* text : texts) {
        ExpectSameBits(text);
    }
}

TEST(DecimalValue, GivesTheBitsOfTheGeneralReadingForRandomDecimals)
{
    std::mt19937_64 random(17);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 16);
        std::string text = random() % 4 == 0 ? "-" : "";
        const int point = static_cast<int>(random() % static_cast<uint64_t>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) {
                text += '.';
            }
            text += static_cast<char>('0' + random() % 10);
        }
        ExpectSameBits(text);
    }
}

} // namespace
} // namespace Tolvarin::Calc
