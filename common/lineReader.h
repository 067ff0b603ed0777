// Reading the lines of a record file: a sequential pass that finds the lines ahead of the caller,
// the whole file kept in memory for files loaded in full, and re-reads of single lines by offset
// and length for files loaded on demand.
#ifndef TOLVARIN_COMMON_LINEREADER_H
#define TOLVARIN_COMMON_LINEREADER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "common/byteBuffer.h"
#include "common/lineScanner.h"

namespace Tolvarin::FileHandling {

// A line ends at a line feed, which is not part of it; a carriage return before it stays in the
// line (files are read as bytes). The last line needs no line feed.
class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens the file for reading; false when it cannot be opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    // The number of line feeds in the file, counted in large blocks from its start.
    uint64_t CountLineFeeds() const;

    // Begins a pass over the non-empty lines from the start of the file. With keepAll every byte
    // read stays in memory (KeptLine), so that after the pass the whole file is there; with checks
    // each line gets the check of its bytes.
    void Start(bool keepAll, bool checks = true, LineScanner::LinesFound linesFound = LineScanner::LinesFound(),
               LineScanner::Classify classify = nullptr);

    // The size of the file now; 0 when it is not open or not a regular file.
    uint64_t Size() const;

    // The next lines of the pass, in file order; null at the end of the file. Valid until the next
    // call. A read error raises error 10.
    const LineBatch* Next() { return m_scanner.Next(); }

    // Ends the pass and frees its blocks (a kept file stays in memory).
    void Finish() { m_scanner.Finish(); }

    // Whether the lines read are held in memory.
    bool Kept() const { return m_kept; }
    // A line of a kept file, read already, by its offset and length.
    std::string_view KeptLine(uint64_t offset, uint32_t length) const
    {
        return std::string_view(m_scanner.Kept() + offset, length);
    }

    // Reads again the line of that offset and length into out; false when the file no longer holds
    // a line of that length there (ended by a line feed when lineFeed, else by the end of the file).
    bool ReadAt(uint64_t offset, uint32_t length, bool lineFeed, std::string& out) const;
    // Reads up to length bytes from the offset into out, fewer where the file ends.
    void ReadRange(uint64_t offset, size_t length, std::string& out) const;

private:
    int m_fd = -1;
    std::string m_path;
    bool m_kept = false;
    LineScanner m_scanner;
};

// The compact slot of one numbered line: where it is, how long, which definition recognised it,
// and for files loaded on demand a check of its bytes, so that a re-read can tell that the line is
// still the one indexed.
struct LineSlot {
    static constexpr uint16_t kEmpty = 0xFFFF;   // unrecognised, or consumed by the callback
    static constexpr uint16_t kLineFeed = 1;     // flags: the line ended with a line feed
    static constexpr uint16_t kCheckShift = 1;   // flags: the line's check above the first bit

    uint64_t offset;
    uint32_t length;
    uint16_t definition;
    uint16_t flags;
};

// The slots of a file's numbered lines, one after the other in one buffer that grows in place.
class LineIndex {
public:
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slots.Release();
        m_size = 0;
        m_prepared = 0;
    }
    // Room for that many slots, in an empty index, taken from the system only as it is used.
    void Reserve(size_t slots);
    // Makes the pages for the first slots ahead (within the room there is), so that appending
    // them costs no page fault. Safe on another thread while the index is appended to.
    void PrepareFor(uint64_t slots);
    size_t Size() const { return m_size; }

    void Append(const LineSlot& slot)
    {
        if ((m_size + 1) * sizeof(LineSlot) > m_slots.Size()) {
            Grow();
        }
        std::memcpy(m_slots.Data() + m_size * sizeof(LineSlot), &slot, sizeof(LineSlot));
        ++m_size;
    }

    LineSlot operator[](size_t index) const
    {
        LineSlot slot;
        std::memcpy(&slot, m_slots.Data() + index * sizeof(LineSlot), sizeof(LineSlot));
        return slot;
    }

private:
    void Grow();

    ByteBuffer m_slots;
    size_t m_size = 0;
    std::mutex m_mutex;        // between growing and PrepareFor
    size_t m_prepared = 0;     // the bytes whose pages PrepareFor made
};

} // namespace Tolvarin::FileHandling

#endif
