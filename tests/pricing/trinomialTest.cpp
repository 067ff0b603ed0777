#include "pricing/trinomialModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "common/config.h"
#include "pricing/priceModelFactory.h"
#include "pricing/rateSource.h"
#include "pricingTestSupport.h"

using namespace Tolvarin::Calc;
using namespace PricingTest;
using Tolvarin::Common::Config;

namespace {

// A flat 5% curve for "EUR", no dividends unless a test adds them, and the tree steps of "ts".
class Trinomial : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_source.curves["EUR"] = {{0.0, 0.05}};
        RegisterRateSource(&m_source);
        Steps(100);
        m_underlying.m_currency = "EUR";
        m_underlying.m_exchange = "X";
        m_underlying.m_underlyingContract = "ABC";
        m_underlying.m_underlyingType = "F";
    }
    void TearDown() override { RegisterRateSource(nullptr); }

    static void Steps(int steps) { Config::Instance().Parse("ts;" + std::to_string(steps) + ";"); }

    OptionInputs At(const char* type, double futures, double strike = 100.0, double time = 1.0,
                    double volatility = 0.2)
    {
        return Inputs(type, futures, strike, 0.0, volatility, time, &m_underlying);
    }

    void Dividends(bool spo, RateSource::Points points)
    {
        m_source.dividends[std::make_tuple(spo, "X", "ABC", "F")] = std::move(points);
    }

    FakeRateSource m_source;
    UnderlyingInfo m_underlying;
};

} // namespace

TEST_F(Trinomial, AtExpiryTheOptionIsWorthItsExerciseValue)
{
    struct Case {
        const char* type;
        double futures, value, delta;
    };
    const Case cases[] = {
        {"C", 105.0, 5.0, 1.0}, {"C", 100.0, 0.0, 0.5}, {"C", 95.0, 0.0, 0.0},
        {"P", 90.0, 10.0, -1.0}, {"P", 100.0, 0.0, -0.5}, {"X", 105.0, 0.0, 0.0},
    };
    TrinomialDA american;
    TrinomialYE european;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.futures));
        for (TrinomialBase* model : {static_cast<TrinomialBase*>(&american), static_cast<TrinomialBase*>(&european)}) {
            OptionInputs inputs = At(c.type, c.futures, 100.0, 0.0);
            EXPECT_EQ(model->OptionValue(inputs), c.value);
            EXPECT_EQ(model->DeltaValue(inputs), c.delta);
        }
    }
}

TEST_F(Trinomial, SmallTreeMatchesWorkedFigures)
{
    // Four steps, small enough to work by hand.
    Steps(4);
    TrinomialDE european;
    TrinomialDA american;
    OptionInputs call = At("C", 100.0);
    EXPECT_NEAR(european.OptionValue(call), 10.2050994160, 1e-9);
    EXPECT_NEAR(european.DeltaValue(call), 0.6250342722, 1e-9);
    EXPECT_NEAR(european.LastFigures().gamma, 0.0212582567, 1e-9);
    OptionInputs put = At("P", 100.0);
    EXPECT_NEAR(european.OptionValue(put), 5.3280418661, 1e-9);
    EXPECT_NEAR(european.DeltaValue(put), -0.3749657278, 1e-9);
    EXPECT_NEAR(american.OptionValue(put), 5.8495750185, 1e-9);
}

TEST_F(Trinomial, EuropeanTreeConvergesToBlackScholes)
{
    // No dividends and a flat rate: Black-Scholes for an asset at F growing at r; the tree's
    // figures worked independently, its error shrinking with the steps.
    struct Case {
        int steps;
        double call, put;
    };
    const Case cases[] = {{100, 10.440591, 5.563534}, {120, 10.442256, 5.565198}};
    const double exactCall = BlackScholes(true, 100.0, 100.0, 0.05, 0.0, 0.2, 1.0);
    const double exactPut = BlackScholes(false, 100.0, 100.0, 0.05, 0.0, 0.2, 1.0);
    double lastError = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Steps(c.steps);
        TrinomialDE model;
        OptionInputs call = At("C", 100.0);
        OptionInputs put = At("P", 100.0);
        const double callValue = model.OptionValue(call);
        EXPECT_NEAR(callValue, c.call, 1e-6);
        EXPECT_NEAR(model.OptionValue(put), c.put, 1e-6);
        EXPECT_NEAR(callValue, exactCall, 0.012);
        EXPECT_LT(std::fabs(callValue - exactCall), lastError);
        lastError = std::fabs(callValue - exactCall);
        EXPECT_NEAR(model.OptionValue(put), exactPut, 0.012);
    }
}

TEST_F(Trinomial, EuropeanValuesKeepPutCallParity)
{
    // The tree's branch probabilities make the discounted expected price exact, so
    // C - P = F exp(-qT) - D_0 - K exp(-rT), D_0 the present value of the cash dividends.
    struct Case {
        const char* source;
        bool yield;
        RateSource::Points dividends;
        double time;
        double forward;  // F exp(-qT) - D_0
    };
    const Case cases[] = {
        {"no dividends", false, {}, 1.0, 100.0},
        {"cash dividend of 2 at half a year", false, {{0.5, 2.0}}, 1.0, 100.0 - 2.0 * std::exp(-0.025)},
        {"cash dividend between steps", false, {{0.3333, 2.0}}, 1.0, 100.0 - 2.0 * std::exp(-0.05 * 0.3333)},
        {"cash dividend at expiry", false, {{1.0, 2.0}}, 1.0, 100.0 - 2.0 * std::exp(-0.05)},
        {"yield interpolated to 3% at one year", true, {{0.5, 0.02}, {2.0, 0.05}}, 1.0, 100.0 * std::exp(-0.03)},
        {"yield interpolated to 1% at a quarter", true, {{0.5, 0.02}, {2.0, 0.05}}, 0.25,
         100.0 * std::exp(-0.01 * 0.25)},
        {"yield held after the last point", true, {{0.5, 0.02}}, 1.0, 100.0 * std::exp(-0.02)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Dividends(false, c.dividends);
        TrinomialDE discrete;
        TrinomialYE yield;
        TrinomialBase& model = c.yield ? static_cast<TrinomialBase&>(yield) : discrete;
        OptionInputs call = At("C", 100.0, 100.0, c.time);
        OptionInputs put = At("P", 100.0, 100.0, c.time);
        const double difference = model.OptionValue(call) - model.OptionValue(put);
        EXPECT_NEAR(difference, c.forward - 100.0 * std::exp(-0.05 * c.time), 1e-9);
    }
}

TEST_F(Trinomial, DividendModelsMatchWorkedFigures)
{
    // Worked independently from the tree as the models build it, 100 steps.
    Dividends(false, {{0.5, 0.02}, {2.0, 0.05}});
    TrinomialYE yieldEuropean;
    TrinomialYA yieldAmerican;
    OptionInputs call = At("C", 100.0);
    OptionInputs put = At("P", 100.0);
    EXPECT_NEAR(yieldEuropean.OptionValue(call), 8.642921, 1e-6);
    EXPECT_NEAR(yieldEuropean.OptionValue(put), 6.721310, 1e-6);
    EXPECT_NEAR(yieldAmerican.OptionValue(put), 6.965346, 1e-6);
    // Black-Scholes with a 3% yield, within the tree's error.
    EXPECT_NEAR(yieldEuropean.OptionValue(call), BlackScholes(true, 100.0, 100.0, 0.05, 0.03, 0.2, 1.0), 0.012);

    Dividends(false, {{0.5, 2.0}});
    TrinomialDE cashEuropean;
    TrinomialDA cashAmerican;
    EXPECT_NEAR(cashEuropean.OptionValue(call), 9.250380, 1e-6);
    EXPECT_NEAR(cashEuropean.OptionValue(put), 6.323942, 1e-6);
    EXPECT_NEAR(cashAmerican.OptionValue(put), 6.839213, 1e-6);
    // Escrowed Black-Scholes: the asset less the dividend's present value.
    EXPECT_NEAR(cashEuropean.OptionValue(call),
                BlackScholes(true, 100.0 - 2.0 * std::exp(-0.025), 100.0, 0.05, 0.0, 0.2, 1.0), 0.012);
}

TEST_F(Trinomial, DividendsAfterExpiryEndTheList)
{
    // The dividends are read in the table's order up to the first paid after expiry.
    TrinomialDE plain;
    OptionInputs call = At("C", 100.0);
    const double withoutDividends = plain.OptionValue(call);
    Dividends(false, {{1.5, 2.0}, {0.5, 2.0}});
    TrinomialDE model;
    EXPECT_EQ(model.OptionValue(call), withoutDividends);
}

TEST_F(Trinomial, AmericanValueBoundsHold)
{
    Dividends(false, {{0.5, 2.0}});
    TrinomialDA american;
    TrinomialDE european;
    for (double futures : {70.0, 90.0, 100.0, 110.0, 140.0}) {
        for (const char* type : {"C", "P"}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(futures));
            OptionInputs inputs = At(type, futures);
            const double value = american.OptionValue(inputs);
            EXPECT_GE(value, std::string(type) == "C" ? futures - 100.0 : 100.0 - futures);
            EXPECT_GE(value, european.OptionValue(inputs) - 1e-12);
        }
    }
}

TEST_F(Trinomial, AmericanCallWithoutDividendsIsEuropean)
{
    // With a positive rate and nothing paid out, early exercise of a call never pays.
    TrinomialDA american;
    TrinomialDE european;
    OptionInputs call = At("C", 100.0);
    EXPECT_NEAR(american.OptionValue(call), european.OptionValue(call), 1e-12);
}

TEST_F(Trinomial, StepRatesAverageTheCurve)
{
    // One step: points at 0 (4%) and at half the step (6%) give the step 5%.
    Steps(1);
    m_source.curves["EUR"] = {{0.0, 0.04}, {0.5, 0.06}};
    m_source.curves["FLAT"] = {{0.0, 0.05}};
    TrinomialDE curve;
    TrinomialDE flat;
    OptionInputs onCurve = At("C", 100.0);
    UnderlyingInfo flatUnderlying = m_underlying;
    flatUnderlying.m_currency = "FLAT";
    OptionInputs onFlat = Inputs("C", 100.0, 100.0, 0.0, 0.2, 1.0, &flatUnderlying);
    EXPECT_NEAR(curve.OptionValue(onCurve), flat.OptionValue(onFlat), 1e-12);
    EXPECT_EQ(curve.LastFigures().gamma, 0.0);  // one step has no second step to take it from

    // Two steps: each its own rate; parity discounts at the curve's average of 5%.
    Steps(2);
    OptionInputs call = At("C", 100.0);
    OptionInputs put = At("P", 100.0);
    TrinomialDE twoSteps;
    EXPECT_NEAR(twoSteps.OptionValue(call) - twoSteps.OptionValue(put), 100.0 - 100.0 * std::exp(-0.05), 1e-9);
}

TEST_F(Trinomial, CurveStartingLaterValuesNothing)
{
    m_source.curves["EUR"] = {{0.5, 0.05}};
    TrinomialDA model;
    OptionInputs call = At("C", 120.0);
    EXPECT_EQ(model.OptionValue(call), 0.0);
    EXPECT_EQ(model.DeltaValue(call), 0.0);
}

TEST_F(Trinomial, InterestRateOfTheInputsIsNotUsed)
{
    TrinomialDE model;
    OptionInputs call = At("C", 100.0);
    const double value = model.OptionValue(call);
    call.m_interestRate = 0.2;
    EXPECT_EQ(model.OptionValue(call), value);
}

TEST_F(Trinomial, TablesAreKeptFromTheFirstValuation)
{
    TrinomialDE model;
    OptionInputs call = At("C", 100.0);
    const double first = model.OptionValue(call);
    m_source.curves["EUR"] = {{0.0, 0.10}};
    Dividends(false, {{0.5, 5.0}});
    EXPECT_EQ(model.OptionValue(call), first);
}

// The factory's models forget their tables when cleared (the generator's start of a generation).
TEST_F(Trinomial, ClearedTablesAreReadAgain)
{
    PriceModelFactory& factory = PriceModelFactory::Instance();
    PriceModel& model = factory.GetPriceModel("TRINDE");
    OptionInputs call = At("C", 100.0);
    const double first = model.OptionValue(call);
    m_source.curves["EUR"] = {{0.0, 0.10}};
    factory.ClearMarketData();
    const double higherRate = model.OptionValue(call);
    EXPECT_GT(higherRate, first);
    Dividends(false, {{0.5, 5.0}});
    factory.ClearMarketData();
    EXPECT_LT(model.OptionValue(call), higherRate);
}

// Each thread keeps its own tables; clearing on one thread reaches those of the others.
TEST_F(Trinomial, ClearingReachesTheTablesOfEveryThread)
{
    TrinomialDE model;
    std::promise<void> cleared;
    double first = 0.0;
    double kept = 0.0;
    double afterClear = 0.0;
    std::promise<void> valued;
    std::thread worker([&] {
        OptionInputs call = At("C", 100.0);
        first = model.OptionValue(call);
        valued.set_value();
        cleared.get_future().wait();
        kept = model.OptionValue(call);
        model.ClearMarketData();
        afterClear = model.OptionValue(call);
    });
    valued.get_future().wait();
    m_source.curves["EUR"] = {{0.0, 0.10}};
    // The main thread reads the new curve on its first valuation; the worker keeps its own.
    OptionInputs call = At("C", 100.0);
    const double mainValue = model.OptionValue(call);
    cleared.set_value();
    worker.join();
    EXPECT_GT(mainValue, first);
    EXPECT_EQ(kept, first);
    EXPECT_EQ(afterClear, mainValue);
    // Cleared on the worker: the main thread's tables are read again too.
    m_source.curves["EUR"] = {{0.0, 0.05}};
    EXPECT_EQ(model.OptionValue(call), first);
}

// A model made where an ended one lived keeps nothing of it.
TEST_F(Trinomial, NewModelReadsItsOwnTables)
{
    OptionInputs call = At("C", 100.0);
    auto model = std::make_unique<TrinomialDE>();
    const double first = model->OptionValue(call);
    model.reset();
    m_source.curves["EUR"] = {{0.0, 0.10}};
    model = std::make_unique<TrinomialDE>();
    EXPECT_GT(model->OptionValue(call), first);
}

TEST_F(Trinomial, SettlementPriceValuationsReadTheirOwnDividends)
{
    Dividends(true, {{0.5, 2.0}});
    TrinomialDE model;
    OptionInputs scenario = At("C", 100.0);
    EXPECT_NEAR(model.OptionValue(scenario), 10.440591, 1e-6);
    m_underlying.m_spoValuation = true;
    OptionInputs settlement = At("C", 100.0);
    EXPECT_NEAR(model.OptionValue(settlement), 9.250380, 1e-6);
}

TEST_F(Trinomial, DeltaIsThatOfTheLastValuation)
{
    TrinomialDE model;
    OptionInputs call = At("C", 100.0);
    model.OptionValue(call);
    const double delta = model.LastFigures().delta;
    OptionInputs other = At("P", 50.0);
    EXPECT_EQ(model.DeltaValue(other), delta);
    // Black-Scholes delta N(d1) within the tree's error.
    EXPECT_NEAR(delta, ExactNormal(0.35), 0.01);
}

TEST_F(Trinomial, DeltaThatIsNotANumberIsZero)
{
    // No volatility and no drift leave the tree without moves: its branch probabilities are 0 / 0.
    m_source.curves["EUR"] = {{0.0, 0.0}};
    TrinomialDE model;
    OptionInputs call = At("C", 100.0, 100.0, 1.0, 0.0);
    model.OptionValue(call);
    EXPECT_TRUE(std::isnan(model.LastFigures().delta));
    EXPECT_EQ(model.DeltaValue(call), 0.0);
    EXPECT_EQ(model.LastFigures().delta, 0.0);
}

TEST_F(Trinomial, CurrencyWithoutCurveRaises411)
{
    TrinomialYA model;
    m_underlying.m_currency = "XYZ";
    OptionInputs call = At("C", 100.0);
    const auto error = RaisedError([&] { model.OptionValue(call); });
    EXPECT_EQ(error.first, 411);
    EXPECT_EQ(error.second, "Cant find interest rates for currency: {XYZ}");
}

TEST_F(Trinomial, StepsOutsideTheGridAreRefused)
{
    TrinomialDE model;
    for (const char* steps : {"0", "121", "-5", "many"}) {
        Config::Instance().Parse(std::string("ts;") + steps + ";");
        OptionInputs call = At("C", 100.0);
        const auto error = RaisedError([&] { model.OptionValue(call); });
        EXPECT_EQ(error.first, 10) << steps;
        EXPECT_EQ(error.second,
                  std::string("Internal Error: {Trinomial tree steps out of range (1 to 120): ") + steps + "}");
    }
    Config::Instance().Parse("ts;120;");
    OptionInputs call = At("C", 100.0);
    EXPECT_NEAR(model.OptionValue(call), 10.442256, 1e-6);
}

TEST_F(Trinomial, FailedValuationClosesItsDumpElement)
{
    XmlCapture capture;
    TrinomialDE model;
    model.m_dump = true;
    m_underlying.m_currency = "XYZ";
    OptionInputs call = At("C", 100.0);
    model.DumpInputs(call);
    EXPECT_EQ(RaisedError([&] { model.OptionValue(call); }).first, 411);
    ASSERT_FALSE(capture.detail.fragments.empty());
    EXPECT_EQ(capture.detail.fragments.front(), "<OptionValue>");
    EXPECT_EQ(capture.detail.fragments.back(), "</OptionValue>");
    const size_t written = capture.detail.fragments.size();
    model.DumpOutput("OptionValue", 0.0);
    // The element is closed once: the output that follows stands outside it.
    EXPECT_EQ(capture.detail.fragments.size(), written + 4);
    EXPECT_EQ(capture.detail.fragments.back(), "</Output>");
}
