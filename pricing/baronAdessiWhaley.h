#ifndef TOLVARIN_PRICING_BARONADESSIWHALEY_H
#define TOLVARIN_PRICING_BARONADESSIWHALEY_H

#include <string>

#include "pricing/priceModel.h"

namespace Tolvarin::Calc {

// Barone-Adesi and Whaley (1987) quadratic approximation of an American option on a future (cost
// of carry 0), the rate floored at 0.0001. "C" is a call, "P" a put; any other option type is
// worth 0.
class BaronAdessiWhaley : public PriceModel {
public:
    static const char* Code() { return "BAW"; }

    // The most Newton steps a critical-price search takes; it then settles for its last price.
    static constexpr int MaxCriticalPriceIterations = 1000;

    bool RequiresPositivePrice() const override;
    double OptionValue(OptionInputs& inputs) override;
    // Central difference over 1% of the price either way; the inputs keep the lowered price.
    double DeltaValue(OptionInputs& inputs) override;

    // The European value with cost of carry b: "C" a call, any other type a put.
    static double GeneralisedBlackScholes(const std::string& optionType, double s, double x, double r,
                                          double b, double sigma, double t);
    // The futures price above which early exercise of a call is optimal.
    static double CriticalPriceCall(double x, double t, double r, double b, double sigma);
    // The futures price below which early exercise of a put is optimal.
    static double CriticalPricePut(double x, double t, double r, double b, double sigma);
};

} // namespace Tolvarin::Calc

#endif
