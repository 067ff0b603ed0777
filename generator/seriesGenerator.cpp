#include "generator/seriesGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/config.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/recordLine.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "common/xmlOutput.h"
#include "generator/generator.h"
#include "pricing/calendar.h"
#include "pricing/date.h"
#include "pricing/optionInputs.h"
#include "pricing/priceModel.h"
#include "pricing/priceModelFactory.h"

namespace Tolvarin::Calc {

using Common::Config;
using Common::RecordLine;
using Common::RoundTo;
using Common::XmlClose;
using Common::XmlElement;

namespace {

const std::vector<Common::Scenario>& ScenarioList()
{
    return Common::Single<Common::Scenarios>::Instance().List();
}

double Rounded(double value, double decimals)
{
    RoundTo(value, decimals);
    return value;
}

void WriteText(const char* name, const std::string& text)
{
    XmlElement element = Common::XmlOpen(name, text, true);
    XmlClose(element);
}

void WriteNumber(const char* name, double value)
{
    XmlElement element = Common::XmlOpenDouble(name, value);
    XmlClose(element);
}

void WriteInteger(const char* name, int64_t value)
{
    XmlElement element = Common::XmlOpenInt(name, value);
    XmlClose(element);
}

// Whether a figure of record "60" is a whole number of the type once its fraction is dropped (a
// valuation that failed gives no number).
template <typename Integer>
bool FitsWholeNumber(double value)
{
    const double truncated = std::trunc(value);
    return truncated >= static_cast<double>(std::numeric_limits<Integer>::min()) &&
           truncated <= static_cast<double>(std::numeric_limits<Integer>::max());
}

} // namespace

SeriesGenerator::SeriesGenerator(Generator& generator, CombinedContract& combinedContract, Contract& contract,
                                 Expiry& expiry, Series& series, bool preprocess)
    : m_generator(generator),
      m_combinedContract(combinedContract),
      m_contract(contract),
      m_expiry(expiry),
      m_series(series),
      m_preprocess(preprocess)
{
}

void SeriesGenerator::FuturesRiskArray()
{
    if (!m_series.Losses.empty()) {
        return;
    }
    const std::vector<Common::Scenario>& scenarios = ScenarioList();
    const size_t n = scenarios.size();
    const double scaling = m_expiry.ScalingFactor;
    m_series.Losses.assign(n, 0.0);
    m_series.CompositeDelta = scaling;
    double move = Rounded(m_contract.InitialMarginRate / m_contract.TickValue, 0) * scaling;
    for (size_t i = 0; i < n; ++i) {
        if (n >= 2 && i == n - 2) {
            // Both extreme scenarios move by the loss covered of the extreme price shift.
            move = move * (m_combinedContract.LossCovered * m_combinedContract.ExtremePriceShift);
        }
        const Common::Scenario& scenario = scenarios[i];
        m_series.Losses[i] = -Rounded(scenario.FuturesNumerator / scenario.FuturesDenominator * move, 0);
    }
}

bool SeriesGenerator::SelectedForDump() const
{
    const std::string& filter = Config::Instance().Get("optionDump");
    // A selector names a contract code (3 characters), an expiry date (8) and a strike; a shorter
    // text selects nothing.
    if (filter.size() < 11) {
        return false;
    }
    const std::string code = Common::Trim(filter.substr(0, 3));
    const std::string date = filter.substr(3, 8);
    const int32_t strike = static_cast<int32_t>(Common::FromString<int64_t>(filter.substr(11)));
    return strike == m_series.StrikePrice && date == m_expiry.ExpiryDate && code == m_contract.ContractCode;
}

void SeriesGenerator::OptionRiskArray(const Contract& underlyingContract, Expiry& underlyingExpiry,
                                      const Series& underlyingSeries, const std::string& actualExpiryDate,
                                      int32_t daysToExpiry, uint32_t daysInYear, double interestRate)
{
    Config& config = Config::Instance();
    const std::vector<Common::Scenario>& scenarios = ScenarioList();
    const size_t n = scenarios.size();

    m_dump = SelectedForDump();
    PriceModelFactory& factory = PriceModelFactory::Instance();
    const std::string modelCode = factory.GetPriceModelCode(m_contract.ContractCode);
    PriceModel& model = factory.GetPriceModel(modelCode);
    model.m_dump = m_dump;

    std::unique_ptr<XmlElement> seriesElement;
    if (m_dump) {
        seriesElement = std::make_unique<XmlElement>(Common::XmlOpen("Series", "", false));
        XmlElement details = Common::XmlOpen("SeriesDetails", "", false);
        WriteText("Filter", config.Get("optionDump"));
        WriteText("Preprocess", m_preprocess ? "Y" : "N");
        WriteText("LogicalCommodity", m_combinedContract.CombinedCode);
        WriteText("PhysicalCommodity", m_contract.ContractCode);
        WriteText("ExpiryDate", m_expiry.ExpiryDate);
        WriteText("PriceModel", modelCode);
        WriteText("LastNoticeDay", actualExpiryDate);
        WriteInteger("DaysToExpiry", daysToExpiry);
        WriteInteger("DaysInYear", daysInYear);
        XmlClose(details);
    }

    // Valued from the day after the business date; the settlement price from the business date.
    const double time = std::max(1, daysToExpiry - 1) / static_cast<double>(daysInYear);
    const double strike = m_series.StrikePrice / m_contract.StrikeDenominator;
    double settlement = m_series.SettlementPrice / m_contract.TickDenominator;
    const double underlyingPrice = underlyingSeries.SettlementPrice / underlyingContract.TickDenominator;
    const double underlyingScaling = underlyingExpiry.ScalingFactor;

    // The Asian approximation scales the volatility by the share of the underlying that its
    // position mappings allocate.
    double ratio = 1.0;
    if (modelCode == "B76AA") {
        const auto found = m_generator.m_positionMappings.find(Params::SeriesId{
            m_generator.m_exchangeCode, underlyingContract.ContractCode, underlyingContract.GenericType,
            underlyingExpiry.ExpiryDate, 0, false});
        if (found != m_generator.m_positionMappings.end()) {
            ratio = 0.0;
            for (const Params::SeriesMapping& mapping : found->second) {
                if (m_contract.PositionAllocation == 0) {
                    if (mapping.MappedContractCode == underlyingContract.ContractCode &&
                        mapping.MappedContractType == underlyingContract.GenericType &&
                        mapping.MappedExpiryDate == underlyingExpiry.ExpiryDate) {
                        ratio = mapping.CompositeDelta;
                        break;
                    }
                } else if (mapping.MappedContractCode != underlyingContract.ContractCode &&
                           mapping.MappedContractType == underlyingContract.GenericType) {
                    ratio += mapping.CompositeDelta;
                }
            }
            if (ratio == 0.0) {
                ratio = 1.0;
            }
        }
    }
    const double volatility = std::sqrt(ratio) * m_series.Volatility;

    UnderlyingInfo underlying;
    underlying.m_currency = underlyingContract.ContractCurrency;
    underlying.m_exchange = m_generator.m_exchangeCode;
    underlying.m_underlyingContract = underlyingContract.ContractCode;
    underlying.m_underlyingType = underlyingContract.GenericType;
    underlying.m_spoValuation = false;

    // What every valuation of the series shares; each sets its underlying price, volatility and time.
    OptionInputs seriesInputs;
    seriesInputs.m_optionType = m_series.ContractType;
    seriesInputs.m_strikePrice = strike;
    seriesInputs.m_interestRate = interestRate;
    seriesInputs.underlying = &underlying;

    if (Common::FromString<bool>(config.Get("spo"))) {
        // The settlement price override: the option valued at the underlying's settlement.
        const double spoTime = std::max(1, daysToExpiry) / static_cast<double>(daysInYear);
        underlying.m_spoValuation = true;
        OptionInputs inputs = seriesInputs;
        inputs.m_underlyingPrice = underlyingPrice;
        inputs.m_volatility = volatility;
        inputs.m_timeToExpiry = spoTime;
        model.DumpInputs(inputs);
        const double value = model.OptionValue(inputs);
        model.DumpOutput("OptionValue", value);
        settlement = value;
        underlying.m_spoValuation = false;
        if (m_generator.m_spoStream.is_open()) {
            std::string line = m_combinedContract.CombinedCode + "," + m_contract.ContractCode + "," +
                               m_expiry.ExpiryDate + "," + m_series.ContractType + "," +
                               Common::FormatDouble(strike, 6) + "," +
                               Common::FormatDouble(m_series.SettlementPrice / m_contract.TickDenominator, 6) + "," +
                               Common::FormatDouble(value, 6) + "," + modelCode + "," +
                               Common::FormatDouble(underlyingPrice, 6) + "," + Common::FormatDouble(interestRate, 6) +
                               "," + Common::FormatDouble(volatility, 6) + "," + Common::FormatDouble(spoTime, 6) + "\n";
            m_generator.m_spoStream.write(line.data(), static_cast<std::streamsize>(line.size()));
            m_generator.m_spoStream.flush();
        }
    }

    // The price range of the scenarios and the caps of the losses, from the scanning range.
    const double scanTicks = m_contract.InitialMarginRate / m_contract.TickValue;
    double range = Rounded(scanTicks, 0) / m_contract.TickDenominator * underlyingScaling * ratio;
    const double imrCap = Rounded(scanTicks * ratio, 0);
    const double scrafCap = Rounded(underlyingScaling * (scanTicks * ratio), 0);

    double shiftUp = m_expiry.VolShiftUp;
    double shiftDown = m_expiry.VolShiftDown;
    if (m_contract.IsVolShiftExpiryUp()) {
        if (!underlyingExpiry.VolShiftsSet) {
            underlyingExpiry.VolShiftUp = m_combinedContract.GetTierVolShiftUp(underlyingExpiry.ExpiryDate);
            underlyingExpiry.VolShiftDown = m_combinedContract.GetTierVolShiftDown(underlyingExpiry.ExpiryDate);
            underlyingExpiry.VolShiftsSet = true;
        }
        shiftUp = underlyingExpiry.VolShiftUp;
        shiftDown = underlyingExpiry.VolShiftDown;
    }

    std::unique_ptr<XmlElement> scenariosElement;
    if (m_dump) {
        scenariosElement = std::make_unique<XmlElement>(Common::XmlOpen("Scenarios", "", false));
        XmlElement details = Common::XmlOpen("ScenarioDetails", "", false);
        WriteNumber("InitialMarginRate", range);
        WriteNumber("ExtremePriceShift", m_combinedContract.ExtremePriceShift * range);
        WriteNumber("VolatilityShiftUp", shiftUp);
        WriteNumber("VolatilityShiftDown", shiftDown);
        XmlClose(details);
    }

    // The loss list doubles as the store of the option values between the passes.
    const bool priced = m_series.Losses.empty();
    if (priced) {
        m_series.Losses.assign(n, 0.0);
        m_series.CompositeDelta = 0.0;
    }
    // The cap of the losses, none (-1) where the setting names no cap. The setting is read only once
    // a loss can be capped (the main pass, a price range, a model other than "BPU"): a generation
    // that never caps a loss does not need it.
    const bool cappable = modelCode != "BPU";
    bool capRead = false;
    double cap = -1.0;
    // The position mappings whose futures delta losses reduce the losses of the series.
    const std::vector<Params::SeriesMapping>* mappings = m_preprocess ? nullptr : PositionMappings();
    double factor = 1.0;
    for (size_t i = 0; i < n; ++i) {
        const Common::Scenario& scenario = scenarios[i];
        if (n >= 2 && i == n - 2) {
            factor = m_combinedContract.LossCovered;
            range = range * m_combinedContract.ExtremePriceShift;
        }
        if (priced) {
            double volatilityFactor = 1.0;
            if (scenario.VolatilityShift > 0.0) {
                volatilityFactor = 1.0 + scenario.VolatilityShift * shiftUp;
            } else if (scenario.VolatilityShift < 0.0) {
                volatilityFactor = 1.0 + scenario.VolatilityShift * shiftDown;
            }
            double price = scenario.FuturesNumerator / scenario.FuturesDenominator * range + underlyingPrice;
            if (model.RequiresPositivePrice() && price <= 0.0) {
                price = 1.0 / underlyingContract.TickValue;
            }
            OptionInputs inputs = seriesInputs;
            inputs.m_underlyingPrice = price;
            inputs.m_volatility = volatilityFactor * volatility;
            inputs.m_timeToExpiry = time;
            model.DumpInputs(inputs);
            const double value = model.OptionValue(inputs);
            model.DumpOutput("OptionValue", value);
            m_series.Losses[i] = value;
            if (scenario.DeltaWeighting != 0.0) {
                model.DumpInputs(inputs);
                const double delta = model.DeltaValue(inputs);
                model.DumpOutput("DeltaValue", delta);
                m_series.CompositeDelta += Rounded(scenario.DeltaWeighting, 8) * delta;
            }
        }
        if (m_preprocess) {
            continue;
        }

        std::unique_ptr<XmlElement> scenarioElement;
        if (m_dump) {
            scenarioElement = std::make_unique<XmlElement>(
                Common::XmlOpenWithAttribute("Scenario", {"id", Common::ToString(i)}, ""));
            WriteText("Description", scenario.Description);
        }
        const double raw = Rounded((settlement - m_series.Losses[i]) * factor * m_contract.TickDenominator, 0);
        double unadjusted = raw;
        if (range != 0.0 && cappable) {
            if (!capRead) {
                const std::string& scenarioCap = config.Get("scenarioCap");
                cap = scenarioCap == "imr" ? imrCap : scenarioCap == "scraf" ? scrafCap : -1.0;
                capRead = true;
            }
            if (cap >= 0.0 && std::fabs(unadjusted) > cap) {
                unadjusted = unadjusted < 0.0 ? -cap : cap;
            }
        }
        const bool adjusted = mappings != nullptr;
        const double futuresDeltaLoss = adjusted ? FuturesDeltaLoss(i, raw, *mappings) : 0.0;
        const double loss = adjusted ? Rounded(unadjusted - futuresDeltaLoss, 0) : unadjusted;
        m_series.Losses[i] = loss;
        if (m_dump) {
            if (adjusted) {
                WriteNumber("UnadjustedOptionLoss", unadjusted);
                WriteNumber("FuturesDeltaLoss", futuresDeltaLoss);
            }
            WriteNumber("RawLossValue", raw);
            WriteNumber("LossValue", loss);
            XmlClose(*scenarioElement);
        }
    }

    double scaledDelta = m_series.CompositeDelta;
    if (priced) {
        const double accumulated = m_series.CompositeDelta;
        m_series.CompositeDelta = underlyingScaling * ratio * accumulated;
        scaledDelta = underlyingScaling * accumulated;
    }
    if (!m_preprocess) {
        m_series.CompositeDelta = m_contract.PositionAllocation == 1 ? 0.0 : Rounded(m_series.CompositeDelta, 4);
    } else if (m_contract.PositionAllocation != 0) {
        // Each strike of the option gets its own copies of the strike-0 templates of its series.
        const auto templates = m_generator.m_positionMappings.find(
            Params::SeriesId{m_generator.m_exchangeCode, m_contract.ContractCode, m_series.ContractType,
                             m_expiry.ExpiryDate, 0, true});
        if (templates != m_generator.m_positionMappings.end()) {
            // The copies are filed under keys of single strikes, never under the templates' own key.
            for (const Params::SeriesMapping& mapping : templates->second) {
                Params::SeriesMapping copy = mapping;
                copy.StrikePrice = m_series.StrikePrice;
                if (copy.MappedContractType == "C" || copy.MappedContractType == "P") {
                    copy.MappedStrikePrice = m_series.StrikePrice;
                } else {
                    copy.CompositeDelta = std::fabs(scaledDelta) * mapping.CompositeDelta;
                }
                m_generator.AddPositionMapping(Params::SeriesId{copy.ExchangeCode, copy.ContractCode,
                                                                copy.ContractType, copy.ExpiryDate,
                                                                m_series.StrikePrice, false},
                                               copy);
            }
        }
    }

    if (scenariosElement) {
        XmlClose(*scenariosElement);
    }
    if (seriesElement) {
        XmlClose(*seriesElement);
    }
}

const std::vector<Params::SeriesMapping>* SeriesGenerator::PositionMappings() const
{
    if (m_contract.PositionAllocation == 0) {
        return nullptr;
    }
    const auto found = m_generator.m_positionMappings.find(Params::SeriesId{
        m_generator.m_exchangeCode, m_contract.ContractCode, m_series.ContractType, m_expiry.ExpiryDate,
        m_series.StrikePrice, false});
    return found == m_generator.m_positionMappings.end() ? nullptr : &found->second;
}

double SeriesGenerator::FuturesDeltaLoss(size_t i, double rawLoss,
                                         const std::vector<Params::SeriesMapping>& mappings) const
{
    std::unique_ptr<XmlElement> adjustment;
    if (m_dump) {
        adjustment = std::make_unique<XmlElement>(
            Common::XmlOpenWithAttribute("OptionAdjustment", {"scenario", Common::ToString(i)}, ""));
        WriteText("ContractCode", m_contract.ContractCode);
        WriteText("ContractType", m_series.ContractType);
        WriteText("ExpiryDate", m_expiry.ExpiryDate);
        WriteInteger("StrikePrice", m_series.StrikePrice);
        WriteNumber("UnadjustedLossValue", rawLoss);
    }
    double sum = 0.0;
    for (const Params::SeriesMapping& mapping : mappings) {
        if (mapping.Replaced || mapping.MappedContractType == "C" || mapping.MappedContractType == "P" ||
            mapping.ContractCode == mapping.MappedContractCode) {
            continue;
        }
        const auto mapped = m_generator.m_contracts.find({mapping.MappedContractCode, mapping.MappedContractType});
        if (mapped == m_generator.m_contracts.end()) {
            ZEQ_THROW(Common::Message(412).Arg(mapping.MappedContractCode));
        }
        const Contract& futures = *mapped->second;
        // The futures were valued in the preprocessing pass; a mapped expiry that is not listed
        // loses nothing.
        double futuresLoss = 0.0;
        if (futures.HasExpiry(mapping.MappedExpiryDate)) {
            const Series& series = futures.GetExpiry(mapping.MappedExpiryDate)
                                       .GetSeries(SeriesKey{mapping.MappedStrikePrice, mapping.MappedContractType});
            if (i < series.Losses.size()) {
                futuresLoss = series.Losses[i];
            }
        }
        const double tickValueRatio = futures.TickValue / m_contract.TickValue;
        const double deltaRatio = Rounded(mapping.CompositeDelta, 4);
        const double deltaLoss = Rounded(deltaRatio * futuresLoss * tickValueRatio, 0);
        sum += deltaLoss;
        if (m_dump) {
            XmlElement mappedElement = Common::XmlOpen("MappedContract", "", false);
            WriteText("MappedContractCode", mapping.MappedContractCode);
            WriteText("MappedContractType", mapping.MappedContractType);
            WriteText("MappedExpiryDate", mapping.MappedExpiryDate);
            WriteNumber("CompositeDelta", mapping.CompositeDelta);
            WriteNumber("TVratio", tickValueRatio);
            WriteNumber("Fratio", deltaRatio);
            WriteNumber("FL", futuresLoss);
            WriteNumber("FutureDeltaLoss", deltaLoss);
            XmlClose(mappedElement);
        }
    }
    if (adjustment) {
        XmlClose(*adjustment);
    }
    return sum;
}

void SeriesGenerator::WriteRiskArray(std::ostream& stream) const
{
    bool valid = std::isfinite(m_series.CompositeDelta) && FitsWholeNumber<int64_t>(m_series.LotSize);
    for (const double loss : m_series.Losses) {
        valid = valid && FitsWholeNumber<int32_t>(loss);
    }
    if (!valid) {
        ZEQ_THROW(Common::Message(10).Arg("Risk array of " + m_contract.ContractCode + " " + m_expiry.ExpiryDate + " " +
                                          Common::ToString(m_series.StrikePrice) + " " + m_series.ContractType +
                                          " holds a value that is not a number of ticks"));
    }
    RecordLine line("60");
    line.Integer(m_series.StrikePrice)
        .Quoted(m_series.ContractType)
        .Integer(static_cast<int64_t>(m_series.LotSize))
        .Integer(m_series.SettlementPrice)
        .Fixed(m_series.CompositeDelta, 4);
    for (const double loss : m_series.Losses) {
        line.Integer(static_cast<int32_t>(loss));
    }
    line.WriteTo(stream);
}

// ---- The expiry driver ----

void Generator::GenerateExpiryRiskArrays(Expiry& expiry, Contract& contract, CombinedContract& combinedContract,
                                         bool preprocess)
{
    const std::string& actualExpiryDate = expiry.ActualExpiryDate;
    const bool option = Contract::IsOptionType(contract.GenericType);
    if (option && !IsLive(expiry)) {
        Common::LogNote(Common::Message(408).Arg(combinedContract.CombinedCode + " " + contract.ContractCode + " " +
                                                 actualExpiryDate));
        return;
    }
    expiry.VolShiftUp = combinedContract.GetTierVolShiftUp(expiry.ExpiryDate);
    expiry.VolShiftDown = combinedContract.GetTierVolShiftDown(expiry.ExpiryDate);
    expiry.VolShiftsSet = true;

    if (expiry.SeriesMap.empty()) {
        return;
    }
    if (!option) {
        if (!preprocess) {
            expiry.WriteRecord(m_outputStream);
        }
        for (auto& entry : expiry.SeriesMap) {
            SeriesGenerator generator(*this, combinedContract, contract, expiry, entry.second, preprocess);
            generator.FuturesRiskArray();
            if (!preprocess) {
                generator.WriteRiskArray(m_outputStream);
            }
        }
        return;
    }

    // The underlying futures series, the days to expiry and the rate are those of the whole expiry.
    const std::string underlyingType =
        combinedContract.FindGenericType(contract.FuturesContractCode, contract.FuturesExpiry);
    const auto underlyingContract = combinedContract.Contracts.find({expiry.FuturesContractCode, underlyingType});
    std::unique_ptr<Common::Message> missing;
    Expiry* underlyingExpiry = nullptr;
    const Series* underlyingSeries = nullptr;
    if (underlyingContract == combinedContract.Contracts.end()) {
        missing = std::make_unique<Common::Message>(405);
        missing->Arg(contract.ContractCode).Arg(expiry.FuturesContractCode).Arg(combinedContract.CombinedCode);
    } else {
        auto foundExpiry = underlyingContract->second.Expiries.find(expiry.FuturesExpiry);
        if (foundExpiry == underlyingContract->second.Expiries.end()) {
            Common::LogNote("Unable to find underlying expiry for " + underlyingContract->second.ContractCode);
            missing = std::make_unique<Common::Message>(406);
            missing->Arg(expiry.FuturesExpiry);
        } else {
            underlyingExpiry = &foundExpiry->second;
            const auto foundSeries = underlyingExpiry->SeriesMap.find(SeriesKey{0, underlyingType});
            if (foundSeries == underlyingExpiry->SeriesMap.end()) {
                missing = std::make_unique<Common::Message>(407);
                missing->Arg(underlyingExpiry->ExpiryDate);
            } else {
                underlyingSeries = &foundSeries->second;
            }
        }
    }
    if (missing) {
        if (!m_imu) {
            ZEQ_THROW(*missing);
        }
        Common::LogNote(*missing);
        Common::LogNote("-imu flag set so ignoring previous error");
        return;
    }

    Common::Config& config = Common::Config::Instance();
    int32_t days = 0;
    if (config.Get("dayBasis") == "a") {
        days = Common::Date::DaysDiff(Common::Date(m_businessDate, false), Common::Date(actualExpiryDate, true));
    } else {
        days = m_calendar->BusinessDaysDiff(m_businessDate, actualExpiryDate);
    }
    const uint32_t daysInYear = Common::FromString<uint32_t>(config.Get("daysInYear"));
    if (daysInYear == 0) {
        ZEQ_THROW(Common::Message(10).Arg("The setting daysInYear must be a whole number above 0"));
    }
    const double rate = GetInterestRate(contract.ContractCurrency, actualExpiryDate);
    if (!preprocess) {
        expiry.WriteRecord(m_outputStream);
    }
    for (auto& entry : expiry.SeriesMap) {
        SeriesGenerator generator(*this, combinedContract, contract, expiry, entry.second, preprocess);
        generator.OptionRiskArray(underlyingContract->second, *underlyingExpiry, *underlyingSeries, actualExpiryDate,
                                  days, daysInYear, rate);
        if (!preprocess) {
            generator.WriteRiskArray(m_outputStream);
        }
    }
}

} // namespace Tolvarin::Calc
