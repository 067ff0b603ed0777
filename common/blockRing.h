// The hand-over of blocks between the threads of a pass over a file: a producer fills them, a
// second stage (when there is one) looks them over, and a consumer takes them, in file order.
#ifndef TOLVARIN_COMMON_BLOCKRING_H
#define TOLVARIN_COMMON_BLOCKRING_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Tolvarin::FileHandling {

// Block n of the pass lives in slot n % Size. Three counters of blocks, each only growing and each
// written by one side, tell who owns which slot:
//   produced    (producer)      blocks filled;
//   lookedOver  (second stage)  blocks looked over, always <= produced; without a second stage the
//                               consumer takes blocks straight from the producer: ready = produced,
//                               otherwise ready = lookedOver;
//   returned    (consumer)      blocks given back, with taken (the consumer's own count of blocks
//                               handed to it) returned <= taken <= returned + 1 and taken <= ready.
// So block n, held in slot n % Size, belongs
//   to the producer                 while produced <= n < returned + Size (it fills block produced),
//   to the second stage             while lookedOver <= n < produced,
//   to no one, waiting              while taken <= n < ready,
//   to the consumer                 while returned <= n < taken (one block at most: the consumer
//                                   gives back the block it holds when it asks for the next one).
// A side changes what a slot holds only while the slot is its own, and hands the slot on by raising
// its counter after the change (a sequentially consistent store, so that the next owner, having
// read the counter, sees the change). The producer ends the pass once, after its last block, by
// setting ended with the pass's outcome stored before it. stop, set by the consumer, makes the other
// sides leave their waits and return, after which the consumer joins them.
//
// A side that must wait spins for a short time first, as the other side is usually about to
// deliver, then sleeps on the condition variable; a side that raises a counter wakes the sleepers.
template <typename Slot, typename Outcome, size_t Size>
class BlockRing {
    static_assert(Size >= 2, "the producer works ahead of the consumer");

public:
    BlockRing() = default;
    BlockRing(const BlockRing&) = delete;
    BlockRing& operator=(const BlockRing&) = delete;

    // Every slot, for use only while no other side of the ring runs (before a pass or after it).
    Slot (&Slots())[Size] { return m_slots; }

    // Starts a pass with every counter at zero, with or without a second stage, before the threads
    // of the other sides start.
    void Reset(bool secondStage)
    {
        m_secondStage = secondStage;
        m_produced = 0;
        m_lookedOver = 0;
        m_returned = 0;
        m_ended = false;
        m_stop = false;
        m_outcome = Outcome();
        m_taken = 0;
        m_holding = false;
    }

    // ---- The producer ----

    // The slot of the next block, once it is the producer's; null when stopped. With every block
    // out it waits until half of them are back, so that the consumer wakes it once for several.
    Slot* Room()
    {
        if (m_produced - m_returned >= Size) {
            Await([this] { return m_stop || m_produced - m_returned <= Size / 2; });
        }
        return m_stop ? nullptr : &m_slots[m_produced % Size];
    }
    // The block of the slot Room gave is filled: hands it on.
    void Produced()
    {
        ++m_produced;
        Signal();
    }
    // Waits until no block is out (every one produced was given back): what the blocks point to may
    // then change. False when stopped.
    bool AwaitAllReturned()
    {
        Await([this] { return m_stop || m_returned == m_produced; });
        return !m_stop;
    }
    // No block follows the ones produced; the consumer gets the outcome after the last of them.
    void End(Outcome outcome)
    {
        m_outcome = outcome;
        m_ended = true;
        Signal();
    }

    // ---- The second stage ----

    // The slot of the next block to look over, once there is one; null at the end of the pass or
    // when stopped.
    Slot* ToLookOver()
    {
        Await([this] { return m_stop || m_lookedOver < m_produced || m_ended; });
        return m_stop || m_lookedOver == m_produced ? nullptr : &m_slots[m_lookedOver % Size];
    }
    // The block of the slot ToLookOver gave is looked over: hands it on.
    void LookedOver()
    {
        ++m_lookedOver;
        Signal();
    }

    // ---- The consumer ----

    // Gives back the block taken before, if any, and waits for the next one: its slot, or null at
    // the end of the pass with the outcome the producer ended it with.
    Slot* Take(Outcome& outcome)
    {
        if (m_holding) {
            m_holding = false;
            ++m_returned;
            Signal();
        }
        Await([this] { return m_taken < Ready() || (m_ended && m_taken == m_produced); });
        if (m_taken < m_produced) {
            m_holding = true;
            return &m_slots[m_taken++ % Size];
        }
        outcome = m_outcome;
        return nullptr;
    }
    // Makes the other sides leave their waits and return; the consumer then joins their threads.
    void Stop()
    {
        m_stop = true;
        { std::lock_guard<std::mutex> lock(m_mutex); }
        m_changed.notify_all();
    }

private:
    static constexpr int kSpinMicroseconds = 50;

    uint64_t Ready() const { return m_secondStage ? m_lookedOver : m_produced; }

    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Waits until ready() holds: a short spin, then asleep until a Signal after a change.
    template <typename Condition>
    void Await(Condition ready)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
        for (unsigned spin = 1;; ++spin) {
            if (ready()) {
                return;
            }
            Pause();
            if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) {
                break;
            }
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_sleepers;
        m_changed.wait(lock, ready);
        --m_sleepers;
    }

    // Wakes the sleepers after a change. A sleeper counts itself and then looks at the condition
    // under the lock; the change was stored before the count is read here, so either the sleeper
    // sees the change or it is counted, and taking the lock then orders its look before the wake.
    void Signal()
    {
        if (m_sleepers > 0) {
            { std::lock_guard<std::mutex> lock(m_mutex); }
            m_changed.notify_all();
        }
    }

    Slot m_slots[Size];
    bool m_secondStage = false;
    std::atomic<uint64_t> m_produced{0};
    std::atomic<uint64_t> m_lookedOver{0};
    std::atomic<uint64_t> m_returned{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sleepers{0};
    Outcome m_outcome = Outcome();   // stored before m_ended
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The consumer's own.
    uint64_t m_taken = 0;
    bool m_holding = false;
};

} // namespace Tolvarin::FileHandling

#endif
