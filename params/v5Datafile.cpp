/*
 * Sets up the fixed-width file by registering its record definitions and then reading it, all
 * within the constructor. Version 0 stands for every version, while codes whose columns changed
 * get one definition per version.
 */
#include "params/v5Datafile.h"

#include "params/v5Records.h"

namespace Tolvarin::Params {

V5Datafile::V5Datafile(const std::string& displayName, const std::string& path, bool lazyLoad,
                       RecordCallback* callback, bool riskArraysUnread)
    : RiskParameterDatafile("V5", displayName, path)
{
    Register<V5Header>(0);
    Register<V5ContractTypes>(0);
    Register<V5Currency>(0);
    Register<V5CurrencyConversion>(0);
    Register<V3ICSpreads>(3);
    Register<V4ICSpreads>(4);
    Register<V5ICSpreads>(5);
    Register<V5Scenario>(0);
    Register<V5MarginGroup>(0);
    Register<V5Exchange>(0);
    Register<V5PositionMapping>(5);
    Register<V3CombinedContract>(3);
    Register<V4CombinedContract>(4);
    Register<V5CombinedContract>(5);
    Register<V5MonthTiers>(0);
    Register<V5TierSpreads>(0);
    Register<V5PromptDates>(0);
    Register<V5ICTiers>(0);
    // Code "35" has definitions for versions 4 and 5 only, unlike "30" and "40", which also have
    // one for version 3.
    Register<V4StrategyDetails>(4);
    Register<V5StrategyDetails>(5);
    Register<V5CustMarginRatios>(5);
    Register<V5ClearingHouseMarginRatios>(0);
    Register<V3Contract>(3);
    Register<V4Contract>(4);
    Register<V5Contract>(5);
    Register<V5ContractExpiry>(0);
    Register<V5RiskArray>(0);
    // Load comes last because it parses at once and needs the definitions in place.
    Load(lazyLoad, riskArraysUnread, callback);
}

V5Datafile::~V5Datafile() = default;

} // namespace Tolvarin::Params
