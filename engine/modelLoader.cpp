// The loaders of contracts (record "40"), expiries (record "50") and series with their risk arrays
// (records "60"), built when a position of the account first needs them. Each is one template over
// the file classes of the two encodings.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/datafile.h"
#include "common/field.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/record.h"
#include "engine/marginRun.h"
#include "engine/modelTemplates.h"
#include "engine/recordGroups.h"
#include "engine/riskArrayScans.h"
#include "params/riskArrayTable.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Calc {

using Common::Message;
using FileHandling::DelimitedField;
using FileHandling::FixedField;
using Params::RiskParameterDatafile;

// Builds one contract from the record at the given line and files it under the caller's key;
// nothing read from the record goes into that key. The contract is added only after every field
// has been read and the divisor checked, so a field that throws leaves the combined contract as it
// was.
template <typename FileT>
void MarginRun::LoadContract(CombinedContract& combinedContract, const CombinedContract::ContractKey& key,
                             uint32_t line, FileT& file)
{
    const auto& record = *file[line]();
    std::string contractCode = record["ContractCode"].Value(true);
    std::string genericType = record["GenericType"].Value(true);
    std::string description = record["Description"].Value(true);
    std::string contractCurrency = record["ContractCurrency"].Value(true);
    const double tickDenominator = record["TickDenominator"].AsDouble(true);
    const int32_t tickNumerator = record["TickNumerator"].AsLong(true);
    const double tickValue = record["TickValue"].AsDouble(true);
    double deltaDivisor = record["DeltaDivisor"].AsDouble(true);
    const int32_t decimalLocator = record["DecimalLocator"].AsLong(true);
    const double strikeDenominator = record["StrikeDenominator"].AsDouble(true);
    const double initialMarginRate = record["InitialMarginRate"].AsDouble(true);
    const int32_t settlementStyle = record["SettlementStyle"].AsLong(true);
    // Deltas are divided by it.
    if (deltaDivisor == 0.0) {
        deltaDivisor = 1.0;
        // The warning also decides what is kept: ModelTemplates::Place compares the count of log
        // events before and after a load, so a contract that warns here is built again, and warns
        // again, for each account that needs it.
        Common::LogWarning(Message(3).Arg(line).Arg("Zero Delta Divisor; using 1 to avoid potential DBZ error"));
    }
    // Only the generator allocates positions or shifts volatilities by expiry.
    Contract contract(std::move(contractCode), std::move(genericType), std::move(description),
                      std::move(contractCurrency), tickDenominator, tickNumerator, tickValue, deltaDivisor,
                      decimalLocator, strikeDenominator, initialMarginRate, settlementStyle, std::string(),
                      std::string());
    combinedContract.AddContract(key, std::move(contract));
}

// Builds an expiry from its record in the same way. The date in the record goes into the object,
// while the map key is the date the caller passes, so the two can differ in form.
template <typename FileT>
void MarginRun::LoadExpiry(Contract& contract, const std::string& expiryDate, uint32_t line, FileT& file)
{
    const auto& record = *file[line]();
    std::string date = record["ExpiryDate"].Value(true);
    const double discountFactor = record["DiscountFactor"].AsDouble(true);
    const double volShiftUp = record["VolShiftUp"].AsDouble(true);
    const double volShiftDown = record["VolShiftDown"].AsDouble(true);
    const uint64_t numberOfGroups = record["NumberOfGroups"].AsUInt64(true);
    // The count is not cut to the record's 32 group fields: a larger one fails on the 33rd.
    std::vector<std::string> groupNames;
    // Group fields are numbered from 1: a count of 3 reads groups 1, 2 and 3, and a count of 0
    // leaves the names empty. No memory is reserved from the count, since it comes straight from
    // the file.
    for (uint64_t group = 1; group <= numberOfGroups; ++group) {
        groupNames.push_back(record[GroupField("ExpiryGroup", group)].Value(true));
    }
    Expiry expiry(std::move(date), discountFactor, volShiftUp, volShiftDown, numberOfGroups, std::move(groupNames));
    // Filed under the position's date; the generator's list of expiry dates stays as it is.
    contract.AddExpiry(expiryDate, std::move(expiry), false);
}

// Finds the risk array for a series key and loads it into the expiry; false means no match, with
// the expiry untouched. The table pointer is both input and output: null on the first call, it is
// set even when nothing matches, so later calls for the same expiry skip the look-up. A pointer
// that is already set is used without looking at expiryRef, so the caller must pass null again for
// another expiry or file.
template <typename FileT>
bool MarginRun::FindRiskArray(const Positions::Position& position, bool allowNearestStrike, Expiry& expiry,
                              const Params::RecordRef& expiryRef, const SeriesKey& key, Params::RiskArrayTable*& table,
                              FileT& file)
{
    if (table == nullptr) {
        if (!m_riskArrayScans) {
            m_riskArrayScans = std::make_shared<RiskArrayScans>();
        }
        table = &m_riskArrayScans->Table(file, expiryRef.m_line);
    }
    const Params::RiskArrayMatch match = table->Find(key.StrikePrice, key.ContractType, allowNearestStrike);
    if (!match.m_found) {
        return false;
    }
    // Filed under the position's own strike, also when it comes from the nearest strike.
    LoadRiskArray(expiry, key, *table, match.m_line, file);
    // Reached also when the series was already in the expiry, so each position that falls back to
    // another strike gets its own pair of notes.
    if (!match.m_exact) {
        Common::LogNote(Message(23).Arg(position.Line).Arg(position.ToString()));
        Common::LogNote(Message(24).Arg(match.m_strikePrice));
    }
    return true;
}

template <typename FileT>
void MarginRun::LoadRiskArray(Expiry& expiry, const SeriesKey& key, Params::RiskArrayTable& table, uint32_t line,
                              FileT& file)
{
    // The row is read before the check for an existing series, so an error in reading it surfaces
    // even when the series is already there.
    const Params::RiskArrayTable::Row& row = table.Read(file, line);
    // AddSeries needs a key the expiry does not hold: its insert would refuse a duplicate and the
    // spare node would be lost. The series loaded first stays unchanged.
    if (expiry.SeriesMap.count(key) != 0) {
        return;
    }
    m_modelSpares->AddSeries(expiry, key, [&](Series& series) {
        // This is the strike of the row, not of the key: a position at 105 matched to a row at 100
        // is stored under 105 with a StrikePrice of 100.
        series.StrikePrice = row.m_strikePrice;
        series.ContractType = table.Type(row);
        series.LotSize = row.m_lotSize;
        series.SettlementPrice = row.m_settlementPrice;
        series.CompositeDelta = row.m_compositeDelta;
        const double* losses = table.Losses(row);
        // Copies the losses, so the series does not depend on the table's memory. On a spare
        // series the row keeps its capacity: one that held 16 losses takes up to 16 again without
        // allocating.
        series.Losses.assign(losses, losses + row.LossCount());
    });
}

// The template bodies are visible only in this source file, so callers elsewhere link to these
// instantiations, one per encoding. LoadRiskArray needs none of its own, because FindRiskArray
// instantiates it here.
template void MarginRun::LoadContract(CombinedContract&, const CombinedContract::ContractKey&, uint32_t,
                                      RiskParameterDatafile<FixedField>&);
template void MarginRun::LoadContract(CombinedContract&, const CombinedContract::ContractKey&, uint32_t,
                                      RiskParameterDatafile<DelimitedField>&);
template void MarginRun::LoadExpiry(Contract&, const std::string&, uint32_t, RiskParameterDatafile<FixedField>&);
template void MarginRun::LoadExpiry(Contract&, const std::string&, uint32_t, RiskParameterDatafile<DelimitedField>&);
template bool MarginRun::FindRiskArray(const Positions::Position&, bool, Expiry&, const Params::RecordRef&,
                                       const SeriesKey&, Params::RiskArrayTable*&, RiskParameterDatafile<FixedField>&);
template bool MarginRun::FindRiskArray(const Positions::Position&, bool, Expiry&, const Params::RecordRef&,
                                       const SeriesKey&, Params::RiskArrayTable*&,
                                       RiskParameterDatafile<DelimitedField>&);

} // namespace Tolvarin::Calc
