/*
 * Turns the finished charges and credits of a combined contract into its margin and passes the
 * outcome on to the totals above it. One record is filled step by step, each margin built on the
 * one before. Its figures are then copied into the combined contract, and the whole record goes to
 * four sets of results.
 */
#include "model/initialMargin.h"

namespace Tolvarin::Calc {

ResultRecord ApplyInitialMargin(CombinedContract& combinedContract, const std::string& regime,
                                const std::string& customerType, Results& exchangeTotal,
                                Results& marginGroupTotal, Results& accountTotal)
{
    CombinedContract& cc = combinedContract;
    ResultRecord record;
    // The index counts from 0 and the record from 1, so index 4 is reported as scenario 5.
    record.Scenario = static_cast<int64_t>(cc.ScanningRiskIndex()) + 1;
    record.ScanningRisk = cc.ScanningRisk();
    record.StrategySpreadCharge = cc.StrategySpreadCharge;
    record.IntermonthSpreadCharge = cc.IntermonthSpreadCharge;
    record.PromptDateCharge = cc.PromptDateCharge;
    record.IntercontractCredit = cc.IntercontractCredit;

    const double gross = record.ScanningRisk + record.StrategySpreadCharge + record.IntermonthSpreadCharge +
                         record.PromptDateCharge - record.IntercontractCredit;
    record.ShortOptionCharge = static_cast<double>(cc.ShortOptionMinimum) * cc.NumberOfShortOptions;
    // With a gross of 900, a minimum of 50 and 20 short options, the charge of 1000 becomes the
    // base; a gross of 1200 would stand.
    record.BaseInitialMargin = gross < record.ShortOptionCharge ? record.ShortOptionCharge : gross;
    record.ClearingHouseRatio = cc.HasClearingHouseRatio ? cc.ClearingHouseRatio : 1.0;
    record.ClearingHouseMargin = record.ClearingHouseRatio * record.BaseInitialMargin;
    record.CustomerRatio = cc.GetCustomerRatio(regime, customerType);
    record.InitialMargin = record.ClearingHouseMargin * record.CustomerRatio;

    cc.ShortOptionCharge = record.ShortOptionCharge;
    cc.BaseInitialMargin = record.BaseInitialMargin;
    cc.ClearingHouseMargin = record.ClearingHouseMargin;
    cc.InitialMargin = record.InitialMargin;

    // Comes before the totals because it raises an error on a repeated currency, which stops a
    // second call before any total counts the record twice.
    cc.Results.Add(cc.MarginCurrency, record);
    exchangeTotal.Accumulate(cc.MarginCurrency, record);
    marginGroupTotal.Accumulate(cc.MarginCurrency, record);
    accountTotal.Accumulate(cc.MarginCurrency, record);
    return record;
}

} // namespace Tolvarin::Calc
