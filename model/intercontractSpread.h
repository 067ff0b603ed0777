#ifndef TOLVARIN_MODEL_INTERCONTRACTSPREAD_H
#define TOLVARIN_MODEL_INTERCONTRACTSPREAD_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tolvarin::Calc {

// The values of one intercontract spread record "14", as the loader of a risk parameter file reads
// them (and as the risk array generator writes them). Entry n - 1 of each list belongs to leg n.
struct ICSpreadsRecordData {
    std::string ContractGroup;
    int32_t Priority = 0;
    // 2, 10 or 11.
    int32_t Method = 0;
    double CreditRate = 0.0;
    double OffsetRate = 0.0;
    // At most 4.
    uint64_t NumberOfLegs = 0;
    std::vector<std::string> ExchangeCode;
    std::vector<std::string> CombinedContract;
    std::vector<uint64_t> TierNumber;
    std::vector<std::string> SpreadSide;
    std::vector<int32_t> DeltaSpreadRatio;
};

// One leg of an intercontract spread: an intercontract tier of a combined contract, with the
// figures the spread gave it in the last account calculated.
struct IntercontractSpreadLeg {
    std::string ExchangeCode;
    std::string CombinedContract;
    uint64_t TierNumber = 0;
    // "A" or "B".
    std::string SpreadSide;
    // Delta taken from the leg per spread.
    int32_t DeltaSpreadRatio = 0;

    // The tier's long minus short delta after the spread.
    double RemainingDelta = 0.0;
    // Method 10: the tier's remaining vega after the spread.
    double LegRemainingVega = 0.0;
    // Credit given to the tier, and (method 10) its delta and vega parts.
    double Credit = 0.0;
    double FuturesRiskCredit = 0.0;
    double LegVegaCredit = 0.0;
};

// An intercontract spread of a contract group: credit for risk that offsets between the
// intercontract tiers of its legs, with the figures of the last account calculated.
struct IntercontractSpread {
    std::string ContractGroup;
    // Order of application within the contract group (ascending); for method 2 also the code of
    // its synthetic combined contract.
    int32_t Priority = 0;
    int32_t Method = 0;
    // Credit rate per spread (methods 10 and 11).
    double CreditRate = 0.0;
    // Method 2: charge per delta spread; method 10: credit per vega spread.
    double OffsetRate = 0.0;

    // Method 2: Spreads x OffsetRate.
    double OffsetCharge = 0.0;
    // Delta spreads formed (not a whole number in general).
    double Spreads = 0.0;
    // Method 10: vega spreads formed.
    double VegaSpreads = 0.0;
    // Method 2: the saving rate given to the legs.
    double PercentageSaving = 0.0;
    // Method 2: the rate at which credit its synthetic combined contract received through method 10
    // spreads is passed on to its legs.
    double ApportionmentSaving = 0.0;

    std::vector<IntercontractSpreadLeg> Legs;
};

// The intercontract spreads of the loaded files: by contract group (byte-wise text order), then by
// priority (ascending).
using IntercontractSpreadMap = std::map<std::string, std::map<int32_t, IntercontractSpread>>;

// Builds the spread of a record "14" loaded at the exchange record of exchangeCode and files it
// under its contract group and priority. An empty contract group after exchange "Q" files under
// "ZEQ". Returns true when the contract group already holds a spread of that priority: that spread
// stays and nothing is stored.
bool FileIntercontractSpread(IntercontractSpreadMap& spreads, const ICSpreadsRecordData& record,
                             const std::string& exchangeCode);

} // namespace Tolvarin::Calc

#endif
