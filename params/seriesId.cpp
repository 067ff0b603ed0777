#include "params/seriesId.h"

#include <tuple>

namespace Tolvarin::Params {

bool SeriesId::operator<(const SeriesId& other) const
{
    return std::tie(ExchangeCode, ContractCode, ExpiryDate, StrikePrice, ContractType, AllStrikes) <
           std::tie(other.ExchangeCode, other.ContractCode, other.ExpiryDate, other.StrikePrice,
                    other.ContractType, other.AllStrikes);
}

SeriesMapping::SeriesMapping(const std::string& exchangeCode, const std::string& contractCode,
                             const std::string& contractType, const std::string& expiryDate,
                             int32_t strikePrice, const std::string& mappedExchangeCode,
                             const std::string& mappedContractCode, const std::string& mappedContractType,
                             const std::string& mappedExpiryDate, int32_t mappedStrikePrice,
                             double compositeDelta, bool allStrikes)
    : ExchangeCode(exchangeCode),
      ContractCode(contractCode),
      ContractType(contractType),
      ExpiryDate(expiryDate),
      StrikePrice(strikePrice),
      MappedExchangeCode(mappedExchangeCode),
      MappedContractCode(mappedContractCode),
      MappedContractType(mappedContractType),
      MappedExpiryDate(mappedExpiryDate),
      MappedStrikePrice(mappedStrikePrice),
      CompositeDelta(compositeDelta),
      AllStrikes(allStrikes)
{
}

SeriesId SeriesMapping::Key() const
{
    return SeriesId{ExchangeCode, ContractCode, ContractType, ExpiryDate, StrikePrice, AllStrikes};
}

} // namespace Tolvarin::Params
