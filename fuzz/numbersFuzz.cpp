// The number readers and the fixed-decimal writer. The input is read as every number type, each
// result compared with a reference reading of the documented rules (integers by their digits,
// doubles by the C library's strtod in the C locale); the double read, or the input's first eight
// bytes taken as a double, is then written with a number of decimals picked by the first byte and
// compared with the exact decimal expansion rounded half away from zero.

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <type_traits>

#include "common/helpers.h"
#include "fuzz/fuzzSupport.h"

using namespace ZeqFuzz;
using Tolvarin::Common::FormatDouble;
using Tolvarin::Common::ScanNumber;

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipSpace(const char* p, const char* end)
{
    while (p < end && IsSpace(*p)) {
        ++p;
    }
    return p;
}

template <typename T>
void CheckInteger(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    T value{};
    const char* stop = nullptr;
    const bool read = ScanNumber(begin, end, value, &stop);

    const char* p = SkipSpace(begin, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* digits = p;
    unsigned __int128 magnitude = 0;
    bool huge = false;
    while (p < end && *p >= '0' && *p <= '9') {
        if (magnitude > (static_cast<unsigned __int128>(1) << 100)) {
            huge = true;
        } else {
            magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
        }
        ++p;
    }
    const std::string context = std::string("integer of ") + std::to_string(sizeof(T)) + " bytes from \"" + text + "\"";
    if (p == digits) {
        ZEQ_FUZZ_CHECK(!read && value == 0 && stop == begin, context);
        return;
    }
    ZEQ_FUZZ_CHECK(stop == p, context);
    unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<T>::max());
    if (std::is_signed<T>::value && negative) {
        limit += 1;
    }
    if (huge || magnitude > limit) {
        ZEQ_FUZZ_CHECK(!read && value == 0, context);
        return;
    }
    ZEQ_FUZZ_CHECK(read, context);
    const uint64_t bits = negative ? 0 - static_cast<uint64_t>(magnitude) : static_cast<uint64_t>(magnitude);
    ZEQ_FUZZ_CHECK(value == static_cast<T>(bits), context);
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Returns the double read, or NaN when none was.
double CheckDouble(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    double value = 1.0;
    const char* stop = nullptr;
    const bool read = ScanNumber(begin, end, value, &stop);
    const std::string context = "double from \"" + text + "\"";
    ZEQ_FUZZ_CHECK(stop >= begin && stop <= end, context);
    if (stop == begin) {
        ZEQ_FUZZ_CHECK(!read && value == 0.0, context);
        return std::nan("");
    }
    // The number text as ScanNumber took it: no hexadecimal form, no "inf" or "nan".
    const std::string number(begin, stop);
    const char* q = SkipSpace(number.data(), number.data() + number.size());
    if (q < number.data() + number.size() && (*q == '+' || *q == '-')) {
        ++q;
    }
    ZEQ_FUZZ_CHECK(number.find_first_not_of("0123456789.eE+-", static_cast<size_t>(q - number.data())) ==
                       std::string::npos,
                   context);
    errno = 0;
    char* referenceEnd = nullptr;
    const double reference = strtod_l(number.c_str(), &referenceEnd, CLocale());
    const bool range = errno == ERANGE;
    ZEQ_FUZZ_CHECK(referenceEnd == number.c_str() + number.size(), context + ": the reference reads less");
    if (read) {
        ZEQ_FUZZ_CHECK(std::memcmp(&value, &reference, sizeof value) == 0,
                       context + ": " + std::to_string(value) + " against " + std::to_string(reference));
        ZEQ_FUZZ_CHECK(std::isfinite(value), context);
        return value;
    }
    ZEQ_FUZZ_CHECK(value == 0.0, context);
    ZEQ_FUZZ_CHECK(range, context + ": refused a number in range");
    return std::nan("");
}

// The value in fixed notation with that many decimals, from its exact decimal expansion rounded
// half away from zero; a negative value keeps its "-".
std::string ReferenceFixed(double value, int decimals)
{
    static char buffer[1500];
    std::snprintf(buffer, sizeof buffer, "%.1100f", value);
    std::string exact(buffer);
    const bool negative = exact[0] == '-';
    std::string digits = negative ? exact.substr(1) : exact;
    const size_t point = digits.find('.');
    const bool up = digits[point + 1 + static_cast<size_t>(decimals)] >= '5';
    std::string kept = digits.substr(0, decimals == 0 ? point : point + 1 + static_cast<size_t>(decimals));
    if (up) {
        size_t i = kept.size();
        for (;;) {
            if (i == 0) {
                kept.insert(kept.begin(), '1');
                break;
            }
            --i;
            if (kept[i] == '.') {
                continue;
            }
            if (kept[i] != '9') {
                ++kept[i];
                break;
            }
            kept[i] = '0';
        }
    }
    return (negative ? "-" : "") + kept;
}

void CheckFormat(double value, int decimals)
{
    if (!std::isfinite(value)) {
        return;
    }
    const std::string written = FormatDouble(value, decimals);
    const std::string expected = ReferenceFixed(value, decimals);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.17g", value);
    ZEQ_FUZZ_CHECK(written == expected, std::string("FormatDouble(") + shown + ", " + std::to_string(decimals) +
                                            ") gave " + written + ", not " + expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckInteger<uint16_t>(text);
    CheckInteger<int32_t>(text);
    CheckInteger<uint32_t>(text);
    CheckInteger<int64_t>(text);
    CheckInteger<uint64_t>(text);
    {
        bool flag = true;
        int32_t value = 0;
        const bool read = ScanNumber(text.data(), text.data() + text.size(), flag);
        const bool readInteger = ScanNumber(text.data(), text.data() + text.size(), value);
        ZEQ_FUZZ_CHECK(read == readInteger && flag == (value == 1), "bool from \"" + text + "\"");
    }
    const int decimals = size == 0 ? 0 : data[0] % 16;
    CheckFormat(CheckDouble(text), decimals);
    if (size >= 8) {
        double raw = 0.0;
        std::memcpy(&raw, data, sizeof raw);
        CheckFormat(raw, decimals);
    }
    return 0;
}
