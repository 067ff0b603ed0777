// What every fuzz target shares: a scratch folder of its own process, the reset of the library
// between inputs, the log read back from its XML file, and the checks that hold for every call.
#ifndef TOLVARIN_FUZZ_FUZZSUPPORT_H
#define TOLVARIN_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ZeqFuzz {

// Stops the process with the failed check and its detail, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* check, const std::string& detail);

#define ZEQ_FUZZ_CHECK(condition, detail)                \
    do {                                                 \
        if (!(condition)) {                              \
            ::ZeqFuzz::Fail(#condition, (detail));       \
        }                                                \
    } while (0)

// Whether a check that a known fault would break is on: its name is listed in the environment
// variable ZEQ_FUZZ_CHECKS (names separated by commas, or "all"). The gated checks:
//   finite        no figure in a result file is "nan" or "inf"
//   xml-control   the result XML and the log hold no control character but tab, line feed and
//                 carriage return
//   generated     a generation that succeeds writes a file the engine loads
//   partial       a generation that fails leaves no output file
bool Enabled(const char* check);

// The scratch folder of this process (made on first use, removed at exit) and a path in it.
const std::string& Scratch();
std::string Path(const std::string& name);

void WriteFile(const std::string& path, const uint8_t* data, size_t size);
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void Remove(const std::string& path);
// Every file under a folder by its path relative to the folder, with its content.
std::map<std::string, std::string> ReadFolder(const std::string& folder);
// An empty folder at the path (emptied when it exists).
void FreshFolder(const std::string& path);

// One log entry as the log file holds it.
struct LogEntry {
    std::string type;  // "INF", "WRN" or "ERR"
    uint32_t code;
    std::string text;
};

// Starts an input: the library as just loaded, its log going to a fresh log file in the scratch
// folder and nowhere else (no console echo).
void Begin();

// The entries the log file holds now; fails when the file is not a well-formed log.
std::vector<LogEntry> LogEntries();

// Checks what every call returns: 0, 1 or an id of the message table; 1 comes with the warning of
// message 1, an error id with its error entry, and every error entry logged since the entry at
// index from is of the message table and shows its text. Returns the entries. With the environment
// variable ZEQ_FUZZ_VERBOSE set, the call, its result and the log are printed.
std::vector<LogEntry> CheckResult(uint32_t result, const char* call, size_t from = 0);

// Whether the text is a well-formed XML document as the library writes them (elements, attributes,
// character data, CDATA sections, references); control characters are looked for only when
// controls is set. why gets the reason of a failure.
bool WellFormedXml(const std::string& text, bool controls, std::string& why);

// Fails unless every XML file of the map is well formed.
void CheckXmlFiles(const std::map<std::string, std::string>& files);

// The text with the creation stamps that differ from run to run blanked: the "Generated" element
// of the result XML and the creation date and time of a header record "10".
std::string WithoutStamps(const std::string& text);

// Fails unless the two runs wrote the same files with the same contents (stamps aside).
void CheckSameFiles(const std::map<std::string, std::string>& first,
                    const std::map<std::string, std::string>& second);

// Fails when a CSV result holds a figure that is not finite (gated: finite).
void CheckFiniteCsv(const std::map<std::string, std::string>& files);

// A seed file of the source tree (the fixtures), read.
std::string SourceFile(const std::string& relative);

} // namespace ZeqFuzz

#endif
