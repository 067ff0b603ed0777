// The generator's model from its products and its contracts and settlements: one combined
// contract per logical commodity (its NOLV "LOG" row), one contract per product (with its "CON"
// row), and the expiries and series of every contract.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "generator/decimalText.h"
#include "generator/generator.h"
#include "generator/inputFiles.h"
#include "model/contract.h"
#include "model/expiry.h"
#include "pricing/date.h"

namespace Tolvarin::Calc {

using Common::LogNote;

namespace {

// A price or strike times its denominator as a whole number, half away from zero; error 12 naming
// the field when it does not fit the integer type.
template <typename Integer>
Integer ScaledInteger(double value, double factor, const char* field)
{
    double scaled = value * factor;
    Common::RoundTo(scaled, 0);
    if (!(scaled >= static_cast<double>(std::numeric_limits<Integer>::min()) &&
          scaled <= static_cast<double>(std::numeric_limits<Integer>::max()))) {
        ZEQ_THROW(Common::Message(12).Arg(field));
    }
    return static_cast<Integer>(scaled);
}

} // namespace

int32_t Generator::OnProductRecord(RowContainer& container)
{
    const Row& product = *container();
    const std::string genericType = Text(product, "GenericType");
    if (genericType.size() != 1) {
        return container.File().Context();
    }
    const std::string contractCode = Text(product, "ContractCode");
    const auto conRow = m_conRows.find({contractCode, genericType});
    if (conRow == m_conRows.end()) {
        ZEQ_THROW(Common::Message(400).Arg(contractCode + "/" + genericType));
    }
    const Row& con = NolvRow(conRow->second);
    const std::string logical = Text(con, "LogicalCommodity");

    auto combined = m_combinedContracts.find(logical);
    if (combined == m_combinedContracts.end()) {
        const auto logRow = m_logRows.find(logical);
        if (logRow == m_logRows.end()) {
            ZEQ_THROW(Common::Message(401).Arg(logical));
        }
        combined = m_combinedContracts.emplace(logical, BuildCombinedContract(logical, NolvRow(logRow->second))).first;
    }
    CombinedContract& combinedContract = combined->second;

    const ContractKey key(Text(con, "PhysicalCommodity"), Text(con, "GenericType"));
    if (combinedContract.Contracts.count(key) == 0) {
        Contract contract(key.first, key.second, Text(product, "Description"), Text(product, "ContractCurrency"),
                          Number(product, "TickDenominator"), product["MinPriceFluctuation"].AsLong(true),
                          Number(product, "TickValue"), Number(product, "DeltaDivisor"),
                          product["DecimalLocator"].AsLong(true), Number(product, "StrikeDenominator"),
                          Number(con, "ScanningRange"), product["SettlementStyle"].AsLong(true),
                          Text(con, "VolShiftExpiry"), Text(con, "PositionAllocation"));
        combinedContract.AddContract(key, std::move(contract));
        m_contracts[key] = &combinedContract.GetContract(key);
    }
    return container.File().Context();
}

CombinedContract Generator::BuildCombinedContract(const std::string& code, Row& log)
{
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
        marginGroup = version >= 7 ? m_paramOverride.InitialMarginGroupOr(Text(log, "MarginGroup"))
                                   : m_paramOverride.InitialMarginGroupOr("QOR");
        extremePriceShift = Number(log, "ExtremePriceShift");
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
    combinedContract.DefaultVolatilityShiftUp = Number(log, "DefaultVolatilityShiftUp") / 100.0;
    combinedContract.DefaultVolatilityShiftDown = Number(log, "DefaultVolatilityShiftDown") / 100.0;
    SetChargeRepresentation(combinedContract, Text(log, "ChargeRepresentation"));
    combinedContract.StrategyFrontMonthType = version >= 7 ? Text(log, "StrategyFrontMonthType") : "M";
    combinedContract.StrategyIntervalType = version == 8 ? Text(log, "StrategyIntervalType") : "C";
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

void Generator::SetChargeRepresentation(CombinedContract& combinedContract, const std::string& text)
{
    combinedContract.ChargeRepresentation = text;
    if (text.empty()) {
        LogNote("Blank ChargeRepresentation flag for " + combinedContract.CombinedCode + " - assuming 'A'");
        combinedContract.ChargeRepresentation = "A";
    }
}

void Generator::FindSettlementPlaces(const Row& row)
{
    SettlementPlaces& places = m_settlementPlaces;
    places = SettlementPlaces();
    places.layout = row.LayoutId();
    try {
        places.contractType = row.FieldIndex("ContractType");
        places.contractCode = row.FieldIndex("ContractCode");
        places.expiryDate = row.FieldIndex("ExpiryDate");
        places.actualExpiryDate = row.FieldIndex("ActualExpiryDate");
        places.discountFactor = row.FieldIndex("DiscountFactor");
        places.futuresContractCode = row.FieldIndex("FuturesContractCode");
        places.futuresExpiry = row.FieldIndex("FuturesExpiry");
        places.strike = row.FieldIndex("Strike");
        places.lotSize = row.FieldIndex("LotSize");
        places.settlementPrice = row.FieldIndex("SettlementPrice");
        places.volatility = row.FieldIndex("Volatility");
        places.complete = true;
    } catch (const std::exception&) {
        places.complete = false;
    }
}

int32_t Generator::OnContractAndSettlementRecord(RowContainer& container)
{
    const Row& row = *container();
    if (row.LayoutId() != m_settlementPlaces.layout) {
        FindSettlementPlaces(row);
    }
    const SettlementPlaces& places = m_settlementPlaces;
    // The field at its place, or by name (raising the missing name's error where it is read).
    const auto field = [&row, &places](size_t place, const char* name) {
        return places.complete ? row[place] : row[name];
    };
    LastSettlement& last = m_lastSettlement;

    const std::string_view contractType = field(places.contractType, "ContractType").Text();
    if (contractType.empty() || contractType.size() > 2) {
        return container.File().Context();
    }
    if (last.type == nullptr || contractType != last.contractType) {
        const auto type = m_contractTypes.find(std::string(contractType));
        if (type == m_contractTypes.end()) {
            ZEQ_THROW(Common::Message(403).Arg(std::string(contractType)));
        }
        last.contractType.assign(contractType.data(), contractType.size());
        last.type = &type->second;
    }
    const std::string& genericType = last.type->GenericType;
    const std::string_view contractCode = field(places.contractCode, "ContractCode").Text();
    if (last.contract == nullptr || contractCode != last.contractCode || genericType != last.genericType) {
        const ContractKey key(std::string(contractCode), genericType);
        const auto found = m_contracts.find(key);
        if (found == m_contracts.end()) {
            const std::string text = key.first + "/" + key.second;
            if (m_reportedContractKeys.count(text) == 0) {
                Common::LogWarning(Common::Message(402).Arg(text));
                m_reportedContractKeys.insert(text);
            }
            return container.File().Context();
        }
        last.contractCode = key.first;
        last.genericType = key.second;
        last.contract = found->second;
        last.expiry = nullptr;
    }
    Contract& contract = *last.contract;

    const std::string_view expiryText = field(places.expiryDate, "ExpiryDate").Text();
    if (last.expiry == nullptr || expiryText != last.expiryDate) {
        const std::string expiryDate(expiryText);
        if (!contract.HasExpiry(expiryDate)) {
            const std::string actualExpiryDate = field(places.actualExpiryDate, "ActualExpiryDate").Value(true);
            const std::string_view discountText = field(places.discountFactor, "DiscountFactor").Text();
            const double discountFactor =
                discountText.empty() ? 1.0 : Common::FromString<double>(std::string(discountText));
            const std::string futuresContractCode =
                field(places.futuresContractCode, "FuturesContractCode").Value(true);
            const std::string futuresExpiry = field(places.futuresExpiry, "FuturesExpiry").Value(true);
            contract.AddExpiry(expiryDate,
                               Expiry(expiryDate, discountFactor, futuresContractCode, futuresExpiry, actualExpiryDate),
                               true);
            contract.FuturesContractCode = futuresContractCode;
            contract.FuturesExpiry = futuresExpiry;
            if (actualExpiryDate.size() == 8) {
                // Checked as a date (the day 00 naming a month); the calendar runs to the latest.
                Common::Date(actualExpiryDate, true);
                if (actualExpiryDate > m_lastActualExpiryDate) {
                    m_lastActualExpiryDate = actualExpiryDate;
                }
            }
        }
        last.expiry = &contract.GetExpiry(expiryDate);
        last.expiryDate = expiryDate;
    }
    Expiry& expiry = *last.expiry;

    // The numbers of the row, read as FieldRef::AsDouble(true) reads them.
    const auto number = [&field](size_t place, const char* name) { return DecimalValue(field(place, name).Text()); };
    Series series;
    series.StrikePrice = ScaledInteger<int32_t>(number(places.strike, "Strike"), contract.StrikeDenominator, "Strike");
    series.ContractType = last.contractType;
    series.LotSize = number(places.lotSize, "LotSize");
    series.SettlementPrice = ScaledInteger<int64_t>(number(places.settlementPrice, "SettlementPrice"),
                                                    contract.TickDenominator, "SettlementPrice");
    series.CompositeDelta = 0.0;
    series.Volatility = number(places.volatility, "Volatility");
    // Rows mostly come in ascending series order: the end is tried first.
    expiry.SeriesMap.emplace_hint(expiry.SeriesMap.end(), SeriesKey{series.StrikePrice, series.ContractType},
                                  std::move(series));
    return container.File().Context();
}

} // namespace Tolvarin::Calc
