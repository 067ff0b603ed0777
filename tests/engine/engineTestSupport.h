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

namespace EngineTest {

// The process-wide engine behind the exports.
inline Tolvarin::Calc::Engine& TheEngine()
{
    return Tolvarin::Common::Single<Tolvarin::Calc::Engine>::Instance();
}

// One log entry as the host's log callback received it.
struct LogEntry {
    uint32_t setId;
    uint32_t severity;  // 0 note, 1 warning, 2 error
    uint32_t code;
    std::string text;
};

// Every entry logged while it is registered (mask 7); returns abortAt's result at that call.
class LogRecorder : public ZEQ_LogCallbackBase {
public:
    LogRecorder() { ZEQ_RegisterLogCallback(this, 7); }
    ~LogRecorder() override { ZEQ_RegisterLogCallback(nullptr, 7); }

    int32_t Invoke(uint32_t setId, uint32_t severity, uint32_t code, const char* message) override
    {
        entries.push_back({setId, severity, code, message});
        return 0;
    }

    // The entries of a code and severity.
    std::vector<LogEntry> With(uint32_t severity, uint32_t code) const
    {
        std::vector<LogEntry> found;
        for (const LogEntry& entry : entries) {
            if (entry.severity == severity && entry.code == code) {
                found.push_back(entry);
            }
        }
        return found;
    }

    bool HasText(const std::string& text) const
    {
        for (const LogEntry& entry : entries) {
            if (entry.text == text) {
                return true;
            }
        }
        return false;
    }

    std::vector<LogEntry> entries;
};

// A directory of its own for the files one test writes, removed with its files at the end.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = ::testing::TempDir() + "zeqEngineXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        EXPECT_NE(made, nullptr);
        m_made = made != nullptr;
        m_path = m_made ? made : ".";
    }
    // Removes the directory with everything in it, the files the library wrote included.
    ~ScratchDirectory()
    {
        if (m_made) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return m_path; }

    // A subdirectory (relative name), made once.
    std::string Directory(const std::string& name)
    {
        const std::string path = m_path + "/" + name;
        mkdir(path.c_str(), 0700);
        return path;
    }

    // Writes the text as the file of that relative name and returns its path.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_path + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }

private:
    bool m_made = false;
    std::string m_path;
};

// The path of a file of the test data directory, name relative to it.
inline std::string TestDataPath(const std::string& name)
{
    return std::string(ZEQ_TEST_DATA_DIR) + "/" + name;
}

// The text of a file of the test data directory.
inline std::string ReadTestData(const std::string& name)
{
    std::ifstream in(TestDataPath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text (line feeds removed, carriage returns kept) without those that begin with
// the prefix, joined again by line feeds.
inline std::string WithoutRecords(const std::string& text, const std::string& prefix)
{
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        if (line.compare(0, prefix.size(), prefix) != 0) {
            kept += line;
            kept += '\n';
        }
        start = end + 1;
    }
    return kept;
}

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
