#include "model/results.h"

#include <cmath>

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::Calc {

void Results::Add(const std::string& currency, int64_t scenario, double scanningRisk,
                  double strategySpreadCharge, double intermonthSpreadCharge, double promptDateCharge,
                  double intercontractCredit, double shortOptionCharge, double baseInitialMargin,
                  double clearingHouseRatio, double clearingHouseMargin, double customerRatio,
                  double initialMargin)
{
    Add(currency, ResultRecord{scenario, scanningRisk, strategySpreadCharge, intermonthSpreadCharge,
                               promptDateCharge, intercontractCredit, shortOptionCharge, baseInitialMargin,
                               clearingHouseRatio, clearingHouseMargin, customerRatio, initialMargin});
}

void Results::Add(const std::string& currency, const ResultRecord& record)
{
    if (!Records.try_emplace(currency, record).second) {
        // A combined contract is added once per account; a second entry means the model was filled twice.
        ZEQ_THROW(Common::Message(10).Arg("Unexpected Currency Entry in Results: " + currency));
    }
}

void Results::Accumulate(const std::string& currency, const ResultRecord& record)
{
    // A total already kept is found without building an entry to throw away.
    const auto [entry, created] = Records.try_emplace(currency, record);
    if (created) {
        return;
    }
    ResultRecord& total = entry->second;
    total.ScanningRisk += record.ScanningRisk;
    total.StrategySpreadCharge += record.StrategySpreadCharge;
    total.IntermonthSpreadCharge += record.IntermonthSpreadCharge;
    total.PromptDateCharge += record.PromptDateCharge;
    total.IntercontractCredit += record.IntercontractCredit;
    total.ShortOptionCharge += record.ShortOptionCharge;
    total.BaseInitialMargin += record.BaseInitialMargin;
    total.ClearingHouseMargin += record.ClearingHouseMargin;
    total.InitialMargin += record.InitialMargin;
}

bool IsFinite(const ResultRecord& record)
{
    // Any sum with an infinity or a NaN is not finite, and the sum of finite figures can only
    // overflow to an infinity, so one test covers the eleven figures.
    const double sum = record.ScanningRisk + record.StrategySpreadCharge + record.IntermonthSpreadCharge +
                       record.PromptDateCharge + record.IntercontractCredit + record.ShortOptionCharge +
                       record.BaseInitialMargin + record.ClearingHouseRatio + record.ClearingHouseMargin +
                       record.CustomerRatio + record.InitialMargin;
    if (std::isfinite(sum)) {
        return true;
    }
    for (const double figure : {record.ScanningRisk, record.StrategySpreadCharge, record.IntermonthSpreadCharge,
                                record.PromptDateCharge, record.IntercontractCredit, record.ShortOptionCharge,
                                record.BaseInitialMargin, record.ClearingHouseRatio, record.ClearingHouseMargin,
                                record.CustomerRatio, record.InitialMargin}) {
        if (!std::isfinite(figure)) {
            return false;
        }
    }
    return true;
}

bool Results::IsFinite() const
{
    for (const auto& [currency, record] : Records) {
        if (!Calc::IsFinite(record)) {
            return false;
        }
    }
    return true;
}

} // namespace Tolvarin::Calc
