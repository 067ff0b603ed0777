#ifndef TOLVARIN_PRICING_PERTHREAD_H
#define TOLVARIN_PRICING_PERTHREAD_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Tolvarin::Calc {

// A value of type T for each thread that uses its owner: a model shared by the threads of a
// generation keeps what one valuation hands to the next in one of these. Each thread's values
// are freed when the thread ends; the owner's destruction frees the value of the thread that
// destroys it.
template <typename T>
class PerThread {
public:
    PerThread() : m_serial(NextSerial()) {}
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;
    ~PerThread()
    {
        Table* table = CurrentTable();
        if (table == nullptr) {
            return;
        }
        table->last = nullptr;  // erasing moves the later entries
        for (auto it = table->entries.begin(); it != table->entries.end(); ++it) {
            if (it->first == m_serial) {
                table->entries.erase(it);
                break;
            }
        }
    }

    // This thread's value, made (value-initialised) on the thread's first use; std::bad_alloc
    // when there is no memory for it.
    T& Get() const
    {
        Table& table = ThreadTable();
        if (table.last != nullptr && table.last->first == m_serial) {
            return *table.last->second;
        }
        for (Entry& entry : table.entries) {
            if (entry.first == m_serial) {
                table.last = &entry;
                return *entry.second;
            }
        }
        table.last = nullptr;  // the vector may move its entries
        table.entries.emplace_back(m_serial, std::make_unique<T>());
        table.last = &table.entries.back();
        return *table.last->second;
    }

private:
    using Entry = std::pair<uint64_t, std::unique_ptr<T>>;
    struct Table {
        std::vector<Entry> entries;
        Entry* last = nullptr;  // the entry found last
    };
    // Owns a thread's table and ends it with the thread.
    struct TableOwner {
        Table table;
        TableOwner() { Slot() = &table; }
        ~TableOwner() { Slot() = nullptr; }
    };

    // This thread's table: null before its first use and while the thread's storage ends.
    static Table*& Slot()
    {
        thread_local Table* table = nullptr;
        return table;
    }
    static Table* CurrentTable() { return Slot(); }
    static Table& ThreadTable()
    {
        if (Slot() == nullptr) {
            thread_local TableOwner owner;
        }
        return *Slot();
    }

    // Tells the owners apart on every thread, the address of an ended owner being reused.
    static uint64_t NextSerial()
    {
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    const uint64_t m_serial;
};

} // namespace Tolvarin::Calc

#endif
