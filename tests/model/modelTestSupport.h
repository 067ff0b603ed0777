#ifndef TOLVARIN_TESTS_MODEL_MODELTESTSUPPORT_H
#define TOLVARIN_TESTS_MODEL_MODELTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/errorException.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "engine/engine.h"

namespace Tolvarin::Calc::Testing {

// Fills the scenario set with scenarios 1 to count, paired 1-2, 3-4 and so on.
inline void LoadScenarios(uint64_t count)
{
    auto& scenarios = Common::Single<Common::Scenarios>::Instance();
    for (uint64_t number = 1; number <= count; ++number) {
        const uint64_t paired = number % 2 == 1 ? number + 1 : number - 1;
        scenarios.Add(Common::Scenario(number, "Scenario " + std::to_string(number), paired));
    }
}

// Fills the scenario set when constructed: declared before the members of a fixture that build
// model objects, since every such object sizes its loss values by the scenario set.
struct LoadedScenarios {
    explicit LoadedScenarios(uint64_t count) { LoadScenarios(count); }
};

// The margin engine's reference tables, which SetCurrency and SetFxRate fill, as the risk model
// reads them.
inline const ReferenceData& Reference()
{
    return Common::Single<Engine>::Instance().Reference();
}

// Adds a currency to the margin engine's table (record "12").
inline void SetCurrency(const std::string& code, int32_t exponent)
{
    Common::Single<Engine>::Instance().Reference().Currencies[code] = CurrencyEntry{code, code, exponent};
}

// Adds an exchange rate to the margin engine's table (record "13").
inline void SetFxRate(const std::string& from, const std::string& to, double rate, double shiftUp, double shiftDown)
{
    Common::Single<Engine>::Instance().Reference().FxRates[{from, to}] =
        FxRateEntry{from, to, rate, shiftUp, shiftDown};
}

// Runs the action and checks that it raises the error with exactly this code and text.
inline void ExpectError(const std::function<void()>& action, int32_t code, const std::string& text)
{
    try {
        action();
        ADD_FAILURE() << "no error raised; expected " << code << " " << text;
    } catch (const Common::ErrorException& error) {
        EXPECT_EQ(error.Code(), code);
        EXPECT_EQ(error.Message(), text);
    }
}

} // namespace Tolvarin::Calc::Testing

#endif
