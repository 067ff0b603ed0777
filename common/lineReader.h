// Reading the lines of a record file: a sequential pass in large blocks with 64-bit offsets, the
// whole file kept in memory for files loaded in full, and re-reads of single lines by offset and
// length for files loaded on demand.
#ifndef TOLVARIN_COMMON_LINEREADER_H
#define TOLVARIN_COMMON_LINEREADER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tolvarin::FileHandling {

// A buffer of bytes; large ones are mapped, so that they can grow without copying.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { Release(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // A new buffer of the size (the old one is released), mapped when large, with its pages made
    // at once when it is to be filled whole; std::bad_alloc when it cannot be had.
    void Allocate(size_t size, bool large, bool fill = false);
    // A larger buffer keeping the first used bytes; a mapped one grows without copying.
    void Grow(size_t size, size_t used);
    void Release();
    void Swap(ByteBuffer& other);

    char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    char* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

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

    // Begins a pass over the lines from the start of the file, read in blocks. With keepAll every
    // block read stays in memory (KeptLine), so that after the pass the whole file is there.
    void Start(bool keepAll);

    // The next line of the pass (its first byte and length), the offset of its first byte and
    // whether a line feed ended it; false at the end of the file. The line is valid until the next
    // call. A read error raises error 10.
    bool Next(const char*& line, size_t& length, uint64_t& offset, bool& lineFeed)
    {
        // Common case: the whole line is in the buffer.
        return TakeLine(0, line, length, offset, lineFeed) || NextAfterFill(line, length, offset, lineFeed);
    }

    // Ends the pass and frees its block buffer (a kept file stays in memory).
    void Finish();

    // Whether the lines read are held in memory.
    bool Kept() const { return m_kept; }
    // A line of a kept file, read already, by its offset and length.
    std::string_view KeptLine(uint64_t offset, uint32_t length) const
    {
        return std::string_view(m_buffer.Data() + offset, length);
    }

    // Reads again the line of that offset and length into out; false when the file no longer holds
    // a line of that length there (ended by a line feed when lineFeed, else by the end of the file).
    bool ReadAt(uint64_t offset, uint32_t length, bool lineFeed, std::string& out) const;

private:
    // The line that starts at the first unread byte, when the buffer holds its line feed (the
    // first searched bytes are known to hold none).
    bool TakeLine(size_t searched, const char*& line, size_t& length, uint64_t& offset, bool& lineFeed)
    {
        if (m_end - m_begin <= searched) {
            return false;
        }
        const char* start = m_buffer.Data() + m_begin;
        const void* found = std::memchr(start + searched, '\n', m_end - m_begin - searched);
        if (found == nullptr) {
            return false;
        }
        line = start;
        length = static_cast<size_t>(static_cast<const char*>(found) - start);
        offset = m_bufferOffset + m_begin;
        lineFeed = true;
        m_begin += length + 1;
        return true;
    }

    // Next for a line that the buffer does not hold whole: reads more of the file first.
    bool NextAfterFill(const char*& line, size_t& length, uint64_t& offset, bool& lineFeed);
    // Doubles the buffer, keeping what it holds.
    void Grow();
    // Reads more of the file after the unread part of the block; false at the end of the file.
    bool Fill();
    size_t ReadSome(char* to, size_t size);

    int m_fd = -1;
    std::string m_path;
    bool m_kept = false;
    ByteBuffer m_buffer;
    size_t m_begin = 0;         // the first unread byte of the buffer
    size_t m_end = 0;           // the end of the bytes read into the buffer
    uint64_t m_bufferOffset = 0;  // the file offset of the buffer's first byte
    bool m_atEnd = false;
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

// A 15-bit check of a line's bytes (a fast multiplicative hash, not a cryptographic one).
uint16_t LineCheck(std::string_view line);

// The slots of a file's numbered lines, one after the other in one buffer that grows in place.
class LineIndex {
public:
    void Clear()
    {
        m_slots.Release();
        m_size = 0;
    }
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
};

} // namespace Tolvarin::FileHandling

#endif
