/*
 * Sets up the delimited file in the same way as the fixed-width one: register the definitions,
 * then read everything before the constructor returns.
 */
#include "params/vcsvDatafile.h"

#include "params/vcsvRecords.h"

namespace Tolvarin::Params {

VCSVDatafile::VCSVDatafile(const std::string& displayName, const std::string& path, bool lazyLoad,
                           RecordCallback* callback, bool riskArraysUnread)
    : RiskParameterDatafile("CSV", displayName, path)
{
    Register<VCSVHeader>(0);
    Register<VCSVContractTypes>(0);
    Register<VCSVCurrency>(0);
    Register<VCSVCurrencyConversion>(0);
    Register<VCSVICSpreadsV3>(3);
    Register<VCSVICSpreadsV4>(4);
    Register<VCSVICSpreadsV5>(5);
    Register<VCSVScenario>(0);
    Register<VCSVMarginGroup>(0);
    Register<VCSVExchange>(0);
    Register<VCSVPositionMapping>(5);
    Register<VCSVCombinedContractV3>(3);
    Register<VCSVCombinedContractV4>(4);
    Register<VCSVCombinedContractV5>(5);
    Register<VCSVMonthTiers>(0);
    Register<VCSVTierSpreads>(0);
    Register<VCSVPromptDates>(0);
    Register<VCSVICTiers>(0);
    // One definition covers every version, since the two layouts of "35" differ in a column width
    // alone, which has no meaning in a delimited line.
    Register<VCSVStrategyDetails>(0);
    Register<VCSVCustMarginRatios>(0);
    Register<VCSVClearingHouseMarginRatios>(0);
    // The same holds for "40": its layouts have equal fields in equal order.
    Register<VCSVContract>(0);
    Register<VCSVContractExpiry>(0);
    Register<VCSVRiskArray>(0);
    // Has to follow the registrations, because the records are recognised and handed to the
    // callback during this call.
    Load(lazyLoad, riskArraysUnread, callback);
}

VCSVDatafile::~VCSVDatafile() = default;

} // namespace Tolvarin::Params
