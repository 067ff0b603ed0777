#include "pricing/trinomialTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tolvarin::Calc {

namespace {

double ExerciseValue(int32_t optionType, double price, double strike)
{
    return optionType == TrinomialParameters::Call ? price - strike : strike - price;
}

// Where the rate of a curve point stops holding: at the next point's time, the last one never.
double SegmentEnd(const DomesticInterestRates& rates, size_t point)
{
    return point + 1 < rates.size() ? rates[point + 1].time : std::numeric_limits<double>::infinity();
}

} // namespace

void TrinomialTree::AverageStepRates(const DomesticInterestRates& rates, int32_t steps, double dt)
{
    m_stepRates.assign(static_cast<size_t>(steps) + 1, 0.0);
    m_stepRates[0] = rates.front().rate;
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
        m_stepRates[static_cast<size_t>(i)] = sum / dt;
    }
}

void TrinomialTree::EscrowDividends(const DividendFlows& dividends, int32_t steps, double dt, double expiry)
{
    m_escrow.assign(static_cast<size_t>(steps) + 1, 0.0);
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
                           : dividend.amount * std::exp(-(dt * fraction * m_stepRates[static_cast<size_t>(step) + 1]));
        if (fraction > 0.0) {
            m_escrow[static_cast<size_t>(step)] += value;
        }
        for (int32_t j = step - 1; j >= 0; --j) {
            value = value * std::exp(-(dt * m_stepRates[static_cast<size_t>(j) + 1]));
            m_escrow[static_cast<size_t>(j)] += value;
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

    const int32_t steps = parameters.steps;
    const double dt = parameters.timeToExpiry / steps;
    AverageStepRates(rates, steps, dt);
    const double yield =
        !dividends.empty() && dividends.front().kind == DividendFlow::Yield ? dividends.front().amount : 0.0;

    // The volatility must at least span the drift of the last step for the branch probabilities.
    double sigma = parameters.volatility;
    const double driftSpan = std::sqrt(dt / 2.0) * (m_stepRates[static_cast<size_t>(steps)] - yield);
    if (driftSpan > sigma) {
        sigma = driftSpan;
    }
    const double a = std::sqrt(dt / 2.0) * sigma;
    // Prices move up by exp(2a), down by exp(-2a), or stay; the lattice forms its price factors
    // from the down move.
    const double down = std::exp(-2.0 * a);
    const double halfUp = std::exp(a);
    const double halfDown = std::exp(-a);

    const size_t count = static_cast<size_t>(steps);
    m_growth.resize(count);
    m_probUp.resize(count);
    m_probMiddle.resize(count);
    m_probDown.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const double rate = m_stepRates[i + 1];
        m_growth[i] = std::exp(dt * rate);
        const double g = std::exp(dt * 0.5 * (rate - yield));
        const double p = (g - halfDown) / (halfUp - halfDown);
        m_probUp[i] = p * p;
        m_probMiddle[i] = 2.0 * p * (1.0 - p);
        m_probDown[i] = (1.0 - p) * (1.0 - p);
    }
    TrinomialLattice(parameters, dividends, down, dt, figures);
}

void TrinomialTree::TrinomialLattice(const TrinomialParameters& parameters, const DividendFlows& dividends,
                                     double down, double dt, TrinomialFigures& figures)
{
    const int32_t steps = parameters.steps;
    const double strike = parameters.strikePrice;
    const int32_t type = parameters.optionType;
    const bool american = parameters.exerciseStyle == TrinomialParameters::American;
    EscrowDividends(dividends, steps, dt, parameters.timeToExpiry);
    const double base = parameters.underlyingPrice - m_escrow[0];

    // Node j of step i (0 the highest) has the price base x u^(i - j) + D_i.
    const size_t width = 2 * static_cast<size_t>(steps) + 1;
    m_factors.resize(width);
    m_values.resize(width);
    m_factors[width - 1] = std::pow(down, steps);
    for (size_t j = width - 1; j-- > 0;) {
        m_factors[j] = m_factors[j + 1] / down;
    }
    const double expiryEscrow = m_escrow[static_cast<size_t>(steps)];
    for (size_t j = 0; j < width; ++j) {
        const double payoff = ExerciseValue(type, base * m_factors[j] + expiryEscrow, strike);
        m_values[j] = payoff > 0.0 ? payoff : 0.0;
    }

    // Values and prices of nodes 0, 2 and 4 of steps 1 and 2, for delta and gamma.
    double values1[2] = {0.0, 0.0};
    double prices1[2] = {0.0, 0.0};
    double values2[3] = {0.0, 0.0, 0.0};
    double prices2[3] = {0.0, 0.0, 0.0};
    const auto keep = [&](int32_t step) {
        const double escrow = m_escrow[static_cast<size_t>(step)];
        if (step == 1) {
            for (size_t k = 0; k < 2; ++k) {
                values1[k] = m_values[2 * k];
                prices1[k] = base * m_factors[2 * k] + escrow;
            }
        } else if (step == 2) {
            for (size_t k = 0; k < 3; ++k) {
                values2[k] = m_values[2 * k];
                prices2[k] = base * m_factors[2 * k] + escrow;
            }
        }
    };
    keep(steps);

    for (int32_t i = steps - 1; i >= 0; --i) {
        const size_t step = static_cast<size_t>(i);
        const double growth = m_growth[step];
        const double pUp = m_probUp[step];
        const double pMiddle = m_probMiddle[step];
        const double pDown = m_probDown[step];
        const double escrow = m_escrow[step];
        // Ascending j reads nodes j to j + 2 of the later step before they are overwritten.
        for (size_t j = 0; j <= 2 * step; ++j) {
            m_factors[j] = m_factors[j + 2] / down;
            const double continuation =
                (pMiddle * m_values[j + 1] + pDown * m_values[j + 2] + pUp * m_values[j]) / growth;
            const double floor = american ? ExerciseValue(type, base * m_factors[j] + escrow, strike) : 0.0;
            m_values[j] = continuation > floor ? continuation : floor;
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
