#include "pricing/coxRossRubenstein.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tolvarin::Calc {

namespace {

// The whole powers u^0 to u^Steps of a move factor u, each as std::pow gives it (repeated
// multiplication would round differently).
struct WholePowerRow {
    uint64_t uBits = 0;
    bool filled = false;
    double powers[CoxRossRubenstein::Steps + 1];
};

// The rows of the last few move factors valued on this thread: the scenarios of a series take
// turns at a few volatilities, so their valuations mostly find their row here.
struct WholePowerCache {
    static constexpr size_t Rows = 4;
    WholePowerRow rows[Rows];
    size_t next = 0;  // the row to refill next
};

const double* WholePowers(double u)
{
    thread_local WholePowerCache cache;
    uint64_t bits = 0;
    std::memcpy(&bits, &u, sizeof bits);
    for (const WholePowerRow& row : cache.rows) {
        if (row.filled && row.uBits == bits) {
            return row.powers;
        }
    }
    WholePowerRow& row = cache.rows[cache.next];
    cache.next = (cache.next + 1) % WholePowerCache::Rows;
    for (int k = 0; k <= CoxRossRubenstein::Steps; ++k) {
        row.powers[k] = std::pow(u, static_cast<double>(k));
    }
    row.uBits = bits;
    row.filled = true;
    return row.powers;
}

// The last tree valued on this thread, by its inputs: the generator values a scenario and then
// its delta, whose first valuation is the same tree.
struct LastTree {
    bool filled = false;
    bool isPut = false;
    double figures[5] = {};  // F, K, r, sigma, T
    double value = 0.0;
};

// The value of the tree of the inputs; isPut says whether it is a put.
double TreeValue(const OptionInputs& inputs, bool isPut)
{
    constexpr int Steps = CoxRossRubenstein::Steps;
    const double futures = inputs.m_underlyingPrice;
    const double strike = inputs.m_strikePrice;
    const auto exercise = [&](double price) { return isPut ? strike - price : price - strike; };

    const double dt = inputs.m_timeToExpiry / Steps;
    const double u = std::exp(std::sqrt(dt) * inputs.m_volatility);
    const double discount = std::exp(-(dt * inputs.m_interestRate));
    if (u == 1.0) {
        // No variance (zero volatility or time): every node holds the futures price, where the
        // option is worth its immediate exercise; the branch weights would divide 0 by 0.
        const double now = exercise(futures);
        return now > 0.0 ? now : 0.0;
    }
    const double weightDown = ((discount * u - discount) * u) / (u * u - 1.0);
    const double weightUp = discount - weightDown;

    // Node j of step i has the price F u^(2j - i), a negative power being 1 over the positive
    // one. The exercise values of the powers -Steps to Steps are worked out once, split by parity
    // so that every step reads those of its nodes in a row: evens[m] is that of the power
    // 2m - Steps, odds[m] that of 2m + 1 - Steps.
    const double* powers = WholePowers(u);
    double evens[Steps + 1];
    double odds[Steps];
    for (int index = 0; index <= 2 * Steps; ++index) {
        const int power = index - Steps;
        const double factor = power < 0 ? 1.0 / powers[-power] : powers[power];
        (index % 2 == 0 ? evens : odds)[index / 2] = exercise(futures * factor);
    }

    double values[Steps + 1];
    for (int j = 0; j <= Steps; ++j) {
        const double value = evens[j];
        values[j] = value < 0.0 ? 0.0 : value;
    }
    for (int i = Steps - 1; i >= 0; --i) {
        const int lowest = Steps - i;  // the lowest node's power plus Steps
        const double* early = (lowest % 2 == 0 ? evens : odds) + lowest / 2;
        for (int j = 0; j <= i; ++j) {
            const double continuation = weightDown * values[j] + weightUp * values[j + 1];
            values[j] = early[j] > continuation ? early[j] : continuation;
        }
    }
    return values[0];
}

} // namespace

bool CoxRossRubenstein::RequiresPositivePrice() const
{
    return true;
}

double CoxRossRubenstein::OptionValue(OptionInputs& inputs)
{
    const bool isPut = inputs.OptionTypeIs('P');
    const double figures[5] = {inputs.m_underlyingPrice, inputs.m_strikePrice, inputs.m_interestRate,
                               inputs.m_volatility, inputs.m_timeToExpiry};
    thread_local LastTree last;
    if (last.filled && last.isPut == isPut && std::memcmp(last.figures, figures, sizeof figures) == 0) {
        return last.value;
    }
    const double value = TreeValue(inputs, isPut);
    last.filled = true;
    last.isPut = isPut;
    std::memcpy(last.figures, figures, sizeof figures);
    last.value = value;
    return value;
}

double CoxRossRubenstein::DeltaValue(OptionInputs& inputs)
{
    const double futures = inputs.m_underlyingPrice;
    const double h = futures * DeltaPriceStep;
    const double base = OptionValue(inputs);
    inputs.m_underlyingPrice = h + futures;
    const double raised = OptionValue(inputs);
    return (raised - base) / h;
}

} // namespace Tolvarin::Calc
