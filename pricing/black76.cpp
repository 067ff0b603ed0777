#include "pricing/black76.h"

#include <cmath>

namespace Tolvarin::Calc {

namespace {

// d1 and the spread sqrt(T) x sigma of the Black-76 formula. With no variance left (zero
// volatility or time) an at-the-money option has d1 = 0, the limit of the formula, where the text
// form would divide 0 by 0.
struct BlackTerms {
    BlackTerms(double futures, double strike, double volatility, double time)
    {
        spread = std::sqrt(time) * volatility;
        d1 = spread == 0.0 && futures == strike
                 ? 0.0
                 : (std::log(futures / strike) + volatility * volatility * 0.5 * time) / spread;
    }

    double spread;
    double d1;
};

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
    const BlackTerms terms(f, k, inputs.m_volatility, t);
    const double d1 = terms.d1;
    const double d2 = d1 - terms.spread;
    const double discount = std::exp(-(t * inputs.m_interestRate));
    if (inputs.OptionTypeIs('C')) {
        return CumulativeNormal(d1) * (discount * f) - CumulativeNormal(d2) * (discount * k);
    }
    return CumulativeNormal(-d2) * (discount * k) - CumulativeNormal(-d1) * (discount * f);
}

double Black76::DeltaValue(OptionInputs& inputs)
{
    const double t = inputs.m_timeToExpiry;
    const double d1 = BlackTerms(inputs.m_underlyingPrice, inputs.m_strikePrice, inputs.m_volatility, t).d1;
    const double discount = std::exp(-(t * inputs.m_interestRate));
    if (inputs.OptionTypeIs('C')) {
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
