#ifndef ZEQ_CLI_MARGINCOMMAND_H
#define ZEQ_CLI_MARGINCOMMAND_H

#include <string>
#include <vector>

#include "libraryRun.h"

namespace ZeqTool {

// zeq margin: the options of a margin run on files.
struct MarginOptions {
    std::vector<std::string> parameterFiles;
    std::vector<std::string> positionFiles;
    bool full = false;           // keep the risk parameter files in memory instead of on demand
    bool quietMissing = false;   // a position whose strike has no risk array is only a note
    bool noMapping = false;      // positions are not split through the position mappings
    bool perFileKey = false;     // each position file gets result files of its own
    std::string outputBase;      // empty: the result files live in a temporary folder
    bool xml = false;
    bool nearestStrike = false;
    bool capWfpr = false;
    std::string dumpPath;
    bool csv = false;            // CSV even on a terminal
};

// Loads the files, runs the margin calculation and prints the result rows on standard output.
void RunMargin(LibraryRun& run, const MarginOptions& options);

} // namespace ZeqTool

#endif
