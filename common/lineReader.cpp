#include "common/lineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::FileHandling {

using Common::Message;

namespace {

// Counting reads smaller blocks, which stay in the processor's second-level cache.
const size_t kCountBlockSize = size_t(256) << 10;

// 16 bytes at a time: each lane counts its line feeds in 8 bits for up to 255 steps. On x86 the
// processor's widest vectors are used where it has them.
// Not under ThreadSanitizer, whose instrumented resolver of the clones would run before it is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
uint64_t CountLineFeedsIn(const char* bytes, size_t size)
{
    typedef signed char Lanes __attribute__((vector_size(16)));
    const Lanes lineFeeds = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                             '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
    uint64_t count = 0;
    size_t i = 0;
    while (size - i >= 16) {
        Lanes sums = {};
        const size_t steps = std::min<size_t>((size - i) / 16, 255);
        for (size_t step = 0; step < steps; ++step, i += 16) {
            Lanes chunk;
            std::memcpy(&chunk, bytes + i, 16);
            sums -= (chunk == lineFeeds);  // a match is -1 in its lane
        }
        for (int lane = 0; lane < 16; ++lane) {
            count += static_cast<unsigned char>(sums[lane]);
        }
    }
    for (; i < size; ++i) {
        count += bytes[i] == '\n';
    }
    return count;
}

[[noreturn]] void ThrowReadFailure(const std::string& path)
{
    ZEQ_THROW(Message(10).Arg("Read failure in file: " + path));
}

} // namespace

LineReader::~LineReader()
{
    m_scanner.Finish();  // no read of the descriptor after it is closed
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

uint64_t LineReader::CountLineFeeds() const
{
    if (m_fd < 0) {
        return 0;
    }
    std::unique_ptr<char[]> block(new char[kCountBlockSize]);
    uint64_t count = 0;
    uint64_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(m_fd, block.get(), kCountBlockSize, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowReadFailure(m_path);
        }
        if (got == 0) {
            return count;
        }
        count += CountLineFeedsIn(block.get(), static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
}

void LineReader::Start(bool keepAll, bool checks, LineScanner::LinesFound linesFound, LineScanner::Classify classify)
{
    m_kept = keepAll;
    m_scanner.Start(m_fd, m_path, keepAll, checks, std::move(linesFound), classify);
}

void LineIndex::Grow()
{
    const size_t initial = 4096 * sizeof(LineSlot);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.Grow(m_slots.Size() < initial ? initial : m_slots.Size() * 2, m_size * sizeof(LineSlot));
}

void LineIndex::Reserve(size_t slots)
{
    if (m_size == 0 && slots * sizeof(LineSlot) > m_slots.Size()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slots.Allocate(slots * sizeof(LineSlot), true);
        m_prepared = 0;
    }
}

void LineIndex::PrepareFor(uint64_t slots)
{
    // A little more than asked, so that the pages are there before the lines of the next block.
    const uint64_t ahead = uint64_t(1) << 16;
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>((slots + ahead) * sizeof(LineSlot), m_slots.Size()));
    if (wanted > m_prepared && m_slots.Populate(m_prepared, wanted)) {
        m_prepared = wanted;
    }
}

uint64_t LineReader::Size() const
{
    return RegularFileSize(m_fd);
}

void LineReader::ReadRange(uint64_t offset, size_t length, std::string& out) const
{
    out.resize(length);
    size_t got = 0;
    while (m_fd >= 0 && got < length) {
        const ssize_t n = ::pread(m_fd, &out[got], length - got, static_cast<off_t>(offset + got));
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
    out.resize(got);
}

bool LineReader::ReadAt(uint64_t offset, uint32_t length, bool lineFeed, std::string& out) const
{
    if (m_fd < 0) {
        return false;
    }
    // One byte more than the line: its line feed, or nothing at the end of the file.
    ReadRange(offset, static_cast<size_t>(length) + 1, out);
    const size_t got = out.size();
    const bool ended = lineFeed ? (got == length + size_t(1) && out[length] == '\n') : got == length;
    out.resize(std::min(got, static_cast<size_t>(length)));
    return ended && std::memchr(out.data(), '\n', out.size()) == nullptr;
}

} // namespace Tolvarin::FileHandling
