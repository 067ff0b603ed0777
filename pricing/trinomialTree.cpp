#include "pricing/trinomialTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tolvarin::Calc {

namespace {

uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double ExerciseValue(int32_t optionType, double price, double strike)
{
    return optionType == TrinomialParameters::Call ? price - strike : strike - price;
}

// The discounting and branch probabilities of one step of the tree.
struct StepBranches {
    double growth;
    double up;
    double middle;
    double down;
};

// One step of backward induction over its nodes: each node's continuation value from the three
// nodes it branches to in the later step (j to j + 2, read before they are overwritten in
// ascending j), or its floor when that is greater (the exercise value of an American option, 0
// for a European one).
template <typename Floor>
void RollBack(const StepBranches& branches, size_t nodes, double* values, Floor floor)
{
    for (size_t j = 0; j < nodes; ++j) {
        const double continuation =
            (branches.middle * values[j + 1] + branches.down * values[j + 2] + branches.up * values[j]) /
            branches.growth;
        const double least = floor(j);
        values[j] = continuation > least ? continuation : least;
    }
}

// Where the rate of a curve point stops holding: at the next point's time, the last one never.
double SegmentEnd(const DomesticInterestRates& rates, size_t point)
{
    return point + 1 < rates.size() ? rates[point + 1].time : std::numeric_limits<double>::infinity();
}

} // namespace

void TrinomialTree::Setting::AverageStepRates(const DomesticInterestRates& rates, int32_t steps, double dt)
{
    stepRates.assign(static_cast<size_t>(steps) + 1, 0.0);
    stepRates[0] = rates.front().rate;
    for (int32_t i = 1; i <= steps; ++i) {
        const double from = (i - 1) * dt;
        const double to = i * dt;
        double sum = 0.0;
        for (size_t point = 0; point < rates.size(); ++point) {
            const double overlap = std::min(to, SegmentEnd(rates, point)) - std::max(from, rates[point].time);
            if (overlap > 0.0) {
                sum += overlap * rates[point].rate;
            }
        }
        stepRates[static_cast<size_t>(i)] = sum / dt;
    }
}

void TrinomialTree::Setting::EscrowDividends(const DividendFlows& dividends, int32_t steps, double dt, double expiry)
{
    escrow.assign(static_cast<size_t>(steps) + 1, 0.0);
    for (const DividendFlow& dividend : dividends) {
        if (dividend.time > expiry) {
            break;  // neither this dividend nor any listed after it is paid before expiry
        }
        // A dividend before the valuation date is never held in escrow.
        if (dividend.kind != DividendFlow::Discrete || dividend.time < 0.0) {
            continue;
        }
        double whole = 0.0;
        double fraction = std::modf(dividend.time / dt, &whole);
        int32_t step = static_cast<int32_t>(whole);
        if (step >= steps) {
            // Paid at expiry (the quotient may round just above the step count).
            step = steps;
            fraction = 0.0;
        }
        // Discounted from the payment back to the step before it; a payment on a step time
        // needs no discounting there (nor a rate beyond expiry).
        double value = fraction == 0.0
                           ? dividend.amount
                           : dividend.amount * std::exp(-(dt * fraction * stepRates[static_cast<size_t>(step) + 1]));
        if (fraction > 0.0) {
            escrow[static_cast<size_t>(step)] += value;
        }
        for (int32_t j = step - 1; j >= 0; --j) {
            value = value * std::exp(-(dt * stepRates[static_cast<size_t>(j) + 1]));
            escrow[static_cast<size_t>(j)] += value;
        }
    }
}

void TrinomialTree::TrinomialPrice(const TrinomialParameters& parameters, const DividendFlows& dividends,
                                   const DomesticInterestRates& rates, TrinomialFigures& figures)
{
    figures = TrinomialFigures();
    const double futures = parameters.underlyingPrice;
    const double strike = parameters.strikePrice;
    if (!(parameters.timeToExpiry > 0.0)) {
        if (parameters.optionType == TrinomialParameters::Call) {
            if (futures > strike) {
                figures.value = futures - strike;
                figures.delta = 1.0;
            } else if (futures == strike) {
                figures.delta = 0.5;
            }
        } else {
            if (strike > futures) {
                figures.value = strike - futures;
                figures.delta = -1.0;
            } else if (strike == futures) {
                figures.delta = -0.5;
            }
        }
        return;
    }
    if (rates.empty() || rates.front().time != 0.0) {
        return;  // a curve that does not start at the valuation date values nothing
    }

    TrinomialLattice(parameters, SettingOf(parameters, dividends, rates), figures);
}

bool TrinomialTree::Setting::Matches(const TrinomialParameters& parameters, const DividendFlows& flows,
                                     const DomesticInterestRates& curve) const
{
    if (!filled || steps != parameters.steps || timeBits != Bits(parameters.timeToExpiry) ||
        volatilityBits != Bits(parameters.volatility) || rates.size() != curve.size() ||
        dividends.size() != flows.size()) {
        return false;
    }
    for (size_t k = 0; k < curve.size(); ++k) {
        if (rates[k].flag != curve[k].flag || Bits(rates[k].time) != Bits(curve[k].time) ||
            Bits(rates[k].rate) != Bits(curve[k].rate)) {
            return false;
        }
    }
    for (size_t k = 0; k < flows.size(); ++k) {
        if (dividends[k].kind != flows[k].kind || Bits(dividends[k].time) != Bits(flows[k].time) ||
            Bits(dividends[k].amount) != Bits(flows[k].amount)) {
            return false;
        }
    }
    return true;
}

const TrinomialTree::Setting& TrinomialTree::SettingOf(const TrinomialParameters& parameters,
                                                       const DividendFlows& dividends,
                                                       const DomesticInterestRates& rates)
{
    for (const Setting& setting : m_settings) {
        if (setting.Matches(parameters, dividends, rates)) {
            return setting;
        }
    }
    Setting& setting = m_settings[m_nextSetting];
    m_nextSetting = (m_nextSetting + 1) % KeptSettings;
    setting.Build(parameters, dividends, rates);
    return setting;
}

void TrinomialTree::Setting::Build(const TrinomialParameters& parameters, const DividendFlows& flows,
                                   const DomesticInterestRates& curve)
{
    // Emptied first: a setting whose building fails part way is never found.
    filled = false;
    steps = parameters.steps;
    timeBits = Bits(parameters.timeToExpiry);
    volatilityBits = Bits(parameters.volatility);
    rates.assign(curve.begin(), curve.end());
    dividends.assign(flows.begin(), flows.end());

    const double dt = parameters.timeToExpiry / steps;
    AverageStepRates(curve, steps, dt);
    const double yield =
        !flows.empty() && flows.front().kind == DividendFlow::Yield ? flows.front().amount : 0.0;

    // The volatility must at least span the drift of the last step for the branch probabilities.
    double sigma = parameters.volatility;
    const double driftSpan = std::sqrt(dt / 2.0) * (stepRates[static_cast<size_t>(steps)] - yield);
    if (driftSpan > sigma) {
        sigma = driftSpan;
    }
    const double a = std::sqrt(dt / 2.0) * sigma;
    // Prices move up by exp(2a), down by exp(-2a), or stay; the lattice forms its price factors
    // from the down move.
    down = std::exp(-2.0 * a);
    const double halfUp = std::exp(a);
    const double halfDown = std::exp(-a);

    const size_t count = static_cast<size_t>(steps);
    growth.resize(count);
    probUp.resize(count);
    probMiddle.resize(count);
    probDown.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const double rate = stepRates[i + 1];
        growth[i] = std::exp(dt * rate);
        const double g = std::exp(dt * 0.5 * (rate - yield));
        const double p = (g - halfDown) / (halfUp - halfDown);
        probUp[i] = p * p;
        probMiddle[i] = 2.0 * p * (1.0 - p);
        probDown[i] = (1.0 - p) * (1.0 - p);
    }
    EscrowDividends(flows, steps, dt, parameters.timeToExpiry);

    // The price factors u^k of the expiry, from u^steps down to u^-steps, each formed by dividing
    // the next lower one by the down move.
    const size_t width = 2 * count + 1;
    factors.resize(width);
    factors[width - 1] = std::pow(down, steps);
    for (size_t j = width - 1; j-- > 0;) {
        factors[j] = factors[j + 1] / down;
    }
    filled = true;
}

void TrinomialTree::TrinomialLattice(const TrinomialParameters& parameters, const Setting& setting,
                                     TrinomialFigures& figures)
{
    const int32_t steps = parameters.steps;
    const double strike = parameters.strikePrice;
    const int32_t type = parameters.optionType;
    const bool american = parameters.exerciseStyle == TrinomialParameters::American;
    const std::vector<double>& escrows = setting.escrow;
    const double base = parameters.underlyingPrice - escrows[0];

    // Node j of step i (0 the highest) has the price base x u^(i - j) + D_i: step i takes the
    // expiry's factors from steps - i on, which is where dividing them again by the down move,
    // step after step, would land.
    const size_t width = 2 * static_cast<size_t>(steps) + 1;
    m_values.resize(width);
    const auto factorsOf = [&](int32_t step) { return setting.factors.data() + (steps - step); };
    const double expiryEscrow = escrows[static_cast<size_t>(steps)];
    for (size_t j = 0; j < width; ++j) {
        const double payoff = ExerciseValue(type, base * setting.factors[j] + expiryEscrow, strike);
        m_values[j] = payoff > 0.0 ? payoff : 0.0;
    }

    // Values and prices of nodes 0, 2 and 4 of steps 1 and 2, for delta and gamma.
    double values1[2] = {0.0, 0.0};
    double prices1[2] = {0.0, 0.0};
    double values2[3] = {0.0, 0.0, 0.0};
    double prices2[3] = {0.0, 0.0, 0.0};
    const auto keep = [&](int32_t step) {
        const double escrow = escrows[static_cast<size_t>(step)];
        const double* factors = factorsOf(step);
        if (step == 1) {
            for (size_t k = 0; k < 2; ++k) {
                values1[k] = m_values[2 * k];
                prices1[k] = base * factors[2 * k] + escrow;
            }
        } else if (step == 2) {
            for (size_t k = 0; k < 3; ++k) {
                values2[k] = m_values[2 * k];
                prices2[k] = base * factors[2 * k] + escrow;
            }
        }
    };
    keep(steps);

    for (int32_t i = steps - 1; i >= 0; --i) {
        const size_t step = static_cast<size_t>(i);
        const StepBranches branches{setting.growth[step], setting.probUp[step], setting.probMiddle[step],
                                    setting.probDown[step]};
        const size_t nodes = 2 * step + 1;
        if (!american) {
            RollBack(branches, nodes, m_values.data(), [](size_t) { return 0.0; });
        } else {
            const double* factors = factorsOf(i);
            const double escrow = escrows[step];
            if (type == TrinomialParameters::Call) {
                RollBack(branches, nodes, m_values.data(),
                         [&](size_t j) { return base * factors[j] + escrow - strike; });
            } else {
                RollBack(branches, nodes, m_values.data(),
                         [&](size_t j) { return strike - (base * factors[j] + escrow); });
            }
        }
        keep(i);
    }

    figures.value = m_values[0];
    figures.delta = (values1[0] - values1[1]) / (prices1[0] - prices1[1]);
    if (steps >= 2) {
        figures.gamma = ((values2[0] - values2[1]) / (prices2[0] - prices2[1]) -
                         (values2[1] - values2[2]) / (prices2[1] - prices2[2])) /
                        ((prices2[0] - prices2[2]) * 0.5);
    }
}

} // namespace Tolvarin::Calc
