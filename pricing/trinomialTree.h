#ifndef TOLVARIN_PRICING_TRINOMIALTREE_H
#define TOLVARIN_PRICING_TRINOMIALTREE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tolvarin::Calc {

// One dividend of an underlying: a discrete cash dividend (kind 1) paid at a time, or a
// continuous dividend yield (kind 3).
struct DividendFlow {
    static constexpr int32_t Discrete = 1;
    static constexpr int32_t Yield = 3;

    int32_t kind = 0;
    double time = 0.0;    // years from the valuation date
    double amount = 0.0;  // the cash amount, or the yield as a rate per year
};

// One point of a step curve of continuous interest rates: the rate holds from its time until the
// next point's, the last point's for ever after.
struct DomesticInterestRate {
    int32_t flag = 1;
    double time = 0.0;  // StartYear of the point
    double rate = 0.0;
};

using DividendFlows = std::vector<DividendFlow>;
using DomesticInterestRates = std::vector<DomesticInterestRate>;

// The option valued on a tree.
struct TrinomialParameters {
    static constexpr int32_t Call = 1;
    static constexpr int32_t Put = 2;
    static constexpr int32_t European = 1;
    static constexpr int32_t American = 2;

    int32_t optionType = Call;
    int32_t exerciseStyle = European;
    int32_t steps = 0;
    double underlyingPrice = 0.0;
    double strikePrice = 0.0;
    double timeToExpiry = 0.0;
    double volatility = 0.0;
};

// The figures of one valuation.
struct TrinomialFigures {
    double value = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
};

// A recombining trinomial tree of an option on an underlying that grows at the step curve's rates
// less a dividend yield, with discrete cash dividends held in escrow (the tree carries the price
// less the present value of the dividends still to come).
//
// Everything but the backward induction depends only on the curve, the dividends, the steps, the
// time to expiry and the volatility, which the valuations of a series share: the tree keeps the
// step figures of the last few such settings and values again on them. The arrays are kept
// between valuations, so a valuation allocates only when it needs more room than any before it.
// One tree serves one thread.
class TrinomialTree {
public:
    // The most steps a tree takes: 2 x 120 + 1 nodes at expiry.
    static constexpr int32_t MaxSteps = 120;

    // Values the option: fills value, delta and gamma. The steps must be 1 to MaxSteps. With no
    // time left the option is worth its exercise value; a curve that does not start at time 0
    // gives all figures 0.
    void TrinomialPrice(const TrinomialParameters& parameters, const DividendFlows& dividends,
                        const DomesticInterestRates& rates, TrinomialFigures& figures);

private:
    // The step figures of one setting of a tree, and the setting they were made for.
    struct Setting {
        // The setting: the steps, the bits of the time and volatility, the curve and dividends.
        bool filled = false;
        int32_t steps = 0;
        uint64_t timeBits = 0;
        uint64_t volatilityBits = 0;
        DomesticInterestRates rates;
        DividendFlows dividends;

        double down = 0.0;                // the down move of the price factors
        std::vector<double> stepRates;    // A_0 to A_n
        std::vector<double> growth;       // per step 0 to n - 1
        std::vector<double> probUp;
        std::vector<double> probMiddle;
        std::vector<double> probDown;
        std::vector<double> escrow;       // D_0 to D_n
        std::vector<double> factors;      // price factors u^n down to u^-n of the expiry

        bool Matches(const TrinomialParameters& parameters, const DividendFlows& dividends,
                     const DomesticInterestRates& rates) const;
        // Works out the step figures of the setting.
        void Build(const TrinomialParameters& parameters, const DividendFlows& dividends,
                   const DomesticInterestRates& rates);
        // Averages the step curve over each step: stepRates[i] over ((i - 1) dt, i dt], and
        // stepRates[0] the rate of the first point.
        void AverageStepRates(const DomesticInterestRates& rates, int32_t steps, double dt);
        // The escrow escrow[i]: the value at step i of the cash dividends paid after it up to
        // expiry.
        void EscrowDividends(const DividendFlows& dividends, int32_t steps, double dt, double expiry);
    };

    // The setting of the valuation, from those kept or made anew in place of the oldest.
    const Setting& SettingOf(const TrinomialParameters& parameters, const DividendFlows& dividends,
                             const DomesticInterestRates& rates);
    // Backward induction over the tree with the branch probabilities of every step.
    void TrinomialLattice(const TrinomialParameters& parameters, const Setting& setting, TrinomialFigures& figures);

    static constexpr size_t KeptSettings = 4;
    Setting m_settings[KeptSettings];
    size_t m_nextSetting = 0;         // the setting to replace next
    std::vector<double> m_values;     // option values of the current step
};

} // namespace Tolvarin::Calc

#endif
