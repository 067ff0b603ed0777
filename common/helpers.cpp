#include "common/helpers.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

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

bool ScanDouble(const char* begin, const char* end, double& out, const char** stop)
{
    out = 0.0;
    bool negative = false;
    const char* p = SkipSpaceAndSign(begin, end, negative);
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

constexpr uint64_t PowersOfTen[] = {1,         10,         100,         1000,         10000,
                                     100000,    1000000,    10000000,    100000000,    1000000000};
// The magnitudes below which a value has at most 18 digits with the decimals (0 to 9) it is written with.
constexpr double ShortLimits[] = {1e18, 1e17, 1e16, 1e15, 1e14, 1e13, 1e12, 1e11, 1e10, 1e9};

// FormatDouble of a value with at most 18 digits and at most 9 decimals, appended: the value is
// m / 2^s exactly, with m below 2^53, so its decimal units m x 10^d / 2^s, rounded half away from
// zero, come from integer arithmetic alone. Returns false, appending nothing, for other values.
bool AppendShortFixed(std::string& out, double value, int decimals)
{
    if (decimals > 9) {
        return false;
    }
    const double magnitude = std::fabs(value);
    if (!(magnitude < ShortLimits[decimals])) {
        return false;
    }
    // magnitude = mantissa / 2^shift, the mantissa an integer below 2^53, from the bits of the
    // double: its 52 stored bits, with the leading 1 unless it is subnormal.
    uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biased != 0) {
        mantissa |= uint64_t{1} << 52;
    }
    const int shift = 1075 - (biased != 0 ? biased : 1);
    // Below 2^83.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * PowersOfTen[decimals];
    uint64_t units = 0;
    if (shift <= 0) {
        units = static_cast<uint64_t>(scaled << -shift);
    } else if (shift <= 84) {
        const unsigned __int128 whole = scaled >> shift;
        const unsigned __int128 rest = scaled - (whole << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        units = static_cast<uint64_t>(whole) + (rest >= half ? 1 : 0);
    }
    // Else below half a unit: zero.
    // Written from the right: the decimals, the point, the whole part, the sign.
    char text[32];
    char* first = text + sizeof text;
    for (int i = 0; i < decimals; ++i) {
        *--first = static_cast<char>('0' + units % 10);
        units /= 10;
    }
    if (decimals > 0) {
        *--first = '.';
    }
    do {
        *--first = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    if (std::signbit(value)) {
        *--first = '-';
    }
    out.append(first, text + sizeof text);
    return true;
}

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

void AppendFixed(std::string& out, double value, int decimals)
{
    if (decimals < 0) {
        decimals = 0;
    }
    if (!AppendShortFixed(out, value, decimals)) {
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

void RoundTo(double& value, double decimals)
{
    if (value > -1e-8 && value < 1e-8) {
        value = 0.0;
        return;
    }
    RoundToScale(value, RoundingScale(decimals));
}

double RoundingScale(double decimals)
{
    // pow(10, 0) is exactly 1: whole numbers, the most frequent, skip the call.
    return decimals == 0.0 ? 1.0 : std::pow(10.0, decimals);
}

void RoundToScale(double& value, double scale)
{
    if (value > -1e-8 && value < 1e-8) {
        value = 0.0;
        return;
    }
    const double magnitude = std::fabs(value);
    const double rounded = std::floor(scale * magnitude + 0.5);
    value = (rounded / scale) * (value / magnitude);
}

} // namespace Tolvarin::Common
