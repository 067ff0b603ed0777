#ifndef TOLVARIN_PRICING_OPTIONINPUTS_H
#define TOLVARIN_PRICING_OPTIONINPUTS_H

#include <string>

namespace Tolvarin::Calc {

// The underlying of an option series: the keys under which the trinomial models find its rate
// curve (currency) and its dividends (exchange, physical commodity, contract type).
struct UnderlyingInfo {
    std::string m_currency;
    std::string m_exchange;
    std::string m_underlyingContract;  // the physical commodity of the underlying future
    std::string m_underlyingType;      // the contract type of the underlying
    bool m_spoValuation = false;       // set for the valuations of the settlement price file
};

// The inputs of one valuation, filled by the risk array generator before every call. Some models
// write into it (the zero-rate Black-76 model clears the rate, the finite-difference deltas move
// the underlying price); each model says so.
struct OptionInputs {
    std::string m_optionType;  // "C" for a call; other texts as each model says
    double m_underlyingPrice = 0.0;
    double m_strikePrice = 0.0;
    double m_interestRate = 0.0;  // continuous, per year
    double m_volatility = 0.0;    // per year
    double m_timeToExpiry = 0.0;  // in years
    const UnderlyingInfo* underlying = nullptr;  // not owned; must outlive the valuation

    // Whether the option type is exactly the one character code ("C", "P").
    bool OptionTypeIs(char code) const { return m_optionType.size() == 1 && m_optionType[0] == code; }
};

} // namespace Tolvarin::Calc

#endif
