#include "pricing/black76.h"

#include <cmath>

namespace Tolvarin::Calc {

namespace {

// d1 of the Black-76 formula. With no variance left (zero volatility or time) an at-the-money
// option has d1 = 0, the limit of the formula, where the text form would divide 0 by 0.
double BlackD1(double futures, double strike, double volatility, double time)
{
    const double spread = std::sqrt(time) * volatility;
    if (spread == 0.0 && futures == strike) {
        return 0.0;
    }
    return (std::log(futures / strike) + volatility * volatility * 0.5 * time) / spread;
}

} // namespace

bool Black76::RequiresPositivePrice() const
{
    return true;
}

double Black76::OptionValue(OptionInputs& inputs)
{
    const double f = inputs.m_underlyingPrice;
    const double k = inputs.m_strikePrice;
    const double t = inputs.m_timeToExpiry;
    const double sigma = inputs.m_volatility;
    const double d1 = BlackD1(f, k, sigma, t);
    const double d2 = d1 - std::sqrt(t) * sigma;
    const double discount = std::exp(-(t * inputs.m_interestRate));
    if (inputs.m_optionType == "C") {
        return CumulativeNormal(d1) * (discount * f) - CumulativeNormal(d2) * (discount * k);
    }
    return CumulativeNormal(-d2) * (discount * k) - CumulativeNormal(-d1) * (discount * f);
}

double Black76::DeltaValue(OptionInputs& inputs)
{
    const double t = inputs.m_timeToExpiry;
    const double d1 = BlackD1(inputs.m_underlyingPrice, inputs.m_strikePrice, inputs.m_volatility, t);
    const double discount = std::exp(-(t * inputs.m_interestRate));
    if (inputs.m_optionType == "C") {
        return CumulativeNormal(d1) * discount;
    }
    return (CumulativeNormal(d1) - 1.0) * discount;
}

double Black76ZeroRate::OptionValue(OptionInputs& inputs)
{
    inputs.m_interestRate = 0.0;
    return Black76::OptionValue(inputs);
}

double Black76ZeroRate::DeltaValue(OptionInputs& inputs)
{
    inputs.m_interestRate = 0.0;
    return Black76::DeltaValue(inputs);
}

} // namespace Tolvarin::Calc
