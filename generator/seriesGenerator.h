#ifndef TOLVARIN_GENERATOR_SERIESGENERATOR_H
#define TOLVARIN_GENERATOR_SERIESGENERATOR_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/expiry.h"
#include "params/seriesId.h"

namespace Tolvarin::Calc {

class Generator;
class PriceModel;

// The work of one visit of one series: its loss under every scenario, in ticks per lot, and its
// composite delta. Futures lose the scenario price move; options are valued with the price model
// of their contract and lose the fall in value, optionally capped and reduced by the losses of the
// futures onto which their positions are allocated. A loss list that is already filled means the
// series was computed (futures) or valued (options) by an earlier pass of the generation.
class SeriesGenerator {
public:
    SeriesGenerator(Generator& generator, CombinedContract& combinedContract, Contract& contract, Expiry& expiry,
                    Series& series, bool preprocess);

    // The losses of a futures series: the scanning range in ticks times the expiry's scaling factor
    // times the scenario's price move, the last two scenarios extreme; its composite delta is the
    // scaling factor.
    void FuturesRiskArray();

    // The values (and in the main pass the losses) of an option series on the underlying futures
    // series, with days to expiry counted by the generation's day basis.
    void OptionRiskArray(const Contract& underlyingContract, Expiry& underlyingExpiry,
                         const Series& underlyingSeries, const std::string& actualExpiryDate, int32_t daysToExpiry,
                         uint32_t daysInYear, double interestRate);

    // Record "60" of the series.
    void WriteRiskArray(std::ostream& stream) const;

private:
    // Whether the "optionDump" setting selects this series.
    bool SelectedForDump() const;
    // The position mappings of the series whose futures delta losses reduce its losses, or null
    // when its contract allocates no positions or the series has no mappings.
    const std::vector<Params::SeriesMapping>* PositionMappings() const;
    // The summed futures delta losses of scenario i from the series' position mappings.
    double FuturesDeltaLoss(size_t i, double rawLoss, const std::vector<Params::SeriesMapping>& mappings) const;

    Generator& m_generator;
    CombinedContract& m_combinedContract;
    Contract& m_contract;
    Expiry& m_expiry;
    Series& m_series;
    bool m_dump = false;
    bool m_preprocess;
};

} // namespace Tolvarin::Calc

#endif
