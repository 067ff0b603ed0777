#ifndef TOLVARIN_GENERATOR_BACKGROUNDWRITER_H
#define TOLVARIN_GENERATOR_BACKGROUNDWRITER_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>
#include <vector>

namespace Tolvarin::Calc {

// Moves the writing of a stream's bytes to a thread of its own while it lives: what the stream is
// given is gathered in large blocks, which the thread hands on to the stream's own buffer in the
// order written, so that the thread that writes the records only copies bytes. A flush of the
// stream costs nothing then; the bytes reach the file by the time Finish returns. A failure of the
// stream's own buffer (a full disk) leaves the stream bad at Finish, as the failed write itself
// would have, and the bytes after it are dropped.
class BackgroundWriter : public std::streambuf {
public:
    // Takes the stream's buffer over; the stream keeps its state.
    explicit BackgroundWriter(std::ostream& stream);
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    // Finishes, when Finish has not run.
    ~BackgroundWriter() override;

    // Hands the last bytes on, waits until the thread has written everything and gives the stream
    // its own buffer back, flushed; the stream is bad when a write failed. Runs once.
    void Finish() noexcept;

    // The size of a block, and the most blocks written or waiting at a time (the writer of the
    // records waits for a free one beyond that).
    static constexpr size_t BlockSize = 128 * 1024;
    static constexpr size_t MaxBlocks = 4;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override { return 0; }

private:
    using Block = std::vector<char>;

    // Queues the block being filled (when it holds bytes) and starts a new one.
    void HandOn();
    void Run();

    std::ostream& m_stream;
    std::streambuf* m_target;
    std::unique_ptr<Block> m_block;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Block>> m_queue;
    std::vector<std::unique_ptr<Block>> m_free;
    size_t m_blocks = 0;   // made so far, at most MaxBlocks
    bool m_ending = false;
    bool m_failed = false;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace Tolvarin::Calc

#endif
