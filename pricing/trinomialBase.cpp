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
    double lastTime = 0.0;
    double lastYield = 0.0;
    for (const DividendFlow& point : points) {
        if (point.time < t) {
            lastTime = point.time;
            lastYield = point.amount;
            continue;
        }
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
        array.reserve(n);
    } catch (const std::bad_alloc&) {
        ZEQ_THROW(Common::Message(11).Arg(what));
    }
    return array;
}

using DividendKey = std::tuple<std::string, std::string, std::string>;  // exchange, commodity, type
using DividendCache = std::map<DividendKey, DividendFlows, std::less<>>;
using RateCache = std::map<std::string, DomesticInterestRates>;

// Tells the instances apart on every thread, an address being reused by a later instance.
std::atomic<uint64_t> g_nextSerial{1};

} // namespace

struct TrinomialBase::Work {
    uint64_t serial = 0;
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

namespace {

// The works of one thread, one per instance that valued on it; freed when the thread ends.
struct WorkTable {
    std::vector<std::unique_ptr<TrinomialBase::Work>> works;
    TrinomialBase::Work* last = nullptr;  // the one found last
};

// This thread's table; null before its first valuation and once the thread's storage is going.
thread_local WorkTable* t_workTable = nullptr;

// Frees the table with the thread.
struct WorkTableOwner {
    WorkTable table;
    WorkTableOwner() { t_workTable = &table; }
    ~WorkTableOwner() { t_workTable = nullptr; }
};

WorkTable& ThreadWorkTable()
{
    if (t_workTable == nullptr) {
        thread_local WorkTableOwner owner;
        t_workTable = &owner.table;
    }
    return *t_workTable;
}

} // namespace

TrinomialBase::TrinomialBase() : m_serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

TrinomialBase::~TrinomialBase()
{
    // The work of another thread ends with that thread.
    WorkTable* table = t_workTable;
    if (table == nullptr) {
        return;
    }
    if (table->last != nullptr && table->last->serial == m_serial) {
        table->last = nullptr;
    }
    for (auto it = table->works.begin(); it != table->works.end(); ++it) {
        if ((*it)->serial == m_serial) {
            table->works.erase(it);
            break;
        }
    }
}

TrinomialBase::Work& TrinomialBase::ThreadWork() const
{
    WorkTable& table = ThreadWorkTable();
    Work* work = table.last;
    if (work == nullptr || work->serial != m_serial) {
        work = nullptr;
        for (const std::unique_ptr<Work>& candidate : table.works) {
            if (candidate->serial == m_serial) {
                work = candidate.get();
                break;
            }
        }
        if (work == nullptr) {
            try {
                table.works.push_back(std::make_unique<Work>());
            } catch (const std::bad_alloc&) {
                ZEQ_THROW(Common::Message(11).Arg("Allocating trinomial tree"));
            }
            work = table.works.back().get();
            work->serial = m_serial;
            work->clears = m_marketDataClears.load(std::memory_order_acquire);
        }
        table.last = work;
    }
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
    m_marketDataClears.fetch_add(1, std::memory_order_acq_rel);
}

int32_t TrinomialBase::TreeSteps()
{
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
        const DomesticInterestRates& rates = GetDomesticInterestRates(inputs, work);

        TrinomialParameters parameters;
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
    TrinomialFigures& figures = ThreadWork().figures;
    if (std::isnan(figures.delta)) {
        figures.delta = 0.0;
    }
    return figures.delta;
}

} // namespace Tolvarin::Calc
