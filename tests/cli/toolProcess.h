#ifndef ZEQ_TESTS_CLI_TOOLPROCESS_H
#define ZEQ_TESTS_CLI_TOOLPROCESS_H

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace ToolTest {

// How a run of the tool ended and what it wrote.
struct ToolRun {
    bool exited = false;  // ended by exit, not by a signal
    int status = -1;      // its exit status
    std::string out;      // standard output (on a terminal: everything the terminal showed)
    std::string err;      // standard error (empty on a terminal)
};

// Runs the tool with the arguments in a working folder, standard output and standard error on
// pipes, standard input empty.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& folder);

// The same with standard input, output and error on one pseudo-terminal. The terminal's line ends
// ("\r\n") are given back as "\n"; a lone "\r" stays.
ToolRun RunToolOnTerminal(const std::vector<std::string>& arguments, const std::string& folder);

// A fresh scratch folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes a file into the folder and returns its path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::string m_path;
};

using TestSupport::ReadFile;

// The bundled sample's files and its expected result rows.
std::string Sample(const std::string& name);

// The lines of a text without their line ends.
std::vector<std::string> Lines(const std::string& text);

} // namespace ToolTest

#endif
