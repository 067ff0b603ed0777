#include "common/helpers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

namespace Tolvarin::Common {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips leading white space and one sign, which it reports.
const char* SkipSpaceAndSign(const char* p, const char* end, bool& negative)
{
    while (p < end && IsSpace(*p)) {
        ++p;
    }
    negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    return p;
}

void SetStop(const char** stop, const char* at)
{
    if (stop != nullptr) {
        *stop = at;
    }
}

// Decimal integer with optional sign; the magnitude must not exceed the
// type's limit for that sign (unsigned types wrap a negated magnitude).
template <typename T>
bool ScanInteger(const char* begin, const char* end, T& out, const char** stop)
{
    out = 0;
    bool negative = false;
    const char* p = SkipSpaceAndSign(begin, end, negative);
    if (p == end || !IsDigit(*p)) {
        SetStop(stop, begin);
        return false;
    }
    uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (std::is_signed<T>::value && negative) {
        limit += 1;
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; p < end && IsDigit(*p); ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (overflow) {
            continue;
        }
        if (magnitude > (limit - digit) / 10) {
            overflow = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    SetStop(stop, p);
    if (overflow) {
        return false;
    }
    // Negation in unsigned arithmetic: exact for signed types within the
    // limit, and the modular wrap-around for unsigned ones.
    const uint64_t bits = negative ? (0 - magnitude) : magnitude;
    out = static_cast<T>(bits);
    return true;
}

// The powers of ten that a double holds exactly.
constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits of a decimal text as an integer, while it has at most MaxDigits digits from its first
// that is not 0 (a number of up to 19 digits fits in 64 bits).
struct DecimalDigits {
    static constexpr int MaxDigits = 19;
    uint64_t m_value = 0;
    int m_digits = 0;
    bool m_whole = true;  // every digit is in m_value

    void Take(char c)
    {
        if (m_digits == 0 && c == '0') {
            return;
        }
        if (m_digits == MaxDigits) {
            m_whole = false;
            return;
        }
        m_value = m_value * 10 + static_cast<uint64_t>(c - '0');
        ++m_digits;
    }
};

// The common number text at p: digits with or without a point, at most DecimalDigits::MaxDigits
// of them in all and no exponent after them; gives its digits as an integer, the number of its
// decimals and its end. False for any other text, which the full reading takes.
bool ScanPlainDecimal(const char* p, const char* end, uint64_t& digits, int64_t& decimals, const char*& after)
{
    uint64_t value = 0;  // wraps past 19 digits, which are refused
    const char* q = p;
    for (; q < end && IsDigit(*q); ++q) {
        value = value * 10 + static_cast<uint64_t>(*q - '0');
    }
    const char* point = q;
    if (q < end && *q == '.') {
        for (++q; q < end && IsDigit(*q); ++q) {
            value = value * 10 + static_cast<uint64_t>(*q - '0');
        }
        decimals = q - point - 1;
    } else {
        decimals = 0;
    }
    const int64_t count = (point - p) + decimals;
    if (count == 0 || count > DecimalDigits::MaxDigits || (q < end && (*q == 'e' || *q == 'E'))) {
        return false;
    }
    digits = value;
    after = q;
    return true;
}

bool ScanDouble(const char* begin, const char* end, double& out, const char** stop)
{
    out = 0.0;
    bool negative = false;
    const char* p = SkipSpaceAndSign(begin, end, negative);
    // The value of at most 19 digits and no exponent, as the full reading below gives it: the
    // same integer (leading zeros add nothing to it) and the same power of ten.
    uint64_t plain = 0;
    int64_t decimals = 0;
    const char* after = nullptr;
    if (ScanPlainDecimal(p, end, plain, decimals, after) && plain <= (uint64_t{1} << 53) && decimals <= 22) {
        SetStop(stop, after);
        // Correctly rounded: both numbers are exact doubles, and the division rounds once.
        const double value = static_cast<double>(plain) / ExactPowersOfTen[decimals];
        out = negative ? -value : value;
        return true;
    }
    const char* numberStart = p;
    size_t digits = 0;
    DecimalDigits mantissa;
    int64_t fraction = 0;  // the digits after the point
    for (; p < end && IsDigit(*p); ++p) {
        ++digits;
        mantissa.Take(*p);
    }
    if (p < end && *p == '.') {
        ++p;
        for (; p < end && IsDigit(*p); ++p) {
            ++digits;
            ++fraction;
            mantissa.Take(*p);
        }
    }
    if (digits == 0) {
        SetStop(stop, begin);
        return false;
    }
    // The exponent belongs to the number only when it has at least one digit.
    int64_t exponent = 0;
    bool exponentShort = true;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool exponentNegative = false;
        if (q < end && (*q == '+' || *q == '-')) {
            exponentNegative = *q == '-';
            ++q;
        }
        if (q < end && IsDigit(*q)) {
            for (; q < end && IsDigit(*q); ++q) {
                if (exponent < 100000) {
                    exponent = exponent * 10 + (*q - '0');
                } else {
                    exponentShort = false;
                }
            }
            p = q;
            exponent = exponentNegative ? -exponent : exponent;
        }
    }
    SetStop(stop, p);
    double value = 0.0;
    // The value is the integer of the digits times a power of ten. When both are exact doubles,
    // one multiplication or division rounds their exact product or quotient once, to the nearest:
    // the correctly rounded value, as from_chars gives it.
    const int64_t scale = exponent - fraction;
    if (mantissa.m_whole && exponentShort && mantissa.m_value <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        const double whole = static_cast<double>(mantissa.m_value);
        value = scale >= 0 ? whole * ExactPowersOfTen[scale] : whole / ExactPowersOfTen[-scale];
        out = negative ? -value : value;
        return true;
    }
    const std::from_chars_result result =
        std::from_chars(numberStart, p, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != p) {
        return false;  // overflow or underflow beyond the double range
    }
    out = negative ? -value : value;
    return true;
}

// Copy with the letters from first to last moved by offset; bytes outside
// that range (other letters of a host code page included) stay.
std::string ShiftLetters(const std::string& text, char first, char last, int offset)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= first && c <= last) {
            c = static_cast<char>(c + offset);
        }
    }
    return result;
}

} // namespace

template <typename T>
bool ScanNumber(const char* begin, const char* end, T& out, const char** stop)
{
    return ScanInteger(begin, end, out, stop);
}

template <>
bool ScanNumber<double>(const char* begin, const char* end, double& out, const char** stop)
{
    return ScanDouble(begin, end, out, stop);
}

template <>
bool ScanNumber<bool>(const char* begin, const char* end, bool& out, const char** stop)
{
    int32_t value = 0;
    const bool read = ScanInteger(begin, end, value, stop);
    out = value == 1;
    return read;
}

template bool ScanNumber<uint16_t>(const char*, const char*, uint16_t&, const char**);
template bool ScanNumber<int32_t>(const char*, const char*, int32_t&, const char**);
template bool ScanNumber<uint32_t>(const char*, const char*, uint32_t&, const char**);
template bool ScanNumber<int64_t>(const char*, const char*, int64_t&, const char**);
template bool ScanNumber<uint64_t>(const char*, const char*, uint64_t&, const char**);

std::string FormatInteger(int64_t value)
{
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatUnsigned(uint64_t value)
{
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatGeneral(double value)
{
    char buffer[32];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string FormatLong(int32_t value)
{
    return FormatInteger(value);
}

namespace {

// Whether the binary value lies exactly halfway between two neighbours of the given decimal
// places. A value with f binary places (odd times 2 to the -f) has exactly f decimal places, the
// last a 5, so it lies halfway exactly when f is decimals + 1.
bool IsHalfway(double value, int decimals)
{
    const double above = std::ldexp(value, decimals + 1);
    const double at = std::ldexp(value, decimals);
    return std::isfinite(above) && above == std::trunc(above) && at != std::trunc(at);
}

// "00" to "99", two characters each.
struct DigitPairs {
    char text[200] = {};
    constexpr DigitPairs()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

// Writes the two digits of a number below 100 ending at end; returns their start.
char* PutPair(char* end, uint64_t pair)
{
    end -= 2;
    std::memcpy(end, kDigitPairs.text + 2 * pair, 2);
    return end;
}

// The powers of ten that 64 bits hold.
constexpr uint64_t PowersOfTen[] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u,
                                    100000000u, 1000000000u, 10000000000u, 100000000000u, 1000000000000u, 10000000000000u,
                                    100000000000000u, 1000000000000000u, 10000000000000000u, 100000000000000000u,
                                    1000000000000000000u, 10000000000000000000u};

// The number of decimal digits of a number, 1 for 0: from its number of bits times log10(2)
// (1233 / 4096, low by less than one), corrected by one comparison.
int DigitCount(uint64_t number)
{
    const uint64_t nonZero = number | 1;
    const int estimate = ((64 - __builtin_clzll(nonZero)) * 1233) >> 12;
    return estimate + (nonZero >= PowersOfTen[estimate] ? 1 : 0);
}

// The text of a magnitude counted in units of the last decimal, written at out: the sign when
// negative, the whole part, the point and the decimals. The decimals are a constant, so the
// divisions by their power of ten are multiplications; digits go from the right, two at a time.
template <int Decimals>
char* PutUnits(char* out, uint64_t units, bool negative)
{
    constexpr uint64_t unit = PowersOfTen[Decimals];
    uint64_t whole = units / unit;
    uint64_t fraction = units % unit;
    char* const end = out + (negative ? 1 : 0) + DigitCount(whole) + (Decimals > 0 ? 1 + Decimals : 0);
    char* first = end;
    for (int i = 0; i < Decimals / 2; ++i) {
        first = PutPair(first, fraction % 100);
        fraction /= 100;
    }
    if (Decimals % 2 == 1) {
        *--first = static_cast<char>('0' + fraction);
    }
    if (Decimals > 0) {
        *--first = '.';
    }
    while (whole >= 100) {
        first = PutPair(first, whole % 100);
        whole /= 100;
    }
    if (whole >= 10) {
        first = PutPair(first, whole);
    } else {
        *--first = static_cast<char>('0' + whole);
    }
    if (negative) {
        *--first = '-';
    }
    return end;
}

// PutUnits for each number of decimals from 0 to 9.
using UnitsWriter = char* (*)(char*, uint64_t, bool);
template <size_t... Decimals>
constexpr std::array<UnitsWriter, sizeof...(Decimals)> UnitsWriters(std::index_sequence<Decimals...>)
{
    return {&PutUnits<static_cast<int>(Decimals)>...};
}
constexpr std::array<UnitsWriter, 10> PutUnitsOf = UnitsWriters(std::make_index_sequence<10>());

// FormatDouble of any value, decimals at least 0.
std::string LongFixed(double value, int decimals)
{
    if (!std::isfinite(value)) {
        char buffer[8];
        const std::to_chars_result result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
        return std::string(buffer, result.ptr);
    }
    if (decimals <= 64 && !IsHalfway(value, decimals)) {
        // Not halfway: the correctly rounded digits are those rounded away from zero at the half.
        char buffer[320 + 64];
        const std::to_chars_result result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        return std::string(buffer, result.ptr);
    }
    // Correctly rounded digits far enough past the wanted ones that the digits
    // after position decimals read "5" followed only by zeros exactly when the
    // binary value lies halfway: a double that is not halfway differs from the
    // half by more than a unit in that last printed place.
    const int extra = decimals + 25;
    const int precision = decimals + extra;
    // Sign, 309 integer digits of the largest double, point, precision digits.
    const size_t capacity = 320 + static_cast<size_t>(precision);
    char stackBuffer[512];
    std::string heapBuffer;
    char* first = stackBuffer;
    if (capacity > sizeof stackBuffer) {
        heapBuffer.resize(capacity);
        first = &heapBuffer[0];
    }
    const std::to_chars_result result =
        std::to_chars(first, first + capacity, value, std::chars_format::fixed, precision);
    const ptrdiff_t digitsBegin = (*first == '-') ? 1 : 0;
    const ptrdiff_t point = (result.ptr - first) - precision - 1;
    const ptrdiff_t end = (decimals == 0) ? point : point + 1 + decimals;  // end of the kept text
    // At or past the half, including an exact half: away from zero.
    if (first[point + 1 + decimals] < '5') {
        return std::string(first, first + end);
    }
    // Add one unit in the last kept place, carrying through the point.
    ptrdiff_t i = end - 1;
    for (; i >= digitsBegin; --i) {
        if (first[i] == '.') {
            continue;
        }
        if (first[i] != '9') {
            ++first[i];
            break;
        }
        first[i] = '0';
    }
    if (i >= digitsBegin) {
        return std::string(first, first + end);
    }
    // Carry out of the leading digit: one more integer digit.
    std::string text;
    text.reserve(static_cast<size_t>(end) + 1);
    text.append(first, first + digitsBegin);
    text.push_back('1');
    text.append(first + digitsBegin, first + end);
    return text;
}

} // namespace

char* WriteShortFixed(char* out, double value, int decimals)
{
    if (decimals < 0 || decimals > 9) {
        return nullptr;
    }
    // |value| = mantissa / 2^shift exactly, the mantissa an integer below 2^53, from the bits of
    // the double: its 52 stored bits, with the leading 1 unless it is subnormal.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    if ((bits << 1) == 0) {
        // Zero, the most frequent figure: its text is copied whole, then cut.
        static constexpr char zero[] = "-0.000000000";
        std::memcpy(out, zero + (negative ? 0 : 1), 12);
        return out + (negative ? 1 : 0) + 1 + (decimals > 0 ? 1 + decimals : 0);
    }
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // At least 2^64 (infinities and NaNs included) is never below 2^64 units.
    if (biased >= 1023 + 64) {
        return nullptr;
    }
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biased != 0) {
        mantissa |= uint64_t{1} << 52;
    }
    const int shift = 1075 - (biased != 0 ? biased : 1);
    // Below 2^83; the units, |value| x 10^decimals rounded half away from zero, are exact.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * PowersOfTen[decimals];
    unsigned __int128 units = 0;
    if (shift <= 0) {
        units = scaled << -shift;  // shift is at least -11: below 2^94
    } else if (shift < 128) {
        // Adding half a unit before the cut rounds an exact half up.
        units = (scaled + (static_cast<unsigned __int128>(1) << (shift - 1))) >> shift;
    }
    // Else below half a unit: zero.
    if ((units >> 64) != 0) {
        return nullptr;
    }
    return PutUnitsOf[decimals](out, static_cast<uint64_t>(units), negative);
}

std::string FormatDoubleFromDigits(double value, int decimals)
{
    return LongFixed(value, decimals < 0 ? 0 : decimals);
}

void AppendFixed(std::string& out, double value, int decimals)
{
    if (decimals < 0) {
        decimals = 0;
    }
    char text[ShortFixedCapacity];
    const char* const end = WriteShortFixed(text, value, decimals);
    if (end != nullptr) {
        out.append(text, static_cast<size_t>(end - text));
    } else {
        out += LongFixed(value, decimals);
    }
}

std::string FormatDouble(double value, int decimals)
{
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

std::string FormatFixed(double value, int decimals, int width)
{
    std::string text = FormatDouble(value, decimals);
    if (width < 0) {
        return text;
    }
    const size_t size = static_cast<size_t>(width);
    if (text.size() < size) {
        text.insert(0, size - text.size(), ' ');
    }
    text.resize(size);
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string ToLower(const std::string& text)
{
    return ShiftLetters(text, 'A', 'Z', 'a' - 'A');
}

std::string ToUpper(const std::string& text)
{
    return ShiftLetters(text, 'a', 'z', 'A' - 'a');
}

std::string FileNameOnly(const std::string& path)
{
    size_t separator = path.rfind('\\');
    if (separator == std::string::npos) {
        separator = path.rfind('/');
    }
    if (separator == std::string::npos) {
        return path;
    }
    return path.substr(separator + 1);
}

std::string FormatNow(const std::string& pattern)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[100];
    const size_t length = std::strftime(buffer, sizeof buffer, pattern.c_str(), &local);
    return std::string(buffer, length);
}

std::string FormatDisplayDate(const std::string& text)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 8) {
        return text;
    }
    const int month = FromString<int32_t>(text.substr(4, 2));
    if (month < 1 || month > 12) {
        return text;
    }
    return text.substr(6, 2) + " " + kMonths[month - 1] + " " + text.substr(0, 4);
}

double RoundingScale(double decimals)
{
    // pow(10, 0) is exactly 1: whole numbers, the most frequent, skip the call.
    return decimals == 0.0 ? 1.0 : std::pow(10.0, decimals);
}

} // namespace Tolvarin::Common
