#ifndef TOLVARIN_ENGINE_STAGINGBUFFER_H
#define TOLVARIN_ENGINE_STAGINGBUFFER_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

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
    // Whether the next push grows the buffer, which may move it.
    bool Full() const { return m_count == m_capacity; }
    Position& operator[](size_t at) { return Data()[at]; }
    const Position& operator[](size_t at) const { return Data()[at]; }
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

// Files the positions of a staging buffer by account code while they are pushed: threads of its
// own follow the pushes, each keeping the positions of the account codes whose handles fall to it,
// each code's in the order pushed. The buffer must not move from Start to Finish or Stop.
class StagedFiling {
public:
    static constexpr size_t Parts = 2;

    StagedFiling() = default;
    ~StagedFiling() { Stop(); }
    StagedFiling(const StagedFiling&) = delete;
    StagedFiling& operator=(const StagedFiling&) = delete;

    // Starts following the buffer from its first position, dropping what was filed before; false
    // when no thread could be had (then nothing follows it).
    bool Start(const StagingBuffer& staged);
    bool Running() const { return m_running; }
    // Tells the threads how many positions the buffer holds.
    void Advance(size_t pushed);
    // Waits for the threads to file the first count positions and ends them: true when every one
    // is filed, false when a thread ran out of memory (then nothing is).
    bool Finish(size_t count);
    // After a Finish that filed them: the positions of an account code's handle, in the order
    // pushed (the threads' own vector, to be taken).
    std::vector<Position>& GroupOf(uint32_t handle);
    // Ends the threads and drops everything filed.
    void Stop();

private:
    void Run(size_t part);

    const StagingBuffer* m_staged = nullptr;
    bool m_running = false;
    std::thread m_threads[Parts];
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_progress;
    // Under the mutex: how far the pushes have got, whether that is all, and how far each part has
    // filed (or that it failed).
    size_t m_pushed = 0;
    bool m_last = false;
    bool m_stop = false;
    size_t m_filed[Parts] = {};
    bool m_failed[Parts] = {};
    // Each part's groups, by handle / Parts; touched only by its thread until Finish.
    std::vector<std::vector<Position>> m_groups[Parts];
    std::vector<Position> m_none;
};

} // namespace Tolvarin::Positions

#endif
