#ifndef ZEQ_CLI_GENERATECOMMAND_H
#define ZEQ_CLI_GENERATECOMMAND_H

#include <string>
#include <vector>

#include "libraryRun.h"

namespace ZeqTool {

// zeq generate: the generator's settings from a file, the library's settings string and
// key=value options, later ones replacing earlier ones in that order.
struct GenerateOptions {
    std::vector<std::string> settingsFiles;  // one key=value a line, "#" comment lines
    std::string settingsString;              // "key;value;key;value;..."
    std::vector<std::string> settings;       // key=value
};

// Builds the settings string; false with the reason when a setting cannot be used.
bool BuildSettings(const GenerateOptions& options, std::string& settings, std::string& problem);

// Runs the generation and prints on standard output the risk parameter file it wrote and, when
// the option dump was asked for, od.xml.
void RunGenerate(LibraryRun& run, const std::string& settings);

} // namespace ZeqTool

#endif
