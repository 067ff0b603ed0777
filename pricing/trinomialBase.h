#ifndef TOLVARIN_PRICING_TRINOMIALBASE_H
#define TOLVARIN_PRICING_TRINOMIALBASE_H

#include <atomic>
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
// valuation. The inputs' interest rate is not used. "C" is a call, any other option type a put.
//
// One instance may value on several threads at once: each thread has its own tree, kept market
// data and figures of the last valuation for each instance (ClearMarketData makes every thread
// read the RateSource afresh on its next valuation).
class TrinomialBase : public PriceModel {
public:
    bool RequiresPositivePrice() const override;
    // Values the option on the tree and keeps its value, delta and gamma.
    double OptionValue(OptionInputs& inputs) override;
    // The delta kept by the last OptionValue of this model on this thread (0 when it is not a
    // number); values nothing.
    double DeltaValue(OptionInputs& inputs) override;
    // Empties the kept rate curves and dividends, on every thread.
    void ClearMarketData() override;

    // TrinomialParameters::European or TrinomialParameters::American.
    virtual int32_t ExerciseStyle() const = 0;
    // DividendFlow::Discrete or DividendFlow::Yield.
    virtual int32_t DividendKind() const = 0;

    // The figures of the last valuation on this thread (all 0 before the first).
    const TrinomialFigures& LastFigures() const;

protected:
    TrinomialBase() = default;

private:
    using DividendKey = std::tuple<std::string, std::string, std::string>;  // exchange, commodity, type
    using DividendCache = std::map<DividendKey, DividendFlows, std::less<>>;
    using RateCache = std::map<std::string, DomesticInterestRates>;

    // What one thread keeps for the instance.
    struct Work {
        uint64_t clears = 0;  // the instance's ClearMarketData count when the caches were last emptied
        // Indexed by [settlement price valuation][dividend kind is yield].
        DividendCache dividendCaches[2][2];
        RateCache rateCache;
        DividendFlows yieldRecord;  // the yield record of the current valuation
        TrinomialFigures figures;
        TrinomialTree tree;

        void ClearMarketData()
        {
            for (DividendCache (&caches)[2] : dividendCaches) {
                for (DividendCache& cache : caches) {
                    cache.clear();
                }
            }
            rateCache.clear();
            yieldRecord.clear();
        }
    };

    // This thread's work of this instance, its kept market data emptied when it is older than
    // the last ClearMarketData.
    Work& ThreadWork() const;

    // The dividends of the valuation's underlying from the work's cache (filled on its first
    // valuation): the cash dividends as listed, or the one yield record at the valuation's time to
    // expiry.
    const DividendFlows& GetDividendFlows(const OptionInputs& inputs, Work& work) const;
    // The rate curve of the valuation's currency from the work's cache (filled on its first
    // valuation); error 411 when the currency has no curve.
    static const DomesticInterestRates& GetDomesticInterestRates(const OptionInputs& inputs, Work& work);
    // Arrays with room for n records; error 11 when there is no memory for them.
    static DividendFlows AllocateDividendFlows(size_t n);
    static DomesticInterestRates AllocateDomesticInterestRates(size_t n);
    // The steps of the setting "ts"; error 10 outside 1 to TrinomialTree::MaxSteps.
    static int32_t TreeSteps();

    PerThread<Work> m_work;
    std::atomic<uint64_t> m_marketDataClears{0};  // how many times ClearMarketData was called
};

} // namespace Tolvarin::Calc

#endif
