#include "params/riskArray.h"

#include <string_view>

#include "common/errorException.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "params/riskParameterLayouts.h"

namespace Tolvarin::Params {

namespace {

// The container of a line that may hold a risk array, or null where the risk arrays end: past the
// last line of the file, or at a line whose record the callback consumed.
template <typename FieldT>
typename RiskParameterDatafile<FieldT>::Container* RiskArrayLine(RiskParameterDatafile<FieldT>& file,
                                                                 uint32_t line)
{
    if (file.IsConsumed(line)) {
        return nullptr;
    }
    if (line <= file.LastRecordLine()) {
        return &file[line];
    }
    // Every line after the last record was left unrecognised: the subscript raises error 10 for
    // it, as for any unrecognised line, unless the file has ended.
    try {
        return &file[line];
    } catch (const Common::ErrorException& error) {
        if (error.Message().find("Subscript out of range") != std::string::npos) {
            return nullptr;
        }
        throw;
    }
}

} // namespace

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
    values.m_lossValues.reserve(scenarios < record.FieldCount() ? scenarios : record.FieldCount());
    for (uint64_t n = 0; n < scenarios; ++n) {
        values.m_lossValues.push_back(record[first + n].AsDouble(true) * values.m_lotSize);
    }
    return values;
}

template <typename FieldT>
RiskArrayMatch FindRiskArray(RiskParameterDatafile<FieldT>& file, uint32_t expiryLine, int32_t strikePrice,
                             const std::string& contractType, bool allowNearestStrike)
{
    RiskArrayMatch lower;
    RiskArrayMatch higher;
    for (uint32_t line = expiryLine + 1; line != 0; ++line) {
        auto* container = RiskArrayLine(file, line);
        if (container == nullptr || container->Key() != Layouts::RiskArray.m_code) {
            break;
        }
        const auto* record = (*container)();
        const int32_t strike = (*record)["StrikePrice"].AsLong(true);
        const std::string_view type = (*record)["ContractType"].Text();
        if (type != contractType) {
            continue;
        }
        if (strike == strikePrice) {
            return RiskArrayMatch{true, true, line, strike};
        }
        if (!allowNearestStrike) {
            continue;
        }
        if (strike < strikePrice) {
            lower = RiskArrayMatch{true, false, line, strike};
        } else {
            higher = RiskArrayMatch{true, false, line, strike};
            break;
        }
    }
    if (lower.m_found && higher.m_found) {
        const int64_t below = int64_t(strikePrice) - lower.m_strikePrice;
        const int64_t above = int64_t(higher.m_strikePrice) - strikePrice;
        return below < above ? lower : higher;
    }
    return lower.m_found ? lower : higher;
}

template RiskArrayValues ReadRiskArray(const FileHandling::Record<FileHandling::FixedField>&);
template RiskArrayValues ReadRiskArray(const FileHandling::Record<FileHandling::DelimitedField>&);
template RiskArrayMatch FindRiskArray(RiskParameterDatafile<FileHandling::FixedField>&, uint32_t, int32_t,
                                      const std::string&, bool);
template RiskArrayMatch FindRiskArray(RiskParameterDatafile<FileHandling::DelimitedField>&, uint32_t, int32_t,
                                      const std::string&, bool);

} // namespace Tolvarin::Params
