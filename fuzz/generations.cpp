/*
 * Runs one generation twice from the same settings string, compares the outcomes, then loads the
 * generated parameter file into the engine. Both generations write to the same scratch paths, so
 * each one's files are read into memory before the next empties the folder. They share one log,
 * and mark carries the index of the first unchecked entry from one to the other.
 */
#include "fuzz/generations.h"

#include <unistd.h>

#include <cstddef>

#include "api/zeq.h"
#include "fuzz/fuzzSupport.h"
#include "tests/generator/minimalSettings.h"

namespace ZeqFuzz {

namespace {

std::string Minimal(const std::string& name)
{
    return std::string(ZEQ_SOURCE_DIR) + "/tests/data/generator/minimal/" + name;
}

// What a generation wrote into its folder.
std::map<std::string, std::string> Generate(const std::string& settings, uint32_t& result, size_t& mark)
{
    FreshFolder(Path("out"));
    Remove(Path("od.xml"));
    // Each generation counts its warnings from zero, so that the second is not affected by those
    // of the first.
    ZEQ_ResetWarningCount();
    // The option dump is written into the working folder: the scratch folder, for this call only
    // (libFuzzer reads its corpus folders by their relative paths).
    char previous[4096];
    // The old folder is fetched before the change, since the way back below depends on it.
    if (getcwd(previous, sizeof previous) == nullptr || chdir(Scratch().c_str()) != 0) {
        Fail("chdir", Scratch());
    }
    result = ZEQ_GenerateRiskArrayFile(settings.c_str());
    if (chdir(previous) != 0) {
        Fail("chdir", previous);
    }
    mark = CheckResult(result, "ZEQ_GenerateRiskArrayFile", mark).size();
    std::map<std::string, std::string> files = ReadFolder(Path("out"));
    // The dump lies beside the out folder, where ReadFolder does not see it; adding it here
    // includes it in the comparison.
    if (Exists(Path("od.xml"))) {
        files["od.xml"] = ReadFile(Path("od.xml"));
    }
    return files;
}

} // namespace

std::map<std::string, std::string> MinimalSettings()
{
    std::map<std::string, std::string> settings =
        GeneratorTest::MinimalSettings(Minimal(""), Path("out/riskParameters.csv"));
    settings["optionDump"] = "Y";
    settings["spo"] = "1";
    settings["spoFile"] = Path("out/settlementPrices.csv");
    return settings;
}

std::string SettingsText(const std::map<std::string, std::string>& settings)
{
    // The map iterates in key order, so optionDump = Y and spo = 1 give "optionDump;Y;spo;1;".
    std::string text;
    for (const auto& setting : settings) {
        text += setting.first + ";" + setting.second + ";";
    }
    return text;
}

void CheckGenerations(const std::string& settings)
{
    Begin();
    size_t mark = 0;
    uint32_t results[2] = {0, 0};
    const std::map<std::string, std::string> first = Generate(settings, results[0], mark);
    const std::map<std::string, std::string> second = Generate(settings, results[1], mark);
    ZEQ_FUZZ_CHECK(results[0] == results[1], "identical generations gave " + std::to_string(results[0]) + " and " +
                                                 std::to_string(results[1]));
    if (results[0] <= 1) {
        CheckSameFiles(first, second);
        CheckXmlFiles(first);
    } else if (Enabled("partial")) {
        // Generate emptied the folder beforehand, so a file found here comes from the second
        // generation.
        ZEQ_FUZZ_CHECK(!Exists(Path("out/riskParameters.csv")), "a failed generation left its output file");
    }
    if (results[0] > 1) {
        return;
    }
    // On disk is now the second generation's file, which replaced the first. The fresh log lets
    // CheckResult start at entry 0.
    Begin();
    const std::string output = Path("out/riskParameters.csv");
    const uint32_t loaded = ZEQ_LoadParameters(output.c_str(), false);
    CheckResult(loaded, "ZEQ_LoadParameters of the generated file");
    if (Enabled("generated")) {
        ZEQ_FUZZ_CHECK(loaded <= 1, "the generated file does not load:\n" + ReadFile(output));
    }
}

} // namespace ZeqFuzz
