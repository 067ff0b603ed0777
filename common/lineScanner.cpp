#include "common/lineScanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::FileHandling {

namespace {

const size_t kBlockSize = size_t(256) << 10;
// Files from this size on are read by a thread of their own.
const uint64_t kThreadedFrom = uint64_t(4) << 20;
// Kept files from this size on have their pages made ahead, this much at a time.
const uint64_t kPopulateFrom = uint64_t(16) << 20;
const size_t kPopulateChunk = size_t(4) << 20;
const unsigned kMostPopulators = 4;

[[noreturn]] void ThrowReadFailure(const std::string& path)
{
    ZEQ_THROW(Common::Message(10).Arg("Read failure in file: " + path));
}

// The line's first 8 bytes in memory order, zeros past its end.
inline uint64_t StartOf(const char* text, size_t length)
{
    uint64_t start = 0;
    if (length >= sizeof start) {
        std::memcpy(&start, text, sizeof start);
    } else {
        std::memcpy(&start, text, length);
    }
    return start;
}

} // namespace

uint64_t RegularFileSize(int fd)
{
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        return 0;
    }
    return static_cast<uint64_t>(status.st_size);
}

void LineScanner::Start(int fd, const std::string& path, bool keepAll, bool checks, LinesFound linesFound,
                        Classify classify)
{
    Finish();
    m_linesFound = std::move(linesFound);
    m_lineCount = 0;
    m_fd = fd;
    m_path = path;
    m_keepAll = keepAll;
    m_readOffset = 0;
    m_lineStart = 0;
    m_part.clear();
    m_atEnd = fd < 0;
    m_passEnded = false;
    m_started = true;
    m_kept.Release();

    const uint64_t size = RegularFileSize(fd);
    if (keepAll) {
        // Room for the whole file, read into it as the lines are asked for.
        m_kept.Allocate(size > 0 ? static_cast<size_t>(size) + 1 : kBlockSize, true);
    }
    m_threaded = size >= kThreadedFrom;
    m_checks = checks;
    m_classify = classify;
    m_lookOverWhileReading = true;
    if (!m_threaded) {
        return;
    }
    if (keepAll && size >= kPopulateFrom) {
        StartPopulating(static_cast<size_t>(size));
    }
    // Checking costs about what reading does: a second thread checks (and classifies) the lines read.
    const bool secondThread = checks || classify != nullptr;
    m_ring.Reset(secondThread);
    try {
        if (secondThread) {
            m_lookingOver = std::thread(&LineScanner::RunLookOver, this);
            m_lookOverWhileReading = false;
        }
        m_thread = std::thread(&LineScanner::Run, this);
    } catch (const std::system_error&) {
        // No thread to be had: the caller's thread reads, checks and classifies.
        StopThreads();
        m_threaded = false;
        m_lookOverWhileReading = true;
    }
}

const LineBatch* LineScanner::Next()
{
    if (!m_started) {
        return nullptr;
    }
    if (!m_threaded) {
        Block& block = m_ring.Slots()[0];
        if (m_passEnded) {
            return nullptr;
        }
        try {
            if (Produce(block)) {
                return &block.batch;
            }
        } catch (const ReadFailed&) {
            m_passEnded = true;
            ThrowReadFailure(m_path);
        } catch (...) {
            m_passEnded = true;
            throw;
        }
        m_passEnded = true;
        return nullptr;
    }
    Failure failure = Failure::None;
    if (Block* const block = m_ring.Take(failure)) {
        return &block->batch;
    }
    switch (failure) {
    case Failure::Read:
        ThrowReadFailure(m_path);
    case Failure::Memory:
        throw std::bad_alloc();
    case Failure::None:
        break;
    }
    return nullptr;
}

void LineScanner::StopThreads()
{
    m_ring.Stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_lookingOver.joinable()) {
        m_lookingOver.join();
    }
}

void LineScanner::Finish()
{
    StopThreads();
    StopPopulating();
    for (Block& block : m_ring.Slots()) {
        block.bytes.Release();
        block.batch.lines.Release();
    }
    m_part = std::string();
    m_started = false;
}

void LineScanner::Run()
{
    while (Block* const block = m_ring.Room()) {
        bool more = false;
        Failure failure = Failure::None;
        try {
            more = Produce(*block);
        } catch (const Stopped&) {
            return;
        } catch (const ReadFailed&) {
            failure = Failure::Read;
        } catch (const std::bad_alloc&) {
            failure = Failure::Memory;
        } catch (...) {
            failure = Failure::Read;
        }
        ScannedLines::Publish();
        if (!more) {
            m_ring.End(failure);
            return;
        }
        m_ring.Produced();
    }
}

void LineScanner::LookOver(ScannedLine& line, std::string_view text) const
{
    ScannedLines::SetPacked(line, line.LookedOver(m_checks ? LineCheck(text) : 0, m_classify != nullptr && m_classify(text)));
}

void LineScanner::RunLookOver()
{
    uint64_t lookedOver = 0;
    while (Block* const block = m_ring.ToLookOver()) {
        LineBatch& batch = block->batch;
        for (ScannedLine& line : batch.lines) {
            LookOver(line, batch.Text(line));
        }
        lookedOver += batch.lines.size();
        if (m_linesFound) {
            m_linesFound(lookedOver);
        }
        ScannedLines::Publish();
        m_ring.LookedOver();
    }
}

bool LineScanner::Produce(Block& block)
{
    block.batch.lines.clear();
    if (m_atEnd) {
        return false;
    }
    const bool more = m_keepAll ? ProduceKept(block) : ProduceStreamed(block);
    m_lineCount += block.batch.lines.size();
    // With a second thread, that thread tells the lines found, so that the reading does only reading.
    if (more && m_linesFound && m_lookOverWhileReading) {
        m_linesFound(m_lineCount);
    }
    return more;
}

size_t LineScanner::Read(char* to, size_t size, uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(m_fd, to, size, static_cast<off_t>(offset));
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno != EINTR) {
            throw ReadFailed();
        }
    }
}

void LineScanner::AddLine(const char* text, uint64_t length, bool lineFeed, ScannedLines& lines) const
{
    ScannedLine line;
    line.packed = length | uint64_t(lineFeed) << ScannedLine::kLineFeedBit;
    if (m_lookOverWhileReading) {
        const std::string_view view(text, static_cast<size_t>(length));
        line.packed = line.LookedOver(m_checks ? LineCheck(view) : 0, m_classify != nullptr && m_classify(view));
    }
    lines.Append(m_lineStart, StartOf(text, static_cast<size_t>(length)), line.packed);
}

void LineScanner::Split(const char* bytes, uint64_t bytesOffset, size_t from, size_t to, ScannedLines& lines)
{
    const char* p = bytes + from;
    const char* const end = bytes + to;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
        const uint64_t lineEnd = bytesOffset + static_cast<uint64_t>(p - bytes);
        const uint64_t length = lineEnd - m_lineStart;
        if (length > 0) {
            AddLine(bytes + (m_lineStart - bytesOffset), length, true, lines);
        }
        m_lineStart = lineEnd + 1;
        ++p;
    }
}

// At the end of the file: the line not ended by a line feed, if any, is the last one.
void LineScanner::EndLastLine(const char* bytes, uint64_t bytesOffset, ScannedLines& lines)
{
    m_atEnd = true;
    if (m_lineStart < m_readOffset) {
        AddLine(bytes + (m_lineStart - bytesOffset), m_readOffset - m_lineStart, false, lines);
        m_lineStart = m_readOffset;
    }
}

// The block holds the part line left by the block before, then as much of the file as it takes
// to end at least one line.
bool LineScanner::ProduceStreamed(Block& block)
{
    ScannedLines& lines = block.batch.lines;
    if (block.bytes.Size() < std::max(kBlockSize, m_part.size() + kBlockSize / 2)) {
        block.bytes.Allocate(std::max(kBlockSize, 2 * m_part.size()), false);
    }
    size_t used = m_part.size();
    std::memcpy(block.bytes.Data(), m_part.data(), used);
    const uint64_t blockOffset = m_lineStart;
    for (;;) {
        if (used == block.bytes.Size()) {
            block.bytes.Grow(2 * used, used);  // a line longer than the block
        }
        const size_t got = Read(block.bytes.Data() + used, std::min(block.bytes.Size() - used, kBlockSize), m_readOffset);
        if (got == 0) {
            EndLastLine(block.bytes.Data(), blockOffset, lines);
            m_part.clear();
            break;
        }
        m_readOffset += got;
        Split(block.bytes.Data(), blockOffset, used, used + got, lines);
        used += got;
        if (!lines.empty()) {
            const size_t start = static_cast<size_t>(m_lineStart - blockOffset);
            m_part.assign(block.bytes.Data() + start, used - start);
            break;
        }
    }
    block.batch.bytes = block.bytes.Data();
    block.batch.offset = blockOffset;
    return !lines.empty();
}

// The kept buffer holds the file from its start; each block reads on after what was read.
bool LineScanner::ProduceKept(Block& block)
{
    ScannedLines& lines = block.batch.lines;
    for (;;) {
        if (m_readOffset == m_kept.Size()) {
            GrowKept();  // the file grew since it was measured
        }
        const size_t at = static_cast<size_t>(m_readOffset);
        const size_t got = Read(m_kept.Data() + at, std::min(m_kept.Size() - at, kBlockSize), m_readOffset);
        if (got == 0) {
            EndLastLine(m_kept.Data(), 0, lines);
            break;
        }
        m_readOffset += got;
        Split(m_kept.Data(), 0, at, at + got, lines);
        if (!lines.empty()) {
            break;
        }
    }
    block.batch.bytes = m_kept.Data();
    block.batch.offset = 0;
    return !lines.empty();
}

// Growing may move the kept bytes: a reading thread waits until the caller holds no lines.
void LineScanner::GrowKept()
{
    if (m_threaded && !m_ring.AwaitAllReturned()) {
        throw Stopped();
    }
    StopPopulating();
    m_kept.Grow(2 * m_kept.Size(), static_cast<size_t>(m_readOffset));
}

void LineScanner::StartPopulating(size_t size)
{
    if (!m_kept.Mapped()) {
        return;
    }
    m_populateNext = 0;
    m_populateStop = false;
    m_populateEnd = size;
    const unsigned processors = std::thread::hardware_concurrency();
    const unsigned count = std::min(kMostPopulators, processors > 2 ? processors - 2 : 1u);
    for (unsigned i = 0; i < count; ++i) {
        try {
            m_populators.emplace_back(&LineScanner::Populate, this);
        } catch (const std::system_error&) {
            break;  // the reading makes the remaining pages itself
        }
    }
}

// Makes the pages of the kept buffer, chunk by chunk from its start, without writing to them.
void LineScanner::Populate()
{
    for (;;) {
        if (m_populateStop) {
            return;
        }
        const size_t from = m_populateNext.fetch_add(1) * kPopulateChunk;
        if (from >= m_populateEnd) {
            return;
        }
        if (!m_kept.Populate(from, std::min(from + kPopulateChunk, m_populateEnd))) {
            return;
        }
    }
}

void LineScanner::StopPopulating()
{
    m_populateStop = true;
    for (std::thread& populator : m_populators) {
        populator.join();
    }
    m_populators.clear();
}

void ScannedLines::Release()
{
    m_bytes.Release();
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void ScannedLines::Grow()
{
    const size_t capacity = m_capacity < 4096 ? 4096 : 2 * m_capacity;
    ByteBuffer grown;
    grown.Allocate(capacity * sizeof(ScannedLine), true);
    if (m_size > 0) {
        std::memcpy(grown.Data(), m_data, m_size * sizeof(ScannedLine));
    }
    m_bytes.Swap(grown);
    m_data = reinterpret_cast<ScannedLine*>(m_bytes.Data());
    m_capacity = capacity;
}

void ScannedLines::Append(uint64_t offset, uint64_t start, uint64_t packed)
{
    if (m_size == m_capacity) {
        Grow();
    }
    ScannedLine* const line = m_data + m_size++;
#if defined(__SSE2__) && defined(__x86_64__)
    _mm_stream_si64(reinterpret_cast<long long*>(&line->offset), static_cast<long long>(offset));
    _mm_stream_si64(reinterpret_cast<long long*>(&line->start), static_cast<long long>(start));
    _mm_stream_si64(reinterpret_cast<long long*>(&line->packed), static_cast<long long>(packed));
#else
    line->offset = offset;
    line->start = start;
    line->packed = packed;
#endif
}

void ScannedLines::SetPacked(ScannedLine& line, uint64_t packed)
{
#if defined(__SSE2__) && defined(__x86_64__)
    _mm_stream_si64(reinterpret_cast<long long*>(&line.packed), static_cast<long long>(packed));
#else
    line.packed = packed;
#endif
}

void ScannedLines::Publish()
{
#if defined(__SSE2__) && defined(__x86_64__)
    _mm_sfence();
#endif
}

namespace {

// Not under ThreadSanitizer, whose instrumented resolver of the clones would run before it is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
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

} // namespace Tolvarin::FileHandling
