#ifndef TOLVARIN_PRICING_RATESOURCE_H
#define TOLVARIN_PRICING_RATESOURCE_H

#include <string>
#include <utility>
#include <vector>

namespace Tolvarin::Calc {

// The market data that the trinomial models read: interest rate curves by currency and dividend
// tables by underlying. The risk array generator serves its tables through it; the models take
// what they need on the first valuation of each currency or underlying and keep it until the
// generator clears it at the start of its next generation.
class RateSource {
public:
    // Curve points (StartYear, Rate) in ascending StartYear, or dividend points (time in years,
    // amount or yield) in file order.
    using Points = std::vector<std::pair<double, double>>;

    virtual ~RateSource();

    // The step curve of continuous rates of a currency; null when the currency has none.
    virtual const Points* InterestRateCurve(const std::string& currency) const = 0;

    // The dividends of an underlying (exchange, physical commodity, contract type): those timed
    // for the settlement price valuations when spoValuation is set, else those for the scenario
    // valuations; null when the underlying has none.
    virtual const Points* Dividends(bool spoValuation, const std::string& exchange,
                                    const std::string& commodity, const std::string& contractType) const = 0;
};

// Makes the source the one the trinomial models read (the generator registers itself; null
// withdraws it). The source must stay alive while it is registered.
void RegisterRateSource(const RateSource* source);

// The registered source, or null when there is none (every currency then lacks a curve).
const RateSource* RegisteredRateSource();

} // namespace Tolvarin::Calc

#endif
