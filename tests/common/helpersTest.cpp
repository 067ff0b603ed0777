#include "common/helpers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

using namespace Tolvarin::Common;

namespace {

// A host locale with a decimal comma and digit grouping, available on every
// machine (no installed locales needed).
class CommaNumpunct : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

enum class HostLocale { Classic, CommaFacet, German };

// Runs the number conversions under a host locale that the test installs
// globally, as a host application may do before it calls the library.
class HelpersUnderLocale : public ::testing::TestWithParam<HostLocale> {
protected:
    void SetUp() override
    {
        m_previous = std::locale();
        switch (GetParam()) {
        case HostLocale::Classic:
            break;
        case HostLocale::CommaFacet:
            std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
            break;
        case HostLocale::German:
            try {
                std::locale::global(std::locale("de_DE.UTF-8"));
            } catch (const std::runtime_error&) {
                GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
            }
            break;
        }
    }
    void TearDown() override { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};

INSTANTIATE_TEST_SUITE_P(Locales, HelpersUnderLocale,
                         ::testing::Values(HostLocale::Classic, HostLocale::CommaFacet, HostLocale::German),
                         [](const ::testing::TestParamInfo<HostLocale>& info) -> std::string {
                             switch (info.param) {
                             case HostLocale::Classic:
                                 return "Classic";
                             case HostLocale::CommaFacet:
                                 return "DecimalComma";
                             case HostLocale::German:
                                 break;
                             }
                             return "German";
                         });

template <typename T>
struct FromStringCase {
    const char* text;
    T expected;
};

TEST_P(HelpersUnderLocale, FromStringSignedIntegers)
{
    const FromStringCase<int32_t> cases[] = {
        {"", 0},          {"x", 0},
        {"  42", 42},     {" \t\r\n12", 12},
        {"12x", 12},      {"1.5e2", 1},
        {"+7", 7},        {"-7", -7},
        {"007", 7},       {"-", 0},
        {"+", 0},         {"- 5", 0},
        {"0x10", 0},      {"1,234", 1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483648", 0},  // out of range gives 0, not the type's maximum
        {"3000000000", 0},
        {"-2147483649", 0},
        {"99999999999999999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromString<int32_t>(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(FromString<int64_t>("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(FromString<int64_t>("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(FromString<int64_t>("9223372036854775808"), 0);
}

TEST_P(HelpersUnderLocale, FromStringUnsignedIntegersWrapNegatives)
{
    EXPECT_EQ(FromString<uint32_t>("-1"), 4294967295u);
    EXPECT_EQ(FromString<uint32_t>("4294967295"), 4294967295u);
    EXPECT_EQ(FromString<uint32_t>("-4294967295"), 1u);
    EXPECT_EQ(FromString<uint32_t>("4294967296"), 0u);
    EXPECT_EQ(FromString<uint64_t>("-1"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(FromString<uint64_t>("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(FromString<uint64_t>("18446744073709551616"), 0u);
    EXPECT_EQ(FromString<uint64_t>(" 20240102rest"), 20240102u);
    EXPECT_EQ(FromString<uint16_t>("65535"), 65535);
    EXPECT_EQ(FromString<uint16_t>("65536"), 0);
    EXPECT_EQ(FromString<uint16_t>("-1"), 65535);
}

TEST_P(HelpersUnderLocale, FromStringBoolReadsAnInteger)
{
    const FromStringCase<bool> cases[] = {
        {"1", true},    {"01", true},  {" 1", true},  {"1x", true},   {"+1", true},
        {"2", false},   {"0", false},  {"-1", false}, {"true", false}, {"yes", false},
        {"", false},    {"4294967297", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromString<bool>(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST_P(HelpersUnderLocale, FromStringDouble)
{
    const FromStringCase<double> cases[] = {
        {"", 0.0},        {"x", 0.0},         {"0.25", 0.25},    {"  3.5", 3.5},
        {"1.5e2", 150.0}, {"1E2", 100.0},     {"12x", 12.0},     {"1e", 1.0},
        {"1e+", 1.0},     {"2e-1x", 0.2},     {".5", 0.5},       {"5.", 5.0},
        {".", 0.0},       {"-.5", -0.5},      {"+2", 2.0},       {"1,5", 1.0},
        {"1e400", 0.0},   {"-1e400", 0.0},    {"inf", 0.0},      {"nan", 0.0},
        {"0x1p3", 0.0},   {"0.1", 0.1},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromString<double>(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_TRUE(std::signbit(FromString<double>("-0")));
}

TEST_P(HelpersUnderLocale, ToString)
{
    EXPECT_EQ(ToString(0.1), "0.1");
    EXPECT_EQ(ToString(2.0), "2");
    EXPECT_EQ(ToString(0.5), "0.5");
    EXPECT_EQ(ToString(100.0), "100");
    EXPECT_EQ(ToString(-2.5), "-2.5");
    EXPECT_EQ(ToString(123456.0), "123456");
    EXPECT_EQ(ToString(1234567.0), "1.23457e+06");
    EXPECT_EQ(ToString(0.00001), "1e-05");
    EXPECT_EQ(ToString<int32_t>(-3), "-3");
    EXPECT_EQ(ToString<int32_t>(1234567), "1234567");
    EXPECT_EQ(ToString<uint32_t>(4294967295u), "4294967295");
    // A set id written as a signed 32-bit integer.
    EXPECT_EQ(ToString<int32_t>(static_cast<int32_t>(4294967295u)), "-1");
    EXPECT_EQ(ToString<uint64_t>(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(ToString("text"), "text");
    EXPECT_EQ(ToString(std::string("a b")), "a b");
}

struct FormatCase {
    double value;
    int decimals;
    const char* expected;
};

TEST_P(HelpersUnderLocale, FormatDoubleRoundsHalfAwayFromZero)
{
    const FormatCase cases[] = {
        {1.0, 4, "1.0000"},
        {2.5, 0, "3"},
        {0.0625, 3, "0.063"},     // exact half: glibc printf gives 0.062
        {0.125, 2, "0.13"},
        {0.375, 2, "0.38"},
        {0.0078125, 6, "0.007813"},
        {1.005, 2, "1.00"},       // 1.005 is stored slightly below the half
        {-2.5, 0, "-3"},
        {-0.0625, 3, "-0.063"},
        {0.5, 0, "1"},
        {1.5, 6, "1.500000"},
        {-0.25, 6, "-0.250000"},
        {999.5, 0, "1000"},
        {-9.96, 1, "-10.0"},
        {9.9999999, 3, "10.000"},
        {123.456, 0, "123"},
        {-0.0, 2, "-0.00"},
        {0.0, 0, "0"},
        {1e20, 2, "100000000000000000000.00"},
        {0.1, 13, "0.1000000000000"},
        {2.0 / 3.0, 13, "0.6666666666667"},
        {5e-324, 3, "0.000"},
        {1.0, -1, "1"},
        // The neighbours of a half round to the nearer side, each way.
        {std::nextafter(0.0625, 0.0), 3, "0.062"},
        {std::nextafter(0.0625, 1.0), 3, "0.063"},
        {std::nextafter(-0.0078125, 0.0), 6, "-0.007812"},
        {-0.0078125, 6, "-0.007813"},
        {-1e-7, 6, "-0.000000"},
        {std::ldexp(1.0, 60) + 2048.0, 1, "1152921504606849024.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDouble(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
    }
    EXPECT_EQ(FormatDouble13(0.5), "0.5000000000000");
    EXPECT_EQ(FormatDouble4(0.00005), "0.0001");
    EXPECT_EQ(FormatDouble3(0.0625), "0.063");
}

TEST_P(HelpersUnderLocale, FormatFixedPadsThenCuts)
{
    EXPECT_EQ(FormatFixed(3.14159, 2, 6), "  3.14");
    EXPECT_EQ(FormatFixed(987.654, 2, 5), "987.6");
    EXPECT_EQ(FormatFixed(-1.5, 1, 4), "-1.5");
    EXPECT_EQ(FormatFixed(0.0625, 3, 7), "  0.063");
    EXPECT_EQ(FormatFixed(12.0, 0, 0), "");
}

TEST_P(HelpersUnderLocale, FormatLong)
{
    EXPECT_EQ(FormatLong(0), "0");
    EXPECT_EQ(FormatLong(1234567), "1234567");
    EXPECT_EQ(FormatLong(std::numeric_limits<int32_t>::min()), "-2147483648");
}

struct RoundCase {
    double value;
    double decimals;
    double expected;
};

TEST_P(HelpersUnderLocale, RoundTo)
{
    const RoundCase cases[] = {
        {1e-8, 0, 0.0},   // rounded by the floor step
        {9.9e-9, 2, 0.0},  // below the threshold
        {250.0, -2, 300.0},
        {249.9, -2, 200.0},
        {-2.5, 0, -3.0},
        {0.125, 2, 0.13},
        {-1.005, 2, -1.0},  // 1.005 x 100 is slightly below 100.5
        {1.005, 2, 1.0},
        {2.675, 2, 2.68},   // 2.675 x 100 rounds up to 267.5 in double precision
        {1234.5678, 2, 1234.57},
        {-1234.5678, 0, -1235.0},
        {0.5, 0, 1.0},
    };
    for (const auto& c : cases) {
        double value = c.value;
        RoundTo(value, c.decimals);
        EXPECT_EQ(value, c.expected) << c.value << " to " << c.decimals;
    }
    // The threshold gives +0.0, also for -0.0 and tiny negatives; a small
    // negative amount that rounds to zero keeps its sign.
    for (double tiny : {-0.0, -9.9e-9, 9.9e-9}) {
        RoundTo(tiny, 2);
        EXPECT_FALSE(std::signbit(tiny));
    }
    double smallNegative = -0.4;
    RoundTo(smallNegative, 0);
    EXPECT_EQ(smallNegative, 0.0);
    EXPECT_TRUE(std::signbit(smallNegative));
}

// RoundToScale as the rounding is written out, bit for bit: the scaled magnitude rounded down
// after adding a half, divided by the scale, times the value over its magnitude.
double RoundedAsWrittenOut(double value, double scale)
{
    if (value > -1e-8 && value < 1e-8) {
        return 0.0;
    }
    const double magnitude = std::fabs(value);
    return (std::floor(scale * magnitude + 0.5) / scale) * (value / magnitude);
}

uint64_t BitsOf(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(RoundToScale, GivesTheBitsOfTheRoundingWrittenOut)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {-0.4,    0.4,   -0.5,     0.5,      -2.5,      1.005,   -1.005,    2.675,
                                  1e-8,    -1e-8, 1.5e-8,   -1.5e-8,  1e300,     -1e300,  1.7e308,   -1.7e308,
                                  infinity, -infinity, nan, -nan, std::ldexp(1.0, 52) + 0.5, -(std::ldexp(1.0, 53) + 2)};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-9.0, 15.0);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::pow(10.0, exponent(random)) * ((random() & 1) != 0 ? -1.0 : 1.0));
    }
    // Scales of the usual decimals, and those that overflow or vanish.
    const double scales[] = {1.0, 100.0, 0.01, 1e-16, 1e16, 1e-300, 1e300, 0.0, infinity};
    for (const double scale : scales) {
        for (const double value : values) {
            double rounded = value;
            RoundToScale(rounded, scale);
            const double expected = RoundedAsWrittenOut(value, scale);
            // A NaN's sign and payload follow the order in which the compiler takes the operands;
            // a NaN figure stops the run, so only being a NaN matters.
            if (std::isnan(expected)) {
                ASSERT_TRUE(std::isnan(rounded)) << value << " at scale " << scale;
                continue;
            }
            ASSERT_EQ(BitsOf(rounded), BitsOf(expected)) << value << " at scale " << scale;
        }
    }
}

// FormatDouble against exact decimal arithmetic: n / 2^j has exactly j
// decimals (n x 5^j / 10^j), so halves at every position are exercised.
TEST(FormatDouble, MatchesExactDecimalRounding)
{
    std::mt19937_64 random(20240102);
    for (int i = 0; i < 20000; ++i) {
        const int j = static_cast<int>(random() % 14);
        const int64_t n = static_cast<int64_t>(random() % (int64_t(1) << 40)) - (int64_t(1) << 39);
        const int decimals = static_cast<int>(random() % 14);
        const double value = std::ldexp(static_cast<double>(n), -j);
        // |n| x 5^j scaled to the wanted decimals, rounded half away from zero.
        __int128 scaled = n < 0 ? -static_cast<__int128>(n) : n;
        for (int k = 0; k < j; ++k) {
            scaled *= 5;
        }
        int shift = j - decimals;
        for (; shift < 0; ++shift) {
            scaled *= 10;
        }
        __int128 unit = 1;
        for (int k = 0; k < shift; ++k) {
            unit *= 10;
        }
        __int128 digits = (scaled + unit / 2) / unit;
        if (shift == 0) {
            digits = scaled;
        }
        std::string text;
        do {
            text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(digits % 10)));
            digits /= 10;
        } while (digits != 0);
        if (static_cast<int>(text.size()) <= decimals) {
            text.insert(0, static_cast<size_t>(decimals + 1) - text.size(), '0');
        }
        if (decimals > 0) {
            text.insert(text.size() - static_cast<size_t>(decimals), ".");
        }
        if (n < 0) {
            text.insert(0, "-");
        }
        ASSERT_EQ(FormatDouble(value, decimals), text) << n << " / 2^" << j << " to " << decimals;
    }
}

// Away from exact halves FormatDouble agrees with the correctly rounded C
// library output, including carries through every digit.
TEST(FormatDouble, MatchesCLibraryAwayFromHalves)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> exponent(-12.0, 12.0);
    char expected[512];
    for (int i = 0; i < 20000; ++i) {
        const double value = std::pow(10.0, exponent(random)) * ((random() & 1) != 0 ? -1.0 : 1.0);
        const int decimals = static_cast<int>(random() % 14);
        const double halves = std::ldexp(value, decimals + 1);
        if (halves == std::floor(halves)) {
            continue;  // may be an exact half
        }
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        ASSERT_EQ(FormatDouble(value, decimals), expected) << value << " to " << decimals;
    }
    EXPECT_EQ(FormatDouble(99.9999999996, 9), "100.000000000");
    EXPECT_EQ(FormatDouble(-99.9999999996, 9), "-100.000000000");
}

// Every digit of a value: the C library prints a double exactly.
std::string ExactDigits(double value)
{
    std::vector<char> digits(1500);
    std::snprintf(digits.data(), digits.size(), "%.1100f", value);
    return digits.data();
}

// Exact digits cut to the decimals, rounded half away from zero: at or past a "5" in the first
// digit cut off.
std::string ExactlyRounded(std::string text, int decimals)
{
    const size_t point = text.find('.');
    const bool up = text[point + 1 + static_cast<size_t>(decimals)] >= '5';
    text.resize(decimals == 0 ? point : point + 1 + static_cast<size_t>(decimals));
    if (up) {
        size_t i = text.size();
        for (; i > 0; --i) {
            char& c = text[i - 1];
            if (c == '.' || c == '-') {
                continue;
            }
            if (c != '9') {
                ++c;
                break;
            }
            c = '0';
        }
        if (i == 0) {
            text.insert(text[0] == '-' ? 1 : 0, "1");
        }
    }
    return text;
}

// FormatDouble writes values of at most 18 digits and 9 decimals from integer arithmetic, others
// from their full digits: both agree with the exact digits on each side of where one gives way
// to the other, at halves, at the smallest values and with carries through every digit.
TEST(FormatDouble, AgreesWithTheExactDigitsOnBothSidesOfTheShortForm)
{
    std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 1e-300, 0.5e-9, 0.5, 1.5, 2.5, -2.5, 0.05, 0.0000005,
                                  -0.0000005, 0.0000015, 0.9999995, 999999.9999995, 123456.789, -98765.4321,
                                  std::ldexp(1.0, 52) + 0.5, std::ldexp(1.0, 53), std::ldexp(1.0, 59) + 128.0,
                                  std::ldexp(1.0, 60), 1e9, 1e12, 1e15, 1e17, 1e18, 1e19, 1e300};
    for (int d = 0; d <= 10; ++d) {
        // Around the limit of the short form for each number of decimals, and halves at each place.
        const double limit = std::pow(10.0, 18 - d);
        for (const double around : {limit, limit / 10, limit * 10}) {
            double below = around;
            double above = around;
            for (int k = 0; k < 3; ++k) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, 1e300);
                values.insert(values.end(), {below, above, -below, -above});
            }
        }
        values.push_back(std::ldexp(3.0, -(d + 1)));
        values.push_back(-std::ldexp(5.0, -(d + 1)) + 1000.0);
        values.push_back(1.0 - std::pow(10.0, -d) / 2);
    }
    std::mt19937_64 random(1234);
    std::uniform_real_distribution<double> exponent(-20.0, 20.0);
    for (int i = 0; i < 3000; ++i) {
        values.push_back(std::pow(10.0, exponent(random)) * ((random() & 1) != 0 ? -1.0 : 1.0));
        values.push_back(std::ldexp(static_cast<double>(static_cast<int64_t>(random() >> 11)), -(int(random() % 70))));
    }
    for (const double value : values) {
        const std::string exact = ExactDigits(value);
        for (int decimals = 0; decimals <= 13; ++decimals) {
            const std::string expected = ExactlyRounded(exact, decimals);
            ASSERT_EQ(FormatDouble(value, decimals), expected) << std::hexfloat << value << " to " << decimals;
            std::string appended = "x";
            AppendFixed(appended, value, decimals);
            ASSERT_EQ(appended, "x" + expected);
        }
    }
}

// Where ScanNumber of a T stops in the text.
template <typename T>
long StopOf(const std::string& text)
{
    const char* stop = nullptr;
    T value{};
    ScanNumber(text.data(), text.data() + text.size(), value, &stop);
    return stop - text.data();
}

TEST(ScanNumber, StopsAfterTheNumberText)
{
    struct Case {
        const char* text;
        long doubleStop;
        long integerStop;
    };
    const Case cases[] = {
        {"  12x", 4, 4}, {"1e", 1, 1},  {"1e+5x", 4, 1}, {".", 0, 0},
        {"-.5", 3, 0},   {"x", 0, 0},   {"1.5e2,", 5, 1}, {"-", 0, 0},
        {"99999999999x", 11, 11},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StopOf<double>(c.text), c.doubleStop) << '"' << c.text << '"';
        EXPECT_EQ(StopOf<int32_t>(c.text), c.integerStop) << '"' << c.text << '"';
    }
}

TEST(ScanNumber, ReadsOnlyTheGivenRange)
{
    const char line[] = "12345,6.5e1";
    int32_t whole = 0;
    EXPECT_TRUE(ScanNumber(line, line + 3, whole));
    EXPECT_EQ(whole, 123);
    double value = 0.0;
    EXPECT_TRUE(ScanNumber(line + 6, line + 9, value));  // "6.5" without the exponent
    EXPECT_EQ(value, 6.5);
    EXPECT_FALSE(ScanNumber(line, line, whole));
    EXPECT_EQ(whole, 0);
    EXPECT_TRUE(ScanNumber(line, line + 11, whole));
    EXPECT_EQ(whole, 12345);
    EXPECT_EQ(ParseNumber<uint64_t>(line + 6, line + 11), 6u);
}

// ScanNumber of a double as it reads without any short cut: the number text found by the
// documented rules, then converted whole by from_chars.
struct DoubleScan {
    bool read = false;
    double value = 0.0;
    long stop = 0;
};

DoubleScan ScanByFromChars(const std::string& text)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = begin;
    while (p < end && std::strchr(" \t\n\v\f\r", *p) != nullptr && *p != '\0') {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p++ == '-';
    }
    const char* const start = p;
    size_t digits = 0;
    for (; p < end && digit(*p); ++p) {
        ++digits;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && digit(*p); ++p) {
            ++digits;
        }
    }
    DoubleScan scan;
    if (digits == 0) {
        return scan;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-')) {
            ++q;
        }
        if (q < end && digit(*q)) {
            while (q < end && digit(*q)) {
                ++q;
            }
            p = q;
        }
    }
    scan.stop = p - begin;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(start, p, value, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == p) {
        scan.read = true;
        scan.value = negative ? -value : value;
    }
    return scan;
}

// The same outcome, the value bit for bit.
void ExpectScannedAsFromChars(const std::string& text)
{
    const DoubleScan expected = ScanByFromChars(text);
    double value = 1.0;
    const char* stop = nullptr;
    const bool read = ScanNumber(text.data(), text.data() + text.size(), value, &stop);
    uint64_t bits = 0;
    uint64_t expectedBits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::memcpy(&expectedBits, &expected.value, sizeof expectedBits);
    ASSERT_EQ(read, expected.read) << '"' << text << '"';
    ASSERT_EQ(bits, expectedBits) << '"' << text << "\" " << std::hexfloat << value << " " << expected.value;
    ASSERT_EQ(stop - text.data(), expected.stop) << '"' << text << '"';
}

TEST(ScanNumber, DoublesAsFromCharsReadsThem)
{
    const char* const texts[] = {
        // Plain, signed, blank-led and zero-led texts.
        "0", "-0", "+0", "-0.0", "00000", "0.5", "-.5", "+.5e1", ".5", "5.", "-5.", " \t-12.50", "007.250", "0.000",
        "1.0000", "-105", "13150", "0.1", "0.2", "0.3", "1e-22", "1e22", "1e23", "1e-23", "4.35", "2.675",
        // The edges of the exact short cut: 2^53 and one past, 19 and 20 significant digits, powers of
        // ten at and past 22, leading zeros that are no significant digits.
        "9007199254740992", "9007199254740993", "9007199254740991", "-9007199254740993.0", "9007199254740992e22",
        "9007199254740992e-22", "9007199254740993e-22", "1234567890123456789", "12345678901234567890",
        "0.0000000000000000000000000001", "000000000000000000000000000012.5", "1234567890123456789e-19",
        "0.1234567890123456789", "1.00000000000000000000000000000001", "123456789012345678901234567890",
        "9999999999999999", "99999999999999999", "0.30000000000000004", "2.2250738585072014e-308",
        "4.9406564584124654e-324", "1.7976931348623157e308", "8.98846567431158e307",
        // Exponents: signs, leading zeros, many digits, none, out of range.
        "1e0", "1E+005", "1e-0005", "5e-324", "1e-400", "-1e-400", "1e400", "-1e400", "0e400", "0e-400",
        "1e99999999999999999999", "1e-99999999999999999999", "0e99999999999999999999", "12e", "12e+", "12e-x",
        "1.5e2,", "2.5E-3 ", "7e22", "7e-22", "123e20", "123e-20", "1.e5", ".e5", "0.e-3",
        // The edges of the one-pass reading of digits without exponent: 19 digits in all with leading
        // zeros and the point anywhere, 20 of them, a mantissa of 2^53 and one past it, an exponent
        // mark with and without digits after the decimals.
        "0000000000000000009", "00000000000000000009", "000000000.0000000009", "0000000000.0000000009",
        "900719925474099.2", "900719925474099.3", "-.9007199254740992", "1234567890123456.789",
        "999999999999999999.9", "5.e", "1.5E", "1.5e+", "-0.25e1", "12.34x", "  -100", "-0000.000",
        // No number, or text after it.
        "", " ", "-", "+", ".", "-.", "e5", "x1", "--1", "+-1", "1x", "1.2.3", "12,5", "1 2", "\"1\"", "inf", "nan",
        "0x10", "１",
    };
    for (const char* text : texts) {
        ExpectScannedAsFromChars(text);
    }
}

TEST(ScanNumber, RandomDecimalTextsAsFromCharsReadsThem)
{
    std::mt19937_64 random(20261227);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    std::string text;
    for (int round = 0; round < 200000; ++round) {
        text.clear();
        if (pick(8) == 0) {
            text += ' ';
        }
        const char* const signs[] = {"", "", "-", "+"};
        text += signs[pick(4)];
        const size_t zeros = pick(4) == 0 ? pick(4) : 0;
        text.append(zeros, '0');
        const size_t whole = pick(22);
        for (size_t i = 0; i < whole; ++i) {
            text += static_cast<char>('0' + pick(10));
        }
        if (pick(2) == 0) {
            text += '.';
            const size_t fraction = pick(22);
            for (size_t i = 0; i < fraction; ++i) {
                text += static_cast<char>('0' + pick(10));
            }
        }
        if (pick(3) == 0) {
            text += pick(2) == 0 ? 'e' : 'E';
            text += signs[pick(4)];
            const size_t digits = pick(4);
            for (size_t i = 0; i < digits; ++i) {
                text += static_cast<char>('0' + pick(10));
            }
        }
        if (pick(4) == 0) {
            text += ",1";
        }
        ExpectScannedAsFromChars(text);
    }
}

TEST(TextHelpers, TextTransformations)
{
    struct Case {
        std::string (*function)(const std::string&);
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {Trim, "Trim", "  a b  ", "a b"},
        {Trim, "Trim", "\t a \t", "\t a \t"},  // only spaces are removed
        {Trim, "Trim", "x\r", "x\r"},
        {Trim, "Trim", "   ", ""},
        {Trim, "Trim", "", ""},
        {ToLower, "ToLower", "RISK.CSV Az-09", "risk.csv az-09"},
        {ToUpper, "ToUpper", "risk.csv Az-09", "RISK.CSV AZ-09"},
        {ToUpper, "ToUpper", "\xe9\xc9", "\xe9\xc9"},  // bytes beyond ASCII stay
        {ToLower, "ToLower", "\xe9\xc9", "\xe9\xc9"},
        {FileNameOnly, "FileNameOnly", "data/risk.csv", "risk.csv"},
        {FileNameOnly, "FileNameOnly", "risk.csv", "risk.csv"},
        {FileNameOnly, "FileNameOnly", "data/", ""},
        {FileNameOnly, "FileNameOnly", "a/b\\c/d", "c/d"},  // a backslash takes precedence
        {FileNameOnly, "FileNameOnly", "C:\\in\\risk.txt", "risk.txt"},
        {FormatDisplayDate, "FormatDisplayDate", "20240315", "15 Mar 2024"},
        {FormatDisplayDate, "FormatDisplayDate", "20241231", "31 Dec 2024"},
        {FormatDisplayDate, "FormatDisplayDate", "20240100", "00 Jan 2024"},  // day not checked
        {FormatDisplayDate, "FormatDisplayDate", "20241315", "20241315"},
        {FormatDisplayDate, "FormatDisplayDate", "20240015", "20240015"},
        {FormatDisplayDate, "FormatDisplayDate", "2024-03-15", "2024-03-15"},
        {FormatDisplayDate, "FormatDisplayDate", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.function(c.text), c.expected) << c.name << "(\"" << c.text << "\")";
    }
}

TEST(TextHelpers, FormatNow)
{
    const std::string date = FormatNow("%Y-%m-%d");
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(FormatNow("%H:%M:%S").size(), 8u);
    EXPECT_EQ(FormatNow("%Y%m%d").size(), 8u);
    EXPECT_LE(FormatNow(std::string(200, 'x')).size(), 99u);
}

}  // namespace
