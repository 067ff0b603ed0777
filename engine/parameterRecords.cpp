// The record callback of the risk parameter files and the loaders of the header and of the records
// kept in reference tables (contract types, currencies, exchange rates, scenarios, margin groups).
// Every loader is one template over the two field kinds, instantiated for the delimited and the
// fixed-width encoding.

#include "engine/parameterLoader.h"

#include <map>
#include <string>

#include "common/datafile.h"
#include "common/errorException.h"
#include "common/field.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/record.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "engine/parameterFieldLookups.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Calc {

using Common::Message;
using FileHandling::DelimitedField;
using FileHandling::FixedField;
using Params::RecordRef;

namespace {

// The record code of a risk parameter record as a number ("10" gives 10); -1 for a code that is
// not two digits.
int32_t RecordCode(const std::string& key)
{
    if (key.size() != 2 || key[0] < '0' || key[0] > '9' || key[1] < '0' || key[1] > '9') {
        return -1;
    }
    return (key[0] - '0') * 10 + (key[1] - '0');
}

// Whether loading reads records of the code: the header, reference and exchange records and the
// records that the index refers to. Risk arrays and unknown codes are left to the file.
bool ReadAtLoad(int32_t code)
{
    constexpr uint64_t read = (uint64_t(0x7F) << 10) | (uint64_t(0x3) << 20) | (uint64_t(0xFF) << 30) |
                              (uint64_t(1) << 40) | (uint64_t(1) << 50);
    return code >= 0 && code < 64 && ((read >> code) & 1) != 0;
}

// A record whose key is already in its table: the first record stays, and the note names the line.
void NoteDuplicate(const char* note, uint32_t line)
{
    Common::LogNote(note + Common::ToString(line));
}

} // namespace

template <typename FieldT>
int32_t ParameterLoader::OnRiskParameterRecord(RecordContainer<FieldT>& record)
{
    if (m_progressCallback != nullptr || !m_loaded.LazyLoad()) {
        PrepareParameterRecord(record);
    }
    // Risk arrays stay with the file, found by line when a margin run needs them. They make most
    // of a file, so their code is told first.
    const std::string& key = record.Key();
    if (key.size() == 2 && key[0] == '6' && key[1] == '0') {
        return record.File().Context();
    }
    const int32_t code = RecordCode(key);
    if (!ReadAtLoad(code)) {
        return record.File().Context();
    }
    return LoadParameterRecord(record, code);
}

template <typename FieldT>
[[gnu::noinline]] void ParameterLoader::PrepareParameterRecord(RecordContainer<FieldT>& record)
{
    // Only a file loaded on demand has its lines counted: a full load reports no progress. The
    // lines are counted at the first report, so a load without a progress function reads once.
    if (m_progressCallback != nullptr) {
        ReportProgress(record.Line(), record.File().LineCount());
    }
    if (!m_loaded.LazyLoad()) {
        // Loaded in full: every record is parsed while the file is read.
        record();
    }
}

template <typename FieldT>
int32_t ParameterLoader::LoadParameterRecord(RecordContainer<FieldT>& record, int32_t code)
{
    auto& file = record.File();
    Params::Index& index = m_loaded.RecordIndex();
    const Params::RecordFileName& reading = m_loaded.ReadingFileName();
    const int32_t context = file.Context();
    // The reference by which the index finds this record again, with the name of the file being
    // read shared by all of them.
    const auto here = [&] {
        const bool current = reading == file.DisplayName();
        return RecordRef(current ? reading : Params::RecordFileName(file.DisplayName()), record.Line());
    };
    switch (code) {
    case 10:
        return LoadHeaderRecord(record);
    case 11:
        LoadContractTypeRecord(record);
        break;
    case 12:
        LoadCurrencyRecord(record);
        break;
    case 13:
        LoadCurrencyConversionRecord(record);
        break;
    case 14:
        // Waits for the next exchange record.
        index.AddICSpreads(here());
        break;
    case 15:
        LoadScenarioRecord(record);
        break;
    case 16:
        LoadMarginGroupRecord(record);
        break;
    case 20:
        LoadExchangeRecord(record);
        break;
    case 21:
        // Kept by the engine; the file drops the record.
        LoadPositionMappingRecord(record);
        return -context;
    case 30: {
        const auto fields = m_fieldLookups->Of(*record(), code);
        index.AddCombinedContract(fields["CombinedCode"].Value(true), fields["InitialMarginGroup"].Value(true), here());
        break;
    }
    case 31:
        index.AddMonthTiers(here());
        break;
    case 32:
        index.AddTierSpreads(here());
        break;
    case 33:
        index.AddPromptDates(here());
        break;
    case 34:
        index.AddICTiers(here());
        break;
    case 35:
        index.AddStrategyDetails(here());
        break;
    case 36:
        index.AddCustMarginRatios(here());
        break;
    case 37:
        index.AddClearingHouseMarginRatios(here());
        break;
    case 40: {
        const auto fields = m_fieldLookups->Of(*record(), code);
        index.AddContract(fields["ContractCode"].Value(true), fields["GenericType"].Value(true), here());
        break;
    }
    case 50: {
        const auto fields = m_fieldLookups->Of(*record(), code);
        index.AddContractExpiry(fields["ExpiryDate"].Value(true), here());
        break;
    }
    default:
        break;
    }
    return context;
}

template <typename FieldT>
int32_t ParameterLoader::LoadHeaderRecord(RecordContainer<FieldT>& record)
{
    const auto& fields = *record();
    // Refuses a file type other than "R" and a format version without definitions (error 17).
    const int32_t formatVersion =
        static_cast<Params::RiskParameterDatafile<FieldT>&>(record.File()).AcceptHeader(fields);
    m_loaded.BusinessDate() = fields["BusinessDate"].Value(true);
    m_loaded.SetNumberOfScenarios(static_cast<uint32_t>(fields["NumberOfScenarios"].AsLong(true)));
    return formatVersion;
}

template <typename FieldT>
void ParameterLoader::LoadContractTypeRecord(RecordContainer<FieldT>& record)
{
    const auto& fields = *record();
    std::string contractType = fields["ContractType"].Value(true);
    if (m_loaded.Reference().ContractTypes.count(contractType) != 0) {
        NoteDuplicate("Ignoring duplicate Contract Type Record 11 at line ", record.Line());
        return;
    }
    ContractTypeEntry entry{contractType, fields["GenericType"].Value(true), fields["Description"].Value(true)};
    m_loaded.Reference().ContractTypes.emplace(std::move(contractType), std::move(entry));
}

template <typename FieldT>
void ParameterLoader::LoadCurrencyRecord(RecordContainer<FieldT>& record)
{
    const auto& fields = *record();
    std::string currencyCode = fields["CurrencyCode"].Value(true);
    if (m_loaded.Reference().Currencies.count(currencyCode) != 0) {
        NoteDuplicate("Ignoring duplicate Currency Record 12 at line ", record.Line());
        return;
    }
    CurrencyEntry entry{currencyCode, fields["Description"].Value(true), fields["Exponent"].AsLong(true)};
    m_loaded.Reference().Currencies.emplace(std::move(currencyCode), std::move(entry));
}

template <typename FieldT>
void ParameterLoader::LoadCurrencyConversionRecord(RecordContainer<FieldT>& record)
{
    const auto& fields = *record();
    std::pair<std::string, std::string> pair(fields["ContractCurrency"].Value(true),
                                             fields["MarginCurrency"].Value(true));
    if (m_loaded.Reference().FxRates.count(pair) != 0) {
        NoteDuplicate("Ignoring duplicate Currency Conversion Record 13 at line ", record.Line());
        return;
    }
    FxRateEntry entry{pair.first, pair.second, fields["FxRate"].AsDouble(true), fields["ShiftUp"].AsDouble(true),
                      fields["ShiftDown"].AsDouble(true)};
    m_loaded.Reference().FxRates.emplace(std::move(pair), std::move(entry));
}

template <typename FieldT>
void ParameterLoader::LoadScenarioRecord(RecordContainer<FieldT>& record)
{
    const auto& fields = *record();
    // The scenario set is emptied at the start of every load, so only this file's scenarios count.
    Common::Scenarios& scenarios = Common::Single<Common::Scenarios>::Instance();
    const uint64_t number = fields["ScenarioNumber"].AsUInt64(true);
    if (scenarios.Find(number) != nullptr) {
        NoteDuplicate("Ignoring duplicate Scenario Record 15 at line ", record.Line());
        return;
    }
    scenarios.Add(Common::Scenario(number, fields["Description"].Value(true), fields["PairedScenario"].AsUShort(true)));
}

template <typename FieldT>
void ParameterLoader::LoadMarginGroupRecord(RecordContainer<FieldT>& record)
{
    const auto& fields = *record();
    std::string code = fields["MarginGroup"].Value(true);
    std::map<std::string, MarginGroup>& marginGroups = m_loaded.MarginGroups();
    if (marginGroups.count(code) != 0) {
        NoteDuplicate("Ignoring duplicate Margin Group 16 at line ", record.Line());
        return;
    }
    MarginGroup group(code, fields["Description"].Value(true));
    marginGroups.emplace(std::move(code), std::move(group));
}

template int32_t ParameterLoader::OnRiskParameterRecord<DelimitedField>(RecordContainer<DelimitedField>&);
template int32_t ParameterLoader::OnRiskParameterRecord<FixedField>(RecordContainer<FixedField>&);

} // namespace Tolvarin::Calc
