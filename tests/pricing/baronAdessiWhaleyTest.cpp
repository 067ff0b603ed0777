/*
 * Checks an approximation for American options on futures against worked figures, its own boundary
 * equations and lower bounds. Each option type has a critical price, found by a search: from there
 * on the value is the immediate exercise, before it the European value plus a premium for early
 * exercise. The static functions behind this are also called directly, with carry 0 as for a
 * future. Rates below 0.0001 are valued as 0.0001.
 */
#include "pricing/baronAdessiWhaley.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pricing/black76.h"
#include "pricingTestSupport.h"

using namespace Tolvarin::Calc;
using namespace PricingTest;

TEST(BaronAdessiWhaley, ValuesMatchWorkedFigures)
{
    // The approximation as the model computes it, worked independently in double precision.
    struct Case {
        const char* source;
        const char* type;
        double futures, rate;
        double value;
    };
    // At the money the call and put figures part at the seventh decimal, as each type has its own
    // critical price and premium, so each needs its own figure.
    const Case cases[] = {
        {"at the money call", "C", 100.0, 0.05, 7.6921209779},
        {"at the money put", "P", 100.0, 0.05, 7.6921205919},
        {"rate 0 floored at 0.0001", "C", 100.0, 0.0, 7.9648250491},
        {"rate 0 floored at 0.0001", "P", 100.0, 0.0, 7.9648254034},
        {"out of the money put", "P", 150.0, 0.08, 0.1909590409},
    };
    BaronAdessiWhaley model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        OptionInputs inputs = Inputs(c.type, c.futures, 100.0, c.rate, 0.2, 1.0);
        EXPECT_NEAR(model.OptionValue(inputs), c.value, 1e-9);
    }
}

TEST(BaronAdessiWhaley, RatesBelowTheFloorValueAsTheFloor)
{
    BaronAdessiWhaley model;
    // The floor keeps 1 - exp(-rT), a divisor in the approximation, away from 0. Zero, negative
    // and merely small rates must all price exactly as 0.0001 does.
    for (double rate : {0.0, -0.01, 0.00005}) {
        OptionInputs low = Inputs("P", 95.0, 100.0, rate, 0.3, 0.5);
        OptionInputs floor = Inputs("P", 95.0, 100.0, 0.0001, 0.3, 0.5);
        EXPECT_EQ(model.OptionValue(low), model.OptionValue(floor)) << rate;
    }
}

TEST(BaronAdessiWhaley, CriticalPricesSatisfyTheirBoundaryConditions)
{
    // The critical price S* solves S* - K = c(S*) + (1 - exp(-rT) N(d1(S*))) S* / q2 for a call and
    // K - S* = p(S*) - (1 - exp(-rT) N(-d1(S*))) S* / q1 for a put, c and p the European values;
    // the search stops within 1e-6 K.
    const double k = 100.0, t = 1.0, r = 0.05, sigma = 0.2;
    const double variance = sigma * sigma;
    // With these inputs l is about 51.26, q2 about 7.68 and q1 about -6.68. As q1 is negative,
    // subtracting the put's term adds a premium.
    const double l = 2.0 * r / (variance * (1.0 - std::exp(-r * t)));
    const double q2 = (1.0 + std::sqrt(1.0 + 4.0 * l)) / 2.0;
    const double q1 = (1.0 - std::sqrt(1.0 + 4.0 * l)) / 2.0;
    const auto d1 = [&](double s) { return (std::log(s / k) + variance / 2.0 * t) / (sigma * std::sqrt(t)); };
    const double e = std::exp(-r * t);

    // Arguments run strike, time, rate, carry, volatility, while GeneralisedBlackScholes takes
    // type, price, strike, rate, carry, volatility, time. The worked figure is held to 1e-6 but
    // the boundary equation to 1e-6 * 100 = 0.0001, so a new stopping rule can fail the first and
    // still pass the second.
    const double callPrice = BaronAdessiWhaley::CriticalPriceCall(k, t, r, 0.0, sigma);
    EXPECT_NEAR(callPrice, 140.117149, 1e-6);  // worked figure
    const double callSide = BaronAdessiWhaley::GeneralisedBlackScholes("C", callPrice, k, r, 0.0, sigma, t) +
                            (1.0 - e * PriceModel::CumulativeNormal(d1(callPrice))) * callPrice / q2;
    EXPECT_LE(std::fabs(callPrice - k - callSide), 1e-6 * k);

    const double putPrice = BaronAdessiWhaley::CriticalPricePut(k, t, r, 0.0, sigma);
    EXPECT_NEAR(putPrice, 71.368830, 1e-6);
    const double putSide = BaronAdessiWhaley::GeneralisedBlackScholes("P", putPrice, k, r, 0.0, sigma, t) -
                           (1.0 - e * PriceModel::CumulativeNormal(-d1(putPrice))) * putPrice / q1;
    EXPECT_LE(std::fabs(k - putPrice - putSide), 1e-6 * k);
}

TEST(BaronAdessiWhaley, BeyondTheCriticalPriceTheValueIsTheExerciseValue)
{
    BaronAdessiWhaley model;
    const double callCritical = BaronAdessiWhaley::CriticalPriceCall(100.0, 1.0, 0.08, 0.0, 0.2);
    const double putCritical = BaronAdessiWhaley::CriticalPricePut(100.0, 1.0, 0.08, 0.0, 0.2);
    EXPECT_NEAR(callCritical, 135.919851, 1e-6);
    EXPECT_NEAR(putCritical, 73.572948, 1e-6);
    OptionInputs call = Inputs("C", 150.0, 100.0, 0.08, 0.2, 1.0);
    // Feeding back the search's own result shows that the critical price itself already takes the
    // exercise value.
    OptionInputs atCall = Inputs("C", callCritical, 100.0, 0.08, 0.2, 1.0);
    OptionInputs put = Inputs("P", 60.0, 100.0, 0.08, 0.2, 1.0);
    EXPECT_EQ(model.OptionValue(call), 50.0);
    EXPECT_EQ(model.OptionValue(atCall), callCritical - 100.0);
    EXPECT_EQ(model.OptionValue(put), 40.0);
}

TEST(BaronAdessiWhaley, AmericanValueBoundsHold)
{
    // At least the European value with zero carry, which is Black-76 itself, and at least the
    // immediate exercise.
    BaronAdessiWhaley model;
    Black76 black;
    // With these inputs the critical prices are about 135.92 and 73.57, so only the put at 70
    // falls in the exercise region; the other values come from the approximation.
    for (double futures : {70.0, 90.0, 100.0, 110.0, 130.0}) {
        for (const char* type : {"C", "P"}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(futures));
            OptionInputs inputs = Inputs(type, futures, 100.0, 0.08, 0.2, 1.0);
            OptionInputs european = inputs;
            const double value = model.OptionValue(inputs);
            const double europeanValue = black.OptionValue(european);
            EXPECT_NEAR(BaronAdessiWhaley::GeneralisedBlackScholes(type, futures, 100.0, 0.08, 0.0, 0.2, 1.0),
                        europeanValue, 1e-12);
            EXPECT_GE(value, europeanValue);
            EXPECT_GE(value, std::string(type) == "C" ? futures - 100.0 : 100.0 - futures);
        }
    }
}

TEST(BaronAdessiWhaley, OtherOptionTypesAreWorthNothing)
{
    BaronAdessiWhaley model;
    // Black76 values an unknown type as a put, whereas this model gives 0, so the two are not
    // interchangeable for such input.
    OptionInputs other = Inputs("X", 100.0, 100.0, 0.05, 0.2, 1.0);
    EXPECT_EQ(model.OptionValue(other), 0.0);
}

TEST(BaronAdessiWhaley, DeltaIsACentralDifferenceAndKeepsTheLoweredPrice)
{
    BaronAdessiWhaley model;
    // DeltaValue changes the caller's inputs: the price goes in as 100 and stays at 99, so it must
    // be set again before they are reused.
    OptionInputs inputs = Inputs("C", 100.0, 100.0, 0.05, 0.2, 1.0);
    EXPECT_NEAR(model.DeltaValue(inputs), 0.5222893602, 1e-9);  // worked figure
    EXPECT_EQ(inputs.m_underlyingPrice, 99.0);
}

TEST(BaronAdessiWhaley, ZeroVarianceGivesTheExerciseValue)
{
    // With no variance an American option on a future is worth its immediate exercise; the
    // approximation would divide 0 by 0.
    BaronAdessiWhaley model;
    // Zero volatility and zero time both make the variance vanish. The exercise value is not
    // discounted, so the call gives 105 - 100 = 5 even at rate 0.05, and the put at 105 gives 0,
    // not -5.
    OptionInputs call = Inputs("C", 105.0, 100.0, 0.05, 0.0, 1.0);
    OptionInputs put = Inputs("P", 105.0, 100.0, 0.05, 0.2, 0.0);
    OptionInputs inPut = Inputs("P", 95.0, 100.0, 0.05, 0.0, 1.0);
    EXPECT_EQ(model.OptionValue(call), 5.0);
    EXPECT_EQ(model.OptionValue(put), 0.0);
    EXPECT_EQ(model.OptionValue(inPut), 5.0);
}
