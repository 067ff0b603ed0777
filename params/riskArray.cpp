/*
 * Turns a risk array record into numbers, its losses scaled by the lot size, and finds the line of
 * a series' risk array. A match carries only a line and strike, so the values take a separate read
 * of that record. Both templates are instantiated at the end for the two field kinds; another kind
 * needs its own lines there.
 */
#include "params/riskArray.h"

#include "common/errorException.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "params/riskArrayTable.h"

namespace Tolvarin::Params {

template <typename FieldT>
RiskArrayValues ReadRiskArray(const FileHandling::Record<FieldT>& record)
{
    RiskArrayValues values;
    values.m_strikePrice = record["StrikePrice"].AsLong(true);
    values.m_contractType = record["ContractType"].Value(true);
    values.m_lotSize = record["LotSize"].AsDouble(true);
    values.m_settlementPrice = record["SettlementPrice"].AsInt64(true);
    values.m_compositeDelta = record["CompositeDelta"].AsDouble(true);
    const uint64_t scenarios = Common::Single<Common::Scenarios>::Instance().Count(true);
    const size_t first = record.FieldIndex("LossValue1");
    // Capped by the field count, so an oversized scenario count fails at the first missing field
    // below, not in this allocation.
    values.m_lossValues.reserve(scenarios < record.FieldCount() ? scenarios : record.FieldCount());
    for (uint64_t n = 0; n < scenarios; ++n) {
        // Loss fields must stand consecutively from LossValue1. With lot size 10, a field of 2.5
        // gives 25; an empty lot size makes every loss 0.
        values.m_lossValues.push_back(record[first + n].AsDouble(true) * values.m_lotSize);
    }
    return values;
}

template <typename FieldT>
RiskArrayMatch FindRiskArray(RiskParameterDatafile<FieldT>& file, uint32_t expiryLine, int32_t strikePrice,
                             const std::string& contractType, bool allowNearestStrike)
{
    // Building the table reads all the expiry's risk arrays, even when the first one matches.
    return RiskArrayTable(file, expiryLine).Find(strikePrice, contractType, allowNearestStrike);
}

template RiskArrayValues ReadRiskArray(const FileHandling::Record<FileHandling::FixedField>&);
template RiskArrayValues ReadRiskArray(const FileHandling::Record<FileHandling::DelimitedField>&);
template RiskArrayMatch FindRiskArray(RiskParameterDatafile<FileHandling::FixedField>&, uint32_t, int32_t,
                                      const std::string&, bool);
template RiskArrayMatch FindRiskArray(RiskParameterDatafile<FileHandling::DelimitedField>&, uint32_t, int32_t,
                                      const std::string&, bool);

} // namespace Tolvarin::Params
