/*
 * Passes tasks from the calling thread to the workers and back through a fixed ring of slots,
 * addressed by growing counters taken modulo its size. Submit fills the slot at the tail,
 * ValueNext claims an index and runs Value, and FinishHead empties the slot at the head and runs
 * Finish. Storing the tail hands a filled slot to the workers; storing done hands it back. Head <=
 * claimed <= tail holds throughout.
 */
#include "generator/seriesPool.h"

#include <pthread.h>

#include <system_error>
#include <utility>

#include "common/resourceHandler.h"
#include "generator/priceModelSet.h"

namespace Tolvarin::Calc {

SeriesTask::~SeriesTask() = default;

// The ring is sized from the threads asked for, even if fewer start: 4 threads with a window of
// 512 give 2048 slots. A window of 0 counts as 1.
SeriesPool::SeriesPool(uint32_t threads, std::function<void()> beforeWait, uint32_t windowPerThread)
    : m_beforeWait(std::move(beforeWait)),
      m_slots(static_cast<size_t>(threads) * (windowPerThread > 0 ? windowPerThread : 1))
{
    // The message table is filled before any thread can build a message from it.
    Common::ResourceHandler::Initialise();
    m_callerModels = std::make_unique<PriceModelSet>();
    try {
        for (uint32_t i = 0; i < threads; ++i) {
            m_models.push_back(std::make_unique<PriceModelSet>());
            try {
                m_threads.emplace_back(&SeriesPool::Run, this, std::ref(*m_models.back()));
            } catch (const std::system_error&) {
                // The system gives no more threads: the pool runs with those it has.
                m_models.pop_back();
                break;
            }
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread terminates the program.
        Stop();
        throw;
    }
}

SeriesPool::~SeriesPool()
{
    Stop();
}

void SeriesPool::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        // Set under the mutex, so that a worker that has just found no work cannot miss the wake
        // before it sleeps.
        m_stop.store(true);
    }
    m_workReady.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
}

bool SeriesPool::WorkOrStop() const
{
    return m_stop.load() || m_claimed.load() < m_tail.load();
}

void SeriesPool::Run(PriceModelSet& models)
{
    pthread_setname_np(pthread_self(), "zeq-series");
    for (;;) {
        // A stopping pool values nothing more: the tasks left are dropped.
        if (m_stop.load()) {
            return;
        }
        if (ValueNext(models)) {
            continue;
        }
        // The calling thread hands series on every few microseconds while a pass runs: a short spin
        // spares the sleep and the wake.
        bool found = false;
        const auto spinEnd = std::chrono::steady_clock::now() + SpinTime;
        while (!found && std::chrono::steady_clock::now() < spinEnd) {
            std::this_thread::yield();
            found = WorkOrStop();
        }
        if (!found) {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            // Counted before WorkOrStop is tested, while Submit stores the tail before it reads
            // the count: either the worker sees the task or Submit sees the sleeper.
            m_sleepingThreads.fetch_add(1);
            m_workReady.wait(lock, [this] { return WorkOrStop(); });
            m_sleepingThreads.fetch_sub(1);
        }
    }
}

bool SeriesPool::ValueNext(PriceModelSet& models)
{
    uint64_t index = m_claimed.load();
    // A failed exchange reloads index, so the tail is tested again before each try and no index
    // past it is claimed.
    do {
        if (index >= m_tail.load()) {
            return false;
        }
    } while (!m_claimed.compare_exchange_weak(index, index + 1));
    Slot& slot = SlotOf(index);
    try {
        slot.task->Value(models);
    } catch (...) {
        slot.error = std::current_exception();
    }
    // The slot is not touched after this store, as the calling thread may then empty and refill
    // it.
    slot.done.store(true);
    if (m_callerSleeping.load()) {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_headDone.notify_one();
    }
    return true;
}

void SeriesPool::WaitForValue(Slot& slot)
{
    // While a thread values the head, the calling thread values the tasks not yet claimed.
    while (!slot.done.load() && ValueNext(*m_callerModels)) {
    }
    const auto spinEnd = std::chrono::steady_clock::now() + SpinTime;
    while (std::chrono::steady_clock::now() < spinEnd) {
        if (slot.done.load()) {
            return;
        }
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    m_callerSleeping.store(true);
    m_headDone.wait(lock, [&slot] { return slot.done.load(); });
    m_callerSleeping.store(false);
}

bool SeriesPool::FinishHead(bool wait)
{
    bool finished = false;
    while (!m_failed && m_head < m_tail.load(std::memory_order_relaxed)) {
        Slot& slot = SlotOf(m_head);
        if (!slot.done.load()) {
            if (!wait) {
                break;
            }
            if (m_beforeWait) {
                m_beforeWait();
            }
            WaitForValue(slot);
        }
        std::unique_ptr<SeriesTask> task = std::move(slot.task);
        std::exception_ptr error = std::move(slot.error);
        // ValueNext writes the error only on failure, so one left here would fail the next task in
        // this slot.
        slot.error = nullptr;
        // Relaxed is enough: the slot cannot be claimed again until Submit stores the tail.
        slot.done.store(false, std::memory_order_relaxed);
        ++m_head;
        // After the first, only the tasks already valued.
        wait = false;
        finished = true;
        if (error) {
            m_failed = true;
            std::rethrow_exception(error);
        }
        try {
            task->Finish();
        } catch (...) {
            m_failed = true;
            throw;
        }
    }
    return finished;
}

void SeriesPool::Submit(std::unique_ptr<SeriesTask> task)
{
    if (m_failed) {
        return;
    }
    const uint64_t tail = m_tail.load(std::memory_order_relaxed);
    // With 2048 slots, tail 2048 and head 0 mean a full ring; waiting then frees at least the
    // head's slot.
    FinishHead(tail - m_head == m_slots.size());
    if (m_failed) {
        return;
    }
    SlotOf(tail).task = std::move(task);
    m_tail.store(tail + 1);
    if (m_sleepingThreads.load() > 0) {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_workReady.notify_all();
    }
}

void SeriesPool::Drain()
{
    // A call waits for one head at most, so it is repeated until nothing is left.
    while (FinishHead(true)) {
    }
    if (!m_failed && m_beforeWait) {
        m_beforeWait();
    }
}

} // namespace Tolvarin::Calc
