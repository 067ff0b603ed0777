#include "common/lineReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::FileHandling {

using Common::Message;

namespace {

const size_t kBlockSize = size_t(1) << 20;
// Counting reads smaller blocks, which stay in the processor's second-level cache.
const size_t kCountBlockSize = size_t(256) << 10;
// Buffers from this size on are mapped, so that they grow in place and go back to the system
// when released.
const size_t kMappedSize = size_t(2) << 20;

// Buffers to be filled whole from this size on are asked for in huge pages, which the system makes
// many times faster than as many small ones.
const size_t kHugeSize = size_t(64) << 20;
const size_t kHugePage = size_t(2) << 20;
const size_t kSmallPage = 4096;

size_t RoundToMappedSize(size_t size)
{
    return (size + kMappedSize - 1) / kMappedSize * kMappedSize;
}

// A mapping of size bytes (a multiple of kHugePage) at a huge-page boundary, advised to use huge
// pages, with every page made; null when the mapping cannot be had.
void* MapHuge(size_t size)
{
    void* data = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return nullptr;
    }
    // Trim the mapping to the aligned part.
    char* const start = static_cast<char*>(data);
    const uintptr_t address = reinterpret_cast<uintptr_t>(start);
    char* const aligned = start + ((kHugePage - address % kHugePage) % kHugePage);
    if (aligned > start) {
        ::munmap(start, static_cast<size_t>(aligned - start));
    }
    const size_t tail = kHugePage - static_cast<size_t>(aligned - start);
    if (tail > 0) {
        ::munmap(aligned + size, tail);
    }
#ifdef MADV_HUGEPAGE
    // Without the advice (or huge pages) the mapping still serves, in small pages.
    ::madvise(aligned, size, MADV_HUGEPAGE);
#endif
    // Make the pages now: one write per small page, which in huge pages faults once per huge page.
    for (size_t i = 0; i < size; i += kSmallPage) {
        aligned[i] = 0;
    }
    return aligned;
}

// 16 bytes at a time: each lane counts its line feeds in 8 bits for up to 255 steps. On x86 the
// processor's widest vectors are used where it has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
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

namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
uint16_t LineCheckOf(std::string_view line)
{
    // Fletcher-style sums over 8-byte words in four lanes (each word counted with its position),
    // then mixed into 15 bits. A line of 32 bytes or more ends with its last 32 bytes, overlapping
    // what was summed already, so that no branch depends on the length's remainder. The lanes are
    // one vector, summed a block at a time.
    typedef uint64_t Lanes __attribute__((vector_size(32)));
    const char* p = line.data();
    const size_t size = line.size();
    Lanes a = {size, 0, 0, 0};
    Lanes b = {0, 0, 0, 0};
    const auto add = [&](const char* block) {
        Lanes words;
        std::memcpy(&words, block, sizeof words);
        a += words;
        b += a;
    };
    if (size >= 32) {
        for (size_t i = 0; i + 32 <= size; i += 32) {
            add(p + i);
        }
        add(p + size - 32);
    } else {
        char block[32] = {};
        std::memcpy(block, p, size);
        add(block);
    }
    const uint64_t sumA = a[0] + (a[1] << 16 | a[1] >> 48) + (a[2] << 32 | a[2] >> 32) + (a[3] << 48 | a[3] >> 16);
    const uint64_t sumB = b[0] + (b[1] << 24 | b[1] >> 40) + (b[2] << 40 | b[2] >> 24) + (b[3] << 56 | b[3] >> 8);
    uint64_t h = (sumA ^ (sumB << 1 | sumB >> 63)) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
    return static_cast<uint16_t>((h ^ (h >> 17)) & 0x7FFF);
}

} // namespace

uint16_t LineCheck(std::string_view line)
{
    return LineCheckOf(line);
}

void ByteBuffer::Allocate(size_t size, bool large, bool fill)
{
    Release();
    if (large && size >= kMappedSize) {
        const size_t mapped = RoundToMappedSize(size);
        if (fill && mapped >= kHugeSize) {
            if (void* data = MapHuge(mapped)) {
                m_data = static_cast<char*>(data);
                m_size = mapped;
                m_mapped = true;
                return;
            }
        }
        // A buffer that will be filled whole gets its pages at once rather than one fault each.
        const int populate = fill ? MAP_POPULATE : 0;
        void* data = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
        if (data == MAP_FAILED) {
            throw std::bad_alloc();
        }
        m_data = static_cast<char*>(data);
        m_size = mapped;
        m_mapped = true;
        return;
    }
    m_data = new char[size];
    m_size = size;
    m_mapped = false;
}

void ByteBuffer::Grow(size_t size, size_t used)
{
    if (m_mapped) {
        const size_t mapped = RoundToMappedSize(size);
        void* data = ::mremap(m_data, m_size, mapped, MREMAP_MAYMOVE);
        if (data == MAP_FAILED) {
            throw std::bad_alloc();
        }
        m_data = static_cast<char*>(data);
        m_size = mapped;
        return;
    }
    ByteBuffer grown;
    grown.Allocate(size, true);
    if (used > 0) {
        std::memcpy(grown.m_data, m_data, used);
    }
    Swap(grown);
}

void ByteBuffer::Release()
{
    if (m_mapped) {
        ::munmap(m_data, m_size);
    } else {
        delete[] m_data;
    }
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}

void ByteBuffer::Swap(ByteBuffer& other)
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_mapped, other.m_mapped);
}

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
        // Room for the whole file, read into it block by block as the lines are asked for, so
        // that the lines being parsed are still in the processor's cache.
        struct stat status;
        size_t size = kBlockSize;
        if (::fstat(m_fd, &status) == 0 && status.st_size > 0) {
            size = static_cast<size_t>(status.st_size) + 1;
        }
        m_buffer.Allocate(size, true, true);
    } else if (m_buffer.Size() != kBlockSize) {
        m_buffer.Allocate(kBlockSize, false);
    }
}

void LineReader::Grow()
{
    m_buffer.Grow(m_buffer.Size() * 2, m_end);
}

void LineIndex::Grow()
{
    const size_t initial = 4096 * sizeof(LineSlot);
    m_slots.Grow(m_slots.Size() < initial ? initial : m_slots.Size() * 2, m_size * sizeof(LineSlot));
}

bool LineReader::Fill()
{
    if (m_atEnd) {
        return false;
    }
    // Keep the unread tail (a line cut by the block's end) at the start of the block.
    if (!m_kept && m_begin > 0) {
        const size_t tail = m_end - m_begin;
        std::memmove(m_buffer.Data(), m_buffer.Data() + m_begin, tail);
        m_bufferOffset += m_begin;
        m_begin = 0;
        m_end = tail;
    }
    if (m_end == m_buffer.Size()) {
        Grow();  // a line longer than the block, or a kept file that grew since it was measured
    }
    const size_t room = m_buffer.Size() - m_end;
    const size_t got = ReadSome(m_buffer.Data() + m_end, room < kBlockSize ? room : kBlockSize);
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    m_end += got;
    return true;
}

bool LineReader::NextAfterFill(const char*& line, size_t& length, uint64_t& offset, bool& lineFeed)
{
    if (m_buffer.Data() == nullptr) {
        return false;
    }
    for (;;) {
        const size_t searched = m_end - m_begin;  // none of the unread bytes is a line feed
        if (!Fill()) {
            if (m_begin == m_end) {
                return false;
            }
            line = m_buffer.Data() + m_begin;
            length = m_end - m_begin;
            offset = m_bufferOffset + m_begin;
            lineFeed = false;
            m_begin = m_end;
            return true;
        }
        if (TakeLine(searched, line, length, offset, lineFeed)) {
            return true;
        }
    }
}

void LineReader::Finish()
{
    if (!m_kept) {
        m_buffer.Release();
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
