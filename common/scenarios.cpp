/*
 * Keeps the set of risk scenarios and writes each one as a record line. A Scenario takes its four
 * factors from a built-in table when it is constructed; Scenarios then stores it twice, in a list
 * that gives order and count and in a map that serves Find and PairedIndex. Add and Clear change
 * both containers together.
 */
#include "common/scenarios.h"

#include <utility>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/recordLine.h"

namespace Tolvarin::Common {

namespace {

struct ScenarioFactors {
    double futuresNumerator;
    double futuresDenominator;
    double volatilityShift;
    double deltaWeighting;
};

// The standard sixteen scenarios: price moves of 0, 1/3, 2/3 and 3/3 of the scanning range up and
// down, each with the volatility up and down, then two extreme moves weighted out of the delta.
const ScenarioFactors kBuiltInFactors[16] = {
    {0, 3, 1, 0.16667362},  {0, 3, -1, 0.16667362},  {1, 3, 1, 0.11777963},  {1, 3, -1, 0.11777963},
    {-1, 3, 1, 0.11777963}, {-1, 3, -1, 0.11777963}, {2, 3, 1, 0.04156044},  {2, 3, -1, 0.04156044},
    {-2, 3, 1, 0.04156044}, {-2, 3, -1, 0.04156044}, {3, 3, 1, 0.00732313},  {3, 3, -1, 0.00732313},
    {-3, 3, 1, 0.00732313}, {-3, 3, -1, 0.00732313}, {3, 3, 0, 0},           {-3, 3, 0, 0},
};

} // namespace

Scenario::Scenario(uint64_t number, std::string description, uint64_t pairedScenario)
    : Number(number),
      Description(std::move(description)),
      PairedScenario(pairedScenario),
      FuturesNumerator(0.0),
      FuturesDenominator(0.0),
      VolatilityShift(0.0),
      DeltaWeighting(0.0)
{
    // The lower bound also keeps number - 1 from wrapping at 0. Number 7 takes row 6: two thirds
    // of the range up, volatility up, weight 0.04156044. Any other number leaves the denominator
    // at 0.0, so check it before dividing.
    if (number >= 1 && number <= 16) {
        const ScenarioFactors& factors = kBuiltInFactors[number - 1];
        FuturesNumerator = factors.futuresNumerator;
        FuturesDenominator = factors.futuresDenominator;
        VolatilityShift = factors.volatilityShift;
        DeltaWeighting = factors.deltaWeighting;
    }
}

void Scenario::Write(std::ostream& out) const
{
    // Numbers are formatted by the line, not by the stream, so a host locale cannot group their
    // digits.
    RecordLine("15").Unsigned(Number).Quoted(Description).Unsigned(PairedScenario).WriteTo(out);
}

void Scenarios::Add(const Scenario& scenario)
{
    // Scenario has no default constructor, so operator[] of the map would not compile here.
    m_byNumber.insert_or_assign(scenario.Number, scenario);
    // Adding numbers 1, 2 and 2 leaves three scenarios in the list, which Count reports, but two
    // in the map.
    m_list.push_back(scenario);
}

uint64_t Scenarios::Count(bool mustBeInitialised) const
{
    if (m_list.empty() && mustBeInitialised) {
        ZEQ_THROW(Message(10).Arg("Uninitialised number of scenarios"));
    }
    return m_list.size();
}

uint64_t Scenarios::PairedIndex(int32_t index) const
{
    if (index < 0) {
        return 0;
    }
    // Index 4 looks up scenario 5; if that is paired with number 6, the result is index 5.
    const Scenario* scenario = Find(static_cast<uint64_t>(index) + 1);
    if (scenario != nullptr) {
        return scenario->PairedScenario - 1;
    }
    const std::string reason =
        "Can't find paired scenario for scenario " + ToString(index) + " assuming zero";
    LogWarning(Message(3).Arg(int32_t{0}).Arg(reason));
    LogNote(reason);
    return 0;
}

// The pointer leads into the map's own node: later calls of Add leave it valid, Clear does not.
const Scenario* Scenarios::Find(uint64_t number) const
{
    const auto entry = m_byNumber.find(number);
    return entry == m_byNumber.end() ? nullptr : &entry->second;
}

void Scenarios::Clear()
{
    m_list.clear();
    m_byNumber.clear();
}

} // namespace Tolvarin::Common
