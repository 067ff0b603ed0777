#ifndef TOLVARIN_GENERATOR_OUTPUTRECORDS_H
#define TOLVARIN_GENERATOR_OUTPUTRECORDS_H

#include <cstdint>
#include <ostream>

#include "generator/generatorRecordData.h"
#include "model/intercontractSpread.h"
#include "model/tierRecordData.h"
#include "params/seriesId.h"

namespace Tolvarin::Calc {

// The generator's own writers of the delimited risk parameter file: each writes one line (the
// record code, then the fields of the delimited record definition in order, joined by commas),
// ends it and flushes the stream. Records "16", "20", "30", "40" and "50" are written by the model
// objects, "15" by the scenario, "60" by the series generator.

// "10": file type "R", format version, business date, file identifier "F", the local creation date
// and time, and the number of scenarios.
void WriteHeaderRecord(const HeaderRecordData& data, std::ostream& stream);
void WriteContractTypesRecord(const ContractTypeRecordData& data, std::ostream& stream);
void WriteCurrencyRecord(const CurrencyRecordData& data, std::ostream& stream);
// "14"; the NOLV version selects how a method 2 offset rate is written (whole under versions other
// than 5).
void WriteICSpreadsRecord(const ICSpreadsRecordData& data, std::ostream& stream, int32_t nolvVersion);
// "21": the mapped-from and mapped-to series without their exchanges, and the composite delta.
void WritePositionMappingRecord(const Params::SeriesMapping& mapping, std::ostream& stream);
void WriteMonthTiersRecord(const MonthTiersRecordData& data, std::ostream& stream);
// "32": the charge rate with 13 decimals when the setting "dnrimc" is "1", else as a whole number.
void WriteTierSpreadsRecord(const TierSpreadsRecordData& data, std::ostream& stream);
void WritePromptDatesRecord(const PromptDatesRecordData& data, std::ostream& stream);
void WriteICTiersRecord(const ICTiersRecordData& data, std::ostream& stream);
void WriteStrategyDetailsRecord(const StrategyDetailsRecordData& data, std::ostream& stream);
void WriteCustMarginRatiosRecord(const CustMarginRatiosRecordData& data, std::ostream& stream);
void WriteClearingHouseMarginRatiosRecord(const ClearingHouseMarginRatiosRecordData& data, std::ostream& stream);

// Whether the setting "dnrimc" asks for unrounded tier spread charge rates.
bool KeepTierSpreadRatesUnrounded();

} // namespace Tolvarin::Calc

#endif
