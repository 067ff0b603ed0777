#ifndef TOLVARIN_PRICING_TRINOMIALMODELS_H
#define TOLVARIN_PRICING_TRINOMIALMODELS_H

#include "pricing/trinomialBase.h"

namespace Tolvarin::Calc {

// Trinomial tree, discrete cash dividends, American exercise.
class TrinomialDA : public TrinomialBase {
public:
    static const char* Code() { return "TRINDA"; }
    int32_t ExerciseStyle() const override { return TrinomialParameters::American; }
    int32_t DividendKind() const override { return DividendFlow::Discrete; }
};

// Trinomial tree, discrete cash dividends, European exercise.
class TrinomialDE : public TrinomialBase {
public:
    static const char* Code() { return "TRINDE"; }
    int32_t ExerciseStyle() const override { return TrinomialParameters::European; }
    int32_t DividendKind() const override { return DividendFlow::Discrete; }
};

// Trinomial tree, continuous dividend yield, American exercise.
class TrinomialYA : public TrinomialBase {
public:
    static const char* Code() { return "TRINYA"; }
    int32_t ExerciseStyle() const override { return TrinomialParameters::American; }
    int32_t DividendKind() const override { return DividendFlow::Yield; }
};

// Trinomial tree, continuous dividend yield, European exercise.
class TrinomialYE : public TrinomialBase {
public:
    static const char* Code() { return "TRINYE"; }
    int32_t ExerciseStyle() const override { return TrinomialParameters::European; }
    int32_t DividendKind() const override { return DividendFlow::Yield; }
};

} // namespace Tolvarin::Calc

#endif
