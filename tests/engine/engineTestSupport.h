#ifndef TOLVARIN_TESTS_ENGINE_ENGINETESTSUPPORT_H
#define TOLVARIN_TESTS_ENGINE_ENGINETESTSUPPORT_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/single.h"
#include "engine/engine.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"
#include "tests/support/logRecorder.h"

namespace EngineTest {

// The process-wide engine behind the exports.
inline Tolvarin::Calc::Engine& TheEngine()
{
    return Tolvarin::Common::Single<Tolvarin::Calc::Engine>::Instance();
}

using TestSupport::LogEntry;
using TestSupport::LogRecorder;
using TestSupport::ReadTestData;
using TestSupport::ScratchDirectory;
using TestSupport::TestDataPath;
using TestSupport::WithoutRecords;

// A delimited header record "10": file type, format version and number of scenarios.
inline std::string HeaderRecord(const std::string& fileType, int formatVersion, int numberOfScenarios)
{
    return "10,\"" + fileType + "\"," + std::to_string(formatVersion) + ",20240115,\"F\",20240115,120000," +
           std::to_string(numberOfScenarios) + "\n";
}

// Delimited scenario records "15" numbered 1 to count, paired 1-2, 3-4, ...
inline std::string ScenarioRecords(int count)
{
    std::string text;
    for (int number = 1; number <= count; ++number) {
        const int paired = number % 2 == 1 ? number + 1 : number - 1;
        text += "15," + std::to_string(number) + ",\"Scenario " + std::to_string(number) + "\"," +
                std::to_string(paired) + "\n";
    }
    return text;
}

// A small delimited version 5 file with 16 scenarios, one margin group and one exchange.
inline std::string MinimalFile(const std::string& exchangeCode)
{
    return HeaderRecord("R", 5, 16) + ScenarioRecords(16) + "16,\"MG1\",\"Main\"\n" + "20,\"" + exchangeCode +
           "\",\"Exchange\",\"F\"\n";
}

} // namespace EngineTest

#endif
