#ifndef TOLVARIN_ENGINE_POSITIONCODES_H
#define TOLVARIN_ENGINE_POSITIONCODES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Small functions of the per-line path that the compiler would otherwise keep apart.
#if defined(__GNUC__)
#define ZEQ_ALWAYS_INLINE inline __attribute__((always_inline))
#define ZEQ_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define ZEQ_ALWAYS_INLINE inline
#define ZEQ_ALWAYS_INLINE_LAMBDA
#endif

namespace Tolvarin::Positions {

class CodePool;

// One text kept by a code pool, with the pool, its number there (0, 1, ... in the order the pool
// first met the texts) and its handle. The empty text belongs to no pool and has handle 0.
struct CodeEntry {
    std::string text;
    const CodePool* pool = nullptr;
    uint32_t id = 0;
    uint32_t handle = 0;
};

// The entries of every pool by a number that the process gives each while its pool lives (its
// handle, from 1), so that a code is 32 bits.
class CodeHandles {
public:
    static constexpr uint32_t ChunkBits = 12;
    static constexpr uint32_t ChunkSize = uint32_t{1} << ChunkBits;
    static constexpr uint32_t MaxChunks = 4096;

    // The entry of a handle that is given.
    static const CodeEntry& At(uint32_t handle) noexcept
    {
        return *s_chunks[handle >> ChunkBits][handle & (ChunkSize - 1)];
    }
    // A handle for the entry, one given back before if there is one; std::bad_alloc when every
    // handle is given.
    static uint32_t Take(const CodeEntry& entry);
    // Gives back the handles of entries that are going.
    static void Give(const uint32_t* handles, size_t count) noexcept;
    // One more than the greatest handle given so far.
    static uint32_t Limit() noexcept;

private:
    struct Stock;
    // Constant-initialized, so that they can be read at any time, also after the table is gone.
    inline static const CodeEntry** s_chunks[MaxChunks] = {};
    inline static bool s_alive = false;
};

// A code of a position (account, exchange, contract, contract type, expiry, regime, customer
// type): the 32-bit handle of its text, held once by a code pool for every position that names
// it, so that a position is a few words and copies and frees nothing. Reads as a const
// std::string&; valid while its pool lives.
class Code {
public:
    // The empty code.
    Code() noexcept = default;
    explicit Code(const CodeEntry& entry) noexcept : m_handle(entry.handle) {}
    // A code given as text alone, for a position made outside any set: its text is kept by a pool
    // that lives as long as the process. Sets keep the codes of their positions in their own pool.
    Code(const std::string& text);
    Code(const char* text) : Code(std::string(text)) {}
    Code& operator=(const std::string& text) { return *this = Code(text); }
    Code& operator=(const char* text) { return *this = Code(std::string(text)); }

    // The code of a handle that is given, or 0 for the empty code.
    static Code OfHandle(uint32_t handle) noexcept
    {
        Code code;
        code.m_handle = handle;
        return code;
    }
    uint32_t Handle() const noexcept { return m_handle; }

    const CodeEntry& Entry() const noexcept { return m_handle == 0 ? EmptyEntry() : CodeHandles::At(m_handle); }
    const std::string& Text() const noexcept { return Entry().text; }
    operator const std::string&() const noexcept { return Text(); }

    bool empty() const noexcept { return m_handle == 0; }
    size_t size() const noexcept { return Text().size(); }
    const char* c_str() const noexcept { return Text().c_str(); }

    // The one empty entry, of no pool.
    static const CodeEntry& EmptyEntry() noexcept
    {
        static const CodeEntry empty;
        return empty;
    }

private:
    uint32_t m_handle = 0;
};

inline bool operator==(const Code& a, const Code& b)
{
    return a.Handle() == b.Handle() || a.Text() == b.Text();
}
inline bool operator!=(const Code& a, const Code& b)
{
    return !(a == b);
}
inline bool operator==(const Code& a, const std::string& b)
{
    return a.Text() == b;
}
inline bool operator==(const std::string& a, const Code& b)
{
    return a == b.Text();
}
inline bool operator!=(const Code& a, const std::string& b)
{
    return a.Text() != b;
}
inline bool operator!=(const std::string& a, const Code& b)
{
    return a != b.Text();
}
inline bool operator==(const Code& a, const char* b)
{
    return a.Text() == b;
}
inline bool operator!=(const Code& a, const char* b)
{
    return a.Text() != b;
}
inline std::string operator+(const std::string& a, const Code& b)
{
    return a + b.Text();
}
inline std::string operator+(const char* a, const Code& b)
{
    return a + b.Text();
}
inline std::string operator+(const Code& a, const std::string& b)
{
    return a.Text() + b;
}
inline std::string operator+(const Code& a, const char* b)
{
    return a.Text() + b;
}
inline std::ostream& operator<<(std::ostream& out, const Code& code)
{
    return out << code.Text();
}

// The texts of the codes of a position set, each kept once, for as long as the pool lives: the
// entries stay where they are as the pool grows, and keep their handles until it goes.
class CodePool {
public:
    CodePool() = default;
    ~CodePool();
    CodePool(const CodePool&) = delete;
    CodePool& operator=(const CodePool&) = delete;

    // A text on its way in: its words and hash, found (and its slot fetched into the cache) ahead
    // of the look-up, so that the look-ups of a record's codes overlap.
    struct Probe {
        std::string_view text;
        uint64_t head = 0;
        uint64_t tail = 0;
        size_t hash = 0;
    };
    ZEQ_ALWAYS_INLINE Probe Prepare(std::string_view text) const
    {
        Probe probe = Words(text);
        if (!text.empty()) {
            Hash(probe);
        }
        return probe;
    }

    // The handle of the text's entry, the entry made at the text's first use; 0 for the empty
    // text. A text found at its first slot is found inline, without a look at its entry.
    ZEQ_ALWAYS_INLINE uint32_t HandleOf(const Probe& probe)
    {
        const size_t size = probe.text.size();
        if (size == 0) {
            return 0;
        }
        if (!m_slots.empty()) {
            const Slot& slot = m_slots[probe.hash & (m_slots.size() - 1)];
            if (slot.head == probe.head && slot.tail == probe.tail && slot.size == size && size <= 16) {
                return slot.handle;
            }
        }
        return Find(probe);
    }
    Code Make(const Probe& probe) { return Code::OfHandle(HandleOf(probe)); }
    Code Make(std::string_view text) { return Make(Prepare(text)); }

    // The texts of up to 16 bytes met last at one place of the lines being read (a field of a
    // layout), the latest first, with their handles in this pool: a text met again there is
    // known without a look at the table. Valid while the pool lives; size 0 marks no text.
    struct Recent {
        static constexpr size_t Count = 2;
        uint64_t head[Count] = {};
        uint64_t tail[Count] = {};
        uint32_t size[Count] = {};
        uint32_t handle[Count] = {};
    };
    // Prepare for a text met at the place of recent: its handle, when recent has it, in known
    // (its hash then not found).
    struct RecentProbe {
        Probe probe;
        uint32_t known = 0;
    };
    ZEQ_ALWAYS_INLINE RecentProbe PrepareRecent(std::string_view text, const Recent& recent) const
    {
        RecentProbe made;
        made.probe = Words(text);
        const size_t size = text.size();
        if (size == 0) {
            return made;
        }
        if (size <= 16) {
            for (size_t i = 0; i < Recent::Count; ++i) {
                if (recent.size[i] == size && recent.head[i] == made.probe.head && recent.tail[i] == made.probe.tail) {
                    made.known = recent.handle[i];
                    return made;
                }
            }
        }
        Hash(made.probe);
        return made;
    }
    // Make for a text prepared by PrepareRecent; a text looked up is made the latest of recent.
    ZEQ_ALWAYS_INLINE Code MakeRecent(const RecentProbe& made, Recent& recent)
    {
        if (made.known != 0) {
            return Code::OfHandle(made.known);
        }
        const uint32_t handle = HandleOf(made.probe);
        const size_t size = made.probe.text.size();
        if (size != 0 && size <= 16) {
            for (size_t i = Recent::Count - 1; i > 0; --i) {
                recent.head[i] = recent.head[i - 1];
                recent.tail[i] = recent.tail[i - 1];
                recent.size[i] = recent.size[i - 1];
                recent.handle[i] = recent.handle[i - 1];
            }
            recent.head[0] = made.probe.head;
            recent.tail[0] = made.probe.tail;
            recent.size[0] = static_cast<uint32_t>(size);
            recent.handle[0] = handle;
        }
        return Code::OfHandle(handle);
    }
    // The entry of the text (Code::EmptyEntry() for the empty text), made at its first use.
    const CodeEntry& Intern(std::string_view text) { return Make(text).Entry(); }

    // The code as a code of this pool: itself when it is one (or empty), else the pool's own
    // entry of its text.
    Code Adopt(const Code& code)
    {
        const CodeEntry& entry = code.Entry();
        return entry.pool == this || &entry == &Code::EmptyEntry() ? code : Make(entry.text);
    }

    // The number of texts kept (the empty one not counted): entry ids lie below it.
    size_t Size() const { return m_size; }

private:
    // A slot of the table: the first 16 bytes of an entry's text (zeros past its end), which with
    // its size tell texts of up to 16 bytes apart, and the entry's handle, 0 when free.
    struct Slot {
        uint64_t head = 0;
        uint64_t tail = 0;
        uint32_t size = 0;
        uint32_t handle = 0;
    };
    static constexpr size_t BlockBits = 8;
    static constexpr size_t BlockSize = size_t{1} << BlockBits;

    // The bytes [0, size) of p, size up to 8, in one word: the same bytes and size give the same
    // word, different bytes of the same size different words.
    ZEQ_ALWAYS_INLINE static uint64_t LoadUpTo8(const char* p, size_t size)
    {
        uint32_t low = 0;
        uint32_t high = 0;
        if (size >= 4) {
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + size - 4, 4);
        } else {
            for (size_t i = 0; i < size; ++i) {
                low |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
            }
        }
        return static_cast<uint64_t>(high) << 32 | low;
    }
    // A probe of the text with its first 16 bytes in two words, not yet hashed.
    ZEQ_ALWAYS_INLINE static Probe Words(std::string_view text)
    {
        Probe probe;
        probe.text = text;
        const size_t size = text.size();
        if (size != 0) {
            probe.head = LoadUpTo8(text.data(), size < 8 ? size : 8);
        }
        if (size > 8) {
            probe.tail = LoadUpTo8(text.data() + 8, size < 16 ? size - 8 : 8);
        }
        return probe;
    }
    // Hashes a probe of a text that is not empty and starts fetching its first slot.
    ZEQ_ALWAYS_INLINE void Hash(Probe& probe) const
    {
        probe.hash = HashOf(probe.head, probe.tail, probe.text);
        if (!m_slots.empty()) {
            __builtin_prefetch(&m_slots[probe.hash & (m_slots.size() - 1)]);
        }
    }
    ZEQ_ALWAYS_INLINE static size_t HashOf(uint64_t head, uint64_t tail, std::string_view text)
    {
        // The two words folded by independent products, then mixed once: every byte of the 16
        // (and the size) moves the low bits that the table uses.
        uint64_t hash = head * 0x9E3779B97F4A7C15ULL ^ (tail + text.size()) * 0xC2B2AE3D27D4EB4FULL;
        hash ^= hash >> 32;
        hash *= 0x7FB5D329728EA185ULL;
        hash ^= hash >> 29;
        if (text.size() > 16) {
            hash ^= static_cast<uint64_t>(std::hash<std::string_view>()(text.substr(16)));
        }
        return static_cast<size_t>(hash);
    }

    // HandleOf past the first slot: the table searched on, or the text kept.
    uint32_t Find(const Probe& probe);
    // Keeps a text not kept yet.
    uint32_t Add(const Probe& probe);
    void Grow();

    // The entries in blocks of BlockSize, in id order, and their handles.
    std::vector<std::unique_ptr<CodeEntry[]>> m_blocks;
    std::vector<uint32_t> m_handles;
    size_t m_size = 0;
    // Open addressing with linear probing, never more than two thirds full.
    std::vector<Slot> m_slots;
};

} // namespace Tolvarin::Positions

#endif
