// Reading the lines of a record file: a sequential pass in large blocks with 64-bit offsets, the
// whole file kept in memory for files loaded in full, and re-reads of single lines by offset and
// length for files loaded on demand.
#ifndef TOLVARIN_COMMON_LINEREADER_H
#define TOLVARIN_COMMON_LINEREADER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    uint64_t CountLineFeeds();

    // Begins a pass over the lines from the start of the file. With keepAll the whole file is read
    // into memory and stays there (KeptLine); otherwise it is read in blocks.
    void Start(bool keepAll);

    // The next line of the pass, the offset of its first byte and whether a line feed ended it;
    // false at the end of the file. The line is valid until the next call (for a kept file, until
    // the reader is destroyed). A read error raises error 10.
    bool Next(std::string_view& line, uint64_t& offset, bool& lineFeed);

    // Ends the pass and frees its block buffer (a kept file stays in memory).
    void Finish();

    // Whether the file is held in memory.
    bool Kept() const { return m_kept; }
    // A line of a kept file by its offset and length.
    std::string_view KeptLine(uint64_t offset, uint32_t length) const
    {
        return std::string_view(m_buffer.get() + offset, length);
    }

    // Reads again the line of that offset and length into out; false when the file no longer holds
    // a line of that length there (ended by a line feed when lineFeed, else by the end of the file).
    bool ReadAt(uint64_t offset, uint32_t length, bool lineFeed, std::string& out) const;

private:
    void ReadAll();
    // Doubles the buffer, keeping what it holds.
    void Grow();
    // Reads more of the file after the unread part of the block; false at the end of the file.
    bool Fill();
    size_t ReadSome(char* to, size_t size);

    int m_fd = -1;
    std::string m_path;
    bool m_kept = false;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_begin = 0;         // the first unread byte of the buffer
    size_t m_end = 0;           // the end of the bytes read into the buffer
    uint64_t m_bufferOffset = 0;  // the file offset of the buffer's first byte
    bool m_atEnd = false;
};

// The compact slot of one numbered line: where it is, how long, which definition recognised it.
struct LineSlot {
    static constexpr uint16_t kEmpty = 0xFFFF;   // unrecognised, or consumed by the callback
    static constexpr uint16_t kLineFeed = 1;

    uint64_t offset = 0;
    uint32_t length = 0;
    uint16_t definition = kEmpty;
    uint16_t flags = 0;
};

// The slots of a file's numbered lines, in blocks so that growing never copies or doubles them.
class LineIndex {
public:
    void Clear() { m_blocks.clear(); m_size = 0; }
    size_t Size() const { return m_size; }

    void Append(const LineSlot& slot)
    {
        if ((m_size & kBlockMask) == 0) {
            m_blocks.emplace_back(new LineSlot[kBlockSize]);
        }
        m_blocks.back()[m_size & kBlockMask] = slot;
        ++m_size;
    }

    const LineSlot& operator[](size_t index) const { return m_blocks[index >> kBlockBits][index & kBlockMask]; }

private:
    static constexpr size_t kBlockBits = 12;
    static constexpr size_t kBlockSize = size_t(1) << kBlockBits;
    static constexpr size_t kBlockMask = kBlockSize - 1;

    std::vector<std::unique_ptr<LineSlot[]>> m_blocks;
    size_t m_size = 0;
};

} // namespace Tolvarin::FileHandling

#endif
