#ifndef TOLVARIN_COMMON_OUTPUTFILE_H
#define TOLVARIN_COMMON_OUTPUTFILE_H

#include <fstream>
#include <ios>
#include <string>

namespace Tolvarin::Common {

// Removes the file of the path when it is a regular file, so that an output that could not be
// written completely is not taken for a complete one. Anything else (a device such as /dev/full,
// a pipe, a link) is left alone.
void RemoveIncompleteOutput(const std::string& path) noexcept;

// Whether the path names a regular file, following links.
bool IsRegularFile(const std::string& path);

// Closes the stream; false when a write to it or the close failed (a full disk shows here).
bool CloseOutput(std::ofstream& stream);

// An output file that exists under its name only once it is complete. The stream writes to a
// temporary file beside the named one, which Publish renames to the name and Discard removes.
// A path that names an existing file other than a regular one (a device, a pipe, a link) is
// written directly: it cannot be replaced, and its failure is still reported.
class StagedOutput {
public:
    StagedOutput() = default;
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput() { Discard(); }

    // Opens the stream for the file of the path with the mode (out and trunc are added); false
    // when the file cannot be created. An earlier staged file is discarded first.
    bool Open(std::ofstream& stream, const std::string& path, std::ios::openmode mode);

    // The path given to Open, until the file is published or discarded; else empty.
    const std::string& Path() const { return m_path; }

    // The name the stream writes to: the temporary file, or the path itself.
    const std::string& WrittenPath() const { return m_writtenPath; }

    // Gives the written file its name (the stream must be closed); false when that fails, the
    // temporary file being removed then.
    bool Publish();

    // Closes the stream when it is still open and removes the temporary file; the named file stays
    // as it was. Does nothing once published.
    void Discard() noexcept;

private:
    std::ofstream* m_stream = nullptr;
    std::string m_path;
    std::string m_writtenPath;
};

} // namespace Tolvarin::Common

#endif
