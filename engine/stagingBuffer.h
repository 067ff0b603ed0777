#ifndef TOLVARIN_ENGINE_STAGINGBUFFER_H
#define TOLVARIN_ENGINE_STAGINGBUFFER_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include "common/byteBuffer.h"
#include "engine/position.h"

namespace Tolvarin::Positions {

static_assert(std::is_trivially_copyable_v<Position> && std::is_trivially_destructible_v<Position>,
              "positions are staged and filed as plain bytes");

// The positions of a file being read, in file order, in one buffer: once large, it is mapped, so
// that it grows without copying, fills in large pages and goes back to the system whole.
//
// Room reserved for many positions has its pages made ahead of the positions pushed by a thread
// of its own, a few megabytes ahead, so that the pushes do not wait for the system to make them.
class StagingBuffer {
public:
    StagingBuffer() = default;
    ~StagingBuffer() { Clear(); }
    StagingBuffer(const StagingBuffer&) = delete;
    StagingBuffer& operator=(const StagingBuffer&) = delete;

    // Room for at least that many positions in an empty buffer (the pages made only ahead of the
    // pushes); more may still be pushed.
    void Reserve(size_t positions);

    void Push(const Position& position)
    {
        if (m_count == m_capacity) {
            Grow();
        }
        new (Data() + m_count) Position(position);
        ++m_count;
        if (m_count == m_mark) {
            Advance();
        }
    }
    size_t Size() const { return m_count; }
    Position& operator[](size_t at) { return Data()[at]; }
    // Empties the buffer and gives its memory back.
    void Clear();

private:
    static constexpr size_t NoMark = ~size_t{0};

    Position* Data() const { return reinterpret_cast<Position*>(m_bytes.Data()); }
    void Grow();
    // Tells the page maker how far the pushes have got.
    void Advance();
    void StartPopulating();
    void StopPopulating();
    void Populate();

    FileHandling::ByteBuffer m_bytes;
    size_t m_count = 0;
    size_t m_capacity = 0;
    // The count at which the page maker is told next.
    size_t m_mark = NoMark;

    // The page maker and what it shares with the pushes, under the mutex.
    std::thread m_populator;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    size_t m_pushedBytes = 0;
    bool m_stop = false;
};

} // namespace Tolvarin::Positions

#endif
