#include "pricing/coxRossRubenstein.h"

#include <gtest/gtest.h>

#include <cmath>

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
