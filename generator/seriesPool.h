#ifndef TOLVARIN_GENERATOR_SERIESPOOL_H
#define TOLVARIN_GENERATOR_SERIESPOOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tolvarin::Calc {

class PriceModelSet;

// A piece of the generation handed to the SeriesPool: Value runs on one of the pool's threads with
// that thread's own price models and must read nothing that the calling thread changes while the
// pool runs; Finish runs on the calling thread, in the order the tasks were handed on, after Value.
class SeriesTask {
public:
    virtual ~SeriesTask();
    virtual void Value(PriceModelSet& models) = 0;
    virtual void Finish() = 0;
};

// The threads on which a generation values its option series. The calling thread hands tasks on in
// file order; the threads value them in any order, a bounded window ahead of the calling thread,
// which finishes them in the order handed on, so that everything a task writes comes out as it
// would from one thread. While it waits for the head, the calling thread values the tasks not yet
// claimed itself, with price models of its own. An error of a task (from Value, kept until its
// turn, or from Finish) is raised on the calling thread at its turn; the tasks after it are then
// dropped unfinished. The threads end when the pool is destroyed.
class SeriesPool {
public:
    // Starts up to that many threads (fewer when the system gives no more), with room for that many
    // tasks per thread in the window. The calling thread runs beforeWait each time before it waits
    // for a task to be valued and when it has finished them all.
    SeriesPool(uint32_t threads, std::function<void()> beforeWait, uint32_t windowPerThread = WindowPerThread);
    SeriesPool(const SeriesPool&) = delete;
    SeriesPool& operator=(const SeriesPool&) = delete;
    // Lets the valuations under way end, drops the tasks not finished and joins the threads.
    ~SeriesPool();

    // The threads running.
    uint32_t Threads() const { return static_cast<uint32_t>(m_threads.size()); }

    // Hands a task on; first finishes the tasks already valued at the head of the window, and waits
    // for the head when the window is full. Raises the error of a task finished here.
    void Submit(std::unique_ptr<SeriesTask> task);

    // Finishes every task handed on, in order. Does nothing once a task has failed.
    void Drain();

    // Whether every task handed on is finished.
    bool Idle() const { return m_head == m_tail.load(std::memory_order_relaxed); }

    // The number of tasks in the window per thread unless the pool is given another.
    static constexpr uint32_t WindowPerThread = 512;
    // How long a thread with nothing to do, or the calling thread waiting for the head, yields
    // before it sleeps.
    static constexpr std::chrono::microseconds SpinTime{2000};

private:
    struct Slot {
        std::unique_ptr<SeriesTask> task;
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };

    void Run(PriceModelSet& models);
    // Claims the first task not yet claimed and values it with the models; false when every task
    // handed on is claimed.
    bool ValueNext(PriceModelSet& models);
    // Ends and joins the threads.
    void Stop();
    // Whether a thread may claim a task, or must stop.
    bool WorkOrStop() const;
    // Waits until the slot is valued: a short spin, then asleep until its thread wakes the caller.
    void WaitForValue(Slot& slot);
    // Finishes the tasks at the head that are valued, waiting for the first one when wait is set;
    // false when there was nothing to finish.
    bool FinishHead(bool wait);
    Slot& SlotOf(uint64_t index) { return m_slots[index % m_slots.size()]; }

    std::function<void()> m_beforeWait;
    std::vector<Slot> m_slots;
    std::vector<std::unique_ptr<PriceModelSet>> m_models;
    // The calling thread's own, for the tasks it values while it waits.
    std::unique_ptr<PriceModelSet> m_callerModels;
    std::vector<std::thread> m_threads;
    // Counts of tasks: handed on (the tail, written by the calling thread) and claimed by a thread;
    // the head, the count finished, is the calling thread's own.
    std::atomic<uint64_t> m_tail{0};
    std::atomic<uint64_t> m_claimed{0};
    uint64_t m_head = 0;
    std::atomic<bool> m_stop{false};
    bool m_failed = false;
    // Sleeping, after a short spin: threads with nothing to claim, and the calling thread waiting
    // for the head. Whoever makes the awaited change wakes them under the mutex.
    std::mutex m_sleepMutex;
    std::condition_variable m_workReady;
    std::condition_variable m_headDone;
    std::atomic<uint32_t> m_sleepingThreads{0};
    std::atomic<bool> m_callerSleeping{false};
};

} // namespace Tolvarin::Calc

#endif
