#ifndef TOLVARIN_ENGINE_RECORDGROUPS_H
#define TOLVARIN_ENGINE_RECORDGROUPS_H

#include <cstdint>
#include <string>

#include "common/logger.h"
#include "common/message.h"
#include "params/recordLayout.h"

// Reading the repeating groups of a risk parameter record: spread legs, tiers and expiry groups,
// each a run of fields numbered from 1.
namespace Tolvarin::Calc {

// The name of a field of group member n: "Tier" and 2 give "Tier2".
inline std::string GroupField(const char* baseName, uint64_t n)
{
    return Params::GroupFieldName(baseName, static_cast<uint32_t>(n));
}

// The record's count field, cut to the groups the record has room for.
template <typename RecordT>
uint64_t GroupCount(const RecordT& record, const char* countField, uint64_t groups)
{
    const uint64_t count = record[countField].AsUInt64(true);
    return count < groups ? count : groups;
}

// The delta ratio of a spread leg in the field ratioField of leg n; a missing one (0 or empty)
// counts as 1, with warning 6 naming the record code.
template <typename RecordT>
int32_t LegDeltaRatio(const RecordT& record, const char* ratioField, uint64_t leg, int32_t recordCode)
{
    const int32_t ratio = record[GroupField(ratioField, leg)].AsLong(true);
    if (ratio != 0) {
        return ratio;
    }
    Common::LogWarning(Common::Message(6).Arg(recordCode));
    return 1;
}

} // namespace Tolvarin::Calc

#endif
