// The margin runs and the loaded-state checks the parameter and position targets share.
#ifndef TOLVARIN_FUZZ_MARGINRUNS_H
#define TOLVARIN_FUZZ_MARGINRUNS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace ZeqFuzz {

// Loads the risk parameter files of the sample and of the placement fixture on demand, checking
// each call; returns the number of log entries then.
size_t LoadFixtureParameters();

// Fails unless the engine holds no risk parameter file nor anything built from one.
void CheckNothingLoaded(const char* after);

// Two margin runs of the internal position set, each into a fresh folder, with CSV and XML result
// files and a position dump; checks each call (log entries from index mark on), the XML files and
// the figures, and that both runs return the same and write the same files. Returns the result
// and leaves the files of the first run in files.
uint32_t TwoMarginRuns(std::map<std::string, std::string>& files, size_t mark);

} // namespace ZeqFuzz

#endif
