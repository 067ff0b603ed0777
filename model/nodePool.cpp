#include "model/nodePool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace Tolvarin::Calc {

#if defined(__SANITIZE_ADDRESS__)
#define TOLVARIN_MODEL_NODES_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVARIN_MODEL_NODES_FROM_HEAP 1
#endif
#endif

#ifdef TOLVARIN_MODEL_NODES_FROM_HEAP

void* AllocateModelNode(std::size_t bytes)
{
    return ::operator new(bytes);
}

void FreeModelNode(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}

#else

namespace {

// Size classes 32 bytes apart, up to the largest node the model has (a combined contract's).
constexpr std::size_t kGranule = 32;
constexpr std::size_t kLargestClass = 4096;
constexpr std::size_t kClasses = kLargestClass / kGranule;
// The regions blocks are cut from: one huge page each.
constexpr std::size_t kRegionSize = std::size_t(2) << 20;

struct FreeBlock {
    FreeBlock* m_next;
};

// The pool's lock: held for a few instructions at a time, far more often than it is contended (a
// margin run takes it several dozen times per position, from one thread), so taking it is one
// atomic exchange and releasing it one store; a thread that finds it held yields until it is free.
class PoolLock {
public:
    void lock() noexcept
    {
        while (m_held.exchange(true, std::memory_order_acquire)) {
            while (m_held.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
        }
    }

    void unlock() noexcept { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

class NodePool {
public:
    void* Allocate(std::size_t bytes)
    {
        const std::size_t sizeClass = (bytes + kGranule - 1) / kGranule;
        const std::lock_guard<PoolLock> lock(m_lock);
        FreeBlock*& head = m_free[sizeClass - 1];
        if (head != nullptr) {
            FreeBlock* block = head;
            head = block->m_next;
            ++m_live;
            return block;
        }
        const std::size_t size = sizeClass * kGranule;
        if (m_next == nullptr || static_cast<std::size_t>(m_end - m_next) < size) {
            void* region =
                ::mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (region == MAP_FAILED) {
                throw std::bad_alloc();
            }
            ::madvise(region, kRegionSize, MADV_HUGEPAGE);
            // The rest of the previous region is left unused: less than one block of this size.
            try {
                m_regions.push_back(region);
            } catch (...) {
                ::munmap(region, kRegionSize);
                throw;
            }
            m_next = static_cast<char*>(region);
            m_end = m_next + kRegionSize;
        }
        void* block = m_next;
        m_next += size;
        ++m_live;
        return block;
    }

    void Free(void* block, std::size_t bytes) noexcept
    {
        const std::size_t sizeClass = (bytes + kGranule - 1) / kGranule;
        const std::lock_guard<PoolLock> lock(m_lock);
        FreeBlock* freed = static_cast<FreeBlock*>(block);
        freed->m_next = m_free[sizeClass - 1];
        m_free[sizeClass - 1] = freed;
        if (--m_live == 0) {
            ReleaseRegions();
        }
    }

private:
    // With no node left, every region goes back to the system (after an unload, say).
    void ReleaseRegions() noexcept
    {
        for (void* region : m_regions) {
            ::munmap(region, kRegionSize);
        }
        m_regions.clear();
        for (FreeBlock*& head : m_free) {
            head = nullptr;
        }
        m_next = nullptr;
        m_end = nullptr;
    }

    PoolLock m_lock;
    FreeBlock* m_free[kClasses] = {};
    char* m_next = nullptr;
    char* m_end = nullptr;
    // Blocks handed out and not yet freed.
    std::size_t m_live = 0;
    std::vector<void*> m_regions;
};

// Never destroyed: nodes of static model objects may be freed during exit.
NodePool& Pool()
{
    static NodePool* const pool = new NodePool();
    return *pool;
}

} // namespace

void* AllocateModelNode(std::size_t bytes)
{
    if (bytes == 0 || bytes > kLargestClass) {
        return ::operator new(bytes);
    }
    return Pool().Allocate(bytes);
}

void FreeModelNode(void* block, std::size_t bytes) noexcept
{
    if (bytes == 0 || bytes > kLargestClass) {
        ::operator delete(block);
        return;
    }
    Pool().Free(block, bytes);
}

#endif

} // namespace Tolvarin::Calc
