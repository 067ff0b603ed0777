// A generation of the minimal input set with one input file replaced by the input: its first byte
// picks the file (modulo the number of input files), the rest is the file's content. The checks are
// those of CheckGenerations.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz/fuzzSupport.h"
#include "fuzz/generations.h"

using namespace ZeqFuzz;

namespace {

const char* const kInputKeys[] = {
    "scenariosFile",    "nolvParameterFile",      "contractTypesFile",      "currenciesFile",
    "productsFile",     "contractsAndSettlementsFile", "positionAllocationFile", "paramOverridesFile",
    "interestRatesFile", "dividendsFile",         "priceModelsFile",        "marginGroupsFile",
    "marginRatiosFile", "chMarginRatiosFile",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const char* key = kInputKeys[data[0] % std::size(kInputKeys)];
    const std::string input = Path("input.csv");
    WriteFile(input, data + 1, size - 1);
    std::map<std::string, std::string> settings = MinimalSettings();
    settings[key] = input;
    CheckGenerations(SettingsText(settings));
    return 0;
}
