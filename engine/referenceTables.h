#ifndef TOLVARIN_ENGINE_REFERENCETABLES_H
#define TOLVARIN_ENGINE_REFERENCETABLES_H

#include <cstdint>
#include <string>

namespace Tolvarin::Calc {

// A contract type of a risk parameter file (record "11").
struct ContractTypeEntry {
    std::string ContractType;
    std::string GenericType;
    std::string Description;
};

// A currency with the number of decimals its amounts are rounded to (record "12").
struct CurrencyEntry {
    std::string CurrencyCode;
    std::string Description;
    int32_t Exponent = 0;
};

// The rate converting amounts of a contract currency into a margin currency, with its shifts
// (record "13").
struct FxRateEntry {
    std::string ContractCurrency;
    std::string MarginCurrency;
    double FxRate = 1.0;
    double ShiftUp = 0.0;
    double ShiftDown = 0.0;
};

} // namespace Tolvarin::Calc

#endif
