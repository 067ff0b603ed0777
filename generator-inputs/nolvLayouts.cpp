/*
 * Declares the rows of the NOLV parameter file, one table for each row kind and, for header and
 * logical commodity rows, one for each format version. Rows are put together from shared column
 * runs, so a change to one of the functions above the tables moves the later columns of every row
 * that uses it. The second name of each table is the row kind, which becomes the default of the
 * second column and so the key by which a line is matched.
 */
#include "generator-inputs/nolvLayouts.h"

namespace Tolvarin::Params::NolvLayouts {

namespace {

// The second column, InterfaceName, carries the kind here, so a header line is matched by a text
// such as "NOLV5 Parameters" and the version is settled before any logical commodity row is read.
LayoutSegment HeaderColumns()
{
    return Columns({"Identifier", "InterfaceName", "InterfaceVersion", "ExchangeCode", "CreationDate",
                    "CreationTime"});
}

LayoutSegment ExchangeShortName()
{
    return Columns({"ExchangeShortName"});
}

// The columns that the data rows of one logical commodity begin with.
LayoutSegment CommodityRowColumns()
{
    return Columns({"Identifier", "Type", "Exchange", "LogicalCommodity"});
}

// Columns 5 to 15 of a logical commodity row, the same in every version.
LayoutSegment LogicalCommodityParameters()
{
    return Columns({"MarginCurrency", "DefaultVolatilityShiftUp", "DefaultVolatilityShiftDown",
                    "ShortOptionMinimunCharge", "StrategySpreadChargeMethod", "IntermonthSpreadMethod",
                    "MonthTierPeriodType", "SpotMonthChargeMethod", "IntermonthExchangeCode",
                    "IntermonthPhysicalCommodity", "IntermonthContractType"});
}

LayoutSegment ExtremeScenarios()
{
    return Columns({"ExtremePriceShift", "LossCovered"});
}

LayoutSegment DescriptionAndRepresentation()
{
    return Columns({"Description", "ChargeRepresentation"});
}

} // namespace

const InputLayout HeaderV4{"HeaderRecord", "NOLV4 Parameters", {HeaderColumns()}};
const InputLayout HeaderV5{"HeaderRecord", "NOLV5 Parameters", {HeaderColumns()}};
const InputLayout HeaderV6{"HeaderRecord", "NOLV6 Parameters", {HeaderColumns(), ExchangeShortName()}};
const InputLayout HeaderV7{"HeaderRecord", "NOLV7 Parameters", {HeaderColumns(), ExchangeShortName()}};
const InputLayout HeaderV8{"HeaderRecord", "NOLV8 Parameters", {HeaderColumns(), ExchangeShortName()}};

const InputLayout RecordType{"RecordTypeDetails", "REC", {
    Columns({"Identifier", "Type", "RecordType", "RecordDescription", "RecordInUse"}),
}};

// The versions differ after column 15, so a row read in the wrong layout gives shifted values, not
// an error at this level. This one has 19 columns, with Description in column 18.
const InputLayout LogicalCommodityV5{"LogicalCommodity", "LOG", {
    CommodityRowColumns(), LogicalCommodityParameters(), ExtremeScenarios(), DescriptionAndRepresentation(),
}};

// Without the two extreme scenario columns, Description moves up to column 16 and MarginGroup is
// column 18, the last.
const InputLayout LogicalCommodityV6{"LogicalCommodity", "LOG", {
    CommodityRowColumns(), LogicalCommodityParameters(), DescriptionAndRepresentation(), Columns({"MarginGroup"}),
}};

// The extreme scenario columns are back, and StrategyFrontMonthType stands before MarginGroup,
// which is therefore column 21 and not 18.
const InputLayout LogicalCommodityV7{"LogicalCommodity", "LOG", {
    CommodityRowColumns(), LogicalCommodityParameters(), ExtremeScenarios(), DescriptionAndRepresentation(),
    Columns({"StrategyFrontMonthType", "MarginGroup"}),
}};

const InputLayout LogicalCommodityV8{"LogicalCommodity", "LOG", {
    CommodityRowColumns(), LogicalCommodityParameters(), ExtremeScenarios(), DescriptionAndRepresentation(),
    Columns({"StrategyFrontMonthType", "MarginGroup", "StrategyIntervalType"}),
}};

// The fourth column is the physical commodity and the logical one comes seventh, so the shared
// leading columns do not fit this row.
const InputLayout PhysicalCommodity{"PhysicalCommodity", "CON", {
    Columns({"Identifier", "Type", "Exchange", "PhysicalCommodity", "GenericType", "ScanningRange",
             "LogicalCommodity", "VolShiftExpiry", "PositionAllocation"}),
}};

const InputLayout StrategySpread{"StrategySpread", "SSP", {
    CommodityRowColumns(), Columns({"StrategyType", "PeriodType", "FirstMonth", "ChargeRate"}),
}};

const InputLayout IntermonthTier{"IntermonthTier", "IMT", {
    CommodityRowColumns(), Columns({"TierNo", "Start", "End", "VolatilityShiftUp", "VolatilityShiftDown"}),
}};

const InputLayout IntermonthSpread{"IntermonthSpread", "IMS", {
    CommodityRowColumns(), Columns({"SpreadNo", "ChargeRate"}),
}};

const InputLayout IntermonthSpreadLeg{"IntermonthSpreadLeg", "ISL", {
    CommodityRowColumns(), Columns({"SpreadNo", "Tier", "MarketSide", "DeltaRatio"}),
}};

const InputLayout SpotMonthCharge{"SpotMonthCharge", "SMC", {
    CommodityRowColumns(), Columns({"SpotMonth", "DeltaSign", "SpreadCharge", "OutrightCharge"}),
}};

// Two offsets take the place of the single SpotMonth of the SMC row, so DeltaSign is column 7 here
// and column 6 there.
const InputLayout SpotMonthChargeTemplate{"SpotMonthChargeTemplate", "SMT", {
    CommodityRowColumns(), Columns({"StartOffset", "EndOffset", "DeltaSign", "SpreadCharge", "OutrightCharge"}),
}};

const InputLayout ScrafTiers{"ScrafTiers", "SCT", {
    CommodityRowColumns(), Columns({"StartMonth", "EndMonth", "ScalingFactor"}),
}};

const InputLayout IntercontractTier{"IntercontractTier", "ICT", {
    CommodityRowColumns(), Columns({"TierNo", "StartingIntermonthTier", "EndIntermonthTier"}),
}};

// No exchange or commodity leads this row, since each of the four legs names its own. Six columns
// and four groups of five make 26: Exch1 is column 7, Exch2 column 12 and Side4 column 26.
const InputLayout IntercontractSpread{"IntercontractSpread", "ICS", {
    Columns({"Identifier", "Type", "Priority", "Method", "CreditRate", "OffsetRate"}),
    Columns({"Exch", "Log", "Tier", "Ratio", "Side"}, 4),
}};

} // namespace Tolvarin::Params::NolvLayouts
