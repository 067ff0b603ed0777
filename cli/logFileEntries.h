#ifndef ZEQ_CLI_LOGFILEENTRIES_H
#define ZEQ_CLI_LOGFILEENTRIES_H

#include <cstdint>
#include <functional>
#include <string>

namespace ZeqTool {

// The entries a library call adds to its XML log file. While a log file is open and no log
// callback is registered, the library writes entries to the file only; the tool reads back what
// one call appended, so that the entries also reach the console.
class LogFileEntries {
public:
    using Receiver = std::function<void(uint32_t severity, uint32_t code, const std::string& text)>;

    // The log file as the library names it: the name with ".xml" appended.
    explicit LogFileEntries(std::string path) : m_path(std::move(path)) {}

    // Marks the place where the next entry will go: before the closing "</Log>" or at the end.
    void Mark();

    // Hands every entry written since the mark to the receiver, in order.
    void ReadNew(const Receiver& receiver) const;

private:
    std::string m_path;
    uint64_t m_offset = 0;
};

} // namespace ZeqTool

#endif
