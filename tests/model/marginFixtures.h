#ifndef TOLVARIN_TESTS_MODEL_MARGINFIXTURES_H
#define TOLVARIN_TESTS_MODEL_MARGINFIXTURES_H

// Hand-checked combined contracts built in memory, as the margin engine would build them for one
// account from a risk parameter file, and the seven margin steps run on them.
//
// Six scenarios paired 1-2 (price flat), 3-4 (price up), 5-6 (price down), each with the volatility
// up and then down. Currencies USD and EUR with two decimals; USD converts into EUR at 0.9137
// shifted up by 0.06 and down by 0.04.

#include <cstdint>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "common/logger.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "model/combinedContract.h"
#include "tests/model/modelTestSupport.h"
#include "tests/support/logRecorder.h"

namespace Tolvarin::Calc::Testing {

// Collects every log entry while it is registered.
using RecordedLog = TestSupport::LogRecorder;

// The scenario set and reference tables of every fixture.
inline void LoadFixtureReferenceData()
{
    Common::Single<Common::Scenarios>::Instance().Clear();
    LoadScenarios(6);
    SetCurrency("USD", -2);
    SetCurrency("EUR", -2);
    SetFxRate("USD", "EUR", 0.9137, 0.06, 0.04);
}

// A contract as record "40" gives it (tick denominator 100, strike denominator 1).
inline Contract MakeContract(const std::string& code, const std::string& genericType, const std::string& currency,
                             double tickValue, double deltaDivisor, double initialMarginRate)
{
    return Contract(code, genericType, code + " " + genericType, currency, 100.0, 1, tickValue, deltaDivisor, 2,
                    1.0, initialMarginRate, 0, "", "");
}

// An expiry as record "50" gives it: one group per name.
inline Expiry MakeExpiry(const std::string& date, const std::vector<std::string>& groups)
{
    return Expiry(date, 1.0, 0.0, 0.0, groups.size(), groups);
}

// A series as record "60" gives it (losses of one lot in ticks times the lot size) with the lots
// placed in it.
inline void AddSeries(Expiry& expiry, int32_t strike, const std::string& type, double lotSize, double compositeDelta,
                      const std::vector<double>& ticks, double netPosition)
{
    Series series;
    series.StrikePrice = strike;
    series.ContractType = type;
    series.LotSize = lotSize;
    series.SettlementPrice = 0;
    series.CompositeDelta = compositeDelta;
    for (const double tick : ticks) {
        series.Losses.push_back(tick * lotSize);
    }
    series.NetPosition = netPosition;
    expiry.SeriesMap.emplace(SeriesKey{strike, type}, series);
}

inline MonthTiersRecordData MonthTiers(const std::vector<uint64_t>& tiers, const std::vector<std::string>& starts,
                                       const std::vector<std::string>& ends)
{
    MonthTiersRecordData data;
    data.NumberOfTiers = tiers.size();
    data.Tier = tiers;
    data.StartExpiry = starts;
    data.EndExpiry = ends;
    return data;
}

inline TierSpreadsRecordData TierSpreadData(int32_t priority, double chargeRate, const std::vector<uint64_t>& tiers,
                                            const std::vector<int32_t>& ratios, const std::vector<std::string>& sides)
{
    TierSpreadsRecordData data;
    data.Priority = priority;
    data.ChargeRate = chargeRate;
    data.NumberOfLegs = tiers.size();
    data.Tier = tiers;
    data.DeltaRatio = ratios;
    data.MarketSide = sides;
    return data;
}

inline StrategyDetailsRecordData StrategyData(uint64_t priority, int32_t chargeRate,
                                              const std::vector<std::string>& groups,
                                              const std::vector<int32_t>& ratios,
                                              const std::vector<std::string>& sides)
{
    StrategyDetailsRecordData data;
    data.Priority = priority;
    data.ChargeRate = chargeRate;
    data.NumberOfLegs = groups.size();
    data.ExpiryGroup = groups;
    data.DeltaRatio = ratios;
    data.MarketSide = sides;
    return data;
}

inline PromptDatesRecordData PromptData(const std::vector<std::string>& groups, const std::vector<int32_t>& spread,
                                        const std::vector<int32_t>& outright, const std::vector<std::string>& signs)
{
    PromptDatesRecordData data;
    data.NumberOfExpiryGroups = groups.size();
    data.ExpiryGroup = groups;
    data.SpreadCharge = spread;
    data.OutrightCharge = outright;
    data.DeltaSign = signs;
    return data;
}

// Intercontract tiers 1 and 2, each over the month tier of its number.
inline void SetTwoIntercontractTiers(CombinedContract& cc)
{
    ICTiersRecordData icTiers;
    icTiers.NumberOfTiers = 2;
    icTiers.ICTier = {1, 2};
    icTiers.StartMonthTier = {1, 2};
    icTiers.EndMonthTier = {1, 2};
    cc.SetIntercontractTiers(icTiers);
}

// Links every month tier to the first intercontract tier enclosing it, as the loader does.
inline void LinkMonthTiers(CombinedContract& cc)
{
    for (auto& [number, monthTier] : cc.IntermonthTiers) {
        for (const auto& [icNumber, icTier] : cc.IntercontractTiers) {
            if (icTier.StartExpiry <= monthTier.StartExpiry && icTier.EndExpiry >= monthTier.EndExpiry) {
                monthTier.IntercontractTier = icNumber;
                break;
            }
        }
    }
}

// Lots of one account in the series of fixture CC1 (zero where the account holds none).
struct Cc1Positions {
    double marchFuture = 0.0;
    double juneFuture = 0.0;
    double septemberFuture = 0.0;
    double juneCall1000 = 0.0;
    double juneCall1500 = 0.0;
};

// CC1 in USD: contract F1 as a future (expiries March, June, September 2025) and as a call option
// (June 2025, strikes 1000 and 1500); month tiers January-March and April-December with a tier
// spread between them at 40, a strategy spread September/June at 30, prompt dates on March ("B",
// 10 and 5) and June ("L", 8 and 3), the default intercontract tier, short option minimum 50,
// clearing house ratio 1.25 and customer ratios of regime "REG" (1.0, 1.0, 1.5, 1.0).
inline CombinedContract BuildCc1(const Cc1Positions& lots)
{
    CombinedContract cc("CC1", "Combined 1", "MG1", "MG1", "USD", 2.0, 0.35, 50, 10, 10, 10, "");
    cc.CurrencyExponent = -2;
    cc.SetMonthTiers(MonthTiers({1, 2}, {"20250101", "20250401"}, {"20250331", "20251231"}));
    cc.AddTierSpread(TierSpreadData(1, 40.0, {1, 2}, {1, 1}, {"A", "B"}));
    cc.SetPromptDates(PromptData({"20250321", "20250620"}, {10, 8}, {5, 3}, {"B", "L"}));
    cc.AddDefaultIntercontractTier();
    LinkMonthTiers(cc);
    cc.AddStrategySpread(StrategyData(1, 30, {"20250919", "20250620"}, {1, 1}, {"A", "B"}));
    cc.AddCustomerMarginRatios(CustMarginRatiosRecordData{"REG", 1.0, 1.0, 1.5, 1.0});
    cc.ClearingHouseRatioDescription = "CH ratio";
    cc.ClearingHouseRatio = 1.25;
    cc.HasClearingHouseRatio = true;

    const std::vector<double> futureTicks{0, 0, -100, -100, 100, 100};
    Contract future = MakeContract("F1", "F", "USD", 10.0, 1.0, 100.0);
    Expiry march = MakeExpiry("20250321", {"20250321"});
    AddSeries(march, 0, "FU", 1.0, 1.0, futureTicks, lots.marchFuture);
    Expiry june = MakeExpiry("20250620", {"20250620"});
    AddSeries(june, 0, "FU", 1.0, 1.0, futureTicks, lots.juneFuture);
    Expiry september = MakeExpiry("20250919", {"20250919"});
    AddSeries(september, 0, "FU", 1.0, 1.0, futureTicks, lots.septemberFuture);
    future.AddExpiry("20250321", march, false);
    future.AddExpiry("20250620", june, false);
    future.AddExpiry("20250919", september, false);
    cc.AddContract({"F1", "F"}, future);

    Contract option = MakeContract("F1", "O", "USD", 10.0, 1.0, 100.0);
    Expiry juneOptions = MakeExpiry("20250620", {"20250620"});
    AddSeries(juneOptions, 1000, "CA", 1.0, 0.5, {-20, 20, -70, -50, 30, 35}, lots.juneCall1000);
    AddSeries(juneOptions, 1500, "CA", 1.0, 0.05, {-1, 1, -2, -1, 0, 0}, lots.juneCall1500);
    option.AddExpiry("20250620", juneOptions, false);
    cc.AddContract({"F1", "O"}, option);
    return cc;
}

// Account A1 of CC1: long 2 March, short 1 June and long 1 September futures, short 1 call 1000.
inline CombinedContract BuildCc1AccountA1()
{
    Cc1Positions lots;
    lots.marchFuture = 2;
    lots.juneFuture = -1;
    lots.septemberFuture = 1;
    lots.juneCall1000 = -1;
    return BuildCc1(lots);
}

// Account A2 of CC1: short 2 calls 1500 only.
inline CombinedContract BuildCc1AccountA2()
{
    Cc1Positions lots;
    lots.juneCall1500 = -2;
    return BuildCc1(lots);
}

// CC2 in EUR, account B1 (regime "REG", customer type "H"):
// - G1 in USD, tick value 12.5: futures long 5 June and short 3 September 2025; June options long 1
//   put 4400 (delta -0.35) and short 3 calls 4500 (delta 0.45678), whose expiry splits its delta
//   over the groups June and September;
// - H1 in EUR, tick value 10: future short 2 December 2025.
// Month tiers March-June and July-December, each its own intercontract tier; tier spread 1/2 at
// 25.5, strategy spread June/September at 15, prompt dates June ("B", 4, 2), September ("S", 3, 1)
// and December ("B", 5, 2); short option minimum 20; clearing house ratio 1.1; customer ratios of
// "REG" 1.0, 0.9, 1.25, 1.1. Scanning ranges 40, 48 and 45 ticks.
inline CombinedContract BuildCc2AccountB1()
{
    CombinedContract cc("CC2", "Combined 2", "CG2", "MG1", "EUR", 2.0, 0.35, 20, 10, 10, 10, "");
    cc.CurrencyExponent = -2;
    cc.SetMonthTiers(MonthTiers({1, 2}, {"20250301", "20250701"}, {"20250630", "20251231"}));
    cc.AddTierSpread(TierSpreadData(1, 25.5, {1, 2}, {1, 1}, {"A", "B"}));
    cc.SetPromptDates(PromptData({"20250620", "20250919", "20251219"}, {4, 3, 5}, {2, 1, 2}, {"B", "S", "B"}));
    SetTwoIntercontractTiers(cc);
    LinkMonthTiers(cc);
    cc.AddStrategySpread(StrategyData(1, 15, {"20250620", "20250919"}, {1, 1}, {"A", "B"}));
    cc.AddCustomerMarginRatios(CustMarginRatiosRecordData{"REG", 1.0, 0.9, 1.25, 1.1});
    cc.ClearingHouseRatioDescription = "CH";
    cc.ClearingHouseRatio = 1.1;
    cc.HasClearingHouseRatio = true;

    Contract g1Future = MakeContract("G1", "F", "USD", 12.5, 1.0, 40.0);
    Expiry june = MakeExpiry("20250620", {"20250620"});
    AddSeries(june, 0, "FU", 1.0, 1.0, {0, 0, -40, -40, 40, 40}, 5);
    Expiry september = MakeExpiry("20250919", {"20250919"});
    AddSeries(september, 0, "FU", 1.0, 1.0, {0, 0, -42, -42, 42, 42}, -3);
    g1Future.AddExpiry("20250620", june, false);
    g1Future.AddExpiry("20250919", september, false);
    cc.AddContract({"G1", "F"}, g1Future);

    Contract g1Option = MakeContract("G1", "O", "USD", 12.5, 1.0, 48.0);
    Expiry juneOptions = MakeExpiry("20250620", {"20250620", "20250919"});
    AddSeries(juneOptions, 4400, "P", 1.0, -0.35, {-1.2, 1.6, 8.8, 11.6, -10.4, -7.6}, 1);
    AddSeries(juneOptions, 4500, "C", 1.0, 0.45678, {-2.4, 2.8, -14.6, -11.2, 13.4, 16.8}, -3);
    g1Option.AddExpiry("20250620", juneOptions, false);
    cc.AddContract({"G1", "O"}, g1Option);

    Contract h1Future = MakeContract("H1", "F", "EUR", 10.0, 1.0, 45.0);
    Expiry december = MakeExpiry("20251219", {"20251219"});
    AddSeries(december, 0, "FU", 1.0, 1.0, {0.5, -0.25, -30.12345, -30.6789, 30.12345, 30.9876}, -2);
    h1Future.AddExpiry("20251219", december, false);
    cc.AddContract({"H1", "F"}, h1Future);
    return cc;
}

// The seven margin steps in the margin engine's order.
inline void RunMarginSteps(CombinedContract& cc, bool capWfpr)
{
    cc.AggregatePositions(Reference());
    cc.CalculateScanningRisk(Reference(), capWfpr);
    cc.CalculateStrategySpreads();
    cc.AssignExpiryGroupsToTiers();
    cc.CalculateIntermonthSpreads();
    cc.CalculatePromptDateCharges();
    cc.NetTiersIntoIntercontractTiers();
}

} // namespace Tolvarin::Calc::Testing

#endif
