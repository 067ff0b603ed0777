#ifndef TOLVARIN_PRICING_PRICEMODEL_H
#define TOLVARIN_PRICING_PRICEMODEL_H

#include <cmath>
#include <memory>
#include <string>

#include "common/xmlOutput.h"
#include "pricing/optionInputs.h"
#include "pricing/perThread.h"

namespace Tolvarin::Calc {

// An option pricing model. One shared instance of each model, held by the PriceModelFactory,
// values every option series of the process, on any number of threads at once: what a model
// keeps between valuations (the dump flag and element included) is kept per thread. The
// generator sets m_dump on the model whose valuations go to the option dump, on the thread that
// values them.
class PriceModel {
public:
    PriceModel() = default;
    PriceModel(const PriceModel&) = delete;
    PriceModel& operator=(const PriceModel&) = delete;
    virtual ~PriceModel();

    // The volatility a model falls back on (the Bachelier models, for a volatility of exactly 0).
    virtual double DefaultVolatility() const;
    // Whether the generator must replace an underlying price that is not above 0 before valuing.
    virtual bool RequiresPositivePrice() const = 0;
    // The value of the option described by the inputs.
    virtual double OptionValue(OptionInputs& inputs) = 0;
    // The delta of the option described by the inputs.
    virtual double DeltaValue(OptionInputs& inputs) = 0;
    // Forgets the market data the model keeps between valuations, so that the next valuation reads
    // the registered RateSource afresh (a new generation's rates and dividends). Nothing by default.
    virtual void ClearMarketData();

    // Opens the "OptionValue" element of a dumped valuation and writes its "Inputs" (only when
    // m_dump is set); forgets, without writing, an element left open by an earlier valuation.
    void DumpInputs(const OptionInputs& inputs);
    // Writes the "Output" element with the figure under that name (only when m_dump is set), then
    // closes the valuation element opened by DumpInputs.
    void DumpOutput(const std::string& name, double value);

    // The standard normal distribution function by the polynomial approximation of Abramowitz and
    // Stegun 26.2.17 (absolute error below 7.5e-8).
    static double CumulativeNormal(double x) { return CumulativeNormal(x, std::exp(-0.5 * (x * x))); }
    // The same with the density's exponential exp(-0.5 x^2) already worked out, for a valuation
    // that needs that exponential elsewhere too.
    static double CumulativeNormal(double x, double halfSquareExp);
    // The polynomial of that approximation at t = 1 / (1 + NormalTailP |x|).
    static double NormalTailPolynomial(double x);

    // The constants of that approximation: t = 1 / (1 + NormalTailP |x|), and the tail is the
    // density times the polynomial of t with the coefficients B1 to B5.
    static constexpr double NormalTailP = 0.2316419;
    static constexpr double NormalTailB1 = 0.31938153;
    static constexpr double NormalTailB2 = -0.356563782;
    static constexpr double NormalTailB3 = 1.781477937;
    static constexpr double NormalTailB4 = -1.821255978;
    static constexpr double NormalTailB5 = 1.330274429;
    // 1 / sqrt(2 pi) as the distribution function's polynomial takes it.
    static constexpr double NormalDensityFactor = 0.398942280402;

    // The move of the underlying price, as a fraction of the price, of a delta taken by finite
    // differences.
    static constexpr double DeltaPriceStep = 0.01;

private:
    // The dump of one thread's valuations: whether they are dumped, and the open "OptionValue"
    // element of the valuation being dumped (null when none).
    struct DumpState {
        bool dump = false;
        std::unique_ptr<Common::XmlElement> valuationElement;
    };
    PerThread<DumpState> m_dumpState;

public:
    // Whether the calling thread's valuations go to the option dump (false until set); set and
    // read as a bool.
    class DumpFlag {
    public:
        explicit DumpFlag(PriceModel& owner) : m_owner(owner) {}
        DumpFlag(const DumpFlag&) = delete;
        DumpFlag& operator=(const DumpFlag&) = delete;
        DumpFlag& operator=(bool dump)
        {
            m_owner.m_dumpState.Get().dump = dump;
            return *this;
        }
        operator bool() const { return m_owner.m_dumpState.Get().dump; }

    private:
        PriceModel& m_owner;
    };
    DumpFlag m_dump{*this};

protected:
    // Closes the open valuation element: a valuation that fails between DumpInputs and DumpOutput
    // calls it before its error travels on, so the option dump stays well formed.
    void CloseValuationElement();
};

inline double PriceModel::NormalTailPolynomial(double x)
{
    const double t = 1.0 / (1.0 + NormalTailP * std::fabs(x));
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double t5 = t4 * t;
    return NormalTailB1 * t + NormalTailB2 * t2 + NormalTailB3 * t3 + NormalTailB4 * t4 + NormalTailB5 * t5;
}

inline double PriceModel::CumulativeNormal(double x, double halfSquareExp)
{
    const double q = NormalDensityFactor * halfSquareExp * NormalTailPolynomial(x);
    return x < 0.0 ? q : 1.0 - q;
}

} // namespace Tolvarin::Calc

#endif
