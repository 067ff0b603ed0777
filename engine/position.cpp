#include "engine/position.h"

#include <cmath>

#include "common/helpers.h"

namespace Tolvarin::Positions {

double ReadLots(const std::string& text)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    double lots = 0.0;
    const char* stop = begin;
    if (Common::ScanNumber(begin, end, lots, &stop) || stop == begin) {
        return lots;
    }
    // A number out of range: its mantissa (digits and point, read alone) and its decimal exponent
    // tell whether it lies above the range or below it.
    const char* exponent = begin;
    while (exponent < stop && *exponent != 'e' && *exponent != 'E') {
        ++exponent;
    }
    double mantissa = 0.0;
    // A mantissa too long to read alone is above the largest double.
    const double magnitude =
        Common::ScanNumber(begin, exponent, mantissa) ? std::log10(std::fabs(mantissa)) : 309.0;
    int64_t power = 0;
    if (exponent < stop && !Common::ScanNumber(exponent + 1, stop, power)) {
        // A longer exponent than int64_t holds is far out either way; its sign still decides.
        power = exponent[1] == '-' ? -1000 : 1000;
    }
    if (mantissa == 0.0 && magnitude < 309.0) {
        return lots;
    }
    if (magnitude + static_cast<double>(power) < 0.0) {
        return lots;
    }
    const char* sign = begin;
    while (sign < stop && *sign != '-' && *sign != '+' && !(*sign >= '0' && *sign <= '9') && *sign != '.') {
        ++sign;
    }
    return *sign == '-' ? -HUGE_VAL : HUGE_VAL;
}

std::string Position::ToString() const
{
    std::string text;
    for (const Code* code : {&AccountCode, &ExchangeCode, &ContractCode, &ContractType, &ExpiryDate}) {
        text += code->Text();
        text += ',';
    }
    text += Common::FormatInteger(StrikePrice);
    text += ',';
    // Adding 0.0 turns a negative zero into zero, so no position reads "-0" lots.
    text += Common::FormatGeneral(NetOpenLots + 0.0);
    text += ',';
    text += Regime.Text();
    text += ',';
    text += CustomerType.Text();
    return text;
}

} // namespace Tolvarin::Positions
