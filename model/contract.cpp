/*
 * Builds a contract from its record values and keeps its expiries in two structures: a map by date
 * that owns them, and an ascending list of those dates that were added with insertDate. Both
 * AddExpiry overloads go through StoreExpiry, which changes the list only after the map has
 * accepted the date. Access by index turns a position into a date through the list and then reads
 * the map, so an expiry added without insertDate can be reached by date only.
 */
#include "model/contract.h"

#include <algorithm>
#include <utility>

#include "common/config.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"

namespace Tolvarin::Calc {

bool g_positionAllocationUsed = false;

bool Contract::IsOptionType(const std::string& genericType)
{
    return genericType == "O" || genericType == "A";
}

Contract::Contract() = default;

Contract::Contract(std::string contractCode, std::string genericType, std::string description,
                   std::string contractCurrency, double tickDenominator, int32_t tickNumerator, double tickValue,
                   double deltaDivisor, int32_t decimalLocator, double strikeDenominator, double initialMarginRate,
                   int32_t settlementStyle, const std::string& volShiftExpiry,
                   const std::string& positionAllocation)
    : ContractCode(std::move(contractCode)),
      GenericType(std::move(genericType)),
      Description(std::move(description)),
      ContractCurrency(std::move(contractCurrency)),
      TickDenominator(tickDenominator),
      TickNumerator(tickNumerator),
      TickValue(tickValue),
      DeltaDivisor(deltaDivisor),
      DecimalLocator(decimalLocator),
      StrikeDenominator(strikeDenominator),
      InitialMarginRate(initialMarginRate),
      SettlementStyle(settlementStyle),
      VolShiftExpiry(Common::ToLower(volShiftExpiry))
{
    // PositionAllocation is still 0 from its member initializer here, so any other text, empty
    // included, leaves the contract at mode 0.
    const std::string mode = Common::ToUpper(positionAllocation);
    if (mode == "F") {
        PositionAllocation = 1;
    } else if (mode == "G") {
        PositionAllocation = 2;
    }
    if (PositionAllocation != 0) {
        g_positionAllocationUsed = true;
    }
}

bool Contract::HasExpiry(const std::string& date) const
{
    return Expiries.count(date) != 0;
}

void Contract::AddExpiry(const std::string& date, const Expiry& expiry, bool insertDate)
{
    StoreExpiry(date, expiry, insertDate);
}

void Contract::AddExpiry(const std::string& date, Expiry&& expiry, bool insertDate)
{
    StoreExpiry(date, std::move(expiry), insertDate);
}

template <typename ExpiryT>
void Contract::StoreExpiry(const std::string& date, ExpiryT&& expiry, bool insertDate)
{
    // When the date is present, try_emplace does not move from its argument, so a caller's rvalue
    // expiry stays intact.
    if (!Expiries.try_emplace(date, std::forward<ExpiryT>(expiry)).second) {
        return;
    }
    if (insertDate) {
        // Text order is date order for YYYYMMDD: 20250321 goes between 20250117 and 20250620, at
        // index 1, and moves the later date from index 1 to 2. Indexes taken before an insertion
        // may therefore name another expiry.
        ExpiryDates.insert(std::lower_bound(ExpiryDates.begin(), ExpiryDates.end(), date), date);
    }
}

const Expiry& Contract::GetExpiry(const std::string& date) const
{
    auto found = Expiries.find(date);
    if (found == Expiries.end()) {
        ZEQ_THROW(Common::Message(10).Arg("Expiry not present in contract: " + date));
    }
    return found->second;
}

Expiry& Contract::GetExpiry(const std::string& date)
{
    // as_const selects the const overload; without it this call would recurse endlessly. Casting
    // const away is valid because this object is not const here.
    return const_cast<Expiry&>(std::as_const(*this).GetExpiry(date));
}

const Expiry& Contract::GetExpiryByIndex(uint64_t index) const
{
    if (index >= ExpiryDates.size()) {
        ZEQ_THROW(Common::Message(410).Arg(index).Arg(ContractCode));
    }
    return GetExpiry(ExpiryDates[index]);
}

Expiry& Contract::GetExpiryByIndex(uint64_t index)
{
    return const_cast<Expiry&>(std::as_const(*this).GetExpiryByIndex(index));
}

bool Contract::IsVolShiftExpiryUp() const
{
    // A non-empty value decides alone: "d" gives false without the setting being read.
    if (!VolShiftExpiry.empty()) {
        return VolShiftExpiry == "u";
    }
    return Common::Config::Instance().Get("volShiftExpiry") == "u";
}

} // namespace Tolvarin::Calc
