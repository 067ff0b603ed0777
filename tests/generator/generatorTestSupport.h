#ifndef TOLVARIN_TESTS_GENERATOR_GENERATORTESTSUPPORT_H
#define TOLVARIN_TESTS_GENERATOR_GENERATORTESTSUPPORT_H

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "api/zeq.h"

namespace GeneratorTest {

// Severities a log callback receives.
constexpr uint32_t Note = 0;
constexpr uint32_t Warning = 1;
constexpr uint32_t Error = 2;

// One log entry as the host's log callback received it.
struct LogEntry {
    uint32_t severity;
    uint32_t code;
    std::string text;
};

// Every entry logged while it is registered.
class LogRecorder : public ZEQ_LogCallbackBase {
public:
    LogRecorder() { ZEQ_RegisterLogCallback(this, 7); }
    ~LogRecorder() override { ZEQ_RegisterLogCallback(nullptr, 7); }

    int32_t Invoke(uint32_t, uint32_t severity, uint32_t code, const char* message) override
    {
        entries.push_back({severity, code, message});
        return 0;
    }

    // The texts of the entries of a severity and code, in order.
    std::vector<std::string> Texts(uint32_t severity, uint32_t code) const
    {
        std::vector<std::string> texts;
        for (const LogEntry& entry : entries) {
            if (entry.severity == severity && entry.code == code) {
                texts.push_back(entry.text);
            }
        }
        return texts;
    }

    bool Has(uint32_t severity, uint32_t code, const std::string& text) const
    {
        for (const LogEntry& entry : entries) {
            if (entry.severity == severity && entry.code == code && entry.text == text) {
                return true;
            }
        }
        return false;
    }

    // The position of the first entry with the text, or -1.
    int IndexOf(const std::string& text) const
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].text == text) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::vector<LogEntry> entries;
};

// The path of a file of the hand-written minimal input set.
inline std::string Minimal(const std::string& name)
{
    return std::string(ZEQ_TEST_DATA_DIR) + "/generator/minimal/" + name;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// The lines of a text that begin with a record code and a comma.
inline std::vector<std::string> Records(const std::string& text, const std::string& code)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(text)) {
        if (line.compare(0, code.size() + 1, code + ",") == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// The comma-separated values of a line (no quotes handled).
inline std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == ',') {
        fields.push_back("");
    }
    return fields;
}

// A generation in a scratch directory of its own, which is also the working directory (the option
// dump and the default output names go there). The settings start as those of the minimal input
// set, every key the generator reads present; a test replaces values or input files.
class GeneratorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "zeqGeneratorXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        m_directory = buffer.data();
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        m_previousDirectory = previous;
        ASSERT_EQ(chdir(m_directory.c_str()), 0);

        settings = {
            {"paramOverridesFile", ""},
            {"businessDate", "20240115"},
            {"imu", "0"},
            {"padt", "5"},
            {"ts", "50"},
            {"scenariosFile", Minimal("scenarios.csv")},
            {"outputFile", Path("out.csv")},
            {"nolvParameterFile", Minimal("nolv.csv")},
            {"interestRatesFile", ""},
            {"dividendsFile", ""},
            {"priceModelsFile", ""},
            {"optionDump", ""},
            {"spo", "0"},
            {"spoFile", ""},
            {"contractTypesFile", Minimal("contractTypes.csv")},
            {"currenciesFile", Minimal("currencies.csv")},
            {"marginGroupsFile", ""},
            {"marginRatiosFile", ""},
            {"chMarginRatiosFile", ""},
            {"productsFile", Minimal("products.csv")},
            {"contractsAndSettlementsFile", Minimal("contractsAndSettlements.csv")},
            {"positionAllocationFile", Minimal("positionAllocation.csv")},
            {"dnrimc", "0"},
            {"volShiftExpiry", ""},
            {"dayBasis", "a"},
            {"daysInYear", "365"},
            {"defaultInterestRate", ""},
            {"scenarioCap", ""},
        };
    }

    void TearDown() override
    {
        ASSERT_EQ(chdir(m_previousDirectory.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }

    // A file of the scratch directory.
    std::string Path(const std::string& name) const { return m_directory + "/" + name; }

    // Writes an input file into the scratch directory and makes the setting name it.
    std::string Input(const std::string& key, const std::string& name, const std::string& text)
    {
        const std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        out << text;
        settings[key] = path;
        return path;
    }

    // The settings string: every pair as key;value;.
    std::string SettingsText() const
    {
        std::string text;
        for (const auto& setting : settings) {
            text += setting.first + ";" + setting.second + ";";
        }
        return text;
    }

    uint32_t Generate() { return ZEQ_GenerateRiskArrayFile(SettingsText().c_str()); }

    // The risk parameter file written.
    std::string Output() const { return ReadFile(settings.at("outputFile")); }

    std::map<std::string, std::string> settings;

private:
    std::string m_directory;
    std::string m_previousDirectory;
};

// The NOLV file of the minimal input set with more rows after its own.
inline std::string MinimalNolvWith(const std::string& rows)
{
    return ReadFile(Minimal("nolv.csv")) + rows;
}

} // namespace GeneratorTest

#endif
