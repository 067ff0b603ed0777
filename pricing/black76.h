#ifndef TOLVARIN_PRICING_BLACK76_H
#define TOLVARIN_PRICING_BLACK76_H

#include "pricing/priceModel.h"

namespace Tolvarin::Calc {

// Black (1976): a European option on a future, discounted at the interest rate. "C" is a call,
// any other option type a put.
class Black76 : public PriceModel {
public:
    static const char* Code() { return "B76"; }

    bool RequiresPositivePrice() const override;
    double OptionValue(OptionInputs& inputs) override;
    double DeltaValue(OptionInputs& inputs) override;
};

// Black-76 without discounting: sets the inputs' interest rate to 0 (it stays 0) and values as
// Black76.
class Black76ZeroRate : public Black76 {
public:
    static const char* Code() { return "B76ZR"; }

    double OptionValue(OptionInputs& inputs) override;
    double DeltaValue(OptionInputs& inputs) override;
};

// Black-76 for an option on an averaging future; the generator scales its volatility by the
// allocation ratio, the valuation itself is Black76's.
class Black76AsianApprox : public Black76 {
public:
    static const char* Code() { return "B76AA"; }
};

} // namespace Tolvarin::Calc

#endif
