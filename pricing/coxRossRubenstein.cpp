#include "pricing/coxRossRubenstein.h"

#include <cmath>

namespace Tolvarin::Calc {

namespace {

// u to a signed whole power, a negative power as 1 over the positive one.
double SignedPower(double u, int power)
{
    if (power < 0) {
        return 1.0 / std::pow(u, static_cast<double>(-power));
    }
    return std::pow(u, static_cast<double>(power));
}

} // namespace

bool CoxRossRubenstein::RequiresPositivePrice() const
{
    return true;
}

double CoxRossRubenstein::OptionValue(OptionInputs& inputs)
{
    const double futures = inputs.m_underlyingPrice;
    const double strike = inputs.m_strikePrice;
    const bool isPut = inputs.m_optionType == "P";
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

    double values[Steps + 1];
    for (int j = 0; j <= Steps; ++j) {
        const double value = exercise(futures * SignedPower(u, 2 * j - Steps));
        values[j] = value < 0.0 ? 0.0 : value;
    }
    for (int i = Steps - 1; i >= 0; --i) {
        for (int j = 0; j <= i; ++j) {
            values[j] = weightDown * values[j] + weightUp * values[j + 1];
            const double early = exercise(futures * SignedPower(u, 2 * j - i));
            if (early > values[j]) {
                values[j] = early;
            }
        }
    }
    return values[0];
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
