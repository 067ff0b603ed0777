/*
 * Answers the risk model's look-ups of contract types, currencies and exchange rates from three
 * maps held in memory. A miss never throws: depending on the method it gives an empty string,
 * false, or a default value with warning 3. Every look-up goes through find, so asking for an
 * unknown key adds no entry.
 */
#include "engine/referenceTables.h"

#include "common/logger.h"
#include "common/message.h"

namespace Tolvarin::Calc {

using Common::Message;

std::string ReferenceTables::GenericType(const std::string& contractType) const
{
    const auto found = ContractTypes.find(contractType);
    return found == ContractTypes.end() ? std::string() : found->second.GenericType;
}

bool ReferenceTables::KnownCurrency(const std::string& currencyCode) const
{
    return Currencies.find(currencyCode) != Currencies.end();
}

int32_t ReferenceTables::CurrencyExponent(const std::string& currencyCode) const
{
    const auto found = Currencies.find(currencyCode);
    if (found != Currencies.end()) {
        return found->second.Exponent;
    }
    Common::LogWarning(Message(3).Arg(0).Arg("Can't find currency exponent for " + currencyCode + " assuming zero"));
    return 0;
}

// Unlike CurrencyExponent, a miss logs nothing and leaves exponent as the caller set it.
bool ReferenceTables::FindCurrencyExponent(const std::string& currencyCode, int32_t& exponent) const
{
    const auto found = Currencies.find(currencyCode);
    if (found == Currencies.end()) {
        return false;
    }
    exponent = found->second.Exponent;
    return true;
}

FxRateEntry ReferenceTables::FxRate(const std::string& contractCurrency, const std::string& marginCurrency) const
{
    const auto found = FxRates.find({contractCurrency, marginCurrency});
    if (found != FxRates.end()) {
        return found->second;
    }
    Common::LogWarning(
        Message(3).Arg(0).Arg("Can't find fx rate for " + contractCurrency + "/" + marginCurrency + " assuming 1"));
    // The default entry is returned but not stored, so each further miss of the pair warns again.
    return FxRateEntry{contractCurrency, marginCurrency, 1.0, 0.0, 0.0};
}

void ReferenceTables::Clear()
{
    ContractTypes.clear();
    Currencies.clear();
    FxRates.clear();
}

} // namespace Tolvarin::Calc
