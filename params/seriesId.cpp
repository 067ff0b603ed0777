/*
 * Gives series a strict order and builds mappings together with the keys they are filed under. Two
 * keys count as equal in this order only when all six fields match, so an AllStrikes key never
 * collides with an ordinary one.
 */
#include "params/seriesId.h"

#include <utility>

namespace Tolvarin::Params {

bool SeriesId::operator<(const SeriesId& other) const
{
    // One comparison per text: the next field decides only where the texts are equal.
    if (const int order = ExchangeCode.compare(other.ExchangeCode)) {
        return order < 0;
    }
    if (const int order = ContractCode.compare(other.ContractCode)) {
        return order < 0;
    }
    if (const int order = ExpiryDate.compare(other.ExpiryDate)) {
        return order < 0;
    }
    // Comparing directly avoids a subtraction that could overflow. With equal texts before it,
    // strike 100 of type "P" sorts ahead of strike 105 of type "C".
    if (StrikePrice != other.StrikePrice) {
        return StrikePrice < other.StrikePrice;
    }
    if (const int order = ContractType.compare(other.ContractType)) {
        return order < 0;
    }
    return AllStrikes < other.AllStrikes;
}

// Most parameters are strings, so swapped arguments still compile; the type comes before the
// expiry date on both sides.
SeriesMapping::SeriesMapping(std::string exchangeCode, std::string contractCode, std::string contractType,
                             std::string expiryDate, int32_t strikePrice, std::string mappedExchangeCode,
                             std::string mappedContractCode, std::string mappedContractType,
                             std::string mappedExpiryDate, int32_t mappedStrikePrice, double compositeDelta,
                             bool allStrikes)
    : ExchangeCode(std::move(exchangeCode)),
      ContractCode(std::move(contractCode)),
      ContractType(std::move(contractType)),
      ExpiryDate(std::move(expiryDate)),
      StrikePrice(strikePrice),
      MappedExchangeCode(std::move(mappedExchangeCode)),
      MappedContractCode(std::move(mappedContractCode)),
      MappedContractType(std::move(mappedContractType)),
      MappedExpiryDate(std::move(mappedExpiryDate)),
      MappedStrikePrice(mappedStrikePrice),
      CompositeDelta(compositeDelta),
      AllStrikes(allStrikes)
{
}

SeriesId SeriesMapping::Key() const
{
    // The initialisers follow the declaration order of SeriesId, with ContractType before
    // ExpiryDate, not the order in which operator< compares them.
    return SeriesId{ExchangeCode, ContractCode, ContractType, ExpiryDate, StrikePrice, AllStrikes};
}

} // namespace Tolvarin::Params
