#ifndef TOLVARIN_TESTS_GENERATOR_GENERATORTESTSUPPORT_H
#define TOLVARIN_TESTS_GENERATOR_GENERATORTESTSUPPORT_H

#include <cmath>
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
#include "tests/generator/minimalSettings.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"
#include "tests/support/logRecorder.h"

namespace GeneratorTest {

// Severities a log callback receives.
constexpr uint32_t Note = 0;
constexpr uint32_t Warning = 1;
constexpr uint32_t Error = 2;

using TestSupport::LogEntry;
using TestSupport::LogRecorder;

// The path of a file of the hand-written minimal input set.
inline std::string Minimal(const std::string& name)
{
    return std::string(ZEQ_TEST_DATA_DIR) + "/generator/minimal/" + name;
}

using TestSupport::Fields;
using TestSupport::Lines;
using TestSupport::ReadFile;
using TestSupport::Records;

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

        settings = MinimalSettings(Minimal(""), Path("out.csv"));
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

// Half away from zero, as the library rounds money and ticks.
inline double Round(double x, double decimals)
{
    if (std::fabs(x) < 1e-8) {
        return 0.0;
    }
    const double p = std::pow(10.0, decimals);
    return (x < 0 ? -1.0 : 1.0) * std::floor(std::fabs(x) * p + 0.5) / p;
}

// The standard normal distribution by Abramowitz and Stegun 26.2.17.
inline double NormalCdf(double x)
{
    const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(x));
    const double poly = 0.31938153 * t - 0.356563782 * t * t + 1.781477937 * std::pow(t, 3) -
                        1.821255978 * std::pow(t, 4) + 1.330274429 * std::pow(t, 5);
    const double q = 0.398942280402 * std::exp(-0.5 * x * x) * poly;
    return x >= 0 ? 1.0 - q : q;
}

// Black-76 with a zero rate: value and delta.
inline double ZeroRateValue(bool call, double f, double k, double sigma, double t)
{
    const double d1 = (std::log(f / k) + sigma * sigma * 0.5 * t) / (std::sqrt(t) * sigma);
    const double d2 = d1 - std::sqrt(t) * sigma;
    return call ? NormalCdf(d1) * f - NormalCdf(d2) * k : NormalCdf(-d2) * k - NormalCdf(-d1) * f;
}

inline double ZeroRateDelta(bool call, double f, double k, double sigma, double t)
{
    const double d1 = (std::log(f / k) + sigma * sigma * 0.5 * t) / (std::sqrt(t) * sigma);
    return call ? NormalCdf(d1) : NormalCdf(d1) - 1.0;
}

// The sixteen standard scenarios: price move in thirds of the range, volatility direction, weight.
struct StandardScenario {
    double move;
    double volatility;
    double weight;
};
constexpr StandardScenario Standard[16] = {
    {0, 1, 0.16667362},    {0, -1, 0.16667362},   {1, 1, 0.11777963},  {1, -1, 0.11777963},
    {-1, 1, 0.11777963},   {-1, -1, 0.11777963},  {2, 1, 0.04156044},  {2, -1, 0.04156044},
    {-2, 1, 0.04156044},   {-2, -1, 0.04156044},  {3, 1, 0.00732313},  {3, -1, 0.00732313},
    {-3, 1, 0.00732313},   {-3, -1, 0.00732313},  {3, 0, 0},           {-3, 0, 0},
};

// The record "60" of a strike and type, split into its fields.
inline std::vector<std::string> RiskArray(const std::string& output, const std::string& strike, const std::string& type)
{
    for (const std::string& line : Records(output, "60")) {
        const std::vector<std::string> fields = Fields(line);
        if (fields[1] == strike && fields[2] == "\"" + type + "\"") {
            return fields;
        }
    }
    return {};
}


// An option series of the standard scenarios valued with the zero-rate Black-76 formula: the
// losses in ticks per scenario and the weighted sum of the deltas.
struct ExpectedOption {
    bool call = true;
    double strike = 50.0;
    double settlement = 0.0;
    double underlying = 50.0;
    double volatility = 0.30;
    double volatilityShift = 0.1;
    double range = 2.5;  // price range of a full move
    double time = 29.0 / 365.0;
    double lossCovered = 0.35;
    double extremePriceShift = 2.0;
    double tickDenominator = 100.0;

    std::vector<double> Losses(double* weightedDelta = nullptr) const
    {
        std::vector<double> losses;
        double delta = 0.0;
        for (int i = 0; i < 16; ++i) {
            const bool extreme = i >= 14;
            const double moveRange = extreme ? range * extremePriceShift : range;
            const double factor = extreme ? lossCovered : 1.0;
            const double sigma = volatility * (1.0 + Standard[i].volatility * volatilityShift);
            const double price = Standard[i].move / 3.0 * moveRange + underlying;
            const double value = ZeroRateValue(call, price, strike, sigma, time);
            delta += Standard[i].weight * ZeroRateDelta(call, price, strike, sigma, time);
            losses.push_back(Round((settlement - value) * factor * tickDenominator, 0));
        }
        if (weightedDelta != nullptr) {
            *weightedDelta = delta;
        }
        return losses;
    }
};

// The loss values of a record "60" as numbers.
inline std::vector<double> LossesOf(const std::vector<std::string>& riskArray)
{
    std::vector<double> losses;
    for (size_t i = 6; i < riskArray.size(); ++i) {
        losses.push_back(std::stod(riskArray[i]));
    }
    return losses;
}

} // namespace GeneratorTest

#endif
