// The price models per valuation, each beside QuantLib's engine for the same model on the same
// inputs in the same run: Black-76 (blackFormula), Bachelier (bachelierBlackFormula),
// Barone-Adesi-Whaley (BaroneAdesiWhaleyApproximationEngine) and the 98-step Cox-Ross-Rubinstein
// tree (BinomialVanillaEngine<CoxRossRubinstein>).
//
//   bench_pricingBench [--series=N] [benchmark options]
//
// The inputs are N option series (64 by default) of a spread of strikes, volatilities and times to
// expiry, each under the sixteen scenarios of a risk array (price moves of thirds of the range and
// three times it, volatility up and down), as the generator values them. Every benchmark iteration
// values the whole set with our model and with QuantLib's, one after the other (the order changes
// every iteration); the figures are the median time per valuation of each (ours_ns, quantlib_ns),
// the median of the per-iteration ratios (ratio = ours / QuantLib, below 1 is faster) and the
// largest difference between the two values relative to the strike (rel_diff, to show that both
// price the same option). QuantLib's objects are built once per series, outside the timing; only
// the quote updates and the valuation are timed.
#include <benchmark/benchmark.h>

#include <ql/exercise.hpp>
#include <ql/instruments/vanillaoption.hpp>
#include <ql/pricingengines/blackformula.hpp>
#include <ql/pricingengines/vanilla/baroneadesiwhaleyengine.hpp>
#include <ql/pricingengines/vanilla/binomialengine.hpp>
#include <ql/processes/blackscholesprocess.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/settings.hpp>
#include <ql/termstructures/volatility/equityfx/blackconstantvol.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchSupport.h"
#include "pricing/bachelier.h"
#include "pricing/baronAdessiWhaley.h"
#include "pricing/black76.h"
#include "pricing/coxRossRubenstein.h"

using namespace Tolvarin::Calc;
using BenchSupport::Median;
using BenchSupport::Seconds;

namespace {

int g_series = 64;

// The scenarios of a risk array: the price move as a fraction of the range, the volatility shift.
struct Scenario {
    double move;
    int volatilityShift;
};
const Scenario Scenarios[] = {{0.0, 1},        {0.0, -1},       {1.0 / 3, 1},  {1.0 / 3, -1},
                              {-1.0 / 3, 1},   {-1.0 / 3, -1},  {2.0 / 3, 1},  {2.0 / 3, -1},
                              {-2.0 / 3, 1},   {-2.0 / 3, -1},  {1.0, 1},      {1.0, -1},
                              {-1.0, 1},       {-1.0, -1},      {3.0, 0},      {-3.0, 0}};

// One option series: its inputs and the day count of its expiry.
struct Series {
    bool call;
    double futures, strike, rate, volatility;
    int days;
};

std::vector<Series> MakeSeries(bool normal)
{
    std::mt19937_64 random(17);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    std::vector<Series> series;
    for (int i = 0; i < g_series; ++i) {
        Series s{};
        s.call = i % 2 == 0;
        s.futures = uniform(50.0, 150.0);
        s.strike = s.futures * std::exp(uniform(-0.3, 0.3));
        s.rate = uniform(0.005, 0.08);
        s.volatility = normal ? s.futures * uniform(0.1, 0.5) : uniform(0.1, 0.5);
        s.days = 7 + static_cast<int>(random() % 700);
        series.push_back(s);
    }
    return series;
}

constexpr double VolatilityShift = 0.25;

// The futures price and volatility of scenario k of a series.
double ScenarioPrice(const Series& s, const Scenario& k)
{
    return s.futures * (1.0 + 0.1 * k.move);
}
double ScenarioVolatility(const Series& s, const Scenario& k)
{
    return s.volatility * (1.0 + VolatilityShift * k.volatilityShift);
}

std::vector<OptionInputs> OurInputs(const std::vector<Series>& series)
{
    std::vector<OptionInputs> inputs;
    for (const Series& s : series) {
        for (const Scenario& k : Scenarios) {
            OptionInputs in;
            in.m_optionType = s.call ? "C" : "P";
            in.m_underlyingPrice = ScenarioPrice(s, k);
            in.m_strikePrice = s.strike;
            in.m_interestRate = s.rate;
            in.m_volatility = ScenarioVolatility(s, k);
            in.m_timeToExpiry = s.days / 365.0;
            inputs.push_back(in);
        }
    }
    return inputs;
}

// A QuantLib valuer of a set of series: fills the values of all their scenarios in order.
using QuantLibValuer = std::function<void(std::vector<double>&)>;

// Times our model and QuantLib's on the same valuations, alternately, and reports the figures.
void Compare(benchmark::State& state, PriceModel& model, bool normal, const QuantLibValuer& quantLib)
{
    const std::vector<Series> series = MakeSeries(normal);
    std::vector<OptionInputs> inputs = OurInputs(series);
    std::vector<double> ours(inputs.size());
    std::vector<double> theirs(inputs.size());
    std::vector<double> oursNs;
    std::vector<double> theirsNs;
    std::vector<double> ratios;
    const double count = static_cast<double>(inputs.size());
    bool oursFirst = true;
    for (auto _ : state) {
        double oursSeconds = 0.0;
        double theirsSeconds = 0.0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = std::chrono::steady_clock::now();
            if ((turn == 0) == oursFirst) {
                for (size_t i = 0; i < inputs.size(); ++i) {
                    ours[i] = model.OptionValue(inputs[i]);
                }
                benchmark::ClobberMemory();
                oursSeconds = Seconds(start);
            } else {
                quantLib(theirs);
                benchmark::ClobberMemory();
                theirsSeconds = Seconds(start);
            }
        }
        oursFirst = !oursFirst;
        oursNs.push_back(oursSeconds * 1e9 / count);
        theirsNs.push_back(theirsSeconds * 1e9 / count);
        ratios.push_back(oursSeconds / theirsSeconds);
    }
    double difference = 0.0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        difference = std::max(difference, std::fabs(ours[i] - theirs[i]) / inputs[i].m_strikePrice);
    }
    state.counters["ours_ns"] = Median(oursNs);
    state.counters["quantlib_ns"] = Median(theirsNs);
    state.counters["ratio"] = Median(ratios);
    state.counters["rel_diff"] = difference;
    state.counters["valuations"] = count;
}

QuantLib::Option::Type TypeOf(const Series& s)
{
    return s.call ? QuantLib::Option::Call : QuantLib::Option::Put;
}

// QuantLib's closed form (blackFormula or bachelierBlackFormula) of every scenario.
template <typename Formula>
QuantLibValuer ClosedForm(const std::vector<Series>& series, Formula formula)
{
    return [series, formula](std::vector<double>& values) {
        size_t i = 0;
        for (const Series& s : series) {
            const double time = s.days / 365.0;
            for (const Scenario& k : Scenarios) {
                const double stdDev = ScenarioVolatility(s, k) * std::sqrt(time);
                const double discount = std::exp(-s.rate * time);
                values[i++] = formula(TypeOf(s), s.strike, ScenarioPrice(s, k), stdDev, discount);
            }
        }
    };
}

// An American option on a future under QuantLib's engine: the process carries the interest rate
// as its dividend yield too (cost of carry 0); spot and volatility are quotes set per scenario.
struct QuantLibOption {
    QuantLib::ext::shared_ptr<QuantLib::SimpleQuote> spot;
    QuantLib::ext::shared_ptr<QuantLib::SimpleQuote> volatility;
    QuantLib::ext::shared_ptr<QuantLib::VanillaOption> option;
};

using EngineMaker =
    std::function<QuantLib::ext::shared_ptr<QuantLib::PricingEngine>(QuantLib::ext::shared_ptr<QuantLib::GeneralizedBlackScholesProcess>)>;

QuantLibValuer AmericanOptions(const std::vector<Series>& series, const EngineMaker& engine)
{
    using namespace QuantLib;
    const Date today(15, January, 2024);
    Settings::instance().evaluationDate() = today;
    const DayCounter days = Actual365Fixed();
    auto options = QuantLib::ext::make_shared<std::vector<QuantLibOption>>();
    for (const Series& s : series) {
        QuantLibOption o;
        o.spot = QuantLib::ext::make_shared<SimpleQuote>(s.futures);
        o.volatility = QuantLib::ext::make_shared<SimpleQuote>(s.volatility);
        const Handle<YieldTermStructure> rate(QuantLib::ext::make_shared<FlatForward>(today, s.rate, days));
        const Handle<BlackVolTermStructure> vol(
            QuantLib::ext::make_shared<BlackConstantVol>(today, NullCalendar(), Handle<Quote>(o.volatility), days));
        auto process = QuantLib::ext::make_shared<BlackScholesMertonProcess>(Handle<Quote>(o.spot), rate, rate, vol);
        o.option = QuantLib::ext::make_shared<VanillaOption>(QuantLib::ext::make_shared<PlainVanillaPayoff>(TypeOf(s), s.strike),
                                                   QuantLib::ext::make_shared<AmericanExercise>(today, today + s.days));
        o.option->setPricingEngine(engine(process));
        options->push_back(o);
    }
    return [series, options](std::vector<double>& values) {
        size_t i = 0;
        for (size_t n = 0; n < series.size(); ++n) {
            const QuantLibOption& o = (*options)[n];
            for (const Scenario& k : Scenarios) {
                o.spot->setValue(ScenarioPrice(series[n], k));
                o.volatility->setValue(ScenarioVolatility(series[n], k));
                values[i++] = o.option->NPV();
            }
        }
    };
}

// Both closed forms take (type, strike, forward, standard deviation, discount).
using ClosedFormula = double (*)(QuantLib::Option::Type, double, double, double, double);

double QuantLibBlack(QuantLib::Option::Type type, double strike, double forward, double stdDev, double discount)
{
    return QuantLib::blackFormula(type, strike, forward, stdDev, discount);
}

double QuantLibBachelier(QuantLib::Option::Type type, double strike, double forward, double stdDev, double discount)
{
    return QuantLib::bachelierBlackFormula(type, strike, forward, stdDev, discount);
}

template <typename Model>
void CompareClosedForm(benchmark::State& state, bool normal, ClosedFormula formula)
{
    Model model;
    Compare(state, model, normal, ClosedForm(MakeSeries(normal), formula));
}

template <typename Model, typename Engine>
void CompareAmerican(benchmark::State& state)
{
    Model model;
    const auto engine = [](QuantLib::ext::shared_ptr<QuantLib::GeneralizedBlackScholesProcess> process) {
        return QuantLib::ext::shared_ptr<QuantLib::PricingEngine>(new Engine(process));
    };
    Compare(state, model, false, AmericanOptions(MakeSeries(false), engine));
}

// QuantLib's binomial engine with our tree's steps.
class QuantLibCoxRossRubinstein : public QuantLib::BinomialVanillaEngine<QuantLib::CoxRossRubinstein> {
public:
    explicit QuantLibCoxRossRubinstein(const QuantLib::ext::shared_ptr<QuantLib::GeneralizedBlackScholesProcess>& process)
        : BinomialVanillaEngine(process, CoxRossRubenstein::Steps)
    {
    }
};

void Black76Model(benchmark::State& state)
{
    CompareClosedForm<Black76>(state, false, QuantLibBlack);
}

void BachelierModel(benchmark::State& state)
{
    CompareClosedForm<Bachelier>(state, true, QuantLibBachelier);
}

void BaroneAdesiWhaleyModel(benchmark::State& state)
{
    CompareAmerican<BaronAdessiWhaley, QuantLib::BaroneAdesiWhaleyApproximationEngine>(state);
}

void CoxRossRubinsteinModel(benchmark::State& state)
{
    CompareAmerican<CoxRossRubenstein, QuantLibCoxRossRubinstein>(state);
}

} // namespace

BENCHMARK(Black76Model)->Unit(benchmark::kMicrosecond);
BENCHMARK(BachelierModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BaroneAdesiWhaleyModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(CoxRossRubinsteinModel)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--series=", 0) == 0) {
            g_series = std::max(1, std::stoi(arg.substr(9)));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
