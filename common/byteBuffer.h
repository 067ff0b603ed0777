// A growable buffer of bytes for file contents and line tables.
#ifndef TOLVARIN_COMMON_BYTEBUFFER_H
#define TOLVARIN_COMMON_BYTEBUFFER_H

#include <cstddef>

namespace Tolvarin::FileHandling {

// Large buffers are mapped, so that they grow without copying, go back to the system when
// released, and cost memory only for the pages written.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { Release(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // A new buffer of at least the size (the old one is released), mapped when large is true and
    // the size is large enough; std::bad_alloc when it cannot be had.
    void Allocate(size_t size, bool large);
    // A larger buffer keeping the first used bytes; a mapped one grows without copying.
    void Grow(size_t size, size_t used);
    void Release();
    void Swap(ByteBuffer& other);
    // Makes the pages of bytes [from, to) of a mapped buffer without changing what they hold, so
    // that writing them later costs no page fault; safe while other threads write the buffer.
    // False when the system cannot (or the buffer is not mapped).
    bool Populate(size_t from, size_t to) const;

    char* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    bool Mapped() const { return m_mapped; }

private:
    char* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

} // namespace Tolvarin::FileHandling

#endif
