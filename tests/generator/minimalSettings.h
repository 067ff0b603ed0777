#ifndef TOLVARIN_TESTS_GENERATOR_MINIMALSETTINGS_H
#define TOLVARIN_TESTS_GENERATOR_MINIMALSETTINGS_H

#include <map>
#include <string>

namespace GeneratorTest {

// The settings of a generation of the hand-written minimal input set (the files of the folder
// minimal, given with its path and a trailing "/"), every key the generator reads present, the
// output going to outputFile; no optional input, option dump or settlement price file.
inline std::map<std::string, std::string> MinimalSettings(const std::string& minimal, const std::string& outputFile)
{
    return {
        {"paramOverridesFile", ""},
        {"businessDate", "20240115"},
        {"imu", "0"},
        {"padt", "5"},
        {"ts", "50"},
        {"scenariosFile", minimal + "scenarios.csv"},
        {"outputFile", outputFile},
        {"nolvParameterFile", minimal + "nolv.csv"},
        {"interestRatesFile", ""},
        {"dividendsFile", ""},
        {"priceModelsFile", ""},
        {"optionDump", ""},
        {"spo", "0"},
        {"spoFile", ""},
        {"contractTypesFile", minimal + "contractTypes.csv"},
        {"currenciesFile", minimal + "currencies.csv"},
        {"marginGroupsFile", ""},
        {"marginRatiosFile", ""},
        {"chMarginRatiosFile", ""},
        {"productsFile", minimal + "products.csv"},
        {"contractsAndSettlementsFile", minimal + "contractsAndSettlements.csv"},
        {"positionAllocationFile", minimal + "positionAllocation.csv"},
        {"dnrimc", "0"},
        {"volShiftExpiry", ""},
        {"dayBasis", "a"},
        {"daysInYear", "365"},
        {"defaultInterestRate", ""},
        {"scenarioCap", ""},
    };
}

} // namespace GeneratorTest

#endif
