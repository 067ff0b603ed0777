#ifndef TOLVARIN_GENERATOR_SERIESGENERATOR_H
#define TOLVARIN_GENERATOR_SERIESGENERATOR_H

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "generator/optionDump.h"
#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/expiry.h"
#include "params/seriesId.h"
#include "pricing/optionInputs.h"

namespace Tolvarin::Calc {

class Generator;
class PriceModel;
class PriceModelSet;

// The work of one visit of one series: its loss under every scenario, in ticks per lot, and its
// composite delta. Futures lose the scenario price move; options are valued with the price model
// of their contract and lose the fall in value, optionally capped and reduced by the losses of the
// futures onto which their positions are allocated. A loss list that is already filled means the
// series was computed (futures) or valued (options) by an earlier pass of the generation.
class SeriesGenerator {
public:
    SeriesGenerator(Generator& generator, CombinedContract& combinedContract, Contract& contract, Expiry& expiry,
                    Series& series, bool preprocess);
    SeriesGenerator(const SeriesGenerator&) = delete;
    SeriesGenerator& operator=(const SeriesGenerator&) = delete;

    // The losses of a futures series: the scanning range in ticks times the expiry's scaling factor
    // times the scenario's price move, the last two scenarios extreme; its composite delta is the
    // scaling factor.
    void FuturesRiskArray();

    // The values (and in the main pass the losses) of an option series on the underlying futures
    // series, with days to expiry counted by the generation's day basis, valued with the shared
    // models of the PriceModelFactory and written to the option dump when it selects the series.
    void OptionRiskArray(const Contract& underlyingContract, Expiry& underlyingExpiry,
                         const Series& underlyingSeries, const std::string& actualExpiryDate, int32_t daysToExpiry,
                         uint32_t daysInYear, double interestRate);

    // Record "60" of the series.
    void WriteRiskArray(std::ostream& stream) const;

    // Whether the "optionDump" setting selects this series.
    bool SelectedForDump() const;

    // The same work as OptionRiskArray and WriteRiskArray for a series that is not dumped, in three
    // steps, so that the valuations can run on another thread. PlanOption, on the calling thread,
    // takes the underlying and what the calling thread changes later (the volatility shifts of
    // the expiries). ValueOption, on any thread with models of its own, plans and values the
    // series and, when its losses need nothing but its own values, works them out and formats its
    // record; it reads the settings, the model assignments and what does not change while the
    // series waits, and keeps any error for FinishOption. FinishOption, on the calling thread in
    // file order, raises an error met before the settlement price valuation, writes the settlement
    // price line, raises any later error, does what the generation's tables are needed for and
    // writes the record.
    void PlanOption(const Contract& underlyingContract, Expiry& underlyingExpiry, const Series& underlyingSeries,
                    int32_t daysToExpiry, uint32_t daysInYear, double interestRate);
    void ValueOption(PriceModelSet& models);
    void FinishOption();

private:
    // The figures of the series and its scenarios, taken before any valuation; shared by both ways.
    void PlanSeries(const Contract& underlyingContract, const Expiry& underlyingExpiry,
                    const Series& underlyingSeries, int32_t daysToExpiry, uint32_t daysInYear, double interestRate);
    // Null underlyingExpiry: the shifts that PlanOption took.
    void PlanScenarios(Expiry* underlyingExpiry);
    // The volatility shifts of the underlying's expiry, when the series takes them and they are unset.
    void SetUnderlyingShifts(Expiry& underlyingExpiry) const;
    void PlanLosses();
    // The inputs of a valuation at the underlying price, volatility and time.
    OptionInputs Inputs(double underlyingPrice, double volatility, double time);
    // The settlement price valuation; returns the line of the settlement price file.
    std::string ValueSettlement(PriceModel& model);
    // The price range of scenario i (the last two extreme).
    double ScenarioRange(size_t i) const;
    // The value of scenario i into the loss list, and its weighted delta into the composite delta.
    void ValueScenario(PriceModel& model, size_t i);
    // The loss of scenario i from its value, capped and reduced by the futures delta losses.
    void ScenarioLoss(size_t i);
    // The composite delta once every scenario is valued; in the preprocessing pass, the position
    // mappings of the strike copied from the templates of the series.
    void FinishCompositeDelta();
    void CopyTemplateMappings() const;
    // The position mappings of the series whose futures delta losses reduce its losses, or null
    // when its contract allocates no positions or the series has no mappings.
    const std::vector<Params::SeriesMapping>* PositionMappings() const;
    // The summed futures delta losses of scenario i from the series' position mappings.
    double FuturesDeltaLoss(size_t i, double rawLoss, const std::vector<Params::SeriesMapping>& mappings) const;
    // Record "60" as text; error 10 when a figure is not a whole number of ticks.
    std::string RiskArrayText() const;

    Generator& m_generator;
    CombinedContract& m_combinedContract;
    Contract& m_contract;
    Expiry& m_expiry;
    Series& m_series;
    // The option dump of the series, off unless OptionRiskArray finds it selected.
    OptionDump m_dump;
    bool m_preprocess;

    // The plan of an option series.
    std::string m_modelCode;
    UnderlyingInfo m_underlying;
    double m_time = 0.0;
    double m_spoTime = 0.0;
    double m_strike = 0.0;
    double m_settlement = 0.0;
    double m_underlyingPrice = 0.0;
    double m_underlyingScaling = 1.0;
    double m_positivePrice = 0.0;  // the price that replaces one not above 0, for models that need it
    double m_ratio = 1.0;
    double m_volatility = 0.0;
    double m_interestRate = 0.0;
    double m_range = 0.0;
    double m_imrCap = 0.0;
    double m_scrafCap = 0.0;
    double m_shiftUp = 0.0;
    double m_shiftDown = 0.0;
    double m_cap = -1.0;
    bool m_capRead = false;  // whether m_cap was read from the settings for this series
    bool m_priced = false;
    double m_scaledDelta = 0.0;  // the composite delta before the allocated share, for the mapping copies
    const std::vector<Params::SeriesMapping>* m_mappings = nullptr;

    // What PlanOption takes.
    const Contract* m_underlyingContract = nullptr;
    const Expiry* m_underlyingExpiry = nullptr;
    const Series* m_underlyingSeries = nullptr;
    int32_t m_daysToExpiry = 0;
    uint32_t m_daysInYear = 0;
    double m_underlyingShiftUp = 0.0;
    double m_underlyingShiftDown = 0.0;

    // What ValueOption leaves for FinishOption.
    std::exception_ptr m_planError;
    bool m_spoValued = false;
    std::string m_spoLine;
    bool m_lossesDone = false;
    std::string m_record;
    std::exception_ptr m_error;
};

} // namespace Tolvarin::Calc

#endif
