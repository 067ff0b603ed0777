/*
 * Carries the out-of-line work of a position buffer and of the threads that run beside the thread
 * pushing into it. In the buffer, a page maker keeps a set distance ahead of the pushes; in the
 * filing, each thread follows behind them and sorts positions into groups by account handle. Both
 * learn the progress through a counter under a mutex and do their long work with the mutex
 * released. Filing runs from Start through Advance calls to Finish, after which GroupOf hands out
 * the groups.
 */
#include "engine/stagingBuffer.h"

#include <algorithm>
#include <system_error>

namespace Tolvarin::Positions {

namespace {

// Reserved room from this size on has its pages made ahead, this much at a time, up to this much
// ahead of the pushes.
const size_t kPopulateFrom = size_t(16) << 20;
const size_t kPopulateChunk = size_t(2) << 20;
// Four chunks: with a notice sent per 2 MiB pushed, about 6 MiB of the lead are left when the next
// notice comes.
const size_t kPopulateAhead = size_t(8) << 20;

} // namespace

void StagingBuffer::Reserve(size_t positions)
{
    if (m_count != 0 || positions <= m_capacity) {
        return;
    }
    // An earlier, smaller reservation may still have its page maker at work on the old memory; no
    // position is lost, since the count is zero here.
    Clear();
    m_bytes.Allocate(positions * sizeof(Position), true);
    m_capacity = m_bytes.Size() / sizeof(Position);
    if (m_bytes.Mapped() && m_bytes.Size() >= kPopulateFrom) {
        StartPopulating();
    }
}

void StagingBuffer::Clear()
{
    // Joined before the release, because the page maker works on m_bytes without holding the
    // mutex.
    StopPopulating();
    m_bytes.Release();
    m_count = 0;
    m_capacity = 0;
}

void StagingBuffer::Grow()
{
    // The buffer may move: no page is made ahead from here on.
    StopPopulating();
    // Doubling keeps the number of moves small: 64, 128, 256 positions and so on.
    const size_t capacity = m_capacity == 0 ? 64 : 2 * m_capacity;
    if (m_capacity == 0) {
        m_bytes.Allocate(capacity * sizeof(Position), true);
    } else {
        m_bytes.Grow(capacity * sizeof(Position), m_count * sizeof(Position));
    }
    m_capacity = m_bytes.Size() / sizeof(Position);
}

void StagingBuffer::Advance()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pushedBytes = m_count * sizeof(Position);
    }
    m_wake.notify_one();
    // One notice per chunk keeps the mutex out of nearly all pushes.
    m_mark = m_count + kPopulateChunk / sizeof(Position);
}

void StagingBuffer::StartPopulating()
{
    // Written without the mutex, since no page maker runs yet: Reserve has cleared the buffer just
    // before.
    m_pushedBytes = 0;
    m_stop = false;
    // If no thread can be had, m_mark stays at NoMark and Push never calls Advance.
    try {
        m_populator = std::thread(&StagingBuffer::Populate, this);
    } catch (const std::system_error&) {
        return;  // the pushes make their pages themselves
    }
    m_mark = kPopulateChunk / sizeof(Position);
}

void StagingBuffer::StopPopulating()
{
    m_mark = NoMark;
    if (!m_populator.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_populator.join();
}

// Makes the pages from the start of the buffer, chunk by chunk, never more than kPopulateAhead
// past the pushes, until stopped. The buffer does not move or go while this runs.
void StagingBuffer::Populate()
{
    const size_t end = m_bytes.Size();
    size_t made = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop && made < end) {
        // With 3 MiB pushed the limit is 11 MiB, or the buffer's end if that comes first.
        const size_t until = std::min(end, m_pushedBytes + kPopulateAhead);
        if (made >= until) {
            m_wake.wait(lock);
            continue;
        }
        const size_t to = std::min(until, made + kPopulateChunk);
        // Released while pages are made, so that a push in Advance is not held up by them.
        lock.unlock();
        const bool done = m_bytes.Populate(made, to);
        lock.lock();
        if (!done) {
            return;  // the pushes make the rest themselves
        }
        made = to;
    }
}

bool StagedFiling::Start(const StagingBuffer& staged)
{
    // Joins the threads of an earlier run, so the shared fields below can be set without the
    // mutex.
    Stop();
    m_staged = &staged;
    m_pushed = 0;
    m_last = false;
    m_stop = false;
    for (size_t part = 0; part < Parts; ++part) {
        m_filed[part] = 0;
        m_failed[part] = false;
    }
    try {
        for (size_t part = 0; part < Parts; ++part) {
            m_threads[part] = std::thread(&StagedFiling::Run, this, part);
        }
    } catch (const std::system_error&) {
        // Stop joins threads only while m_running is set; those that did start must be joined
        // before the function returns.
        m_running = true;
        Stop();
        return false;
    }
    m_running = true;
    return true;
}

void StagedFiling::Advance(size_t pushed)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pushed = pushed;
    }
    m_wake.notify_all();
}

bool StagedFiling::Finish(size_t count)
{
    if (!m_running) {
        return false;
    }
    bool filed = true;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_pushed = count;
        m_last = true;
        m_wake.notify_all();
        for (size_t part = 0; part < Parts; ++part) {
            // A count of zero is met at once. A failed part never reaches the count, so its flag
            // must end the wait too.
            m_progress.wait(lock, [&] { return m_failed[part] || m_filed[part] == count; });
            filed = filed && !m_failed[part];
        }
    }
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_running = false;
    if (!filed) {
        Stop();
    }
    return filed;
}

std::vector<Position>& StagedFiling::GroupOf(uint32_t handle)
{
    // Handle 7 is in part 1 at index 3, the same split as in Run; an index past the end means
    // nothing was filed there.
    std::vector<std::vector<Position>>& groups = m_groups[handle % Parts];
    const size_t at = handle / Parts;
    return at < groups.size() ? groups[at] : m_none;
}

void StagedFiling::Stop()
{
    if (m_running) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        m_running = false;
    }
    for (std::vector<std::vector<Position>>& groups : m_groups) {
        // Assigning new vectors gives the memory back, where clear() would keep the capacity.
        groups = std::vector<std::vector<Position>>();
    }
    m_none = std::vector<Position>();
}

// Files the positions whose account code handles fall to the part, as far as the pushes have got,
// until the last push is filed or the filing is stopped.
void StagedFiling::Run(size_t part)
{
    std::vector<std::vector<Position>>& groups = m_groups[part];
    size_t done = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (done == m_pushed) {
            if (m_last) {
                return;
            }
            m_wake.wait(lock);
            continue;
        }
        // Positions below this limit were complete when it was published, so they can be read
        // without the mutex.
        const size_t until = m_pushed;
        lock.unlock();
        bool failed = false;
        try {
            for (size_t at = done; at < until; ++at) {
                const Position& position = (*m_staged)[at];
                const uint32_t handle = position.AccountCode.Handle();
                if (handle % Parts != part) {
                    continue;
                }
                const size_t group = handle / Parts;
                if (group >= groups.size()) {
                    // Index 5 in 4 groups gives max(6, 8) = 8, so rising handles do not resize at
                    // each step.
                    groups.resize(std::max<size_t>(group + 1, 2 * groups.size()));
                }
                groups[group].push_back(position);
            }
        } catch (const std::bad_alloc&) {
            // An exception leaving the thread function would end the process, so it is turned into
            // a flag for Finish.
            failed = true;
        }
        lock.lock();
        if (failed) {
            m_failed[part] = true;
            m_progress.notify_all();
            return;
        }
        done = until;
        // Counts positions looked at, including those of the other part, so each part ends at the
        // full count.
        m_filed[part] = done;
        m_progress.notify_all();
    }
}

} // namespace Tolvarin::Positions
