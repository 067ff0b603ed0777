// The generations the generator and settings targets run, and their checks.
#ifndef TOLVARIN_FUZZ_GENERATIONS_H
#define TOLVARIN_FUZZ_GENERATIONS_H

#include <cstdint>
#include <map>
#include <string>

namespace ZeqFuzz {

// The settings of a generation of the minimal input set of tests/data/generator/minimal, every key
// the generator reads present, with the option dump and the settlement price file on; the output
// files go to the scratch folder.
std::map<std::string, std::string> MinimalSettings();

// The settings as a settings string: key;value; for each.
std::string SettingsText(const std::map<std::string, std::string>& settings);

// Two generations with the settings string in a row, without a reset between them, then a load of
// what the first wrote. Besides the checks of every call: both return the same and write the same
// files; a failed generation leaves no output file (gated: partial); a successful one writes a file
// that the engine loads (gated: generated).
void CheckGenerations(const std::string& settings);

} // namespace ZeqFuzz

#endif
