#ifndef TOLVARIN_PARAMS_RISKARRAY_H
#define TOLVARIN_PARAMS_RISKARRAY_H

#include <cstdint>
#include <string>
#include <vector>

#include "params/riskParameterDatafile.h"

namespace Tolvarin::Params {

// The values of a risk array record "60" as a series takes them: one loss per scenario of the
// process-wide scenario set, in scenario order, each already multiplied by the lot size.
struct RiskArrayValues {
    int32_t m_strikePrice = 0;
    std::string m_contractType;
    double m_lotSize = 0.0;
    int64_t m_settlementPrice = 0;
    double m_compositeDelta = 0.0;
    std::vector<double> m_lossValues;
};

// Reads a risk array record. The loss values are the fields from LossValue1 on, as many as there
// are scenarios (error 10 "Uninitialised number of scenarios" without any; error 10 "Index out of
// range" when the record has fewer loss value fields); an empty value reads as 0.
template <typename FieldT>
RiskArrayValues ReadRiskArray(const FileHandling::Record<FieldT>& record);

// The outcome of a search for the risk array of a series: the line of the record "60" to read, and
// whether it has the wanted strike or is the nearest one (with its own strike in m_strikePrice).
struct RiskArrayMatch {
    bool m_found = false;
    bool m_exact = false;
    uint32_t m_line = 0;
    int32_t m_strikePrice = 0;
};

// Finds the risk array of a series among the records "60" that follow its expiry's record "50" at
// expiryLine: the record of the wanted strike and contract type, or, when allowed, the nearest
// strike of that type (the last lower strike before the first higher one, which ends the scan; the
// higher one on equal distances). The risk arrays end at the first line that is not a record
// "60", a consumed position mapping included, or at the end of the file. A line that the file did
// not recognise raises error 10 "Subscript refers to discarded record" when the scan reaches it.
// (A search of one series over a table of the expiry's risk arrays; the margin engine keeps the
// tables, see riskArrayTable.h.)
template <typename FieldT>
RiskArrayMatch FindRiskArray(RiskParameterDatafile<FieldT>& file, uint32_t expiryLine, int32_t strikePrice,
                             const std::string& contractType, bool allowNearestStrike);

} // namespace Tolvarin::Params

#endif
