#ifndef TOLVARIN_MODEL_REFERENCEDATA_H
#define TOLVARIN_MODEL_REFERENCEDATA_H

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

// The reference tables that the risk model reads while it calculates and writes an account:
// contract types, currencies and exchange rates. The margin steps, the loss value consolidation and
// the result output take it as an argument; the loaded risk parameter files serve it, a test may
// serve a small table of its own. Every look-up is one plain call, made per series or row.
class ReferenceData {
public:
    virtual ~ReferenceData();

    // The generic type of a contract type; empty when there is none (no message).
    virtual std::string GenericType(const std::string& contractType) const = 0;
    // Whether the currency table holds the currency (no message).
    virtual bool KnownCurrency(const std::string& currencyCode) const = 0;
    // The decimals of a currency; a missing currency warns (at every look-up) and gives 0.
    virtual int32_t CurrencyExponent(const std::string& currencyCode) const = 0;
    // Whether the currency table holds the currency, and then its decimals in exponent (no
    // message): KnownCurrency and CurrencyExponent in one look-up where the table serves both.
    virtual bool FindCurrencyExponent(const std::string& currencyCode, int32_t& exponent) const;
    // The conversion of a contract currency into a margin currency; a missing pair warns and gives
    // rate 1 with no shifts.
    virtual FxRateEntry FxRate(const std::string& contractCurrency, const std::string& marginCurrency) const = 0;
};

} // namespace Tolvarin::Calc

#endif
