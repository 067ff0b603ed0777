#include "pricing/baronAdessiWhaley.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace Tolvarin::Calc {

namespace {

// The floor of the interest rate: the approximation divides by 1 - exp(-rT).
constexpr double MinimumRate = 0.0001;

// The relative error at which a critical-price search stops.
constexpr double CriticalPriceTolerance = 1e-6;

// Caps the exponent of the put seed so that exp does not overflow.
constexpr double MaximumPutSeedExponent = 700.0;

// sqrt(2 pi) with 2 pi taken as 6.2831853, the divisor of the normal density of the searches.
const double DensityDivisor = std::sqrt(6.2831853);

// What every valuation with the same strike, time, rate, carry and volatility shares: the
// critical price, the value's premium and every d1 depend on these alone. Each figure is formed
// exactly as the approximation states it, so it is the same double wherever it is used.
struct Terms {
    Terms(double strike, double time, double rate, double carryRate, double volatility)
        : x(strike), t(time), r(rate), b(carryRate), sigma(volatility)
    {
        const double variance = sigma * sigma;
        spread = sigma * std::sqrt(t);
        drift = b + variance / 2.0;
        const double carryExponent = (b - r) * t;
        const double discountExponent = -r * t;
        carry = std::exp(carryExponent);
        discount = carryExponent == discountExponent ? carry : std::exp(discountExponent);
        m = 2.0 * b / variance;
        l = 2.0 * r / (variance * (1.0 - discount));
        const double root = std::sqrt((m - 1.0) * (m - 1.0) + 4.0 * l);
        q1 = (-(m - 1.0) - root) / 2.0;
        q2 = (-(m - 1.0) + root) / 2.0;
    }

    // d1 at the price s: (ln(s / x) + (b + sigma^2 / 2) t) / (sigma sqrt(t)).
    double D1(double s) const { return (std::log(s / x) + drift * t) / spread; }

    double x, t, r, b, sigma;
    double spread;    // sigma sqrt(t)
    double drift;     // b + sigma^2 / 2
    double carry;     // exp((b - r) t)
    double discount;  // exp(-r t)
    double m;         // 2b / sigma^2
    double l;         // 2r / (sigma^2 (1 - exp(-rT)))
    double q1;        // negative root, of the put
    double q2;        // positive root, of the call
};

// N(d1) and N(d2) at one price, each exponential taken once: the density of the searches shares
// the one of N(d1), exp(-d1^2 / 2).
struct Normals {
    Normals(const Terms& terms, double s, bool call)
    {
        d1 = terms.D1(s);
        const double d2 = d1 - terms.spread;
        halfSquareExp = std::exp(-0.5 * (d1 * d1));
        const double d2Exp = std::exp(-0.5 * (d2 * d2));
        // A put takes N(-d1) and N(-d2); the squares, and so the exponentials, are the same.
        n1 = PriceModel::CumulativeNormal(call ? d1 : -d1, halfSquareExp);
        n2 = PriceModel::CumulativeNormal(call ? d2 : -d2, d2Exp);
    }

    // The normal density at d1 (or -d1) as the searches take it.
    double Density() const { return halfSquareExp / DensityDivisor; }

    double d1;
    double halfSquareExp;
    double n1;  // N(d1) of a call, N(-d1) of a put
    double n2;  // N(d2) of a call, N(-d2) of a put
};

// The European value at the price s from its normals.
double European(const Terms& terms, const Normals& normals, double s, bool call)
{
    if (call) {
        return normals.n1 * (terms.carry * s) - normals.n2 * (terms.discount * terms.x);
    }
    return normals.n2 * (terms.discount * terms.x) - normals.n1 * (terms.carry * s);
}

// The outcome of a critical-price search: the price, and N(d1) (N(-d1) for a put) at that price
// when the search ended by meeting its tolerance there (else it is worked out again).
struct CriticalPrice {
    double price;
    bool converged;
    double n1;
};

CriticalPrice SearchCall(const Terms& terms)
{
    const double x = terms.x;
    const double mr = 2.0 * terms.r / (terms.sigma * terms.sigma);
    const double q2u = (-(terms.m - 1.0) + std::sqrt((terms.m - 1.0) * (terms.m - 1.0) + 4.0 * mr)) / 2.0;
    const double su = x / (1.0 - 1.0 / q2u);
    const double h2 = -(terms.b * terms.t + 2.0 * terms.sigma * std::sqrt(terms.t)) * x / (su - x);
    double si = std::fabs(x + (su - x) * (1.0 - std::exp(h2)));

    for (int iteration = 0; iteration < BaronAdessiWhaley::MaxCriticalPriceIterations; ++iteration) {
        const Normals normals(terms, si, true);
        const double rhs = European(terms, normals, si, true) + (1.0 - terms.carry * normals.n1) * si / terms.q2;
        // Written so that a result that is not a number ends the search as well.
        if (!(std::fabs(si - x - rhs) / x > CriticalPriceTolerance)) {
            return {si, true, normals.n1};
        }
        const double slope = terms.carry * normals.n1 * (1.0 - 1.0 / terms.q2) +
                             (1.0 - terms.carry * normals.Density() / terms.spread) / terms.q2;
        si = std::fabs((x + rhs - slope * si) / (1.0 - slope));
    }
    return {si, false, 0.0};
}

CriticalPrice SearchPut(const Terms& terms)
{
    const double x = terms.x;
    const double mr = 2.0 * terms.r / (terms.sigma * terms.sigma);
    const double q1u = (-(terms.m - 1.0) - std::sqrt((terms.m - 1.0) * (terms.m - 1.0) + 4.0 * mr)) / 2.0;
    const double su = x / (1.0 - 1.0 / q1u);
    double h1 = (terms.b * terms.t - 2.0 * terms.sigma * std::sqrt(terms.t)) * x / (x - su);
    if (h1 > MaximumPutSeedExponent) {
        h1 = MaximumPutSeedExponent;
    }
    double si = std::fabs(su + (x - su) * std::exp(h1));

    for (int iteration = 0; iteration < BaronAdessiWhaley::MaxCriticalPriceIterations; ++iteration) {
        const Normals normals(terms, si, false);
        const double rhs = European(terms, normals, si, false) - (1.0 - terms.carry * normals.n1) * si / terms.q1;
        if (!(std::fabs(x - si - rhs) / x > CriticalPriceTolerance)) {
            return {si, true, normals.n1};
        }
        const double slope = -terms.carry * normals.n1 * (1.0 - 1.0 / terms.q1) -
                             (1.0 + terms.carry * normals.Density() / terms.spread) / terms.q1;
        si = std::fabs((x - rhs + slope * si) / (1.0 + slope));
    }
    return {si, false, 0.0};
}

// The critical price of a valuation and the premium of early exercise over the European value
// below it (A2 (F / Sk)^q2 of a call, A1 (F / Sk)^q1 of a put, here A2 or A1).
struct Boundary {
    double critical;
    double premium;
};

Boundary FindBoundary(const Terms& terms, bool call)
{
    const CriticalPrice found = call ? SearchCall(terms) : SearchPut(terms);
    const double sk = found.price;
    const double n1 = found.converged ? found.n1 : Normals(terms, sk, call).n1;
    if (call) {
        return {sk, (sk / terms.q2) * (1.0 - terms.carry * n1)};
    }
    return {sk, -(sk / terms.q1) * (1.0 - terms.carry * n1)};
}

// The terms and boundaries of the last few (type, strike, time, rate, carry, volatility) valued
// on this thread: the valuations of a series and their deltas share a few, and a search takes
// several steps.
class BoundaryCache {
public:
    struct Entry {
        bool filled = false;
        double key[6] = {};
        Terms terms{1.0, 1.0, 1.0, 0.0, 1.0};  // any terms until the entry is filled
        Boundary boundary{};
    };

    const Entry& Find(bool call, double x, double t, double r, double b, double sigma)
    {
        const double key[6] = {call ? 1.0 : 0.0, x, t, r, b, sigma};
        for (const Entry& entry : m_entries) {
            if (entry.filled && std::memcmp(entry.key, key, sizeof key) == 0) {
                return entry;
            }
        }
        Entry& entry = m_entries[m_next];
        m_next = (m_next + 1) % Entries;
        entry.filled = false;
        entry.terms = Terms(x, t, r, b, sigma);
        entry.boundary = FindBoundary(entry.terms, call);
        std::memcpy(entry.key, key, sizeof key);
        entry.filled = true;
        return entry;
    }

private:
    static constexpr size_t Entries = 4;
    Entry m_entries[Entries];
    size_t m_next = 0;
};

} // namespace

bool BaronAdessiWhaley::RequiresPositivePrice() const
{
    return false;
}

double BaronAdessiWhaley::GeneralisedBlackScholes(const std::string& optionType, double s, double x,
                                                  double r, double b, double sigma, double t)
{
    const Terms terms(x, t, r, b, sigma);
    const bool call = optionType == "C";
    return European(terms, Normals(terms, s, call), s, call);
}

double BaronAdessiWhaley::CriticalPriceCall(double x, double t, double r, double b, double sigma)
{
    return SearchCall(Terms(x, t, r, b, sigma)).price;
}

double BaronAdessiWhaley::CriticalPricePut(double x, double t, double r, double b, double sigma)
{
    return SearchPut(Terms(x, t, r, b, sigma)).price;
}

double BaronAdessiWhaley::OptionValue(OptionInputs& inputs)
{
    const double futures = inputs.m_underlyingPrice;
    const double strike = inputs.m_strikePrice;
    const double sigma = inputs.m_volatility;
    const double t = inputs.m_timeToExpiry;
    const double r = inputs.m_interestRate < MinimumRate ? MinimumRate : inputs.m_interestRate;
    const double b = 0.0;
    const bool isCall = inputs.OptionTypeIs('C');
    if (!isCall && !inputs.OptionTypeIs('P')) {
        return 0.0;
    }
    if (sigma * std::sqrt(t) == 0.0) {
        // No variance (zero volatility or time): an American option on a future is then worth its
        // immediate exercise, where the approximation would divide 0 by 0.
        const double now = isCall ? futures - strike : strike - futures;
        return now > 0.0 ? now : 0.0;
    }
    thread_local BoundaryCache boundaries;
    const BoundaryCache::Entry& found = boundaries.Find(isCall, strike, t, r, b, sigma);
    const Terms& terms = found.terms;
    const Boundary& boundary = found.boundary;
    const double sk = boundary.critical;
    if (isCall ? futures >= sk : futures <= sk) {
        return isCall ? futures - strike : strike - futures;
    }
    const double european = European(terms, Normals(terms, futures, isCall), futures, isCall);
    return european + boundary.premium * std::pow(futures / sk, isCall ? terms.q2 : terms.q1);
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
