// The short fixed-notation form against the text worked out from every digit of the value: byte
// for byte, on values chosen where integer arithmetic goes wrong first and on random ones.
#include "common/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Tolvarin::Common;

namespace {

constexpr int MostShortDecimals = 9;

// The short form's text, or "(none)" when it gives way.
std::string ShortText(double value, int decimals)
{
    char text[ShortFixedCapacity + 8];
    std::memset(text, '#', sizeof text);
    const char* const end = WriteShortFixed(text, value, decimals);
    if (end == nullptr) {
        return "(none)";
    }
    EXPECT_LE(end - text, ShortFixedCapacity);
    EXPECT_EQ(std::string(text + ShortFixedCapacity, 8), std::string(8, '#')) << "written past its room";
    return std::string(static_cast<const char*>(text), end);
}

// Whether the short form must apply: a finite value that, counted in units of its last decimal
// (rounded half away from zero), is below 2^64. Worked out in long double, whose 64-bit mantissa
// holds every double times a power of ten up to 10^9 only approximately, so values within a unit
// of the bound are left to the comparison alone.
enum class Expect { Short, GivesWay, Either };

Expect Expected(double value, int decimals)
{
    if (!std::isfinite(value) || decimals < 0 || decimals > MostShortDecimals) {
        return Expect::GivesWay;
    }
    const long double units = std::fabs(static_cast<long double>(value)) * std::pow(10.0L, decimals);
    const long double bound = std::ldexp(1.0L, 64);
    if (units < bound * (1 - 1e-15L)) {
        return Expect::Short;
    }
    if (units > bound * (1 + 1e-15L)) {
        return Expect::GivesWay;
    }
    return Expect::Either;
}

// Checks one value at some decimals: the short text, where there is one, is the digits' text, and
// AppendFixed gives it either way.
void Check(double value, int decimals)
{
    const std::string expected = FormatDoubleFromDigits(value, decimals);
    const std::string shortText = ShortText(value, decimals);
    switch (Expected(value, decimals)) {
    case Expect::Short:
        ASSERT_NE(shortText, "(none)") << std::hexfloat << value << " to " << decimals;
        break;
    case Expect::GivesWay:
        ASSERT_EQ(shortText, "(none)") << std::hexfloat << value << " to " << decimals;
        break;
    case Expect::Either:
        break;
    }
    if (shortText != "(none)") {
        ASSERT_EQ(shortText, expected) << std::hexfloat << value << " to " << decimals;
    }
    std::string appended = "x";
    AppendFixed(appended, value, decimals);
    ASSERT_EQ(appended, "x" + expected) << std::hexfloat << value << " to " << decimals;
    ASSERT_EQ(FormatDouble(value, decimals), expected) << std::hexfloat << value << " to " << decimals;
}

// Each value and its next neighbours both ways, both signs.
void AddWithNeighbours(std::vector<double>& values, double value)
{
    double below = value;
    double above = value;
    values.insert(values.end(), {value, -value});
    for (int k = 0; k < 2; ++k) {
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
        values.insert(values.end(), {below, above, -below, -above});
    }
}

std::vector<double> AwkwardValues()
{
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  infinity,
                                  -infinity,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  1e-300,
                                  1e300,
                                  0.1,
                                  -1234.56,
                                  1.005,
                                  2.675,
                                  0.0000005,
                                  -0.0000005,
                                  0.0000015,
                                  0.9999995,
                                  999999.9999995,
                                  9999999.9999995,
                                  -99999999.9999995,
                                  1e9,
                                  1e12,
                                  1e13};
    // Powers of two where the mantissa's shift changes sides, and 2^53 where doubles stop being
    // integers apart.
    for (const int power : {-1, 0, 1, 52, 53, 54, 63, 64, 65, 83, 84, 85, 127, 128}) {
        AddWithNeighbours(values, std::ldexp(1.0, power));
        AddWithNeighbours(values, std::ldexp(1.0, -power));
    }
    for (int d = 0; d <= MostShortDecimals + 1; ++d) {
        // The bound of the short form: 2^64 units of the last decimal, and a unit either side.
        const double bound = std::ldexp(1.0, 64) / std::pow(10.0, d);
        AddWithNeighbours(values, bound);
        AddWithNeighbours(values, bound * (1 - 1e-12));
        AddWithNeighbours(values, bound * 1.5);
        AddWithNeighbours(values, bound * 16);
        // Exact halves of the last decimal and carries through every digit.
        AddWithNeighbours(values, std::ldexp(3.0, -(d + 1)));
        AddWithNeighbours(values, std::ldexp(5.0, -(d + 1)) + 1000.0);
        AddWithNeighbours(values, 1.0 - std::pow(10.0, -d) / 2);
        AddWithNeighbours(values, std::pow(10.0, 6 - d) - std::pow(10.0, -d) / 2);
        AddWithNeighbours(values, 0.5 * std::pow(10.0, -d));
    }
    return values;
}

TEST(ShortFixed, AwkwardValuesAtEveryDecimals)
{
    for (const double value : AwkwardValues()) {
        for (int decimals = 0; decimals <= MostShortDecimals + 2; ++decimals) {
            Check(value, decimals);
        }
    }
}

// The result files write six decimals: random bit patterns (every kind of double), money amounts,
// exact halves and magnitudes spread over the whole range of the short form and past it.
TEST(ShortFixed, RandomValuesWithSixDecimals)
{
    std::mt19937_64 random(20261227);
    std::uniform_real_distribution<double> exponent(-14.0, 22.0);
    for (int i = 0; i < 300000; ++i) {
        double value = 0.0;
        switch (i % 5) {
        case 0: {
            const uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        case 1:
            value = static_cast<double>(static_cast<int64_t>(random() % 2000000000000) - 1000000000000) / 100.0;
            break;
        case 2:
            value = std::ldexp(static_cast<double>(static_cast<int64_t>(random() >> 11)), -static_cast<int>(random() % 80));
            break;
        case 3:
            // Odd multiples of 2^-7: exact halves of the sixth decimal and their neighbours.
            value = std::ldexp(static_cast<double>(2 * static_cast<int64_t>(random() % 1000000000) + 1), -7);
            value = std::nextafter(value, (random() % 3 == 0) ? 0.0 : ((random() % 2 == 0) ? value : 1e300));
            break;
        default:
            value = std::pow(10.0, exponent(random));
            break;
        }
        if ((random() & 1) != 0) {
            value = -value;
        }
        Check(value, 6);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(ShortFixed, GivesWayOutsideItsDecimals)
{
    for (const int decimals : {-1, 10, 13}) {
        EXPECT_EQ(ShortText(1.5, decimals), "(none)") << decimals;
    }
}

} // namespace
