#include "common/lineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::FileHandling {

using Common::Message;

namespace {

const size_t kBlockSize = size_t(1) << 20;

[[noreturn]] void ThrowReadFailure(const std::string& path)
{
    ZEQ_THROW(Message(10).Arg("Read failure in file: " + path));
}

} // namespace

LineReader::~LineReader()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool LineReader::Open(const std::string& path)
{
    m_path = path;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        return false;
    }
    struct stat status;
    if (::fstat(m_fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

size_t LineReader::ReadSome(char* to, size_t size)
{
    for (;;) {
        const ssize_t got = ::pread(m_fd, to, size, static_cast<off_t>(m_bufferOffset + m_end));
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno != EINTR) {
            ThrowReadFailure(m_path);
        }
    }
}

uint64_t LineReader::CountLineFeeds()
{
    if (m_fd < 0) {
        return 0;
    }
    std::unique_ptr<char[]> block(new char[kBlockSize]);
    uint64_t count = 0;
    uint64_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(m_fd, block.get(), kBlockSize, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowReadFailure(m_path);
        }
        if (got == 0) {
            return count;
        }
        const char* p = block.get();
        const char* end = p + got;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            ++count;
            ++p;
        }
        offset += static_cast<uint64_t>(got);
    }
}

void LineReader::Start(bool keepAll)
{
    m_kept = keepAll;
    m_begin = 0;
    m_end = 0;
    m_bufferOffset = 0;
    m_atEnd = false;
    if (m_fd < 0) {
        m_atEnd = true;
        return;
    }
    if (keepAll) {
        ReadAll();
    } else if (m_capacity != kBlockSize || !m_buffer) {
        m_buffer.reset(new char[kBlockSize]);
        m_capacity = kBlockSize;
    }
}

void LineReader::ReadAll()
{
    struct stat status;
    size_t capacity = kBlockSize;
    if (::fstat(m_fd, &status) == 0 && status.st_size > 0) {
        capacity = static_cast<size_t>(status.st_size) + 1;
    }
    m_buffer.reset(new char[capacity]);
    m_capacity = capacity;
    for (;;) {
        if (m_end == m_capacity) {
            Grow();  // the file grew since it was measured
        }
        const size_t got = ReadSome(m_buffer.get() + m_end, m_capacity - m_end);
        if (got == 0) {
            break;
        }
        m_end += got;
    }
    m_atEnd = true;
}

void LineReader::Grow()
{
    const size_t larger = m_capacity * 2;
    std::unique_ptr<char[]> grown(new char[larger]);
    std::memcpy(grown.get(), m_buffer.get(), m_end);
    m_buffer.swap(grown);
    m_capacity = larger;
}

bool LineReader::Fill()
{
    if (m_atEnd) {
        return false;
    }
    // Keep the unread tail (a line cut by the block's end) at the start of the buffer.
    if (m_begin > 0) {
        const size_t tail = m_end - m_begin;
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, tail);
        m_bufferOffset += m_begin;
        m_begin = 0;
        m_end = tail;
    }
    if (m_end == m_capacity) {
        Grow();  // one line longer than the block
    }
    const size_t got = ReadSome(m_buffer.get() + m_end, m_capacity - m_end);
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    m_end += got;
    return true;
}

bool LineReader::Next(std::string_view& line, uint64_t& offset, bool& lineFeed)
{
    if (!m_buffer) {
        return false;
    }
    size_t searched = 0;  // bytes of this line already searched for its line feed
    for (;;) {
        const char* start = m_buffer.get() + m_begin;
        const size_t available = m_end - m_begin;
        const void* found = std::memchr(start + searched, '\n', available - searched);
        if (found != nullptr) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(found) - start);
            line = std::string_view(start, length);
            offset = m_bufferOffset + m_begin;
            lineFeed = true;
            m_begin += length + 1;
            return true;
        }
        searched = available;
        if (!Fill()) {
            if (m_begin == m_end) {
                return false;
            }
            line = std::string_view(m_buffer.get() + m_begin, m_end - m_begin);
            offset = m_bufferOffset + m_begin;
            lineFeed = false;
            m_begin = m_end;
            return true;
        }
    }
}

void LineReader::Finish()
{
    if (!m_kept) {
        m_buffer.reset();
        m_capacity = 0;
    }
}

bool LineReader::ReadAt(uint64_t offset, uint32_t length, bool lineFeed, std::string& out) const
{
    if (m_fd < 0) {
        return false;
    }
    // One byte more than the line: its line feed, or nothing at the end of the file.
    const size_t wanted = static_cast<size_t>(length) + 1;
    out.resize(wanted);
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(m_fd, &out[got], wanted - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowReadFailure(m_path);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    const bool ended = lineFeed ? (got == wanted && out[length] == '\n') : got == length;
    out.resize(std::min(got, static_cast<size_t>(length)));
    return ended && std::memchr(out.data(), '\n', out.size()) == nullptr;
}

} // namespace Tolvarin::FileHandling
