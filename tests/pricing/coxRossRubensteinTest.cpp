#include "pricing/coxRossRubenstein.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "pricingTestSupport.h"

using namespace Tolvarin::Calc;
using namespace PricingTest;

TEST(CoxRossRubenstein, ValuesMatchWorkedFigures)
{
    // The 98-step tree as the model builds it, worked independently in double precision.
    struct Case {
        double strike;
        double call, put;
    };
    const Case cases[] = {{100.0, 7.6463002363, 7.6463002363}, {90.0, 13.1560597139, 3.4541384734}};
    CoxRossRubenstein model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strike);
        OptionInputs call = Inputs("C", 100.0, c.strike, 0.05, 0.2, 1.0);
        OptionInputs put = Inputs("P", 100.0, c.strike, 0.05, 0.2, 1.0);
        EXPECT_NEAR(model.OptionValue(call), c.call, 1e-9);
        EXPECT_NEAR(model.OptionValue(put), c.put, 1e-9);
    }
}

TEST(CoxRossRubenstein, AmericanValueBoundsHold)
{
    // An American option is worth at least its immediate exercise and at least the European
    // value (closed form, less the tree's discretisation error of a few cents).
    CoxRossRubenstein model;
    for (double futures : {60.0, 90.0, 100.0, 110.0, 150.0}) {
        for (const char* type : {"C", "P"}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(futures));
            const bool call = std::string(type) == "C";
            OptionInputs inputs = Inputs(type, futures, 100.0, 0.08, 0.25, 1.0);
            const double value = model.OptionValue(inputs);
            EXPECT_GE(value, call ? futures - 100.0 : 100.0 - futures);
            EXPECT_GE(value, BlackScholes(call, futures, 100.0, 0.08, 0.08, 0.25, 1.0) - 0.05);
        }
    }
    // Without interest early exercise is worth nothing: the European value, to the tree's error.
    OptionInputs undiscounted = Inputs("C", 100.0, 100.0, 0.0, 0.2, 1.0);
    EXPECT_NEAR(model.OptionValue(undiscounted), BlackScholes(true, 100.0, 100.0, 0.0, 0.0, 0.2, 1.0), 0.05);
}

TEST(CoxRossRubenstein, AnyTypeButPutIsACall)
{
    CoxRossRubenstein model;
    OptionInputs call = Inputs("C", 100.0, 90.0, 0.05, 0.2, 1.0);
    OptionInputs other = Inputs("X", 100.0, 90.0, 0.05, 0.2, 1.0);
    EXPECT_EQ(model.OptionValue(other), model.OptionValue(call));
}

TEST(CoxRossRubenstein, DeltaIsAForwardDifferenceAndKeepsTheRaisedPrice)
{
    CoxRossRubenstein model;
    OptionInputs inputs = Inputs("C", 100.0, 100.0, 0.05, 0.2, 1.0);
    const double delta = model.DeltaValue(inputs);
    EXPECT_NEAR(delta, 0.5593129598, 1e-9);  // worked figure
    EXPECT_EQ(inputs.m_underlyingPrice, 101.0);
    OptionInputs base = Inputs("C", 100.0, 100.0, 0.05, 0.2, 1.0);
    OptionInputs raised = Inputs("C", 101.0, 100.0, 0.05, 0.2, 1.0);
    EXPECT_DOUBLE_EQ(delta, model.OptionValue(raised) - model.OptionValue(base));
}

TEST(CoxRossRubenstein, ZeroVolatilityGivesTheExerciseValue)
{
    // With no variance every node holds the futures price: the American option is worth its
    // immediate exercise (the branch weights would otherwise be 0 / 0).
    CoxRossRubenstein model;
    struct Case {
        const char* type;
        double futures, volatility, time, value;
    };
    const Case cases[] = {
        {"C", 105.0, 0.0, 1.0, 5.0}, {"P", 105.0, 0.0, 1.0, 0.0}, {"P", 95.0, 0.2, 0.0, 5.0}, {"C", 100.0, 0.0, 1.0, 0.0}};
    for (const Case& c : cases) {
        OptionInputs inputs = Inputs(c.type, c.futures, 100.0, 0.05, c.volatility, c.time);
        EXPECT_EQ(model.OptionValue(inputs), c.value) << c.type << " " << c.futures;
    }
}

namespace {

// The tree as the model defines it, node by node: every price F x u^(2j - i) from std::pow (1
// over the positive power for a negative one), no figure shared between nodes or valuations.
double NodeByNodeTree(const OptionInputs& inputs)
{
    const int steps = CoxRossRubenstein::Steps;
    const double futures = inputs.m_underlyingPrice;
    const double strike = inputs.m_strikePrice;
    const bool isPut = inputs.m_optionType == "P";
    const auto exercise = [&](double price) { return isPut ? strike - price : price - strike; };
    const auto power = [](double u, int n) {
        return n < 0 ? 1.0 / std::pow(u, static_cast<double>(-n)) : std::pow(u, static_cast<double>(n));
    };
    const double dt = inputs.m_timeToExpiry / steps;
    const double u = std::exp(std::sqrt(dt) * inputs.m_volatility);
    const double discount = std::exp(-(dt * inputs.m_interestRate));
    const double weightDown = ((discount * u - discount) * u) / (u * u - 1.0);
    const double weightUp = discount - weightDown;
    std::vector<double> values(steps + 1);
    for (int j = 0; j <= steps; ++j) {
        const double value = exercise(futures * power(u, 2 * j - steps));
        values[j] = value < 0.0 ? 0.0 : value;
    }
    for (int i = steps - 1; i >= 0; --i) {
        for (int j = 0; j <= i; ++j) {
            values[j] = weightDown * values[j] + weightUp * values[j + 1];
            const double early = exercise(futures * power(u, 2 * j - i));
            if (early > values[j]) {
                values[j] = early;
            }
        }
    }
    return values[0];
}

} // namespace

TEST(CoxRossRubenstein, GivesTheBitsOfTheNodeByNodeTree)
{
    // The model takes each whole power once and keeps those of the last few move factors: over
    // series whose scenarios take turns at three volatilities, every value is still the very
    // double of the tree worked node by node.
    CoxRossRubenstein model;
    std::mt19937_64 random(98);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    for (int series = 0; series < 40; ++series) {
        const char* type = series % 3 == 0 ? "P" : series % 3 == 1 ? "C" : "X";
        const double strike = uniform(1.0, 3000.0);
        const double rate = uniform(-0.01, 0.1);
        const double time = (1 + static_cast<int>(random() % 1500)) / 365.0;
        const double volatility = uniform(0.05, 1.5);
        for (int scenario = 0; scenario < 16; ++scenario) {
            const double shift = scenario % 2 == 0 ? 1.25 : scenario >= 14 ? 1.0 : 0.75;
            OptionInputs inputs = Inputs(type, strike * std::exp(uniform(-0.5, 0.5)), strike, rate,
                                         volatility * shift, time);
            const double expected = NodeByNodeTree(inputs);
            const double value = model.OptionValue(inputs);
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
                << type << " F " << inputs.m_underlyingPrice << " K " << strike << ": " << value << " vs " << expected;
        }
    }
}
