/*
 * Manages one block of bytes that comes either from new[] or, for large requests, from an
 * anonymous mapping. m_mapped records which, and Release, Grow and Populate act by it, so it must
 * change together with the pointer and size. An empty buffer is a null pointer marked unmapped,
 * which makes repeated releases harmless.
 */
#include "common/byteBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace Tolvarin::FileHandling {

namespace {

// Buffers from this size on are mapped, in whole units of it.
const size_t kMappedSize = size_t(2) << 20;

size_t RoundToMappedSize(size_t size)
{
    // Rounds up to whole units of 2 MiB: 3 MiB becomes 4 MiB, and exactly 2 MiB stays.
    return (size + kMappedSize - 1) / kMappedSize * kMappedSize;
}

} // namespace

void ByteBuffer::Allocate(size_t size, bool large)
{
    Release();
    if (large && size >= kMappedSize) {
        const size_t mapped = RoundToMappedSize(size);
        void* data = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (data == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // Huge pages where the system has them on request: fewer pages to fault in as the buffer
        // fills, and far fewer to give back when it is released.
        ::madvise(data, mapped, MADV_HUGEPAGE);
        m_data = static_cast<char*>(data);
        m_size = mapped;
        m_mapped = true;
        return;
    }
    m_data = new char[size];
    m_size = size;
    m_mapped = false;
}

void ByteBuffer::Grow(size_t size, size_t used)
{
    if (m_mapped) {
        const size_t mapped = RoundToMappedSize(size);
        // The mapping may move, so pointers taken from Data() before are stale afterwards; on
        // failure the old mapping is left as it was.
        void* data = ::mremap(m_data, m_size, mapped, MREMAP_MAYMOVE);
        if (data == MAP_FAILED) {
            throw std::bad_alloc();
        }
        m_data = static_cast<char*>(data);
        m_size = mapped;
        return;
    }
    // The new block is filled before the swap, so a failed allocation leaves this buffer intact;
    // the old block is freed with grown.
    ByteBuffer grown;
    grown.Allocate(size, true);
    if (used > 0) {
        std::memcpy(grown.m_data, m_data, used);
    }
    Swap(grown);
}

void ByteBuffer::Swap(ByteBuffer& other)
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_mapped, other.m_mapped);
}

bool ByteBuffer::Populate(size_t from, size_t to) const
{
    if (!m_mapped || to > m_size) {
        return false;
    }
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // madvise needs a start on a page boundary: with 4096-byte pages, 5000 becomes 4096.
    from -= from % page;
    return from >= to || ::madvise(m_data + from, to - from, MADV_POPULATE_WRITE) == 0;
}

void ByteBuffer::Release()
{
    if (m_mapped) {
        ::munmap(m_data, m_size);
    } else {
        delete[] m_data;
    }
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}

} // namespace Tolvarin::FileHandling
