// The sequential pass over a record file: the file read in blocks, split into its non-empty lines,
// and each line's bytes checked, ahead of the caller. Large files are read by a thread of their
// own while the caller works on the lines found before, so that reading costs the caller nothing;
// small ones are read on the caller's thread, in the same blocks.
#ifndef TOLVARIN_COMMON_LINESCANNER_H
#define TOLVARIN_COMMON_LINESCANNER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/blockRing.h"
#include "common/byteBuffer.h"

namespace Tolvarin::FileHandling {

// One non-empty line: the file offset of its first byte, its first 8 bytes (zeros past its end),
// its length (a line feed ending it is not part of it; a carriage return before the line feed
// is), whether a line feed ended it, the check of its bytes (LineCheck) when the pass makes
// checks, and what the pass's classifier said of it when it has one. The first bytes let a reader recognise the line without touching its bytes, which the
// reading thread has just written.
struct ScannedLine {
    uint64_t offset;
    uint64_t start;
    uint64_t packed;   // the length, the line feed bit, the class bit, then the check in the top 16 bits

    static constexpr unsigned kLineFeedBit = 46;
    static constexpr unsigned kClassBit = 47;
    static constexpr unsigned kCheckShift = 48;

    uint64_t Length() const { return packed & ((uint64_t(1) << kLineFeedBit) - 1); }
    bool LineFeed() const { return (packed >> kLineFeedBit & 1) != 0; }
    bool Class() const { return (packed >> kClassBit & 1) != 0; }
    uint16_t Check() const { return static_cast<uint16_t>(packed >> kCheckShift); }
    uint64_t LookedOver(uint16_t check, bool lineClass) const
    {
        return (packed & ((uint64_t(1) << kClassBit) - 1)) | uint64_t(lineClass) << kClassBit | uint64_t(check) << kCheckShift;
    }
};

// The lines of a batch, in an array that the reading thread writes with stores that bypass the
// caches: the array goes round between threads, and a store that needed the line from the cache
// of the processor that read it last would wait for it.
class ScannedLines {
public:
    ScannedLines() = default;
    ScannedLines(const ScannedLines&) = delete;
    ScannedLines& operator=(const ScannedLines&) = delete;

    ScannedLine* begin() { return m_data; }
    ScannedLine* end() { return m_data + m_size; }
    const ScannedLine* begin() const { return m_data; }
    const ScannedLine* end() const { return m_data + m_size; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const ScannedLine& operator[](size_t index) const { return m_data[index]; }

    void clear() { m_size = 0; }
    void Release();
    void Append(uint64_t offset, uint64_t start, uint64_t packed);
    // The looked-over word of a line, written as Append writes.
    static void SetPacked(ScannedLine& line, uint64_t packed);
    // Makes the stores above visible before the batch is handed on.
    static void Publish();

private:
    void Grow();

    ByteBuffer m_bytes;
    ScannedLine* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Lines found together, in file order, with the bytes that hold them.
struct LineBatch {
    const char* bytes = nullptr;   // the byte at file offset `offset`
    uint64_t offset = 0;
    ScannedLines lines;

    std::string_view Text(const ScannedLine& line) const
    {
        return std::string_view(bytes + (line.offset - offset), static_cast<size_t>(line.Length()));
    }
};

// The size of an open regular file now; 0 for anything else.
uint64_t RegularFileSize(int fd);

// A 15-bit check of a line's bytes (a fast multiplicative hash, not a cryptographic one).
uint16_t LineCheck(std::string_view line);

class LineScanner {
public:
    LineScanner() = default;
    ~LineScanner() { Finish(); }
    LineScanner(const LineScanner&) = delete;
    LineScanner& operator=(const LineScanner&) = delete;

    // Told, on a thread of the pass, how many lines the pass has found so far, after each block.
    using LinesFound = std::function<void(uint64_t)>;
    // Says one thing of a line, for the reader to know without looking at the line again.
    using Classify = bool (*)(std::string_view line);

    // Begins a pass from the start of the open file (path names it in errors). With keepAll every
    // byte read stays in memory (Kept), so that after the pass the whole file is there; with checks
    // every line gets its check, and with a classifier its class.
    void Start(int fd, const std::string& path, bool keepAll, bool checks, LinesFound linesFound = LinesFound(),
               Classify classify = nullptr);

    // The next lines of the pass; null at the end of the file. The batch, and with it the bytes of
    // a file not kept, stays valid until the next call. A read error raises error 10 and a buffer
    // that cannot be had std::bad_alloc, once the lines read before it have been handed out.
    const LineBatch* Next();

    // Ends the pass (also one left before its end) and frees its blocks; kept bytes stay.
    void Finish();

    // The bytes read, from the start of the file, when the pass keeps them.
    const char* Kept() const { return m_kept.Data(); }

private:
    static constexpr size_t kRing = 8;
    enum class Failure { None, Read, Memory };
    struct Stopped {};
    struct ReadFailed {};

    struct Block {
        ByteBuffer bytes;   // the lines of a file not kept, after the part line of the block before
        LineBatch batch;
    };

    // The reading side: fills the block with the next lines; false at the end of the file.
    bool Produce(Block& block);
    bool ProduceStreamed(Block& block);
    bool ProduceKept(Block& block);
    size_t Read(char* to, size_t size, uint64_t offset);
    void AddLine(const char* text, uint64_t length, bool lineFeed, ScannedLines& lines) const;
    void EndLastLine(const char* bytes, uint64_t bytesOffset, ScannedLines& lines);
    void Split(const char* bytes, uint64_t bytesOffset, size_t from, size_t to, ScannedLines& lines);
    void GrowKept();
    void Run();
    void RunLookOver();
    void LookOver(ScannedLine& line, std::string_view text) const;
    void StopThreads();
    void StartPopulating(size_t size);
    void Populate();
    void StopPopulating();

    int m_fd = -1;
    std::string m_path;
    bool m_keepAll = false;
    bool m_checks = false;
    Classify m_classify = nullptr;
    bool m_lookOverWhileReading = false;   // otherwise a second thread checks and classifies
    bool m_threaded = false;
    bool m_started = false;

    // Reading side.
    uint64_t m_readOffset = 0;     // the first byte not read yet
    uint64_t m_lineStart = 0;      // the file offset of the line not yet ended
    std::string m_part;            // streamed: the bytes of that line read so far
    bool m_atEnd = false;
    ByteBuffer m_kept;
    uint64_t m_lineCount = 0;
    LinesFound m_linesFound;

    // The blocks go round from the reading thread, through the second thread when there is one,
    // to the caller (see BlockRing). Read on the caller's thread, the pass uses the first block only.
    BlockRing<Block, Failure, kRing> m_ring;
    bool m_passEnded = false;   // read on the caller's thread: the end of the file was reached
    std::thread m_thread;
    std::thread m_lookingOver;

    // A kept file of known size has its pages made ahead of the reading by helper threads, as the
    // system makes pages faster on several processors than on one.
    std::vector<std::thread> m_populators;
    std::atomic<size_t> m_populateNext{0};
    std::atomic<bool> m_populateStop{false};
    size_t m_populateEnd = 0;
};

} // namespace Tolvarin::FileHandling

#endif
