#ifndef TOLVARIN_COMMON_SCENARIOS_H
#define TOLVARIN_COMMON_SCENARIOS_H

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Tolvarin::Common {

// One risk scenario: its number, description, the scenario paired with it and its four factors.
// The price move of a futures series under the scenario is FuturesNumerator / FuturesDenominator
// scanning ranges; VolatilityShift is the direction of the volatility move and DeltaWeighting the
// scenario's weight in the composite delta.
struct Scenario {
    // Sets the number, description and paired number, and the four factors from the built-in table
    // of scenarios 1 to 16 (0.0 for all four for any other number).
    Scenario(uint64_t number, std::string description, uint64_t pairedScenario);

    // Writes the delimited scenario record "15": 15,number,"description",paired and a line end, and
    // flushes the stream. The description reads back unchanged (quotes doubled, line breaks left out).
    void Write(std::ostream& out) const;

    uint64_t Number;
    std::string Description;
    uint64_t PairedScenario;
    double FuturesNumerator;
    double FuturesDenominator;
    double VolatilityShift;
    double DeltaWeighting;
};

// The process-wide scenario set (through Single<Scenarios>): the scenarios in the order added, and
// the same scenarios by number. Its count is the length of every loss-value array.
class Scenarios {
public:
    // Appends the scenario and stores it under its number, replacing an earlier scenario of that
    // number in the lookup (the list keeps both).
    void Add(const Scenario& scenario);

    // The number of scenarios added. Raises error 10 "Uninitialised number of scenarios" when there
    // are none and mustBeInitialised is set.
    uint64_t Count(bool mustBeInitialised) const;

    // The zero-based index of the scenario paired with the scenario at a zero-based index (sets
    // numbered 1, 2, 3 ... in order): the paired number minus 1, in unsigned arithmetic. A negative
    // index gives 0; an index whose scenario is missing logs warning 3 and a note and gives 0.
    uint64_t PairedIndex(int32_t index) const;

    // The scenario of a number (the later one when the number was added twice), or null.
    const Scenario* Find(uint64_t number) const;

    // The scenarios in the order added.
    const std::vector<Scenario>& List() const { return m_list; }

    // Removes every scenario (the margin engine, when it loads or unloads parameter files).
    void Clear();

private:
    std::vector<Scenario> m_list;
    std::map<uint64_t, Scenario> m_byNumber;
};

} // namespace Tolvarin::Common

#endif
