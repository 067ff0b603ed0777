#include "pricing/bachelier.h"

#include <cmath>

namespace Tolvarin::Calc {

namespace {

// 2 pi as the Bachelier models take it, in the density and in the distribution function.
constexpr double TwoPi = 6.2831853;

// Stands in for a price or a time to expiry of exactly 0.
constexpr double SmallestInput = 0.0001;

double DensityFactor()
{
    return 1.0 / std::sqrt(TwoPi);
}

// exp(-y^2 / 2) as the Bachelier models write it; the same for y and -y.
double HalfSquareExp(double y)
{
    return std::exp((y * y * -1.0) * 0.5);
}

} // namespace

bool Bachelier::RequiresPositivePrice() const
{
    return false;
}

double Bachelier::CumulativeNormal(double y)
{
    return CumulativeNormal(y, HalfSquareExp(y));
}

double Bachelier::CumulativeNormal(double y, double halfSquareExp)
{
    // The polynomial is the one of PriceModel::CumulativeNormal: its products and sums are the
    // same, only written in another order.
    return 1.0 - halfSquareExp * DensityFactor() * NormalTailPolynomial(y);
}

Bachelier::Terms Bachelier::Prepare(const OptionInputs& inputs) const
{
    double sigma = inputs.m_volatility;
    double futures = inputs.m_underlyingPrice;
    double time = inputs.m_timeToExpiry;
    if (sigma == 0.0) {
        sigma = DefaultVolatility();
    }
    if (futures == 0.0) {
        futures = SmallestInput;
    }
    if (time == 0.0) {
        time = SmallestInput;
    }
    Terms terms{};
    terms.moneyness = futures - inputs.m_strikePrice;
    terms.spread = std::sqrt(time) * sigma;
    terms.d = terms.moneyness / terms.spread;
    terms.halfSquareExp = HalfSquareExp(terms.d);
    terms.probability = terms.d > 0.0 ? CumulativeNormal(terms.d, terms.halfSquareExp)
                                      : 1.0 - CumulativeNormal(-terms.d, terms.halfSquareExp);
    terms.discount = std::exp((inputs.m_interestRate * -1.0) * time);
    return terms;
}

double Bachelier::OptionValue(OptionInputs& inputs)
{
    const Terms terms = Prepare(inputs);
    const double call = ((terms.halfSquareExp * DensityFactor()) * terms.spread +
                         terms.probability * terms.moneyness) *
                        terms.discount;
    if (inputs.OptionTypeIs('C')) {
        return call;
    }
    return call - terms.discount * terms.moneyness;
}

double Bachelier::DeltaValue(OptionInputs& inputs)
{
    const Terms terms = Prepare(inputs);
    if (inputs.OptionTypeIs('C')) {
        return terms.discount * terms.probability;
    }
    return terms.discount * (terms.probability - 1.0);
}

} // namespace Tolvarin::Calc
