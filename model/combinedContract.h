#ifndef TOLVARIN_MODEL_COMBINEDCONTRACT_H
#define TOLVARIN_MODEL_COMBINEDCONTRACT_H

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/contract.h"
#include "model/lossValues.h"
#include "model/nodePool.h"
#include "model/results.h"
#include "model/tierRecordData.h"
#include "model/tiers.h"

namespace Tolvarin::Calc {

// A combined contract: the unit that is margined. It holds its contracts by (contract code, generic
// type), the parameters with which its margin is worked out (tiers, spreads, prompt dates, ratios),
// and the figures of the margin run of the current account. A plain value: copying copies the
// whole subtree. Every construction sizes its loss values by the scenario set, which must be filled
// first (error 10 otherwise).
class CombinedContract {
public:
    // (contract code, generic type), ordered by the code first, byte-wise.
    using ContractKey = std::pair<std::string, std::string>;

    // All values empty or zero.
    CombinedContract();

    // From the twelve values of a record "30"; everything else empty or zero.
    CombinedContract(std::string combinedCode, std::string description, std::string contractGroup,
                     std::string initialMarginGroup, std::string marginCurrency, double extremePriceShift,
                     double lossCovered, int32_t shortOptionMinimum, int32_t strategySpreadMethod,
                     int32_t intermonthSpreadMethod, int32_t promptDateMethod, std::string endOfRiskPeriod);

    // The synthetic combined contract of a method 2 intercontract spread: only the code, contract
    // group and margin currency, marked synthetic, with the default intercontract tier.
    CombinedContract(std::string combinedCode, std::string contractGroup, std::string marginCurrency);

    // Stores the contract under the key unless the key is present (the first one stays). Either
    // way, empty intermonth reference fields take "Q", the key's contract code and generic type.
    void AddContract(const ContractKey& key, const Contract& contract);
    void AddContract(const ContractKey& key, Contract&& contract);
    // The same with the contract and its key in a node taken out of some combined contract's
    // map; gives the node back when the key is present, else an empty node.
    using ContractNode = ModelMap<ContractKey, Contract>::node_type;
    ContractNode AddContract(ContractNode node);

    // The contract of a key; error 10 when the combined contract has none.
    Contract& GetContract(const ContractKey& key);
    const Contract& GetContract(const ContractKey& key) const;

    // The generic type of the first non-option contract (key order) of the contract code that has
    // an expiry on the date; empty when there is none.
    std::string FindGenericType(const std::string& contractCode, const std::string& expiryDate) const;

    // The scanning risk: the largest loss of the consolidated loss values (0 when none is positive),
    // and its 0-based scenario (-1 then).
    double ScanningRisk() const { return LossValues.m_largestLoss; }
    int32_t ScanningRiskIndex() const { return LossValues.m_largestLossIndex; }

    // Margin parameters from their records' data.

    // Keeps a copy of the data in MonthTiersRecords and stores (replacing) one month tier per entry,
    // without deltas or intercontract tier link.
    void SetMonthTiers(const MonthTiersRecordData& data);
    // The volatility shift of the first month tier (ascending number) containing the expiry whose
    // shift is not 0; the default shift when none answers.
    double GetTierVolShiftUp(const std::string& expiry) const;
    double GetTierVolShiftDown(const std::string& expiry) const;
    // Stores (replacing) the tier spread of the data's priority.
    void AddTierSpread(const TierSpreadsRecordData& data);
    // Stores (replacing) one prompt date per expiry group of the data.
    void SetPromptDates(const PromptDatesRecordData& data);
    // Stores (replacing) one intercontract tier per entry, its expiries from its start and end month
    // tiers. A missing month tier gives warning 3 and an empty expiry; the tier is stored all the same.
    void SetIntercontractTiers(const ICTiersRecordData& data);
    // Stores intercontract tier 1 over month tiers 1 to N, N the number of month tiers ("00000000"
    // and "99999999" where those month tiers are missing), and links month tiers 1 and N to it.
    void AddDefaultIntercontractTier();
    // Stores (replacing) the strategy spread of the data's priority.
    void AddStrategySpread(const StrategyDetailsRecordData& data);
    // Stores (replacing) the customer margin ratios of the data's regulatory regime.
    void AddCustomerMarginRatios(const CustMarginRatiosRecordData& data);
    // The customer margin ratio of a regulatory regime and customer type; 1.0 for an empty regime,
    // 1.0 with warning 7 when there is none.
    double GetCustomerRatio(const std::string& regime, const std::string& customerType) const;

    // The margin steps of an account's run, in the order the margin engine calls them (steps 1 and 2
    // in combinedContractSteps.cpp, the spreads and charges in combinedContractSpreads.cpp). The
    // currency decimals and exchange rates come from the reference data passed in.

    // Step 1: scales every series' losses by its position and sums them into the expiry, contract,
    // intercontract tier and combined contract; forms the deltas; counts the short option lots.
    void AggregatePositions(const ReferenceData& reference);
    // Adds a delta share to an expiry group, creating the group when missing.
    void AddExpiryGroupDelta(const std::string& expiryGroup, double share);
    // Step 2: consolidates the loss values, forms the vega, the maximum weighted futures price risk
    // and every intercontract tier's scanning risk split.
    void CalculateScanningRisk(const ReferenceData& reference, bool capWfpr);
    // Step 3 (strategy spread method 10).
    void CalculateStrategySpreads();
    // Forms and consumes the strategy spreads of one side ("A" or "B"); returns their number.
    double FormStrategySpread(const std::vector<StrategySpreadLeg>& legs, const std::string& side);
    // Step 4: the expiry groups' remaining deltas into the month tiers.
    void AssignExpiryGroupsToTiers();
    // Step 5 (intermonth spread method 10).
    void CalculateIntermonthSpreads();
    // Forms and consumes the tier spreads of one side; returns their number.
    double FormTierSpread(const std::vector<TierSpreadLeg>& legs, const std::string& side);
    // Hands a consumed month tier delta on to the expiry groups of the tier (direction +1 or -1).
    void ApplyTierSpreadToGroups(const MonthTier& tier, double amount, int32_t direction);
    // Step 6 (prompt date method 10).
    void CalculatePromptDateCharges();
    // Step 7: the netted month tier deltas into their intercontract tiers.
    void NetTiersIntoIntercontractTiers();

    // Output.

    // Writes record "30" in the layout of format versions 4 and 5 as one delimited line.
    void WriteRecord(std::ostream& stream) const;
    // Writes the combined contract's detail after its margin steps: summary with ratios, loss values,
    // methods, deltas before spreading, the spreads formed, prompt date charges and intercontract tiers;
    // the currencies' "units" from the reference data.
    void WriteXml(const ReferenceData& reference) const;

    // The values of record "30".
    std::string CombinedCode;
    std::string Description;
    // For a synthetic combined contract, the contract group of its intercontract spread.
    std::string ContractGroup;
    std::string InitialMarginGroup;
    // The currency of its margin and of its consolidated loss values.
    std::string MarginCurrency;
    double ExtremePriceShift = 0.0;
    double LossCovered = 0.0;
    // Short option charge per short option lot.
    int32_t ShortOptionMinimum = 0;
    // 10 = strategy spreads, tier spreads and prompt date charges are formed.
    int32_t StrategySpreadMethod = 0;
    int32_t IntermonthSpreadMethod = 0;
    int32_t PromptDateMethod = 0;
    std::string EndOfRiskPeriod;

    // True only for the combined contract of a method 2 intercontract spread.
    bool Synthetic = false;
    // Exponent of the margin currency: charges and credits are rounded to -CurrencyExponent decimals.
    int32_t CurrencyExponent = 0;

    ModelMap<ContractKey, Contract> Contracts;

    // Margin parameters; the margin steps also leave their deltas in the tiers.

    // Every month tier record data received, in order (the generator writes records "31" from it).
    std::vector<MonthTiersRecordData> MonthTiersRecords;
    // Month tiers and intercontract tiers by tier number.
    ModelMap<uint64_t, MonthTier> IntermonthTiers;
    ModelMap<uint64_t, IntercontractTier> IntercontractTiers;
    // Strategy spreads by priority (unsigned: a negative record priority sorts last).
    ModelMap<uint64_t, StrategySpread> StrategySpreads;
    // Tier spreads by priority (signed).
    ModelMap<int32_t, TierSpread> IntermonthSpreads;
    // By expiry group.
    ModelMap<std::string, PromptDate> PromptDates;
    // By regulatory regime.
    ModelMap<std::string, CustomerMarginRatios> CustomerRatios;
    // The clearing house margin ratio of record "37".
    std::string ClearingHouseRatioDescription;
    double ClearingHouseRatio = 0.0;
    bool HasClearingHouseRatio = false;

    // Figures of the current account's margin run.

    // Lots of short options (may be fractional).
    double NumberOfShortOptions = 0.0;
    // Loss per scenario, per (contract code, currency) and consolidated into the margin currency.
    Calc::LossValues LossValues;
    double CombinedContractVega = 0.0;
    double MaxWFPR = 0.0;
    // By expiry group name.
    ModelMap<std::string, ExpiryGroupDelta> ExpiryDeltas;
    // Set when one of its expiries is split over more than one expiry group.
    bool HasExpiryGroups = false;
    // Charges and credit of the run, rounded to the margin currency.
    double StrategySpreadCharge = 0.0;
    double IntermonthSpreadCharge = 0.0;
    double PromptDateCharge = 0.0;
    double IntercontractCredit = 0.0;
    // Set by the margin engine once the intercontract spreads are applied.
    double BaseInitialMargin = 0.0;
    double ClearingHouseMargin = 0.0;
    double InitialMargin = 0.0;
    double ShortOptionCharge = 0.0;
    // One entry, for the margin currency.
    Calc::Results Results;

    // Generator only: the product's settings.
    std::string MonthTierPeriodType;
    std::string IntermonthExchangeCode;
    std::string IntermonthPhysicalCommodity;
    std::string IntermonthContractType;
    // Volatility shifts of an expiry that no month tier with a non-zero shift covers.
    double DefaultVolatilityShiftUp = 0.0;
    double DefaultVolatilityShiftDown = 0.0;
    std::string ChargeRepresentation;
    std::string StrategyFrontMonthType;
    std::string StrategyIntervalType;
    // Set once the generator has set the scaling factors of its expiries.
    bool ScalingApplied = false;

private:
    template <typename ContractT>
    void StoreContract(const ContractKey& key, ContractT&& contract);
    // Names the intermonth reference fields that the product left empty after the key.
    void NameIntermonthReference(const ContractKey& key);
};

} // namespace Tolvarin::Calc

#endif
