#ifndef TOLVARIN_TESTS_PRICING_PRICINGTESTSUPPORT_H
#define TOLVARIN_TESTS_PRICING_PRICINGTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "api/zeq.h"
#include "common/errorException.h"
#include "common/xmlOutput.h"
#include "pricing/optionInputs.h"
#include "pricing/rateSource.h"

namespace PricingTest {

using Tolvarin::Calc::OptionInputs;
using Tolvarin::Calc::RateSource;
using Tolvarin::Calc::UnderlyingInfo;

inline OptionInputs Inputs(const char* type, double futures, double strike, double rate, double volatility,
                           double time, const UnderlyingInfo* underlying = nullptr)
{
    OptionInputs inputs;
    inputs.m_optionType = type;
    inputs.m_underlyingPrice = futures;
    inputs.m_strikePrice = strike;
    inputs.m_interestRate = rate;
    inputs.m_volatility = volatility;
    inputs.m_timeToExpiry = time;
    inputs.underlying = underlying;
    return inputs;
}

// The standard normal distribution function in closed form.
inline double ExactNormal(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// Black-Scholes-Merton value of a European option on an asset at s with rate r and continuous
// yield q, with the exact normal distribution; q = r is Black-76.
inline double BlackScholes(bool call, double s, double k, double r, double q, double sigma, double t)
{
    const double d1 = (std::log(s / k) + (r - q + sigma * sigma / 2.0) * t) / (sigma * std::sqrt(t));
    const double d2 = d1 - sigma * std::sqrt(t);
    const double forward = s * std::exp(-q * t);
    const double discounted = k * std::exp(-r * t);
    if (call) {
        return forward * ExactNormal(d1) - discounted * ExactNormal(d2);
    }
    return discounted * ExactNormal(-d2) - forward * ExactNormal(-d1);
}

// The error code and message of what the call raises; code -1 when it raises nothing.
inline std::pair<int32_t, std::string> RaisedError(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Tolvarin::Common::ErrorException& error) {
        return {error.Code(), error.Message()};
    }
    return {-1, ""};
}

// Market data held in the test: rate curves by currency, dividends by (spo flag, exchange,
// commodity, contract type).
class FakeRateSource : public RateSource {
public:
    const Points* InterestRateCurve(const std::string& currency) const override
    {
        const auto found = curves.find(currency);
        return found != curves.end() ? &found->second : nullptr;
    }
    const Points* Dividends(bool spoValuation, const std::string& exchange, const std::string& commodity,
                            const std::string& contractType) const override
    {
        const auto found = dividends.find(std::make_tuple(spoValuation, exchange, commodity, contractType));
        return found != dividends.end() ? &found->second : nullptr;
    }

    std::map<std::string, Points> curves;
    std::map<std::tuple<bool, std::string, std::string, std::string>, Points> dividends;
};

// Records every XML fragment of the current output target.
class RecordingDetail : public ZEQ_ResultsDetailCallbackBase {
public:
    int32_t Invoke(uint32_t, const char* xml) override
    {
        fragments.push_back(xml);
        return 0;
    }
    std::vector<std::string> fragments;
};

// Makes a recorder the XML target for a test.
class XmlCapture {
public:
    XmlCapture() = default;
    XmlCapture(const XmlCapture&) = delete;
    XmlCapture& operator=(const XmlCapture&) = delete;

    RecordingDetail detail;

private:
    const Tolvarin::Common::XmlTargetScope m_target{
        Tolvarin::Common::XmlTarget{Tolvarin::Common::g_xmlStream, &detail, Tolvarin::Common::g_xmlSetId}};
};

} // namespace PricingTest

#endif
