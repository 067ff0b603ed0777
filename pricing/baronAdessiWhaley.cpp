#include "pricing/baronAdessiWhaley.h"

#include <cmath>

namespace Tolvarin::Calc {

namespace {

// The floor of the interest rate: the approximation divides by 1 - exp(-rT).
constexpr double MinimumRate = 0.0001;

// The relative error at which a critical-price search stops.
constexpr double CriticalPriceTolerance = 1e-6;

// Caps the exponent of the put seed so that exp does not overflow.
constexpr double MaximumPutSeedExponent = 700.0;

// The normal density with 2 pi taken as 6.2831853, as in the critical-price searches.
double NormalDensity(double y)
{
    return std::exp(-(y * y) / 2.0) / std::sqrt(6.2831853);
}

double D1(double s, double x, double b, double sigma, double t)
{
    return (std::log(s / x) + (b + sigma * sigma / 2.0) * t) / (sigma * std::sqrt(t));
}

// The terms that the value and both critical prices share.
struct QuadraticTerms {
    double m;   // 2b / sigma^2
    double l;   // 2r / (sigma^2 (1 - exp(-rT)))
    double q1;  // negative root, of the put
    double q2;  // positive root, of the call
};

QuadraticTerms Quadratic(double t, double r, double b, double sigma)
{
    QuadraticTerms terms{};
    const double variance = sigma * sigma;
    terms.m = 2.0 * b / variance;
    terms.l = 2.0 * r / (variance * (1.0 - std::exp(-r * t)));
    const double root = std::sqrt((terms.m - 1.0) * (terms.m - 1.0) + 4.0 * terms.l);
    terms.q1 = (-(terms.m - 1.0) - root) / 2.0;
    terms.q2 = (-(terms.m - 1.0) + root) / 2.0;
    return terms;
}

} // namespace

bool BaronAdessiWhaley::RequiresPositivePrice() const
{
    return false;
}

double BaronAdessiWhaley::GeneralisedBlackScholes(const std::string& optionType, double s, double x,
                                                  double r, double b, double sigma, double t)
{
    const double d1 = (std::log(s / x) + (sigma * sigma * 0.5 + b) * t) / (std::sqrt(t) * sigma);
    const double d2 = d1 - std::sqrt(t) * sigma;
    const double carry = std::exp((b - r) * t);
    const double discount = std::exp(-r * t);
    if (optionType == "C") {
        return CumulativeNormal(d1) * (carry * s) - CumulativeNormal(d2) * (discount * x);
    }
    return CumulativeNormal(-d2) * (discount * x) - CumulativeNormal(-d1) * (carry * s);
}

double BaronAdessiWhaley::CriticalPriceCall(double x, double t, double r, double b, double sigma)
{
    const QuadraticTerms terms = Quadratic(t, r, b, sigma);
    const double mr = 2.0 * r / (sigma * sigma);
    const double q2u = (-(terms.m - 1.0) + std::sqrt((terms.m - 1.0) * (terms.m - 1.0) + 4.0 * mr)) / 2.0;
    const double su = x / (1.0 - 1.0 / q2u);
    const double h2 = -(b * t + 2.0 * sigma * std::sqrt(t)) * x / (su - x);
    double si = std::fabs(x + (su - x) * (1.0 - std::exp(h2)));

    const double carry = std::exp((b - r) * t);
    const double spread = sigma * std::sqrt(t);
    for (int iteration = 0; iteration < MaxCriticalPriceIterations; ++iteration) {
        const double d1 = D1(si, x, b, sigma, t);
        const double rhs = GeneralisedBlackScholes("C", si, x, r, b, sigma, t) +
                           (1.0 - carry * CumulativeNormal(d1)) * si / terms.q2;
        // Written so that a result that is not a number ends the search as well.
        if (!(std::fabs(si - x - rhs) / x > CriticalPriceTolerance)) {
            break;
        }
        const double slope = carry * CumulativeNormal(d1) * (1.0 - 1.0 / terms.q2) +
                             (1.0 - carry * NormalDensity(d1) / spread) / terms.q2;
        si = std::fabs((x + rhs - slope * si) / (1.0 - slope));
    }
    return si;
}

double BaronAdessiWhaley::CriticalPricePut(double x, double t, double r, double b, double sigma)
{
    const QuadraticTerms terms = Quadratic(t, r, b, sigma);
    const double mr = 2.0 * r / (sigma * sigma);
    const double q1u = (-(terms.m - 1.0) - std::sqrt((terms.m - 1.0) * (terms.m - 1.0) + 4.0 * mr)) / 2.0;
    const double su = x / (1.0 - 1.0 / q1u);
    double h1 = (b * t - 2.0 * sigma * std::sqrt(t)) * x / (x - su);
    if (h1 > MaximumPutSeedExponent) {
        h1 = MaximumPutSeedExponent;
    }
    double si = std::fabs(su + (x - su) * std::exp(h1));

    const double carry = std::exp((b - r) * t);
    const double spread = sigma * std::sqrt(t);
    for (int iteration = 0; iteration < MaxCriticalPriceIterations; ++iteration) {
        const double d1 = D1(si, x, b, sigma, t);
        const double rhs = GeneralisedBlackScholes("P", si, x, r, b, sigma, t) -
                           (1.0 - carry * CumulativeNormal(-d1)) * si / terms.q1;
        if (!(std::fabs(x - si - rhs) / x > CriticalPriceTolerance)) {
            break;
        }
        const double slope = -carry * CumulativeNormal(-d1) * (1.0 - 1.0 / terms.q1) -
                             (1.0 + carry * NormalDensity(-d1) / spread) / terms.q1;
        si = std::fabs((x - rhs + slope * si) / (1.0 + slope));
    }
    return si;
}

double BaronAdessiWhaley::OptionValue(OptionInputs& inputs)
{
    const double futures = inputs.m_underlyingPrice;
    const double strike = inputs.m_strikePrice;
    const double sigma = inputs.m_volatility;
    const double t = inputs.m_timeToExpiry;
    const double r = inputs.m_interestRate < MinimumRate ? MinimumRate : inputs.m_interestRate;
    const double b = 0.0;
    const bool isCall = inputs.m_optionType == "C";
    if (!isCall && inputs.m_optionType != "P") {
        return 0.0;
    }
    if (sigma * std::sqrt(t) == 0.0) {
        // No variance (zero volatility or time): an American option on a future is then worth its
        // immediate exercise, where the approximation would divide 0 by 0.
        const double now = isCall ? futures - strike : strike - futures;
        return now > 0.0 ? now : 0.0;
    }
    const QuadraticTerms terms = Quadratic(t, r, b, sigma);
    const double carry = std::exp((b - r) * t);
    if (isCall) {
        const double sk = CriticalPriceCall(strike, t, r, b, sigma);
        if (futures >= sk) {
            return futures - strike;
        }
        const double a2 = (sk / terms.q2) * (1.0 - carry * CumulativeNormal(D1(sk, strike, b, sigma, t)));
        return GeneralisedBlackScholes("C", futures, strike, r, b, sigma, t) +
               a2 * std::pow(futures / sk, terms.q2);
    }
    const double sk = CriticalPricePut(strike, t, r, b, sigma);
    if (futures <= sk) {
        return strike - futures;
    }
    const double a1 = -(sk / terms.q1) * (1.0 - carry * CumulativeNormal(-D1(sk, strike, b, sigma, t)));
    return GeneralisedBlackScholes("P", futures, strike, r, b, sigma, t) + a1 * std::pow(futures / sk, terms.q1);
}

double BaronAdessiWhaley::DeltaValue(OptionInputs& inputs)
{
    const double futures = inputs.m_underlyingPrice;
    const double h = futures * DeltaPriceStep;
    inputs.m_underlyingPrice = h + futures;
    const double up = OptionValue(inputs);
    inputs.m_underlyingPrice = futures - h;
    const double down = OptionValue(inputs);
    return (up - down) / (h * 2.0);
}

} // namespace Tolvarin::Calc
