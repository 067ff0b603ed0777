/*
 * Prepares the market data and parameters for a trinomial tree, runs it and keeps its figures.
 * OptionValue fetches the thread's work record, then its dividends and rates, asking the
 * registered source only for keys not yet cached, and lets the tree fill the figures. DeltaValue
 * and LastFigures only read those figures back, so they must follow an OptionValue call on the
 * same thread. ClearMarketData raises a shared counter, and each thread empties its own caches
 * when it next sees the change.
 */
#include "pricing/trinomialBase.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "common/config.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"
#include "pricing/rateSource.h"

namespace Tolvarin::Calc {

namespace {

// The yield at time t of a yield curve given as points in time order: the straight line between
// the last point before t (the valuation date at yield 0 when there is none) and the first point
// at or after t, or the last point's yield when every point lies before t.
double YieldAt(const DividendFlows& points, double t)
{
    // With points (1, 0.02) and (2, 0.04), t = 1.5 gives 0.03; t = 0.5 runs from this origin and
    // gives 0.01.
    double lastTime = 0.0;
    double lastYield = 0.0;
    for (const DividendFlow& point : points) {
        if (point.time < t) {
            lastTime = point.time;
            lastYield = point.amount;
            continue;
        }
        // An exact hit returns before the division, which would be 0 / 0 for a first point at time
        // 0 with t = 0.
        if (point.time == t) {
            return point.amount;
        }
        return lastYield + (point.amount - lastYield) * (t - lastTime) / (point.time - lastTime);
    }
    return lastYield;
}

// The underlying of a valuation; one without keys when the inputs name none.
const UnderlyingInfo& UnderlyingOf(const OptionInputs& inputs)
{
    static const UnderlyingInfo noUnderlying;
    return inputs.underlying != nullptr ? *inputs.underlying : noUnderlying;
}

// An empty array with room for n records; error 11 naming the array when there is no memory.
template <typename Array>
Array Allocate(size_t n, const char* what)
{
    Array array;
    try {
        // Reserving everything up front means the callers' n push_backs need no further growth, so
        // a shortage of array memory shows up here as error 11.
        array.reserve(n);
    } catch (const std::bad_alloc&) {
        ZEQ_THROW(Common::Message(11).Arg(what));
    }
    return array;
}

} // namespace

TrinomialBase::Work& TrinomialBase::ThreadWork() const
{
    Work* work = nullptr;
    try {
        work = &m_work.Get();
    } catch (const std::bad_alloc&) {
        ZEQ_THROW(Common::Message(11).Arg("Allocating trinomial tree"));
    }
    // One thread cannot reach another's caches, so each compares the count it last acted on with
    // the shared one; several clears between two valuations cost a single emptying.
    const uint64_t clears = m_marketDataClears.load(std::memory_order_acquire);
    if (work->clears != clears) {
        work->ClearMarketData();
        work->clears = clears;
    }
    return *work;
}

const TrinomialFigures& TrinomialBase::LastFigures() const
{
    return ThreadWork().figures;
}

bool TrinomialBase::RequiresPositivePrice() const
{
    return false;
}

DividendFlows TrinomialBase::AllocateDividendFlows(size_t n)
{
    return Allocate<DividendFlows>(n, "Allocating DIVIDENDFLOWS");
}

DomesticInterestRates TrinomialBase::AllocateDomesticInterestRates(size_t n)
{
    return Allocate<DomesticInterestRates>(n, "Allocating DOMESTICINTERESTRATES");
}

const DividendFlows& TrinomialBase::GetDividendFlows(const OptionInputs& inputs, Work& work) const
{
    const bool yield = DividendKind() == DividendFlow::Yield;
    // Settlement and scenario valuations have different dividend times, and amounts and yields
    // carry different kind tags, so each combination has its own cache and the key needs neither.
    DividendCache& cache = work.dividendCaches[UnderlyingOf(inputs).m_spoValuation ? 1 : 0][yield ? 1 : 0];
    const UnderlyingInfo& underlying = UnderlyingOf(inputs);
    // Looked up by reference: a valuation of a known underlying copies no text.
    const auto keyView = std::tie(underlying.m_exchange, underlying.m_underlyingContract, underlying.m_underlyingType);
    auto found = cache.find(keyView);
    if (found == cache.end()) {
        const RateSource* source = RegisteredRateSource();
        const RateSource::Points* points =
            source != nullptr ? source->Dividends(underlying.m_spoValuation, underlying.m_exchange,
                                                  underlying.m_underlyingContract, underlying.m_underlyingType)
                              : nullptr;
        // No source or no dividends gives an empty list that is cached too, so the source is not
        // asked again for this underlying until the next clear.
        DividendFlows flows = AllocateDividendFlows(points != nullptr ? points->size() : 0);
        if (points != nullptr) {
            for (const auto& point : *points) {
                flows.push_back(DividendFlow{DividendKind(), point.first, point.second});
            }
        }
        found = cache.emplace(DividendKey(keyView), std::move(flows)).first;
    }
    if (DividendKind() != DividendFlow::Yield) {
        return found->second;
    }
    // The curve shrinks to one record at time 0 holding the yield read at expiry, or 0 for an
    // empty curve. It is rewritten by each yield lookup on this thread, so the returned reference
    // must be used before the next one.
    work.yieldRecord.assign(1, DividendFlow{DividendFlow::Yield, 0.0, YieldAt(found->second, inputs.m_timeToExpiry)});
    return work.yieldRecord;
}

const DomesticInterestRates& TrinomialBase::GetDomesticInterestRates(const OptionInputs& inputs, Work& work)
{
    RateCache& cache = work.rateCache;
    const std::string& currency = UnderlyingOf(inputs).m_currency;
    auto found = cache.find(currency);
    if (found != cache.end()) {
        return found->second;
    }
    const RateSource* source = RegisteredRateSource();
    const RateSource::Points* points = source != nullptr ? source->InterestRateCurve(currency) : nullptr;
    if (points == nullptr || points->empty()) {
        // Thrown before anything is cached, so a later valuation in this currency asks the source
        // again.
        ZEQ_THROW(Common::Message(411).Arg(currency));
    }
    DomesticInterestRates rates = AllocateDomesticInterestRates(points->size());
    for (const auto& point : *points) {
        rates.push_back(DomesticInterestRate{1, point.first, point.second});
    }
    return cache.emplace(currency, std::move(rates)).first->second;
}

void TrinomialBase::ClearMarketData()
{
    // New data must be in place before this call, otherwise a thread could notice the new count,
    // reload the old points and keep them.
    m_marketDataClears.fetch_add(1, std::memory_order_acq_rel);
}

int32_t TrinomialBase::TreeSteps()
{
    // Read on each valuation; the range test comes before the tree is given the step count.
    const std::string& text = Common::Config::Instance().Get("ts");
    const int32_t steps = Common::FromString<int32_t>(text);
    if (steps < 1 || steps > TrinomialTree::MaxSteps) {
        ZEQ_THROW(Common::Message(10).Arg("Trinomial tree steps out of range (1 to 120): " + text));
    }
    return steps;
}

double TrinomialBase::OptionValue(OptionInputs& inputs)
{
    try {
        Work& work = ThreadWork();
        const DividendFlows& dividends = GetDividendFlows(inputs, work);
        // Both references point into this thread's work record, and filling the rate cache leaves
        // the dividends untouched.
        const DomesticInterestRates& rates = GetDomesticInterestRates(inputs, work);

        TrinomialParameters parameters;
        // Anything other than exactly "C" is valued as a put.
        parameters.optionType = inputs.OptionTypeIs('C') ? TrinomialParameters::Call : TrinomialParameters::Put;
        parameters.exerciseStyle = ExerciseStyle();
        parameters.steps = TreeSteps();
        parameters.underlyingPrice = inputs.m_underlyingPrice;
        parameters.strikePrice = inputs.m_strikePrice;
        parameters.timeToExpiry = inputs.m_timeToExpiry;
        parameters.volatility = inputs.m_volatility;
        work.tree.TrinomialPrice(parameters, dividends, rates, work.figures);
        return work.figures.value;
    } catch (...) {
        // The valuation's dump element is closed before the error travels on.
        CloseValuationElement();
        throw;
    }
}

double TrinomialBase::DeltaValue(OptionInputs& inputs)
{
    (void)inputs;
    // The inputs play no part: the delta is the one the tree left behind at this thread's last
    // valuation, so no second tree is run.
    TrinomialFigures& figures = ThreadWork().figures;
    if (std::isnan(figures.delta)) {
        // Written back into the figures, so LastFigures then also reports 0 in place of NaN.
        figures.delta = 0.0;
    }
    return figures.delta;
}

} // namespace Tolvarin::Calc
