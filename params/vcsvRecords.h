/*
 * Binds the field list of each record of the delimited risk parameter file to the delimited field
 * encoding, giving every record definition a class of its own. The classes add no data or
 * behaviour: each only inherits the constructors of its LayoutRecord base, so what sets one apart
 * from another is its layout argument and its type. A change to a layout therefore reaches every
 * class that names it.
 */
#ifndef TOLVARIN_PARAMS_VCSVRECORDS_H
#define TOLVARIN_PARAMS_VCSVRECORDS_H

#include "common/field.h"
#include "params/layoutRecord.h"
#include "params/riskParameterLayouts.h"

namespace Tolvarin::Params {

// The layout is a template argument by reference, so it must name an object with static storage
// duration, not a temporary or a local. Two uses with the same layout object give the same type,
// which is why the records below are derived classes and not aliases.
template <const RecordLayout& Layout>
using DelimitedRecord = LayoutRecord<FileHandling::DelimitedField, Layout>;

// The record definitions of the delimited risk parameter file. The delimited encoding has one
// definition per record for every version except "14" and "30"; where the fixed-width layouts of two
// versions differ only in widths, the delimited definition has their common field list.

class VCSVHeader : public DelimitedRecord<Layouts::Header> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVContractTypes : public DelimitedRecord<Layouts::ContractTypes> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVCurrency : public DelimitedRecord<Layouts::Currency> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVCurrencyConversion : public DelimitedRecord<Layouts::CurrencyConversion> {
public:
    using LayoutRecord::LayoutRecord;
};
// The three versions of this record name three different layouts, so a line has to be read with
// the class of its own version.
class VCSVICSpreadsV3 : public DelimitedRecord<Layouts::ICSpreadsV3> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVICSpreadsV4 : public DelimitedRecord<Layouts::ICSpreadsV4> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVICSpreadsV5 : public DelimitedRecord<Layouts::ICSpreadsV5> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVScenario : public DelimitedRecord<Layouts::Scenario> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVMarginGroup : public DelimitedRecord<Layouts::MarginGroup> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVExchange : public DelimitedRecord<Layouts::Exchange> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVPositionMapping : public DelimitedRecord<Layouts::PositionMapping> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVCombinedContractV3 : public DelimitedRecord<Layouts::CombinedContractV3> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVCombinedContractV4 : public DelimitedRecord<Layouts::CombinedContractV4> {
public:
    using LayoutRecord::LayoutRecord;
};
// Takes the version 4 layout, so editing that layout changes both versions. The two classes share
// one base type yet stay distinct, so they can still be told apart by type.
class VCSVCombinedContractV5 : public DelimitedRecord<Layouts::CombinedContractV4> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVMonthTiers : public DelimitedRecord<Layouts::MonthTiers> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVTierSpreads : public DelimitedRecord<Layouts::TierSpreads> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVPromptDates : public DelimitedRecord<Layouts::PromptDates> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVICTiers : public DelimitedRecord<Layouts::ICTiers> {
public:
    using LayoutRecord::LayoutRecord;
};
// The V5 layout serves every version here, not version 5 alone.
class VCSVStrategyDetails : public DelimitedRecord<Layouts::StrategyDetailsV5> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVCustMarginRatios : public DelimitedRecord<Layouts::CustMarginRatios> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVClearingHouseMarginRatios : public DelimitedRecord<Layouts::ClearingHouseMarginRatios> {
public:
    using LayoutRecord::LayoutRecord;
};
// Likewise, the V4 layout is used for versions 3, 4 and 5.
class VCSVContract : public DelimitedRecord<Layouts::ContractV4> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVContractExpiry : public DelimitedRecord<Layouts::ContractExpiry> {
public:
    using LayoutRecord::LayoutRecord;
};
class VCSVRiskArray : public DelimitedRecord<Layouts::RiskArray> {
public:
    using LayoutRecord::LayoutRecord;
};
} // namespace Tolvarin::Params

#endif
