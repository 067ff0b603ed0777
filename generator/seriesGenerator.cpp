/*
 * Computes the risk array of a series: the loss in ticks under each scenario and the composite
 * delta, written as a record "60". A future needs only FuturesRiskArray; an option goes through
 * OptionRiskArray in one call, or through PlanOption, ValueOption and FinishOption in that order
 * when a pool values it. A preprocessing pass leaves futures losses, option values and position
 * mappings in the model, and the later pass turns the option values into losses and writes. The
 * expiry driver at the end finds the underlying of an option, sets the figures common to its
 * series and chooses between the two routes.
 */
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
#include "generator/generator.h"
#include "generator/priceModelSet.h"
#include "pricing/calendar.h"
#include "pricing/date.h"
#include "pricing/optionInputs.h"
#include "pricing/priceModel.h"
#include "pricing/priceModelFactory.h"

namespace Tolvarin::Calc {

using Common::Config;
using Common::RecordLine;
using Common::RoundTo;

namespace {

// The list is shared by the whole generation. The losses of a series are matched to it by index,
// so it must not change between the passes.
const std::vector<Common::Scenario>& ScenarioList()
{
    return Common::Single<Common::Scenarios>::Instance().List();
}

// RoundTo changes its argument in place; taking the value by copy lets the rounding be used inside
// an expression.
double Rounded(double value, double decimals)
{
    RoundTo(value, decimals);
    return value;
}

// Whether a figure of record "60" is a whole number of the type once its fraction is dropped (a
// valuation that failed gives no number).
template <typename Integer>
bool FitsWholeNumber(double value)
{
    // Every comparison with NaN is false, so NaN is rejected without a test of its own, and
    // infinities fall outside the limits. For a 32-bit type 2147483647.9 passes, because its
    // fraction is dropped first.
    const double truncated = std::trunc(value);
    return truncated >= static_cast<double>(std::numeric_limits<Integer>::min()) &&
           truncated <= static_cast<double>(std::numeric_limits<Integer>::max());
}

} // namespace

// One generator serves one series in one pass. It works on the caller's objects, so the results
// stay in the series after the generator is gone.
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

// Computes the losses of a future directly from the scanning range, without a price model.
void SeriesGenerator::FuturesRiskArray()
{
    // Losses filled by the preprocessing pass are kept, so the later pass only has to write them.
    if (!m_series.Losses.empty()) {
        return;
    }
    const std::vector<Common::Scenario>& scenarios = ScenarioList();
    const size_t n = scenarios.size();
    const double scaling = m_expiry.ScalingFactor;
    m_series.Losses.assign(n, 0.0);
    m_series.CompositeDelta = scaling;
    // The margin rate over the tick value gives the scanning range in ticks: 1000 / 25 is 40. A
    // scenario that moves the future by 1/3 of it then gives a loss of -13 with a scaling factor
    // of 1.
    double move = Rounded(m_contract.InitialMarginRate / m_contract.TickValue, 0) * scaling;
    for (size_t i = 0; i < n; ++i) {
        // The move is changed once, at the first of the two extreme scenarios, and stays changed
        // for the last. Testing for both would apply the factor twice. With 0.35 and 2.0 a move of
        // 40 becomes 28.
        if (n >= 2 && i == n - 2) {
            // Both extreme scenarios move by the loss covered of the extreme price shift.
            move = move * (m_combinedContract.LossCovered * m_combinedContract.ExtremePriceShift);
        }
        const Common::Scenario& scenario = scenarios[i];
        // A rise in price is a gain and is stored as a negative loss.
        m_series.Losses[i] = -Rounded(scenario.FuturesNumerator / scenario.FuturesDenominator * move, 0);
    }
}

bool SeriesGenerator::SelectedForDump() const
{
    return m_generator.m_seriesSettings.SelectsForDump(m_contract.ContractCode, m_expiry.ExpiryDate,
                                                        m_series.StrikePrice);
}

// Values the option on the calling thread with the model of the shared PriceModelFactory.
// PlanSeries comes first because it determines the model code, and the scaling and ratio that
// PlanScenarios needs.
void SeriesGenerator::OptionRiskArray(const Contract& underlyingContract, Expiry& underlyingExpiry,
                                      const Series& underlyingSeries, const std::string& actualExpiryDate,
                                      int32_t daysToExpiry, uint32_t daysInYear, double interestRate)
{
    m_dump = OptionDump(SelectedForDump());
    PlanSeries(underlyingContract, underlyingExpiry, underlyingSeries, daysToExpiry, daysInYear, interestRate);
    PriceModel& model = PriceModelFactory::Instance().GetPriceModel(m_modelCode);
    m_dump.SelectValuations(model);
    OptionDump::Element seriesElement = m_dump.OpenSeries(
        m_combinedContract, m_contract, m_expiry,
        OptionDump::SeriesFigures{m_preprocess, m_modelCode, actualExpiryDate, daysToExpiry, daysInYear});

    // The valuation runs even when no stream is open for its line, since it also replaces the
    // settlement price that the losses are measured against. It therefore has to precede the
    // scenario loop.
    if (m_generator.m_seriesSettings.SettlementValuations()) {
        const std::string line = ValueSettlement(model);
        if (m_generator.m_spoStream.is_open()) {
            m_generator.m_spoStream.write(line.data(), static_cast<std::streamsize>(line.size()));
            m_generator.m_spoStream.flush();
        }
    }

    PlanScenarios(&underlyingExpiry);
    OptionDump::Element scenariosElement =
        m_dump.OpenScenarios(m_range, m_combinedContract.ExtremePriceShift * m_range, m_shiftUp, m_shiftDown);
    PlanLosses();
    const size_t n = ScenarioList().size();
    for (size_t i = 0; i < n; ++i) {
        // In the later pass the values are already in the loss list, and the model is not called
        // again.
        if (m_priced) {
            ValueScenario(model, i);
        }
        // Each step touches only its own index, so the value of a scenario can be turned into its
        // loss before the next scenario is valued.
        if (!m_preprocess) {
            ScenarioLoss(i);
        }
    }
    // The delta is complete only after the loop, and CopyTemplateMappings uses the scaled delta
    // that this call sets.
    FinishCompositeDelta();
    if (m_preprocess && m_contract.PositionAllocation != 0) {
        CopyTemplateMappings();
    }
    scenariosElement.Close();
    seriesElement.Close();
}

// First step of the pooled route. It keeps pointers to the underlying, which must stay in place
// until ValueOption has run, and starts with an empty dump because the pooled route dumps nothing.
void SeriesGenerator::PlanOption(const Contract& underlyingContract, Expiry& underlyingExpiry,
                                 const Series& underlyingSeries, int32_t daysToExpiry, uint32_t daysInYear,
                                 double interestRate)
{
    m_dump = OptionDump();
    m_underlyingContract = &underlyingContract;
    m_underlyingExpiry = &underlyingExpiry;
    m_underlyingSeries = &underlyingSeries;
    m_daysToExpiry = daysToExpiry;
    m_daysInYear = daysInYear;
    m_interestRate = interestRate;
    // The volatility shifts of the expiries are taken here, where they are set; the valuation
    // meets an error of the setting again in its turn.
    try {
        SetUnderlyingShifts(underlyingExpiry);
    } catch (...) {
    }
    // The shifts are copied into the generator so that ValueOption does not have to read or set
    // them in an expiry that other series share.
    m_underlyingShiftUp = underlyingExpiry.VolShiftUp;
    m_underlyingShiftDown = underlyingExpiry.VolShiftDown;
}

// Middle step of the pooled route. Nothing is written or thrown here: text and exceptions are
// stored, and FinishOption writes or rethrows them when the turn of the series comes.
void SeriesGenerator::ValueOption(PriceModelSet& models)
{
    // What fails before the settlement price valuation fails before the series writes anything.
    try {
        PlanSeries(*m_underlyingContract, *m_underlyingExpiry, *m_underlyingSeries, m_daysToExpiry, m_daysInYear,
                   m_interestRate);
        m_spoValued = m_generator.m_seriesSettings.SettlementValuations();
    } catch (...) {
        // An error kept here means that not even the settlement line is written, unlike one kept
        // in m_error.
        m_planError = std::current_exception();
        return;
    }
    // A failure of these plans does not stop the settlement valuation, because OptionRiskArray
    // reaches them only after it has written the settlement line. If the model lookup or that
    // valuation fails too, its error replaces this one, which again is the error OptionRiskArray
    // would meet first.
    try {
        PlanScenarios(nullptr);
        PlanLosses();
    } catch (...) {
        m_error = std::current_exception();
    }
    try {
        PriceModel& model = models.Get(m_modelCode);
        if (m_spoValued) {
            m_spoLine = ValueSettlement(model);
        }
        // Without complete plans the scenarios cannot be valued; the settlement line is already
        // stored at this point.
        if (m_error) {
            return;
        }
        const size_t n = ScenarioList().size();
        if (m_priced) {
            for (size_t i = 0; i < n; ++i) {
                ValueScenario(model, i);
            }
        }
        // Losses reduced by futures delta losses read other series, so they are left to FinishOption.
        if (!m_preprocess && m_mappings == nullptr) {
            for (size_t i = 0; i < n; ++i) {
                ScenarioLoss(i);
            }
            FinishCompositeDelta();
            m_record = RiskArrayText();
            m_lossesDone = true;
        }
    } catch (...) {
        m_error = std::current_exception();
    }
}

// Last step of the pooled route. It writes to the shared streams and adds to the shared mappings,
// so the order of these calls is the order of the output.
void SeriesGenerator::FinishOption()
{
    if (m_planError) {
        std::rethrow_exception(m_planError);
    }
    // The lines are flushed by the pool, before it waits for a series and when it has finished all.
    if (m_spoValued && !m_spoLine.empty() && m_generator.m_spoStream.is_open()) {
        m_generator.m_spoStream.write(m_spoLine.data(), static_cast<std::streamsize>(m_spoLine.size()));
    }
    if (m_error) {
        std::rethrow_exception(m_error);
    }
    // Losses are still open in a preprocessing pass, which has none to compute, and for a series
    // with position mappings, whose futures losses are read here.
    if (!m_lossesDone) {
        if (!m_preprocess) {
            const size_t n = ScenarioList().size();
            for (size_t i = 0; i < n; ++i) {
                ScenarioLoss(i);
            }
        }
        FinishCompositeDelta();
        // The preprocessing pass ends with the mappings and writes no record; the values stay in
        // the series for the later pass.
        if (m_preprocess) {
            if (m_contract.PositionAllocation != 0) {
                CopyTemplateMappings();
            }
            return;
        }
        m_record = RiskArrayText();
    }
    m_generator.m_outputStream.write(m_record.data(), static_cast<std::streamsize>(m_record.size()));
}

// Converts the stored figures into the units of the price model. Strike and prices are divided by
// their denominators, so a strike of 9750 with a denominator of 100 is valued as 97.5.
void SeriesGenerator::PlanSeries(const Contract& underlyingContract, const Expiry& underlyingExpiry,
                                 const Series& underlyingSeries, int32_t daysToExpiry, uint32_t daysInYear,
                                 double interestRate)
{
    m_modelCode = PriceModelFactory::Instance().GetPriceModelCode(m_contract.ContractCode);

    // Valued from the day after the business date; the settlement price from the business date.
    m_time = std::max(1, daysToExpiry - 1) / static_cast<double>(daysInYear);
    // Both times count at least one day, so an option at its expiry never has a time of 0. With 30
    // days left in a year of 250, the scenarios use 29 / 250 = 0.116 and the settlement uses 0.12.
    m_spoTime = std::max(1, daysToExpiry) / static_cast<double>(daysInYear);
    m_strike = m_series.StrikePrice / m_contract.StrikeDenominator;
    m_settlement = m_series.SettlementPrice / m_contract.TickDenominator;
    m_underlyingPrice = underlyingSeries.SettlementPrice / underlyingContract.TickDenominator;
    m_underlyingScaling = underlyingExpiry.ScalingFactor;
    // Stands in for a scenario price of zero or below when the model can only take positive
    // prices.
    m_positivePrice = 1.0 / underlyingContract.TickValue;
    m_interestRate = interestRate;

    // The Asian approximation scales the volatility by the share of the underlying that its
    // position mappings allocate.
    m_ratio = 1.0;
    // Every other model keeps a ratio of 1, which leaves volatility, range and delta unchanged.
    if (m_modelCode == "B76AA") {
        const auto found = m_generator.m_positionMappings.find(Params::SeriesId{
            m_generator.m_exchangeCode, underlyingContract.ContractCode, underlyingContract.GenericType,
            underlyingExpiry.ExpiryDate, 0, false});
        if (found != m_generator.m_positionMappings.end()) {
            // The sum starts from 0 only when mappings exist; without them the ratio stays 1.
            m_ratio = 0.0;
            for (const Params::SeriesMapping& mapping : found->second) {
                // Without position allocation the share is the one that the underlying keeps for
                // itself, taken from the first mapping back to the same contract, type and expiry.
                // With allocation it is the sum over mappings to other contracts of the same type:
                // 0.25 and 0.5 give 0.75.
                if (m_contract.PositionAllocation == 0) {
                    if (mapping.MappedContractCode == underlyingContract.ContractCode &&
                        mapping.MappedContractType == underlyingContract.GenericType &&
                        mapping.MappedExpiryDate == underlyingExpiry.ExpiryDate) {
                        m_ratio = mapping.CompositeDelta;
                        break;
                    }
                } else if (mapping.MappedContractCode != underlyingContract.ContractCode &&
                           mapping.MappedContractType == underlyingContract.GenericType) {
                    m_ratio += mapping.CompositeDelta;
                }
            }
            // A ratio of 0 would wipe out the volatility, the price range and the delta, so it is
            // read as no allocation.
            if (m_ratio == 0.0) {
                m_ratio = 1.0;
            }
        }
    }
    // The square root applies the ratio to the variance: at 0.25 a volatility of 0.4 becomes 0.2.
    m_volatility = std::sqrt(m_ratio) * m_series.Volatility;

    m_underlying.m_currency = underlyingContract.ContractCurrency;
    m_underlying.m_exchange = m_generator.m_exchangeCode;
    m_underlying.m_underlyingContract = underlyingContract.ContractCode;
    m_underlying.m_underlyingType = underlyingContract.GenericType;
    m_underlying.m_spoValuation = false;
}

// Sets the shifts of an expiry at most once; the flag keeps later series of the same underlying
// from looking them up again. It changes the shared expiry, although the method is const for the
// generator.
void SeriesGenerator::SetUnderlyingShifts(Expiry& underlyingExpiry) const
{
    if (m_generator.m_seriesSettings.VolShiftExpiryUp(m_contract) && !underlyingExpiry.VolShiftsSet) {
        underlyingExpiry.VolShiftUp = m_combinedContract.GetTierVolShiftUp(underlyingExpiry.ExpiryDate);
        underlyingExpiry.VolShiftDown = m_combinedContract.GetTierVolShiftDown(underlyingExpiry.ExpiryDate);
        underlyingExpiry.VolShiftsSet = true;
    }
}

void SeriesGenerator::PlanScenarios(Expiry* underlyingExpiry)
{
    // The price range of the scenarios and the caps of the losses, from the scanning range.
    const double scanTicks = m_contract.InitialMarginRate / m_contract.TickValue;
    // The range is a price and the two caps are ticks. A rate of 1000, a tick value of 25 and a
    // denominator of 100 give 40 ticks, or 0.4. With a scaling of 2 and a ratio of 0.5 the range
    // is still 0.4, m_imrCap is 20 and m_scrafCap is 40.
    m_range = Rounded(scanTicks, 0) / m_contract.TickDenominator * m_underlyingScaling * m_ratio;
    m_imrCap = Rounded(scanTicks * m_ratio, 0);
    m_scrafCap = Rounded(m_underlyingScaling * (scanTicks * m_ratio), 0);

    // The shifts of the option's own expiry apply unless the settings choose those of the
    // underlying.
    m_shiftUp = m_expiry.VolShiftUp;
    m_shiftDown = m_expiry.VolShiftDown;
    if (m_generator.m_seriesSettings.VolShiftExpiryUp(m_contract)) {
        // On another thread, the shifts that PlanOption took.
        if (underlyingExpiry != nullptr) {
            SetUnderlyingShifts(*underlyingExpiry);
            m_underlyingShiftUp = underlyingExpiry->VolShiftUp;
            m_underlyingShiftDown = underlyingExpiry->VolShiftDown;
        }
        m_shiftUp = m_underlyingShiftUp;
        m_shiftDown = m_underlyingShiftDown;
    }
}

// Decides whether this pass has to price. An empty loss list means that it does, and list and
// delta are prepared for filling; otherwise both already hold the results of the preprocessing
// pass and must be left as they are.
void SeriesGenerator::PlanLosses()
{
    // The loss list doubles as the store of the option values between the passes.
    m_priced = m_series.Losses.empty();
    if (m_priced) {
        m_series.Losses.assign(ScenarioList().size(), 0.0);
        m_series.CompositeDelta = 0.0;
    }
    // The cap of the losses is read from the settings by the first loss that can be capped.
    m_cap = -1.0;
    m_capRead = false;
    // The position mappings whose futures delta losses reduce the losses of the series.
    m_mappings = m_preprocess ? nullptr : PositionMappings();
}

// The inputs point to m_underlying instead of copying it, so they must not outlive the generator,
// and a model sees the valuation flag as it stands at the time of the call.
OptionInputs SeriesGenerator::Inputs(double underlyingPrice, double volatility, double time)
{
    OptionInputs inputs;
    inputs.m_optionType = m_series.ContractType;
    inputs.m_strikePrice = m_strike;
    inputs.m_interestRate = m_interestRate;
    inputs.underlying = &m_underlying;
    inputs.m_underlyingPrice = underlyingPrice;
    inputs.m_volatility = volatility;
    inputs.m_timeToExpiry = time;
    return inputs;
}

// Returns the line of the settlement file and replaces m_settlement by the model's value, so that
// losses measure the change between two values of the same model. The line shows the stored
// settlement price just before the calculated one.
std::string SeriesGenerator::ValueSettlement(PriceModel& model)
{
    // The settlement price override: the option valued at the underlying's settlement.
    m_underlying.m_spoValuation = true;
    OptionInputs inputs = Inputs(m_underlyingPrice, m_volatility, m_spoTime);
    model.DumpInputs(inputs);
    const double value = model.OptionValue(inputs);
    model.DumpOutput("OptionValue", value);
    m_settlement = value;
    // Cleared again before the scenarios, which share the same underlying data.
    m_underlying.m_spoValuation = false;
    return m_combinedContract.CombinedCode + "," + m_contract.ContractCode + "," + m_expiry.ExpiryDate + "," +
           m_series.ContractType + "," + Common::FormatDouble(m_strike, 6) + "," +
           Common::FormatDouble(m_series.SettlementPrice / m_contract.TickDenominator, 6) + "," +
           Common::FormatDouble(value, 6) + "," + m_modelCode + "," + Common::FormatDouble(m_underlyingPrice, 6) +
           "," + Common::FormatDouble(m_interestRate, 6) + "," + Common::FormatDouble(m_volatility, 6) + "," +
           Common::FormatDouble(m_spoTime, 6) + "\n";
}

// The last two scenarios of the list are the extreme ones and use the wider range. With fewer than
// two scenarios none is extreme.
double SeriesGenerator::ScenarioRange(size_t i) const
{
    const size_t n = ScenarioList().size();
    return n >= 2 && i >= n - 2 ? m_range * m_combinedContract.ExtremePriceShift : m_range;
}

// Stores the option value under one scenario in the loss list, where ScenarioLoss later replaces
// it, and adds the scenario's share to the composite delta.
void SeriesGenerator::ValueScenario(PriceModel& model, size_t i)
{
    const Common::Scenario& scenario = ScenarioList()[i];
    double volatilityFactor = 1.0;
    // The sign of the shift selects the tier's figure: a shift of 1 with 0.2 up gives a factor of
    // 1.2, a shift of -1 with 0.2 down gives 0.8. A shift of 0 leaves the volatility alone.
    if (scenario.VolatilityShift > 0.0) {
        volatilityFactor = 1.0 + scenario.VolatilityShift * m_shiftUp;
    } else if (scenario.VolatilityShift < 0.0) {
        volatilityFactor = 1.0 + scenario.VolatilityShift * m_shiftDown;
    }
    // The fraction of the scenario is applied to the range and added to the underlying price: 1/2
    // of 0.4 on 97.5 gives 97.7.
    double price = scenario.FuturesNumerator / scenario.FuturesDenominator * ScenarioRange(i) + m_underlyingPrice;
    if (model.RequiresPositivePrice() && price <= 0.0) {
        price = m_positivePrice;
    }
    OptionInputs inputs = Inputs(price, volatilityFactor * m_volatility, m_time);
    model.DumpInputs(inputs);
    const double value = model.OptionValue(inputs);
    model.DumpOutput("OptionValue", value);
    m_series.Losses[i] = value;
    // The delta is a valuation of its own, so it is made only for scenarios that carry a weight.
    if (scenario.DeltaWeighting != 0.0) {
        model.DumpInputs(inputs);
        const double delta = model.DeltaValue(inputs);
        model.DumpOutput("DeltaValue", delta);
        m_series.CompositeDelta += Rounded(scenario.DeltaWeighting, 8) * delta;
    }
}

// Replaces the option value of a scenario by its loss in ticks. It must run once for each
// scenario, since a second run would take the loss for a value.
void SeriesGenerator::ScenarioLoss(size_t i)
{
    const std::vector<Common::Scenario>& scenarios = ScenarioList();
    const size_t n = scenarios.size();
    const double factor = n >= 2 && i >= n - 2 ? m_combinedContract.LossCovered : 1.0;
    const double range = ScenarioRange(i);
    OptionDump::Element scenarioElement = m_dump.OpenScenario(i, scenarios[i].Description);
    // A fall in value is a positive loss: from 2.5 to 2.1 with a denominator of 100 is 40 ticks.
    // For an extreme scenario with 0.35 of the loss covered it is 14.
    const double raw = Rounded((m_settlement - m_series.Losses[i]) * factor * m_contract.TickDenominator, 0);
    double unadjusted = raw;
    // Only a loss under a price range, of a model other than "BPU", can be capped; the setting is read
    // then, so a generation that never caps a loss does not need it. No setting of a cap is -1.
    if (range != 0.0 && m_modelCode != "BPU") {
        if (!m_capRead) {
            const std::string& scenarioCap = Config::Instance().Get("scenarioCap");
            m_cap = scenarioCap == "imr" ? m_imrCap : scenarioCap == "scraf" ? m_scrafCap : -1.0;
            m_capRead = true;
        }
        // The cap limits the size and keeps the sign, so with a cap of 40 a loss of -55 becomes
        // -40. A cap of 0 is a real cap; only a negative one switches capping off.
        if (m_cap >= 0.0 && std::fabs(unadjusted) > m_cap) {
            unadjusted = unadjusted < 0.0 ? -m_cap : m_cap;
        }
    }
    const bool adjusted = m_mappings != nullptr;
    // The futures losses are subtracted after the capping, so the result can exceed the cap again.
    // The raw loss is handed over for the dump and does not enter the sum.
    const double futuresDeltaLoss = adjusted ? FuturesDeltaLoss(i, raw, *m_mappings) : 0.0;
    const double loss = adjusted ? Rounded(unadjusted - futuresDeltaLoss, 0) : unadjusted;
    m_series.Losses[i] = loss;
    m_dump.ScenarioLosses(adjusted, unadjusted, futuresDeltaLoss, raw, loss);
    scenarioElement.Close();
}

// Completes the delta once all scenarios are added. The scaled delta leaves out the ratio, since
// the mappings copied from it bring their own shares.
void SeriesGenerator::FinishCompositeDelta()
{
    m_scaledDelta = m_series.CompositeDelta;
    // Scaling happens only in the pass that priced. The later pass finds a delta that is already
    // scaled, and doing it again would apply the factors twice. With a scaling of 2, a ratio of
    // 0.5 and a sum of 0.6, the composite delta is 0.6 and the scaled delta 1.2.
    if (m_priced) {
        const double accumulated = m_series.CompositeDelta;
        m_series.CompositeDelta = m_underlyingScaling * m_ratio * accumulated;
        m_scaledDelta = m_underlyingScaling * accumulated;
    }
    if (!m_preprocess) {
        // Rounding waits for the pass that writes, so the mappings work with the full figure. A
        // position allocation of 1 reports no delta of its own.
        m_series.CompositeDelta = m_contract.PositionAllocation == 1 ? 0.0 : Rounded(m_series.CompositeDelta, 4);
    }
}

void SeriesGenerator::CopyTemplateMappings() const
{
    // Each strike of the option gets its own copies of the strike-0 templates of its series.
    const auto templates = m_generator.m_positionMappings.find(Params::SeriesId{
        m_generator.m_exchangeCode, m_contract.ContractCode, m_series.ContractType, m_expiry.ExpiryDate, 0, true});
    if (templates == m_generator.m_positionMappings.end()) {
        return;
    }
    // The copies are filed under keys of single strikes, never under the templates' own key.
    for (const Params::SeriesMapping& mapping : templates->second) {
        Params::SeriesMapping copy = mapping;
        copy.StrikePrice = m_series.StrikePrice;
        // A mapping to an option follows the strike of this series and keeps its delta. A mapping
        // to a future takes its share of the size of the scaled delta: -0.6 and 0.25 give 0.15.
        if (copy.MappedContractType == "C" || copy.MappedContractType == "P") {
            copy.MappedStrikePrice = m_series.StrikePrice;
        } else {
            copy.CompositeDelta = std::fabs(m_scaledDelta) * mapping.CompositeDelta;
        }
        m_generator.AddPositionMapping(Params::SeriesId{copy.ExchangeCode, copy.ContractCode, copy.ContractType,
                                                        copy.ExpiryDate, m_series.StrikePrice, false},
                                       copy);
    }
}

// Null means that the losses are not adjusted, because the contract does not allocate positions or
// no mapping exists for this strike. Otherwise the result points into the generator's map, so the
// entry must stay while the series uses it.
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

// Adds up what the mapped futures lose in scenario i, in ticks of this contract. It reads the
// losses of other series, which must therefore be final before it is called.
double SeriesGenerator::FuturesDeltaLoss(size_t i, double rawLoss,
                                         const std::vector<Params::SeriesMapping>& mappings) const
{
    OptionDump::Element adjustment = m_dump.OpenAdjustment(i, m_contract, m_expiry, m_series, rawLoss);
    double sum = 0.0;
    for (const Params::SeriesMapping& mapping : mappings) {
        // Only mappings to a future of another contract count; replaced entries, mapped options
        // and mappings to the contract itself add nothing.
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
            // A future without a loss at this index counts as 0, as an unlisted expiry does.
            if (i < series.Losses.size()) {
                futuresLoss = series.Losses[i];
            }
        }
        // The ratio of the tick values converts ticks of the future into ticks of the option. With
        // 25 against 12.5, a delta of 0.15 and a loss of -13, the share is 0.15 * -13 * 2 = -3.9,
        // rounded to -4.
        const double tickValueRatio = futures.TickValue / m_contract.TickValue;
        const double deltaRatio = Rounded(mapping.CompositeDelta, 4);
        // Each share is rounded before it is added, so the sum agrees with the figures in the
        // dump.
        const double deltaLoss = Rounded(deltaRatio * futuresLoss * tickValueRatio, 0);
        sum += deltaLoss;
        m_dump.MappedContract(mapping, tickValueRatio, deltaRatio, futuresLoss, deltaLoss);
    }
    adjustment.Close();
    return sum;
}

// Builds the record "60" with one loss for each scenario, in the order of the list. All figures
// are checked before the text is begun, so a failed valuation ends in an error and not in a partly
// written record.
std::string SeriesGenerator::RiskArrayText() const
{
    bool valid = std::isfinite(m_series.CompositeDelta) && FitsWholeNumber<int64_t>(m_series.LotSize);
    for (const double loss : m_series.Losses) {
        // Converting NaN or a value outside the range of the integer type is undefined, hence the
        // check ahead of the casts below.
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
    return line.Text() + '\n';
}

void SeriesGenerator::WriteRiskArray(std::ostream& stream) const
{
    const std::string text = RiskArrayText();
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.flush();
}

// ---- The expiry driver ----

void Generator::GenerateExpiryRiskArrays(Expiry& expiry, Contract& contract, CombinedContract& combinedContract,
                                         bool preprocess)
{
    // What is written or logged here waits for the series handed on to the pool before it.
    const std::string& actualExpiryDate = expiry.ActualExpiryDate;
    const bool option = Contract::IsOptionType(contract.GenericType);
    // An option expiry that is no longer live is logged and left out before its underlying is
    // looked up. Futures are not subject to this test.
    if (option && !IsLive(expiry)) {
        InOrder([&combinedContract, &contract, &actualExpiryDate] {
            Common::LogNote(Common::Message(408).Arg(combinedContract.CombinedCode + " " + contract.ContractCode +
                                                     " " + actualExpiryDate));
        });
        return;
    }
    // Set here for every expiry that gets this far, futures included, because options may use the
    // shifts of their underlying's expiry. An option that needs them before that expiry had its
    // turn gets them through SetUnderlyingShifts.
    expiry.VolShiftUp = combinedContract.GetTierVolShiftUp(expiry.ExpiryDate);
    expiry.VolShiftDown = combinedContract.GetTierVolShiftDown(expiry.ExpiryDate);
    expiry.VolShiftsSet = true;

    // An expiry without series writes no record and needs no underlying.
    if (expiry.SeriesMap.empty()) {
        return;
    }
    // Futures are computed completely inside the ordered step, so their records cannot overtake
    // those of options handed on earlier.
    if (!option) {
        InOrder([this, &expiry, &contract, &combinedContract, preprocess] {
            GenerateFuturesExpiry(expiry, contract, combinedContract, preprocess);
        });
        return;
    }

    OptionUnderlying underlying;
    std::string missingExpiryNote;
    const std::unique_ptr<Common::Message> missing =
        FindUnderlying(expiry, contract, combinedContract, underlying, missingExpiryNote);
    if (missing) {
        // The note and the message are local to this call, so the ordered step takes its own
        // copies of them.
        InOrder([this, note = std::move(missingExpiryNote), message = *missing] {
            if (!note.empty()) {
                Common::LogNote(note);
            }
            // Without the switch a failed lookup ends the generation; with it the message is
            // logged and the whole expiry is passed over.
            if (!m_switches.imu) {
                ZEQ_THROW(message);
            }
            Common::LogNote(message);
            Common::LogNote("-imu flag set so ignoring previous error");
        });
        return;
    }
    SetExpiryFigures(expiry, contract, underlying);
    // The expiry record has to precede the records "60" of its series, so it is placed in the
    // order before they are submitted or computed.
    if (!preprocess) {
        InOrder([this, &expiry] { expiry.WriteRecord(m_outputStream); });
    }
    // With a pool the series are only handed on here; their records follow when the pool finishes
    // them.
    if (m_seriesPool != nullptr) {
        SubmitOptionSeries(combinedContract, contract, expiry, preprocess, underlying);
        return;
    }
    // Without a pool each series is valued and written before the next, in the order of the series
    // map.
    for (auto& entry : expiry.SeriesMap) {
        SeriesGenerator generator(*this, combinedContract, contract, expiry, entry.second, preprocess);
        generator.OptionRiskArray(*underlying.contract, *underlying.expiry, *underlying.series, actualExpiryDate,
                                  underlying.daysToExpiry, underlying.daysInYear, underlying.interestRate);
        if (!preprocess) {
            generator.WriteRiskArray(m_outputStream);
        }
    }
}

// Computes the losses in whichever pass comes first and writes only outside preprocessing, with
// the expiry record ahead of its series.
void Generator::GenerateFuturesExpiry(Expiry& expiry, Contract& contract, CombinedContract& combinedContract,
                                      bool preprocess)
{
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
}

// Looks for the contract, then its expiry, then its series, and returns null on success or the
// message for the first step that failed. The pointers in underlying are set only when all three
// are found, and the note is filled only for an absent expiry.
std::unique_ptr<Common::Message> Generator::FindUnderlying(const Expiry& expiry, const Contract& contract,
                                                           CombinedContract& combinedContract,
                                                           OptionUnderlying& underlying, std::string& note)
{
    // The type is looked up with the contract's own futures code and expiry, while the contract
    // and expiry below are found with those of the option expiry.
    const std::string underlyingType =
        combinedContract.FindGenericType(contract.FuturesContractCode, contract.FuturesExpiry);
    const auto underlyingContract = combinedContract.Contracts.find({expiry.FuturesContractCode, underlyingType});
    if (underlyingContract == combinedContract.Contracts.end()) {
        auto missing = std::make_unique<Common::Message>(405);
        missing->Arg(contract.ContractCode).Arg(expiry.FuturesContractCode).Arg(combinedContract.CombinedCode);
        return missing;
    }
    auto foundExpiry = underlyingContract->second.Expiries.find(expiry.FuturesExpiry);
    if (foundExpiry == underlyingContract->second.Expiries.end()) {
        note = "Unable to find underlying expiry for " + underlyingContract->second.ContractCode;
        auto missing = std::make_unique<Common::Message>(406);
        missing->Arg(expiry.FuturesExpiry);
        return missing;
    }
    Expiry& underlyingExpiry = foundExpiry->second;
    // The underlying series is filed under strike 0.
    const auto foundSeries = underlyingExpiry.SeriesMap.find(SeriesKey{0, underlyingType});
    if (foundSeries == underlyingExpiry.SeriesMap.end()) {
        auto missing = std::make_unique<Common::Message>(407);
        missing->Arg(underlyingExpiry.ExpiryDate);
        return missing;
    }
    // The pointers lead into the maps of the combined contract, so these entries must stay in
    // place until the options are valued.
    underlying.contract = &underlyingContract->second;
    underlying.expiry = &underlyingExpiry;
    underlying.series = &foundSeries->second;
    return nullptr;
}

// Sets the figures that all series of an expiry share, so they are worked out once per expiry and
// not once per strike.
void Generator::SetExpiryFigures(const Expiry& expiry, const Contract& contract, OptionUnderlying& underlying)
{
    Common::Config& config = Common::Config::Instance();
    const std::string& actualExpiryDate = expiry.ActualExpiryDate;
    // The setting "a" counts every day between the two dates; any other value counts business days
    // by the calendar. The daysInYear setting has to suit that choice, since PlanSeries divides
    // one by the other.
    if (config.Get("dayBasis") == "a") {
        underlying.daysToExpiry =
            Common::Date::DaysDiff(Common::Date(m_businessDate, false), Common::Date(actualExpiryDate, true));
    } else {
        underlying.daysToExpiry = m_calendar->BusinessDaysDiff(m_businessDate, actualExpiryDate);
    }
    underlying.daysInYear = Common::FromString<uint32_t>(config.Get("daysInYear"));
    // PlanSeries divides by this number, so 0 is stopped here, before a series is valued.
    if (underlying.daysInYear == 0) {
        ZEQ_THROW(Common::Message(10).Arg("The setting daysInYear must be a whole number above 0"));
    }
    // The rate belongs to the currency of the option's contract and to the actual expiry date, not
    // to the underlying's.
    underlying.interestRate = GetInterestRate(contract.ContractCurrency, actualExpiryDate);
}

} // namespace Tolvarin::Calc
