#ifndef TOLVARIN_PRICING_BACHELIER_H
#define TOLVARIN_PRICING_BACHELIER_H

#include "pricing/priceModel.h"

namespace Tolvarin::Calc {

// Bachelier (normal) model of a European option on a future, for underlyings whose price may be
// zero or negative; the volatility is in price units. "C" is a call, any other type a put (by
// put-call parity). A volatility of exactly 0 is replaced by DefaultVolatility, a price or time
// of exactly 0 by 0.0001.
class Bachelier : public PriceModel {
public:
    static const char* Code() { return "BP"; }

    bool RequiresPositivePrice() const override;
    double OptionValue(OptionInputs& inputs) override;
    double DeltaValue(OptionInputs& inputs) override;

    // The models' own normal distribution function for y not below 0: the polynomial of
    // Abramowitz and Stegun 26.2.17 with 2 pi taken as 6.2831853.
    static double CumulativeNormal(double y);
    // The same with the exponential exp(-y^2 / 2) already worked out.
    static double CumulativeNormal(double y, double halfSquareExp);

private:
    struct Terms {
        double moneyness;    // F - K
        double spread;       // sqrt(T) x sigma
        double probability;  // N(d)
        double discount;     // exp(-rT)
        double d;
        double halfSquareExp;  // exp(-d^2 / 2), shared by N(d) and the density
    };
    Terms Prepare(const OptionInputs& inputs) const;
};

// The Bachelier model whose losses the generator leaves uncapped.
class BachelierUncapped : public Bachelier {
public:
    static const char* Code() { return "BPU"; }
};

} // namespace Tolvarin::Calc

#endif
