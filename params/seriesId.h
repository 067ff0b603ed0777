#ifndef TOLVARIN_PARAMS_SERIESID_H
#define TOLVARIN_PARAMS_SERIESID_H

#include <cstdint>
#include <string>

namespace Tolvarin::Params {

// Identifies a series: the key of the position mapping tables. AllStrikes is false for an ordinary
// series; the generator sets it on the key of a mapping that stands for every strike of an option.
struct SeriesId {
    std::string ExchangeCode;
    std::string ContractCode;
    std::string ContractType;
    std::string ExpiryDate;
    int32_t StrikePrice = 0;
    bool AllStrikes = false;

    // Orders by exchange, contract, expiry date, strike (signed), contract type and AllStrikes
    // (false first): the expiry and the strike rank above the contract type.
    bool operator<(const SeriesId& other) const;
};

// One position mapping: the series mapped from, the series that receives the position, and the
// lots of the target per lot of the mapped position. Replaced and Terminal are kept by the
// generator while it resolves chains of mappings; both are false when a mapping is built and are
// copied with it.
class SeriesMapping {
public:
    SeriesMapping(std::string exchangeCode, std::string contractCode, std::string contractType,
                  std::string expiryDate, int32_t strikePrice, std::string mappedExchangeCode,
                  std::string mappedContractCode, std::string mappedContractType, std::string mappedExpiryDate,
                  int32_t mappedStrikePrice, double compositeDelta, bool allStrikes);

    // The key under which the mapping is filed: the series mapped from with AllStrikes.
    SeriesId Key() const;

    std::string ExchangeCode;
    std::string ContractCode;
    std::string ContractType;
    std::string ExpiryDate;
    int32_t StrikePrice;
    std::string MappedExchangeCode;
    std::string MappedContractCode;
    std::string MappedContractType;
    std::string MappedExpiryDate;
    int32_t MappedStrikePrice;
    double CompositeDelta;
    bool AllStrikes;
    bool Replaced = false;
    bool Terminal = false;
};

} // namespace Tolvarin::Params

#endif
