/*
 * Declares the columns of the generator's input files that have no row kinds, as constant tables
 * from which InputRecord builds its record definitions. A column is known by its place in the row,
 * so moving a name makes it stand for another value of the line. The tables hold vectors and are
 * filled when the program starts, so a static object of another source file must not build a
 * record from them during its own initialisation.
 */
#include "generator-inputs/inputLayouts.h"

namespace Tolvarin::Params::InputLayouts {

namespace {

// The columns shared by the header and the detail definition of a file.

std::vector<LayoutSegment> CustMarginRatioColumns()
{
    return {Columns({"RegulatoryRegime", "MemberMarginRatio", "HedgerMarginRatio", "SpeculatorMarginRatio",
                     "OtherMarginRatio"})};
}

std::vector<LayoutSegment> ClearingHouseMarginRatioColumns()
{
    return {Columns({"CombinedContract", "Description", "Ratio"})};
}

// Four columns identify a contract, the next four identify the mapped one in the same order, and
// the ninth holds the delta: StrikePrice is column 4 and MappedStrikePrice column 8.
std::vector<LayoutSegment> PositionAllocationColumns()
{
    return {Columns({"ContractCode", "ContractType", "ExpiryDate", "StrikePrice", "MappedContractCode",
                     "MappedContractType", "MappedExpiryDate", "MappedStrikePrice", "CompositeDelta"})};
}

std::vector<LayoutSegment> InterestRateColumns()
{
    return {Columns({"BusinessDate", "CurrencyCode", "PeriodType", "StartDate", "StartYear", "Rate"})};
}

std::vector<LayoutSegment> DividendColumns()
{
    return {Columns({"BusinessDate", "Exchange", "PhysicalCommodity", "ContractType", "DivDate", "DivAmount",
                     "ForecastFlag"})};
}

std::vector<LayoutSegment> PriceModelColumns()
{
    return {Columns({"PhysicalCommodity", "PriceModel"})};
}

} // namespace

// With an empty kind the second column, here Description, gets an empty default like its
// neighbours. A text given there would become the record key, and lines with another second value
// would no longer match.
const InputLayout Scenario{"Scenario", "", {
    Columns({"ScenarioNumber", "Description", "PairedScenario", "FuturesNumerator", "FuturesDenominator",
             "VolatilityShift", "DeltaWeighting"}),
}};

const InputLayout ContractType{"ContractType", "", {
    Columns({"ContractType", "GenericType", "Description"}),
}};

const InputLayout Currency{"Currency", "", {
    Columns({"CurrencyCode", "Description", "Exponent"}),
}};

const InputLayout MarginGroups{"MarginGroups", "", {
    Columns({"MarginGroup", "Description"}),
}};

// Header and detail take their columns from one function because the detail definition is the one
// that ends up reading every row, the title line included; a column added to only one of them
// would go unnoticed or misplace values.
const InputLayout CustMRHeader{"CustMRHeaderRecord", "", CustMarginRatioColumns()};
const InputLayout CustMRDetail{"CustMRDetailRecord", "", CustMarginRatioColumns()};

const InputLayout ClearingHouseMRHeader{"ClearingHouseMRHeaderRecord", "", ClearingHouseMarginRatioColumns()};
const InputLayout ClearingHouseMRDetail{"ClearingHouseMRDetailRecord", "", ClearingHouseMarginRatioColumns()};

const InputLayout ParamOverride{"GENParamOverride", "", {
    Columns({"InitialMarginGroup", "InitialMarginGroupDescription", "ExchangeCode", "ExchangeShortName",
             "ContractGroup"}),
}};

const InputLayout Product{"Product", "", {
    Columns({"GenericType", "ContractCode", "Description", "ContractCurrency", "TickDenominator",
             "MinPriceFluctuation", "TickValue", "DeltaDivisor", "DecimalLocator", "StrikeDenominator",
             "SettlementStyle"}),
}};

const InputLayout ContractAndSettlement{"ContractAndSettlements", "", {
    Columns({"ContractType", "ContractCode", "ExpiryDate", "Strike", "LotSize", "FuturesContractCode",
             "FuturesExpiry", "ActualExpiryDate", "SettlementPrice", "Volatility", "DiscountFactor"}),
}};

const InputLayout PAHeader{"PAHeaderRecord", "", PositionAllocationColumns()};
const InputLayout PADetail{"PADetailRecord", "", PositionAllocationColumns()};

// The record types in marketDataFiles.h bear the same names as these tables; the InputLayouts
// namespace keeps the two apart.
const InputLayout IRHeader{"IRHeaderRecord", "", InterestRateColumns()};
const InputLayout IRDetail{"IRDetailRecord", "", InterestRateColumns()};

const InputLayout DIVHeader{"DIVHeaderRecord", "", DividendColumns()};
const InputLayout DIVDetail{"DIVDetailRecord", "", DividendColumns()};

const InputLayout PMHeader{"PMHeaderRecord", "", PriceModelColumns()};
const InputLayout PMDetail{"PMDetailRecord", "", PriceModelColumns()};

} // namespace Tolvarin::Params::InputLayouts
