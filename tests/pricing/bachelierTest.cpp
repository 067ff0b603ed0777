/*
 * Checks the normal-distribution option model on futures prices: call and put values, deltas, and
 * the replacement of zero inputs. Expected values come from worked figures, a closed form on the
 * exact normal distribution, and put-call parity, each with its own tolerance. Volatility here is
 * an absolute price move, such as 20.0 on a price of 100, not a fraction.
 */
#include "pricing/bachelier.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pricingTestSupport.h"

using namespace Tolvarin::Calc;
using namespace PricingTest;

namespace {

// Bachelier in closed form with the exact normal distribution: exp(-rT) ((F - K) N(d) + s n(d)),
// s = sigma sqrt(T), d = (F - K) / s.
double ExactBachelierCall(double f, double k, double r, double sigma, double t)
{
    // Sigma and t must be above 0, or d divides by 0. With f = k = 100, r = 0.05, sigma = 20 and t
    // = 1, s is 20, d is 0 and the result is about 0.951229 * 20 * 0.398942 = 7.5897.
    const double s = sigma * std::sqrt(t);
    const double d = (f - k) / s;
    const double density = std::exp(-d * d / 2.0) / std::sqrt(2.0 * std::acos(-1.0));
    return std::exp(-r * t) * ((f - k) * ExactNormal(d) + s * density);
}

struct BachelierCase {
    const char* source;
    double futures, strike, rate, volatility, time;
    double call, put, callDelta, putDelta;  // the model's figures
};

// Worked independently in double precision from the model's formulas.
const BachelierCase Cases[] = {
    {"at the money: exp(-rT) s / sqrt(6.2831853)", 100.0, 100.0, 0.05, 20.0, 1.0, 7.5897127202, 7.5897127202,
     0.5 * std::exp(-0.05), -0.5 * std::exp(-0.05)},
    {"in the money call", 100.0, 95.0, 0.05, 10.0, 0.5, 5.8501102677, 0.9735607076, 0.7414793734, -0.2338305386},
    {"price 0 valued at 0.0001", 0.0, 5.0, 0.02, 3.0, 1.0, 0.0583066709, 4.9592020175, NAN, NAN},
};

} // namespace

TEST(Bachelier, ValuesMatchWorkedFiguresTheClosedFormAndParity)
{
    Bachelier model;
    for (const BachelierCase& c : Cases) {
        SCOPED_TRACE(c.source);
        OptionInputs call = Inputs("C", c.futures, c.strike, c.rate, c.volatility, c.time);
        OptionInputs put = Inputs("P", c.futures, c.strike, c.rate, c.volatility, c.time);
        const double callValue = model.OptionValue(call);
        const double putValue = model.OptionValue(put);
        EXPECT_NEAR(callValue, c.call, 1e-9);
        EXPECT_NEAR(putValue, c.put, 1e-9);
        // The model values a zero price as 0.0001, so the references must do the same; with 0,
        // parity would be off by about 0.0001 against a tolerance of 1e-9.
        const double futures = c.futures == 0.0 ? 0.0001 : c.futures;
        EXPECT_NEAR(callValue, ExactBachelierCall(futures, c.strike, c.rate, c.volatility, c.time), 1e-5);
        // Put-call parity: C - P = exp(-rT) (F - K).
        EXPECT_NEAR(callValue - putValue, std::exp(-c.rate * c.time) * (futures - c.strike), 1e-9);
        // NAN in callDelta marks a row without worked deltas and skips both checks.
        if (!std::isnan(c.callDelta)) {
            EXPECT_NEAR(model.DeltaValue(call), c.callDelta, 1e-9);
            EXPECT_NEAR(model.DeltaValue(put), c.putDelta, 1e-9);
        }
    }
}

TEST(Bachelier, ZeroInputsTakeTheirStandIns)
{
    Bachelier model;
    struct Case {
        const char* source;
        OptionInputs zero;
        OptionInputs standIn;
    };
    const Case cases[] = {
        {"volatility 0 is the default 0.4", Inputs("C", 100.0, 100.0, 0.05, 0.0, 1.0),
         Inputs("C", 100.0, 100.0, 0.05, 0.4, 1.0)},
        {"price 0 is 0.0001", Inputs("P", 0.0, 5.0, 0.02, 3.0, 1.0), Inputs("P", 0.0001, 5.0, 0.02, 3.0, 1.0)},
        {"time 0 is 0.0001", Inputs("C", 101.0, 100.0, 0.05, 10.0, 0.0),
         Inputs("C", 101.0, 100.0, 0.05, 10.0, 0.0001)},
    };
    // Copied so that the model works on modifiable inputs and the const table stays as written.
    // Equality is exact because a replaced input must lead to the same arithmetic.
    for (Case c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(model.OptionValue(c.zero), model.OptionValue(c.standIn));
        EXPECT_EQ(model.DeltaValue(c.zero), model.DeltaValue(c.standIn));
    }
    OptionInputs defaultVolatility = Inputs("C", 100.0, 100.0, 0.05, 0.0, 1.0);
    EXPECT_NEAR(model.OptionValue(defaultVolatility), 0.1517942544, 1e-9);  // exp(-0.05) 0.4 / sqrt(6.2831853)
}

TEST(Bachelier, NegativePricesAreValuedNormally)
{
    Bachelier model;
    // A negative price is not replaced the way 0 is: d = (-2 - 1) / 3 = -1, and call less put is
    // -3 discounted.
    OptionInputs call = Inputs("C", -2.0, 1.0, 0.02, 3.0, 1.0);
    OptionInputs put = Inputs("P", -2.0, 1.0, 0.02, 3.0, 1.0);
    EXPECT_NEAR(model.OptionValue(call), ExactBachelierCall(-2.0, 1.0, 0.02, 3.0, 1.0), 1e-5);
    EXPECT_NEAR(model.OptionValue(call) - model.OptionValue(put), std::exp(-0.02) * -3.0, 1e-9);
}

TEST(Bachelier, DeltasTendToTheirLimits)
{
    Bachelier model;
    const double discount = std::exp(-0.05);
    // d is 10 here and -9.95 for the next inputs, far enough out that N is 1 or 0 within 1e-12.
    OptionInputs deepIn = Inputs("C", 200.0, 100.0, 0.05, 10.0, 1.0);
    OptionInputs deepOut = Inputs("C", 0.5, 100.0, 0.05, 10.0, 1.0);
    EXPECT_NEAR(model.DeltaValue(deepIn), discount, 1e-12);
    EXPECT_NEAR(model.DeltaValue(deepOut), 0.0, 1e-12);
    for (double futures : {90.0, 100.0, 103.0}) {
        OptionInputs call = Inputs("C", futures, 100.0, 0.05, 10.0, 1.0);
        // Type X is valued as a put, whose delta is the call delta less the discount factor.
        OptionInputs put = Inputs("X", futures, 100.0, 0.05, 10.0, 1.0);
        EXPECT_NEAR(model.DeltaValue(put), model.DeltaValue(call) - discount, 1e-12);
    }
}

// The tolerance at 0 is tight enough to tell this function from PriceModel::CumulativeNormal,
// which gives 0.500000000524 there. The sweep covers arguments from 0 to 8, none of them negative.
TEST(Bachelier, OwnDistributionFunctionTakesTwoPiAs6_2831853)
{
    // At 0 the polynomial gives 0.5 up to the rounded 2 pi.
    EXPECT_NEAR(Bachelier::CumulativeNormal(0.0), 0.500000000239, 1e-12);
    for (double y = 0.0; y <= 8.0; y += 0.25) {
        EXPECT_NEAR(Bachelier::CumulativeNormal(y), ExactNormal(y), 7.5e-8);
    }
}

TEST(BachelierUncapped, ValuesAsBachelier)
{
    Bachelier capped;
    BachelierUncapped uncapped;
    OptionInputs a = Inputs("P", 100.0, 95.0, 0.05, 10.0, 0.5);
    // Copied before either model runs, so neither sees a change the other makes to its inputs.
    OptionInputs b = a;
    EXPECT_EQ(uncapped.OptionValue(a), capped.OptionValue(b));
    EXPECT_EQ(uncapped.DeltaValue(a), capped.DeltaValue(b));
    EXPECT_FALSE(uncapped.RequiresPositivePrice());
}
