#ifndef TOLVARIN_TESTS_ENGINE_POSITIONTESTSUPPORT_H
#define TOLVARIN_TESTS_ENGINE_POSITIONTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/logger.h"
#include "common/single.h"
#include "engine/engine.h"
#include "engine/positionSet.h"
#include "engineTestSupport.h"

namespace PositionTest {

using Tolvarin::Positions::PositionSet;

// The path of a fixture of the position tests.
inline std::string Fixture(const std::string& name)
{
    return EngineTest::TestDataPath("positions/" + name);
}

// The small risk parameter file of the position tests: business date 20100104, two scenarios,
// exchange EXA with position mappings on FUT F 20100301 0 (0.5 and 0.25) and on OPT C 20100301 at
// strike 100 (1.23456) and 110 (-0.00004).
inline std::string Parameters()
{
    return Fixture("params.csv");
}

inline Tolvarin::Calc::Engine& TheEngine()
{
    return Tolvarin::Common::Single<Tolvarin::Calc::Engine>::Instance();
}

// Each filed position of a set as "outputKey|account|line|split|values", in group and filing order.
inline std::vector<std::string> Describe(const PositionSet* set)
{
    std::vector<std::string> lines;
    if (set == nullptr) {
        return lines;
    }
    for (const auto& group : set->Positions()) {
        for (const auto& position : group.second) {
            lines.push_back(group.first.first + "|" + group.first.second + "|" + std::to_string(position.Line) + "|" +
                            (position.Split ? "S" : "-") + "|" + position.ToString());
        }
    }
    return lines;
}

// The internal position set's positions.
inline std::vector<std::string> OwnPositions()
{
    return Describe(TheEngine().OwnPositionSet());
}

// A log recorder that asks to abort at its n-th entry (counted from 1).
class AbortingRecorder : public EngineTest::LogRecorder {
public:
    explicit AbortingRecorder(size_t abortAt) : m_abortAt(abortAt) {}
    int32_t Invoke(uint32_t setId, uint32_t severity, uint32_t code, const char* message) override
    {
        LogRecorder::Invoke(setId, severity, code, message);
        return entries.size() == m_abortAt ? 1 : 0;
    }

private:
    size_t m_abortAt;
};

} // namespace PositionTest

#endif
