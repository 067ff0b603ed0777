#ifndef TOLVARIN_ENGINE_REFERENCETABLES_H
#define TOLVARIN_ENGINE_REFERENCETABLES_H

#include <map>
#include <string>
#include <utility>

#include "model/referenceData.h"

namespace Tolvarin::Calc {

// The reference tables of the loaded risk parameter files (records "11", "12" and "13"), as the
// risk model reads them. Loading fills them; an unload empties them.
class ReferenceTables : public ReferenceData {
public:
    std::string GenericType(const std::string& contractType) const override;
    bool KnownCurrency(const std::string& currencyCode) const override;
    int32_t CurrencyExponent(const std::string& currencyCode) const override;
    bool FindCurrencyExponent(const std::string& currencyCode, int32_t& exponent) const override;
    FxRateEntry FxRate(const std::string& contractCurrency, const std::string& marginCurrency) const override;

    // Empties the three tables.
    void Clear();

    // By contract type, currency code and (contract currency, margin currency).
    std::map<std::string, ContractTypeEntry> ContractTypes;
    std::map<std::string, CurrencyEntry> Currencies;
    std::map<std::pair<std::string, std::string>, FxRateEntry> FxRates;
};

} // namespace Tolvarin::Calc

#endif
