#ifndef TOLVARIN_PRICING_TRINOMIALBASE_H
#define TOLVARIN_PRICING_TRINOMIALBASE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "pricing/priceModel.h"
#include "pricing/trinomialTree.h"

namespace Tolvarin::Calc {

// The trinomial tree models: an option on an underlying growing at the step curve of rates of its
// currency less its dividends (discrete cash dividends held in escrow, or a continuous yield),
// American or European. The rate curves and dividends come from the registered RateSource and are
// kept, per currency and per underlying, until ClearMarketData (the generator clears them at the
// start of every generation); the number of tree steps is read from the setting "ts" at every
// valuation. The inputs' interest rate is not used. "C" is a
// call, any other option type a put.
class TrinomialBase : public PriceModel {
public:
    bool RequiresPositivePrice() const override;
    // Values the option on the tree and keeps its value, delta and gamma.
    double OptionValue(OptionInputs& inputs) override;
    // The delta kept by the last OptionValue of this model (0 when it is not a number); values
    // nothing.
    double DeltaValue(OptionInputs& inputs) override;
    // Empties the kept rate curves and dividends.
    void ClearMarketData() override;

    // TrinomialParameters::European or TrinomialParameters::American.
    virtual int32_t ExerciseStyle() const = 0;
    // DividendFlow::Discrete or DividendFlow::Yield.
    virtual int32_t DividendKind() const = 0;

    // The figures of the last valuation (all 0 before the first).
    const TrinomialFigures& LastFigures() const { return m_figures; }

protected:
    TrinomialBase() = default;

private:
    using DividendKey = std::tuple<std::string, std::string, std::string>;  // exchange, commodity, type
    using DividendCache = std::map<DividendKey, DividendFlows, std::less<>>;
    using RateCache = std::map<std::string, DomesticInterestRates>;

    // The dividends of the valuation's underlying from the cache (filled on its first valuation):
    // the cash dividends as listed, or the one yield record at the valuation's time to expiry.
    const DividendFlows& GetDividendFlows(const OptionInputs& inputs, DividendCache& cache);
    // The rate curve of the valuation's currency from the cache (filled on its first valuation);
    // error 411 when the currency has no curve.
    const DomesticInterestRates& GetDomesticInterestRates(const OptionInputs& inputs, RateCache& cache);
    // Arrays with room for n records; error 11 when there is no memory for them.
    static DividendFlows AllocateDividendFlows(size_t n);
    static DomesticInterestRates AllocateDomesticInterestRates(size_t n);
    // The steps of the setting "ts"; error 10 outside 1 to TrinomialTree::MaxSteps.
    static int32_t TreeSteps();

    // Indexed by [settlement price valuation][dividend kind is yield].
    DividendCache m_dividendCaches[2][2];
    RateCache m_rateCache;
    DividendFlows m_yieldRecord;  // the yield record of the current valuation
    TrinomialFigures m_figures;
    TrinomialTree m_tree;
};

} // namespace Tolvarin::Calc

#endif
