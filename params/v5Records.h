/*
 * Turns the shared layouts into distinct fixed-width definition classes, which V5Datafile
 * registers under their format versions. The classes add no members: the layout is a template
 * argument of the base, and the inherited constructors take the record name that Register passes.
 * A new record therefore needs a layout, a class here and a Register call.
 */
#ifndef TOLVARIN_PARAMS_V5RECORDS_H
#define TOLVARIN_PARAMS_V5RECORDS_H

#include "common/field.h"
#include "params/layoutRecord.h"
#include "params/riskParameterLayouts.h"

namespace Tolvarin::Params {

// The layout is bound by reference at compile time, so two layouts give two unrelated base types
// even when their fields match.
template <const RecordLayout& Layout>
using FixedRecord = LayoutRecord<FileHandling::FixedField, Layout>;

// The record definitions of the fixed-width risk parameter file, one per layout and format version.
// The version 4 and version 5 definitions of "30" and "40" are identical but registered apart.

class V5Header : public FixedRecord<Layouts::Header> {
public:
    using LayoutRecord::LayoutRecord;
};
// The V5 prefix of a class does not limit it to version 5: this one is registered under 0 and
// serves every version.
class V5ContractTypes : public FixedRecord<Layouts::ContractTypes> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5Currency : public FixedRecord<Layouts::Currency> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5CurrencyConversion : public FixedRecord<Layouts::CurrencyConversion> {
public:
    using LayoutRecord::LayoutRecord;
};
// Its legs have no TierNumber, so a reader that handles several versions should test for the field
// with HasField before using it.
class V3ICSpreads : public FixedRecord<Layouts::ICSpreadsV3> {
public:
    using LayoutRecord::LayoutRecord;
};
class V4ICSpreads : public FixedRecord<Layouts::ICSpreadsV4> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5ICSpreads : public FixedRecord<Layouts::ICSpreadsV5> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5Scenario : public FixedRecord<Layouts::Scenario> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5MarginGroup : public FixedRecord<Layouts::MarginGroup> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5Exchange : public FixedRecord<Layouts::Exchange> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5PositionMapping : public FixedRecord<Layouts::PositionMapping> {
public:
    using LayoutRecord::LayoutRecord;
};
// Lacks StrategySpreadMethod, which the later versions have.
class V3CombinedContract : public FixedRecord<Layouts::CombinedContractV3> {
public:
    using LayoutRecord::LayoutRecord;
};
class V4CombinedContract : public FixedRecord<Layouts::CombinedContractV4> {
public:
    using LayoutRecord::LayoutRecord;
};
// Shares its layout with V4CombinedContract, so a change to that layout affects both versions; a
// difference in version 5 alone would need a layout of its own.
class V5CombinedContract : public FixedRecord<Layouts::CombinedContractV4> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5MonthTiers : public FixedRecord<Layouts::MonthTiers> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5TierSpreads : public FixedRecord<Layouts::TierSpreads> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5PromptDates : public FixedRecord<Layouts::PromptDates> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5ICTiers : public FixedRecord<Layouts::ICTiers> {
public:
    using LayoutRecord::LayoutRecord;
};
class V4StrategyDetails : public FixedRecord<Layouts::StrategyDetailsV4> {
public:
    using LayoutRecord::LayoutRecord;
};
// Differs from the version 4 class in the width of Priority alone, which is enough to shift all
// later columns.
class V5StrategyDetails : public FixedRecord<Layouts::StrategyDetailsV5> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5CustMarginRatios : public FixedRecord<Layouts::CustMarginRatios> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5ClearingHouseMarginRatios : public FixedRecord<Layouts::ClearingHouseMarginRatios> {
public:
    using LayoutRecord::LayoutRecord;
};
class V3Contract : public FixedRecord<Layouts::ContractV3> {
public:
    using LayoutRecord::LayoutRecord;
};
class V4Contract : public FixedRecord<Layouts::ContractV4> {
public:
    using LayoutRecord::LayoutRecord;
};
// Uses the version 4 layout as well, with the 6-column tick fields.
class V5Contract : public FixedRecord<Layouts::ContractV4> {
public:
    using LayoutRecord::LayoutRecord;
};
class V5ContractExpiry : public FixedRecord<Layouts::ContractExpiry> {
public:
    using LayoutRecord::LayoutRecord;
};
// Starts with 16 loss values from the constant layout. PostParse extends the definition registered
// with the file, so the layout and other files are not changed by it.
class V5RiskArray : public FixedRecord<Layouts::RiskArray> {
public:
    using LayoutRecord::LayoutRecord;
};
} // namespace Tolvarin::Params

#endif
