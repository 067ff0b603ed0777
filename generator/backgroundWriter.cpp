/*
 * Bytes put to the stream fill the current block through the put area. HandOn queues a filled
 * block under the mutex and takes a free or new one, while Run writes queued blocks to the target
 * buffer and puts them on the free list. One condition variable serves both directions, so each
 * change wakes all waiters. Writing to the stream and calling Finish belong on one thread, because
 * the put area and m_block have no lock of their own.
 */
#include "generator/backgroundWriter.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Tolvarin::Calc {

BackgroundWriter::BackgroundWriter(std::ostream& stream) : m_stream(stream), m_target(stream.rdbuf())
{
    m_block = std::make_unique<Block>(BlockSize);
    m_blocks = 1;
    setp(m_block->data(), m_block->data() + m_block->size());
    // The thread first: when the system gives none, the stream stays as it was.
    m_thread = std::thread(&BackgroundWriter::Run, this);
    // Setting a buffer with rdbuf clears the stream's error state, so the state is saved first and
    // put back after.
    const std::ios::iostate state = m_stream.rdstate();
    m_stream.rdbuf(this);
    m_stream.clear(state);
}

BackgroundWriter::~BackgroundWriter()
{
    Finish();
}

void BackgroundWriter::HandOn()
{
    if (m_block && pptr() != pbase()) {
        m_block->resize(static_cast<size_t>(pptr() - pbase()));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(m_block));
        m_changed.notify_all();
    }
    // The queued block now belongs to the writer thread, so the put area must let go of it before
    // anything below can wait or throw.
    setp(nullptr, nullptr);
    if (!m_block) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With four blocks made and none free, the caller waits here until Run returns one, which
        // keeps the blocks to 512 KiB in all.
        m_changed.wait(lock, [this] { return !m_free.empty() || m_blocks < MaxBlocks; });
        if (!m_free.empty()) {
            m_block = std::move(m_free.back());
            m_free.pop_back();
        } else {
            ++m_blocks;
            lock.unlock();
            m_block = std::make_unique<Block>();
        }
    }
    m_block->resize(BlockSize);
    setp(m_block->data(), m_block->data() + m_block->size());
}

BackgroundWriter::int_type BackgroundWriter::overflow(int_type c)
{
    HandOn();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// Copies in pieces that fit the block: 300000 bytes into an empty one go as 131072, 131072 and
// 37856. The full count is returned even after a failed write, which shows only at Finish.
std::streamsize BackgroundWriter::xsputn(const char* data, std::streamsize count)
{
    std::streamsize left = count;
    while (left > 0) {
        if (pptr() == epptr()) {
            HandOn();
        }
        const std::streamsize room = std::min<std::streamsize>(left, epptr() - pptr());
        std::memcpy(pptr(), data, static_cast<size_t>(room));
        pbump(static_cast<int>(room));
        data += room;
        left -= room;
    }
    return count;
}

void BackgroundWriter::Run()
{
    pthread_setname_np(pthread_self(), "zeq-writer");
    for (;;) {
        std::unique_ptr<Block> block;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_ending; });
            // An empty queue is the only way out, so blocks still queued when m_ending is set are
            // written first.
            if (m_queue.empty()) {
                return;
            }
            block = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // After a failed write nothing more is written, as a stream gone bad writes nothing.
        if (!m_failed) {
            const std::streamsize size = static_cast<std::streamsize>(block->size());
            m_failed = m_target->sputn(block->data(), size) != size;
        }
        // The block goes back even after a failure; otherwise HandOn could wait forever.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(block));
        m_changed.notify_all();
    }
}

void BackgroundWriter::Finish() noexcept
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_block && pptr() != pbase()) {
            m_block->resize(static_cast<size_t>(pptr() - pbase()));
            m_queue.push_back(std::move(m_block));
        }
        m_ending = true;
        m_changed.notify_all();
    }
    setp(nullptr, nullptr);
    m_thread.join();
    // The join above makes m_failed readable without the lock.
    if (!m_failed && m_target->pubsync() == -1) {
        m_failed = true;
    }
    const std::ios::iostate state = m_stream.rdstate();
    m_stream.rdbuf(m_target);
    m_stream.clear(m_failed ? state | std::ios::badbit : state);
    m_free.clear();
    m_block.reset();
}

} // namespace Tolvarin::Calc
