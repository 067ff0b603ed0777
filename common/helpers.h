// Text, number and rounding helpers shared by every part of the library.
//
// Every conversion here is locale-free: the host may switch the global C or
// C++ locale (decimal comma, digit grouping) and the texts written and read
// stay those of the classic "C" locale.
#ifndef TOLVARIN_COMMON_HELPERS_H
#define TOLVARIN_COMMON_HELPERS_H

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

namespace Tolvarin::Common {

// Reads the number of type T at the start of [begin, end), as formatted
// extraction from a stream would: leading white space (space, \t, \n, \v, \f,
// \r) is skipped, one sign is accepted, and the longest prefix that forms a
// number of the type is read; what follows is ignored.
// - Integers are decimal digits only: "1.5e2" reads as 1. Unsigned types
//   accept a leading "-" and wrap ("-1" gives the type's largest value).
// - Doubles are digits with an optional point and an optional exponent
//   ("1.5e2" is 150; "1e" is 1); the value is correctly rounded.
// - bool reads a 32-bit integer: true exactly when it is 1.
// Returns true when a number in the type's range was read. Otherwise (no
// number, or out of range) out is 0 and false is returned. When stop is not
// null it receives the end of the number text (begin when there is none).
// Never allocates. Instantiated for bool, uint16_t, int32_t, uint32_t,
// int64_t, uint64_t and double.
template <typename T>
bool ScanNumber(const char* begin, const char* end, T& out, const char** stop = nullptr);

// The number of type T at the start of [begin, end) as ScanNumber reads it,
// 0 when there is none.
template <typename T>
T ParseNumber(const char* begin, const char* end)
{
    T value{};
    ScanNumber(begin, end, value);
    return value;
}

// The text read as a T (bool, int32_t, uint32_t, uint64_t, int64_t, uint16_t,
// double) by the rules of ScanNumber: an empty text, a text that does not
// start with a number and a number outside the type's range all give 0.
template <typename T>
T FromString(const std::string& text)
{
    return ParseNumber<T>(text.data(), text.data() + text.size());
}

std::string FormatInteger(int64_t value);
std::string FormatUnsigned(uint64_t value);
// A double in the general notation with six significant digits (as %g).
std::string FormatGeneral(double value);

// The value as text in default stream formatting: integers in decimal,
// texts unchanged, doubles with six significant digits as %g ("0.1", "2",
// "1.23457e+06").
template <typename T>
std::string ToString(const T& value)
{
    if constexpr (std::is_floating_point<T>::value) {
        return FormatGeneral(static_cast<double>(value));
    } else if constexpr (std::is_integral<T>::value && std::is_signed<T>::value) {
        return FormatInteger(static_cast<int64_t>(value));
    } else if constexpr (std::is_integral<T>::value) {
        return FormatUnsigned(static_cast<uint64_t>(value));
    } else {
        return std::string(value);
    }
}

// Fixed notation with exactly that many digits after the point (no point for
// 0 decimals), never an exponent; the last digit is rounded to the nearest
// and an exact half of the binary value rounds away from zero (0.0625 with 3
// decimals gives "0.063"). Negative values, -0.0 included, carry a "-".
std::string FormatDouble(double value, int decimals);
// FormatDouble's text appended to out.
void AppendFixed(std::string& out, double value, int decimals);

// The room WriteShortFixed may fill: a sign, 20 digits and the point.
constexpr int ShortFixedCapacity = 24;
// FormatDouble's text written at out, without allocating, when integer arithmetic gives it: 0 to
// 9 decimals and the value, counted in units of its last decimal, below 2^64 (|value| below about
// 1.8e13 with 6 decimals). Returns the end of the text, or null for any other value (infinities
// and NaNs included). out must have room for ShortFixedCapacity characters, which may all be
// written to.
char* WriteShortFixed(char* out, double value, int decimals);
// FormatDouble's text worked out from the value's full decimal digits: slower, for every value.
// AppendFixed uses it where WriteShortFixed gives way.
std::string FormatDoubleFromDigits(double value, int decimals);

// The fixed-decimal forms used for the risk parameter file and the results.
inline std::string FormatDouble13(double value) { return FormatDouble(value, 13); }
inline std::string FormatDouble4(double value) { return FormatDouble(value, 4); }
inline std::string FormatDouble3(double value) { return FormatDouble(value, 3); }

// FormatDouble, right-aligned in width characters with spaces on the left,
// then cut to its first width characters (a wider number loses its
// rightmost characters).
std::string FormatFixed(double value, int decimals, int width);

// A 32-bit integer in decimal.
std::string FormatLong(int32_t value);

// Copy without leading and trailing spaces (only the space character).
std::string Trim(const std::string& text);

// Copies with A-Z turned to a-z (ToLower) or a-z to A-Z (ToUpper); every
// other byte is kept, whatever the host locale.
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);

// The part of a path after its last backslash, or when it has none after its
// last slash, or the whole path.
std::string FileNameOnly(const std::string& path);

// The current local date or time formatted by a strftime pattern (at most 99
// characters).
std::string FormatNow(const std::string& pattern);

// "YYYYMMDD" with a month 01 to 12 becomes "DD Mon YYYY"; any other text is
// returned unchanged.
std::string FormatDisplayDate(const std::string& text);

// 10 to the power of a number of decimals: the scale that RoundToScale rounds to.
double RoundingScale(double decimals);

// Rounds a money amount in place, half away from zero, to the decimals whose RoundingScale is
// the scale: worked out once by a caller that rounds many values to the same decimals. A value
// whose magnitude is below 1e-8 becomes +0.0. Inline: the margin steps round every loss.
inline void RoundToScale(double& value, double scale)
{
    if (value > -1e-8 && value < 1e-8) {
        value = 0.0;
        return;
    }
    const double magnitude = std::fabs(value);
    const double rounded = std::floor(scale * magnitude + 0.5);
    const double quotient = rounded / scale;
    // quotient x (value / magnitude): for a finite value the second factor is exactly 1 or -1, and
    // the product by it of a quotient that is a number only gives it the value's sign, so the sign
    // is copied rather than divided out and multiplied in.
    if (std::isfinite(value) && !std::isnan(quotient)) {
        value = std::copysign(quotient, value);
        return;
    }
    value = quotient * (value / magnitude);
}

// Rounds a money amount in place, half away from zero, to a number of
// decimals that may be zero or negative (-2 rounds to hundreds). A value
// whose magnitude is below 1e-8 becomes +0.0. Computed step by step in
// double precision, so -1.005 to 2 decimals gives -1.0.
inline void RoundTo(double& value, double decimals)
{
    if (value > -1e-8 && value < 1e-8) {
        value = 0.0;
        return;
    }
    RoundToScale(value, RoundingScale(decimals));
}

} // namespace Tolvarin::Common

#endif
