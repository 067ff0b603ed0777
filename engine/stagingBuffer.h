#ifndef TOLVARIN_ENGINE_STAGINGBUFFER_H
#define TOLVARIN_ENGINE_STAGINGBUFFER_H

#include <cstddef>
#include <new>
#include <type_traits>

#include "common/byteBuffer.h"
#include "engine/position.h"

namespace Tolvarin::Positions {

static_assert(std::is_trivially_copyable_v<Position> && std::is_trivially_destructible_v<Position>,
              "positions are staged and filed as plain bytes");

// The positions of a file being read, in file order, in one buffer: once large, it is mapped, so
// that it grows without copying, fills in large pages and goes back to the system whole.
class StagingBuffer {
public:
    void Push(const Position& position)
    {
        if (m_count == m_capacity) {
            Grow();
        }
        new (Data() + m_count) Position(position);
        ++m_count;
    }
    size_t Size() const { return m_count; }
    Position& operator[](size_t at) { return Data()[at]; }
    // Empties the buffer and gives its memory back.
    void Clear()
    {
        m_bytes.Release();
        m_count = 0;
        m_capacity = 0;
    }

private:
    Position* Data() const { return reinterpret_cast<Position*>(m_bytes.Data()); }
    void Grow()
    {
        const size_t capacity = m_capacity == 0 ? 64 : 2 * m_capacity;
        if (m_capacity == 0) {
            m_bytes.Allocate(capacity * sizeof(Position), true);
        } else {
            m_bytes.Grow(capacity * sizeof(Position), m_count * sizeof(Position));
        }
        m_capacity = m_bytes.Size() / sizeof(Position);
    }

    FileHandling::ByteBuffer m_bytes;
    size_t m_count = 0;
    size_t m_capacity = 0;
};

} // namespace Tolvarin::Positions

#endif
