#include "common/outputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/helpers.h"

namespace Tolvarin::Common {

namespace {

// Whether the path names something that exists and is not a regular file.
bool IsSpecialFile(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// Creates a new empty file beside the path and returns its name; empty when none can be made. It
// gets the permissions of the file it will replace, or those a new file of the path would get.
std::string CreateTemporaryBeside(const std::string& path)
{
    static uint64_t s_counter = 0;
    struct stat replaced {};
    const bool replaces = stat(path.c_str(), &replaced) == 0;
    // The name with the process id and a count added; a name too long for that gets a short hidden
    // one in the same folder.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string stem = path + "." + FormatInteger(getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + FormatUnsigned(++s_counter) + ".tmp";
        const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            if (replaces) {
                fchmod(descriptor, replaced.st_mode & 07777);
            }
            close(descriptor);
            return name;
        }
        if (errno == ENAMETOOLONG && stem.compare(0, folder.size() + 5, folder + ".zeq.") != 0) {
            stem = folder + ".zeq." + FormatInteger(getpid()) + ".";
        } else if (errno != EEXIST) {
            break;
        }
    }
    return std::string();
}

} // namespace

void RemoveIncompleteOutput(const std::string& path) noexcept
{
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        std::remove(path.c_str());
    }
}

bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool CloseOutput(std::ofstream& stream)
{
    if (!stream.is_open()) {
        return !stream.fail();
    }
    const bool written = static_cast<bool>(stream.flush());
    stream.close();
    return written && !stream.fail();
}

bool StagedOutput::Open(std::ofstream& stream, const std::string& path, std::ios::openmode mode)
{
    Discard();
    m_path = path;
    m_writtenPath = IsSpecialFile(path) ? path : CreateTemporaryBeside(path);
    if (m_writtenPath.empty()) {
        return false;
    }
    stream.open(m_writtenPath, mode | std::ios::out | std::ios::trunc);
    m_stream = &stream;
    if (!stream.is_open()) {
        Discard();
        return false;
    }
    return true;
}

bool StagedOutput::Publish()
{
    const bool staged = m_writtenPath != m_path;
    bool published = true;
    if (staged && std::rename(m_writtenPath.c_str(), m_path.c_str()) != 0) {
        std::remove(m_writtenPath.c_str());
        published = false;
    }
    m_stream = nullptr;
    m_writtenPath.clear();
    m_path.clear();
    return published;
}

void StagedOutput::Discard() noexcept
{
    if (m_stream != nullptr && m_stream->is_open()) {
        m_stream->close();
    }
    if (!m_writtenPath.empty() && m_writtenPath != m_path) {
        std::remove(m_writtenPath.c_str());
    }
    m_stream = nullptr;
    m_writtenPath.clear();
    m_path.clear();
}

} // namespace Tolvarin::Common
