// The loaders of the exchange record "20" (an exchange template, then the intercontract spread
// records "14" waiting for it) and of the position mapping record "21", one template over the two
// field kinds, instantiated for the delimited and the fixed-width encoding.

#include "engine/parameterLoader.h"

#include <string>
#include <utility>
#include <vector>

#include "common/datafile.h"
#include "common/errorException.h"
#include "common/field.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/record.h"
#include "engine/parameterFieldLookups.h"
#include "engine/parameterFileAccess.h"
#include "engine/recordGroups.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Calc {

using Common::Message;
using FileHandling::DelimitedField;
using FileHandling::FixedField;
using Params::RecordRef;

namespace {

// Spread legs a record "14" describes at most.
constexpr uint64_t MaximumSpreadLegs = 4;

} // namespace

template <typename FieldT>
void ParameterLoader::LoadExchangeRecord(RecordContainer<FieldT>& record)
{
    std::string code;
    {
        const auto fields = m_fieldLookups->Of(*record(), 20);
        code = fields["ExchangeCode"].Value(true);
        // An exchange can come from one loaded file only.
        const auto place = m_loaded.Exchanges().lower_bound(code);
        if (place != m_loaded.Exchanges().end() && place->first == code) {
            ZEQ_THROW(Message(19).Arg(code));
        }
        Exchange exchange(code, fields["Description"].Value(true), fields["FileIdentifier"].Value(true));
        m_loaded.Exchanges().emplace_hint(place, code, std::move(exchange));
    }
    // The contracts and position mappings that follow belong to this exchange.
    m_loaded.RecordIndex().m_exchangeCode = code;
    LoadPendingICSpreads(record, code);
}

template <typename FieldT>
void ParameterLoader::LoadPendingICSpreads(RecordContainer<FieldT>& exchangeRecord, const std::string& exchangeCode)
{
    std::vector<RecordRef> pending;
    pending.swap(m_loaded.RecordIndex().m_pendingICSpreads);
    auto& file = exchangeRecord.File();
    for (const RecordRef& ref : pending) {
        // A record left waiting at the end of a file loaded before is read from that file, in its
        // own encoding: its line number means nothing in any other file.
        VisitReferencedFile(*this, file, ref,
                            [&](auto& holder) { LoadICSpreadsRecord(holder[ref.m_line], exchangeCode); });
    }
}

template <typename FieldT>
void ParameterLoader::LoadICSpreadsRecord(RecordContainer<FieldT>& spreadRecord, const std::string& exchangeCode)
{
    const auto& fields = *spreadRecord();
    // A record is read with its own layout: the version 3 layout has no tier numbers, and its
    // method 1 is method 10.
    const bool versionThree = !Params::HasField(fields, "TierNumber1");

    ICSpreadsRecordData data;
    data.ContractGroup = fields["ContractGroup"].Value(true);
    data.Priority = fields["SpreadPriority"].AsLong(true);
    data.Method = fields["SpreadMethod"].AsLong(true);
    if (versionThree && data.Method == 1) {
        data.Method = 10;
    }
    data.CreditRate = fields["CreditRate"].AsDouble(true);
    data.OffsetRate = fields["OffsetRate"].AsDouble(true);
    data.NumberOfLegs = GroupCount(fields, "NumberOfLegs", MaximumSpreadLegs);
    for (uint64_t leg = 1; leg <= data.NumberOfLegs; ++leg) {
        data.ExchangeCode.push_back(fields[GroupField("ExchangeCode", leg)].Value(true));
        data.CombinedContract.push_back(fields[GroupField("CombinedContract", leg)].Value(true));
        data.TierNumber.push_back(versionThree ? 1 : fields[GroupField("TierNumber", leg)].AsUInt64(true));
        data.SpreadSide.push_back(fields[GroupField("SpreadSide", leg)].Value(true));
        data.DeltaSpreadRatio.push_back(LegDeltaRatio(fields, "DeltaSpreadRatio", leg, 14));
    }
    if (FileIntercontractSpread(m_loaded.IntercontractSpreads(), data, exchangeCode)) {
        Common::LogNote("Ignoring duplicate Intercontract Credit Record 14 at line " +
                        Common::ToString(spreadRecord.Line()));
    }
}

template <typename FieldT>
void ParameterLoader::LoadPositionMappingRecord(RecordContainer<FieldT>& record)
{
    const auto fields = m_fieldLookups->Of(*record(), 21);
    // A record "21" has no exchange of its own: a series maps to series of the exchange read last.
    const std::string& exchangeCode = m_loaded.RecordIndex().m_exchangeCode;
    Params::SeriesMapping mapping(exchangeCode, fields["ContractCode"].Value(true),
                                  fields["ContractType"].Value(true), fields["ExpiryDate"].Value(true),
                                  fields["StrikePrice"].AsLong(true), exchangeCode,
                                  fields["MappedContractCode"].Value(true), fields["MappedContractType"].Value(true),
                                  fields["MappedExpiryDate"].Value(true), fields["MappedStrikePrice"].AsLong(true),
                                  fields["CompositeDelta"].AsDouble(true), false);
    // Files list their mappings mostly in key order: the end is tried first.
    LoadedParameters::PositionMappingTable& mappings = m_loaded.PositionMappings();
    mappings.try_emplace(mappings.end(), mapping.Key())->second.push_back(std::move(mapping));
}

template void ParameterLoader::LoadExchangeRecord<DelimitedField>(RecordContainer<DelimitedField>&);
template void ParameterLoader::LoadExchangeRecord<FixedField>(RecordContainer<FixedField>&);
template void ParameterLoader::LoadPositionMappingRecord<DelimitedField>(RecordContainer<DelimitedField>&);
template void ParameterLoader::LoadPositionMappingRecord<FixedField>(RecordContainer<FixedField>&);

} // namespace Tolvarin::Calc
