// The generator's model from its products: one combined contract per logical commodity (its NOLV
// "LOG" row) and one contract per product (with its "CON" row). The expiries and series of every
// contract come from the contracts and settlements rows (settlementRows.cpp).
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "generator/generator.h"
#include "generator/inputFiles.h"
#include "model/contract.h"
#include "model/expiry.h"
#include "pricing/date.h"

namespace Tolvarin::Calc {

using Common::LogNote;

// Turns one product row into a contract. The row's code and generic type lead to the CON row,
// whose logical commodity leads to the combined contract, which is built from its LOG row when the
// first of its products arrives and reused by the later ones.
int32_t Generator::OnProductRecord(RowContainer& container)
{
    const Row& product = *container();
    const std::string genericType = Text(product, "GenericType");
    // Only a generic type of exactly one character is taken up; any other row is passed over
    // without an error.
    if (genericType.size() != 1) {
        return container.File().Context();
    }
    const std::string contractCode = Text(product, "ContractCode");
    const auto conRow = m_nolvRows.con.find({contractCode, genericType});
    if (conRow == m_nolvRows.con.end()) {
        ZEQ_THROW(Common::Message(400).Arg(contractCode + "/" + genericType));
    }
    const Row& con = NolvRow(conRow->second);
    const std::string logical = Text(con, "LogicalCommodity");

    auto combined = m_combinedContracts.find(logical);
    if (combined == m_combinedContracts.end()) {
        const auto logRow = m_nolvRows.log.find(logical);
        if (logRow == m_nolvRows.log.end()) {
            ZEQ_THROW(Common::Message(401).Arg(logical));
        }
        combined = m_combinedContracts.emplace(logical, BuildCombinedContract(logical, NolvRow(logRow->second))).first;
    }
    CombinedContract& combinedContract = combined->second;

    // The key comes from the CON row and not from the product row that led to it, so the contract
    // is filed under the physical commodity code.
    const ContractKey key(Text(con, "PhysicalCommodity"), Text(con, "GenericType"));
    // The first product of a key wins, and a later one with the same key changes nothing.
    if (combinedContract.Contracts.count(key) == 0) {
        Contract contract(key.first, key.second, Text(product, "Description"), Text(product, "ContractCurrency"),
                          Number(product, "TickDenominator"), product["MinPriceFluctuation"].AsLong(true),
                          Number(product, "TickValue"), Number(product, "DeltaDivisor"),
                          product["DecimalLocator"].AsLong(true), Number(product, "StrikeDenominator"),
                          Number(con, "ScanningRange"), product["SettlementStyle"].AsLong(true),
                          Text(con, "VolShiftExpiry"), Text(con, "PositionAllocation"));
        combinedContract.AddContract(key, std::move(contract));
        // The pointer is taken from the combined contract after the move. The local contract ends
        // with this block, so its address could not be kept.
        m_contracts[key] = &combinedContract.GetContract(key);
    }
    return container.File().Context();
}

CombinedContract Generator::BuildCombinedContract(const std::string& code, Row& log)
{
    // The version of the NOLV file decides which columns are read and which values are fixed here.
    const int32_t version = NolvVersion();
    std::string marginGroup;
    double extremePriceShift = 0.0;
    double lossCovered = 0.0;
    if (version == 6) {
        // The version 6 layout has no extreme scenario values and names its margin group.
        marginGroup = Text(log, "MarginGroup");
        extremePriceShift = 2.0;
        lossCovered = 0.35;
    } else {
        // From version 7 the row's margin group is the fallback of the override; the other
        // versions that reach this branch fall back to a fixed code. Version 6 above does not
        // consult the override at all.
        marginGroup = version >= 7 ? m_paramOverride.InitialMarginGroupOr(Text(log, "MarginGroup"))
                                   : m_paramOverride.InitialMarginGroupOr("QOR");
        extremePriceShift = Number(log, "ExtremePriceShift");
        // The column is a percentage: 35 becomes 0.35, the same scale as the fixed value of
        // version 6. Multiplied by an extreme price shift of 2.0 this lets an extreme scenario of
        // a future move by 0.7 of the normal range.
        lossCovered = Number(log, "LossCovered") / 100.0;
    }
    CombinedContract combinedContract(code, Text(log, "Description"), m_paramOverride.ContractGroupOr(""), marginGroup,
                                      Text(log, "MarginCurrency"), extremePriceShift, lossCovered,
                                      log["ShortOptionMinimunCharge"].AsLong(true),
                                      log["StrategySpreadChargeMethod"].AsLong(true),
                                      log["IntermonthSpreadMethod"].AsLong(true),
                                      log["SpotMonthChargeMethod"].AsLong(true), "");
    combinedContract.MonthTierPeriodType = Text(log, "MonthTierPeriodType");
    combinedContract.IntermonthExchangeCode = Text(log, "IntermonthExchangeCode");
    combinedContract.IntermonthPhysicalCommodity = Text(log, "IntermonthPhysicalCommodity");
    combinedContract.IntermonthContractType = Text(log, "IntermonthContractType");
    // The default volatility shifts are percentages as well, so 20 is kept as 0.2.
    combinedContract.DefaultVolatilityShiftUp = Number(log, "DefaultVolatilityShiftUp") / 100.0;
    combinedContract.DefaultVolatilityShiftDown = Number(log, "DefaultVolatilityShiftDown") / 100.0;
    SetChargeRepresentation(combinedContract, Text(log, "ChargeRepresentation"));
    // Columns are read only for the versions named here: the front month type from version 7 on,
    // the interval type for version 8 alone. The other versions get the same letters that a blank
    // column gets below.
    combinedContract.StrategyFrontMonthType = version >= 7 ? Text(log, "StrategyFrontMonthType") : "M";
    combinedContract.StrategyIntervalType = version == 8 ? Text(log, "StrategyIntervalType") : "C";
    // Only a column that was read can be blank here, so the note is never logged for a version
    // that takes the fixed letter.
    if (combinedContract.StrategyFrontMonthType.empty()) {
        LogNote("Blank StrategyFrontMonthType flag for " + code + " - assuming 'M'");
        combinedContract.StrategyFrontMonthType = "M";
    }
    if (combinedContract.StrategyIntervalType.empty()) {
        LogNote("Blank StrategyIntervalType flag for " + code + " - assuming 'C'");
        combinedContract.StrategyIntervalType = "C";
    }
    return combinedContract;
}

// Stores the flag as given and replaces it only when it is blank. The note names CombinedCode, so
// the combined contract must have been constructed with its code first.
void Generator::SetChargeRepresentation(CombinedContract& combinedContract, const std::string& text)
{
    combinedContract.ChargeRepresentation = text;
    if (text.empty()) {
        LogNote("Blank ChargeRepresentation flag for " + combinedContract.CombinedCode + " - assuming 'A'");
        combinedContract.ChargeRepresentation = "A";
    }
}

} // namespace Tolvarin::Calc
