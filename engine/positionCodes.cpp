/*
 * Keeps one copy of each distinct text per pool and stands a 32-bit handle for it. CodePool::Find
 * probes the pool's own hash table and passes a text it does not hold to Add, which stores it and
 * takes a handle from CodeHandles. The handle table is shared by all pools and changed under the
 * Stock's mutex, whereas a pool's own members are changed here without a lock. A destroyed pool
 * gives its handles back, and a later Take may reuse them for other texts.
 */
#include "engine/positionCodes.h"

#include <mutex>
#include <new>

namespace Tolvarin::Positions {

namespace {

// The pool of codes made from text alone, for positions outside any set.
CodePool& LooseCodes()
{
    static CodePool pool;
    return pool;
}

} // namespace

// What CodeHandles gives out: the next handle never given and those given back, and the chunks of
// the table, freed with it when the library goes.
struct CodeHandles::Stock {
    Stock() { s_alive = true; }
    ~Stock()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        s_alive = false;
        for (const CodeEntry**& chunk : s_chunks) {
            delete[] chunk;
            chunk = nullptr;
        }
    }
    static Stock& Instance()
    {
        static Stock stock;
        return stock;
    }

    std::mutex mutex;
    // Starts at 1 because handle 0 marks an empty slot in the pools' hash tables.
    uint32_t next = 1;
    std::vector<uint32_t> free;
};

uint32_t CodeHandles::Take(const CodeEntry& entry)
{
    Stock& stock = Stock::Instance();
    const std::lock_guard<std::mutex> lock(stock.mutex);
    uint32_t handle = 0;
    if (!stock.free.empty()) {
        handle = stock.free.back();
        stock.free.pop_back();
    } else {
        if (stock.next >= MaxChunks * ChunkSize) {
            throw std::bad_alloc();
        }
        handle = stock.next;
        const CodeEntry**& chunk = s_chunks[handle >> ChunkBits];
        // The chunk is allocated before next is raised, so a failed allocation uses up no handle.
        if (chunk == nullptr) {
            chunk = new const CodeEntry*[ChunkSize]();
        }
        ++stock.next;
    }
    s_chunks[handle >> ChunkBits][handle & (ChunkSize - 1)] = &entry;
    return handle;
}

void CodeHandles::Give(const uint32_t* handles, size_t count) noexcept
{
    // Pools destroyed after the table (at exit) have nothing to give back to.
    if (!s_alive) {
        return;
    }
    Stock& stock = Stock::Instance();
    const std::lock_guard<std::mutex> lock(stock.mutex);
    try {
        stock.free.insert(stock.free.end(), handles, handles + count);
    } catch (...) {
        // Out of memory: the handles are not given again, which is all that is lost.
    }
    for (size_t i = 0; i < count; ++i) {
        s_chunks[handles[i] >> ChunkBits][handles[i] & (ChunkSize - 1)] = nullptr;
    }
}

uint32_t CodeHandles::Limit() noexcept
{
    if (!s_alive) {
        return 1;
    }
    Stock& stock = Stock::Instance();
    const std::lock_guard<std::mutex> lock(stock.mutex);
    return stock.next;
}

Code::Code(const std::string& text) : m_handle(LooseCodes().Make(text).Handle()) {}

CodePool::~CodePool()
{
    CodeHandles::Give(m_handles.data(), m_handles.size());
}

uint32_t CodePool::Find(const Probe& probe)
{
    const size_t size = probe.text.size();
    if (!m_slots.empty()) {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = probe.hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            // An empty slot ends the search: Add fills the first free slot on the same path, and
            // Grow rebuilds those paths.
            if (slot.handle == 0) {
                break;
            }
            // Up to 16 bytes, head, tail and size settle the match; a longer text must be compared
            // whole.
            if (slot.head == probe.head && slot.tail == probe.tail && slot.size == size &&
                (size <= 16 || CodeHandles::At(slot.handle).text == probe.text)) {
                return slot.handle;
            }
        }
    }
    return Add(probe);
}

uint32_t CodePool::Add(const Probe& probe)
{
    const std::string_view text = probe.text;
    // Keeps at most two thirds of the slots filled, so every probe meets an empty one. With 64
    // slots the 43rd code grows the table, as 3 * 43 = 129 exceeds 128.
    if (3 * (m_size + 1) > 2 * m_slots.size()) {
        Grow();
    }
    // Entries live in blocks of fixed size that never move, since the handle table points at them.
    if ((m_size & (BlockSize - 1)) == 0) {
        m_blocks.push_back(std::make_unique<CodeEntry[]>(BlockSize));
    }
    // Room first (growing geometrically), so that a handle taken is always kept.
    if (m_handles.size() == m_handles.capacity()) {
        m_handles.reserve(2 * m_handles.capacity() + 64);
    }
    CodeEntry& entry = m_blocks.back()[m_size & (BlockSize - 1)];
    entry.text.assign(text.data(), text.size());
    entry.pool = this;
    entry.id = static_cast<uint32_t>(m_size);
    // If this throws, m_size is unchanged and the next Add overwrites the same entry.
    entry.handle = CodeHandles::Take(entry);
    m_handles.push_back(entry.handle);
    ++m_size;
    const size_t mask = m_slots.size() - 1;
    size_t at = probe.hash & mask;
    while (m_slots[at].handle != 0) {
        at = (at + 1) & mask;
    }
    m_slots[at] = Slot{probe.head, probe.tail, static_cast<uint32_t>(text.size()), entry.handle};
    return entry.handle;
}

void CodePool::Grow()
{
    // Sizes run 64, 128, 256 and so on; a power of two is needed for size - 1 to work as the mask.
    std::vector<Slot> slots(m_slots.empty() ? 64 : 2 * m_slots.size());
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (slot.handle == 0) {
            continue;
        }
        // Slots store no hash, so it is computed again; each code keeps its handle.
        size_t at = HashOf(slot.head, slot.tail, CodeHandles::At(slot.handle).text) & mask;
        while (slots[at].handle != 0) {
            at = (at + 1) & mask;
        }
        slots[at] = slot;
    }
    m_slots.swap(slots);
}

} // namespace Tolvarin::Positions
