#ifndef TOLVARIN_PARAMS_RISKPARAMETERLAYOUTS_H
#define TOLVARIN_PARAMS_RISKPARAMETERLAYOUTS_H

#include "params/recordLayout.h"

// The layouts of the risk parameter records, one per record code and format version in which the
// layout differs. Both encodings declare their record definitions from these: the fixed-width
// definitions take the widths, the delimited ones the same fields in the same order.
namespace Tolvarin::Params::Layouts {

extern const RecordLayout Header;                    // "10", every version
extern const RecordLayout ContractTypes;             // "11", every version
extern const RecordLayout Currency;                  // "12", every version
extern const RecordLayout CurrencyConversion;        // "13", every version
extern const RecordLayout ICSpreadsV3;               // "14", version 3: no tier numbers
extern const RecordLayout ICSpreadsV4;               // "14", version 4
extern const RecordLayout ICSpreadsV5;               // "14", version 5: wider spread priority
extern const RecordLayout Scenario;                  // "15", every version
extern const RecordLayout MarginGroup;               // "16", every version
extern const RecordLayout Exchange;                  // "20", every version
extern const RecordLayout PositionMapping;           // "21", version 5
extern const RecordLayout CombinedContractV3;        // "30", version 3: no strategy spread method
extern const RecordLayout CombinedContractV4;        // "30", versions 4 and 5
extern const RecordLayout MonthTiers;                // "31", every version
extern const RecordLayout TierSpreads;               // "32", every version
extern const RecordLayout PromptDates;               // "33", every version
extern const RecordLayout ICTiers;                   // "34", every version
extern const RecordLayout StrategyDetailsV4;         // "35", version 4
extern const RecordLayout StrategyDetailsV5;         // "35", version 5: wider priority
extern const RecordLayout CustMarginRatios;          // "36", version 5 (fixed-width)
extern const RecordLayout ClearingHouseMarginRatios; // "37", every version
extern const RecordLayout ContractV3;                // "40", version 3: four narrower fields
extern const RecordLayout ContractV4;                // "40", versions 4 and 5
extern const RecordLayout ContractExpiry;            // "50", every version
extern const RecordLayout RiskArray;                 // "60", every version, 16 loss values

// The width of every loss value of a fixed-width risk array, also of those appended beyond the
// sixteenth when a file has more scenarios.
constexpr int32_t LossValueWidth = 7;

// The number of loss values that the risk array definitions carry before a file's scenarios are
// known.
constexpr uint32_t DefinedLossValues = 16;

} // namespace Tolvarin::Params::Layouts

#endif
