#include "pricing/black76.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pricingTestSupport.h"

using namespace Tolvarin::Calc;
using namespace PricingTest;

namespace {

struct BlackCase {
    const char* source;
    double futures, strike, rate, volatility, time;
    double call, put;  // the model's values
};

// Values of the Black-76 formula with the Abramowitz-Stegun distribution function, worked
// independently in double precision. Each N is within 7.5e-8 of the exact normal distribution, so
// a value is within 7.5e-8 (F + K) of the closed form (checked below).
const BlackCase BlackCases[] = {
    {"at the money", 100.0, 100.0, 0.05, 0.2, 1.0, 7.5770933577, 7.5770933577},
    {"in the money call", 100.0, 90.0, 0.05, 0.2, 1.0, 12.9263681336, 3.4140738886},
    {"out of the money call", 100.0, 110.0, 0.05, 0.3, 0.5, 4.6285222334, 14.3816213537},
};

} // namespace

TEST(Black76, ValuesMatchWorkedFiguresAndTheClosedForm)
{
    Black76 model;
    for (const BlackCase& c : BlackCases) {
        SCOPED_TRACE(c.source);
        OptionInputs call = Inputs("C", c.futures, c.strike, c.rate, c.volatility, c.time);
        OptionInputs put = Inputs("P", c.futures, c.strike, c.rate, c.volatility, c.time);
        const double callValue = model.OptionValue(call);
        const double putValue = model.OptionValue(put);
        EXPECT_NEAR(callValue, c.call, 1e-9);
        EXPECT_NEAR(putValue, c.put, 1e-9);
        // Black-76 is Black-Scholes with the yield equal to the rate.
        const double bound = 7.5e-8 * (c.futures + c.strike);
        EXPECT_NEAR(callValue, BlackScholes(true, c.futures, c.strike, c.rate, c.rate, c.volatility, c.time), bound);
        EXPECT_NEAR(putValue, BlackScholes(false, c.futures, c.strike, c.rate, c.rate, c.volatility, c.time), bound);
        // Put-call parity on a future: C - P = exp(-rT) (F - K).
        EXPECT_NEAR(callValue - putValue, std::exp(-c.rate * c.time) * (c.futures - c.strike), 1e-9);
    }
}

TEST(Black76, DeltasDifferByTheDiscountFactor)
{
    Black76 model;
    OptionInputs call = Inputs("C", 100.0, 100.0, 0.05, 0.2, 1.0);
    OptionInputs put = Inputs("P", 100.0, 100.0, 0.05, 0.2, 1.0);
    const double callDelta = model.DeltaValue(call);
    const double putDelta = model.DeltaValue(put);
    EXPECT_NEAR(callDelta, 0.5135001790, 1e-9);  // worked: N(0.1) exp(-0.05)
    EXPECT_NEAR(putDelta, -0.4377292455, 1e-9);
    EXPECT_NEAR(callDelta - putDelta, std::exp(-0.05), 1e-12);
    // Closed form exp(-rT) N(d1), d1 = sigma sqrt(T) / 2 at the money.
    EXPECT_NEAR(callDelta, std::exp(-0.05) * ExactNormal(0.1), 1e-7);
}

TEST(Black76, AnyTypeButCallIsAPut)
{
    Black76 model;
    OptionInputs put = Inputs("P", 100.0, 110.0, 0.05, 0.3, 0.5);
    OptionInputs other = Inputs("X", 100.0, 110.0, 0.05, 0.3, 0.5);
    OptionInputs lowerCase = Inputs("c", 100.0, 110.0, 0.05, 0.3, 0.5);
    EXPECT_EQ(model.OptionValue(other), model.OptionValue(put));
    EXPECT_EQ(model.OptionValue(lowerCase), model.OptionValue(put));
    EXPECT_EQ(model.DeltaValue(other), model.DeltaValue(put));
}

TEST(Black76, ZeroVarianceGivesTheDiscountedExerciseValue)
{
    // The limit as the volatility goes to 0: exp(-rT) max(F - K, 0) for a call; at the money the
    // value is 0 and d1 tends to 0, so the delta is half the discount factor.
    struct Case {
        const char* type;
        double futures, volatility, time;
        double value, delta;
    };
    const double discount = std::exp(-0.05);
    const Case cases[] = {
        {"C", 100.0, 0.0, 1.0, 0.0, 0.5 * discount},
        {"P", 100.0, 0.0, 1.0, 0.0, -0.5 * discount},
        {"C", 100.0, 0.2, 0.0, 0.0, 0.5},
        {"C", 105.0, 0.0, 1.0, 5.0 * discount, discount},
        {"P", 105.0, 0.0, 1.0, 0.0, 0.0},
    };
    Black76 model;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.futures) + " " + std::to_string(c.time));
        OptionInputs inputs = Inputs(c.type, c.futures, 100.0, c.time == 0.0 ? 0.0 : 0.05, c.volatility, c.time);
        EXPECT_NEAR(model.OptionValue(inputs), c.value, 1e-12);
        EXPECT_NEAR(model.DeltaValue(inputs), c.delta, 1e-9);
    }
}

TEST(Black76ZeroRate, ValuesUndiscountedAndLeavesTheRateAtZero)
{
    Black76ZeroRate zeroRate;
    Black76 black;
    OptionInputs inputs = Inputs("C", 100.0, 100.0, 0.05, 0.2, 1.0);
    OptionInputs undiscounted = Inputs("C", 100.0, 100.0, 0.0, 0.2, 1.0);
    const double value = zeroRate.OptionValue(inputs);
    EXPECT_EQ(inputs.m_interestRate, 0.0);
    EXPECT_EQ(value, black.OptionValue(undiscounted));
    EXPECT_NEAR(value, 7.9655792415, 1e-9);  // worked figure
    EXPECT_NEAR(value, BlackScholes(true, 100.0, 100.0, 0.0, 0.0, 0.2, 1.0), 7.5e-8 * 200.0);

    OptionInputs forDelta = Inputs("C", 100.0, 100.0, 0.05, 0.2, 1.0);
    EXPECT_NEAR(zeroRate.DeltaValue(forDelta), 0.5398278962, 1e-9);  // N(0.1), no discounting
    EXPECT_EQ(forDelta.m_interestRate, 0.0);
}

TEST(Black76AsianApprox, ValuesAsBlack76)
{
    Black76AsianApprox asian;
    Black76 black;
    for (const BlackCase& c : BlackCases) {
        OptionInputs a = Inputs("C", c.futures, c.strike, c.rate, c.volatility, c.time);
        OptionInputs b = a;
        EXPECT_EQ(asian.OptionValue(a), black.OptionValue(b));
        EXPECT_EQ(asian.DeltaValue(a), black.DeltaValue(b));
    }
}

TEST(CumulativeNormal, ApproximatesTheNormalDistribution)
{
    // The approximation's own value at 0 (its error there is 5.2e-10).
    EXPECT_NEAR(PriceModel::CumulativeNormal(0.0), 0.500000000524, 1e-12);
    EXPECT_NEAR(PriceModel::CumulativeNormal(1.0), 0.84134474, 1e-8);
    EXPECT_NEAR(PriceModel::CumulativeNormal(-1.0), 0.1586552596, 1e-9);
    for (double x = -8.0; x <= 8.0; x += 0.125) {
        SCOPED_TRACE(x);
        // Abramowitz and Stegun 26.2.17 bound the absolute error by 7.5e-8.
        EXPECT_NEAR(PriceModel::CumulativeNormal(x), ExactNormal(x), 7.5e-8);
        if (x != 0.0) {  // at 0 both halves take 1 - q
            EXPECT_NEAR(PriceModel::CumulativeNormal(x) + PriceModel::CumulativeNormal(-x), 1.0, 1e-15);
        }
    }
}
