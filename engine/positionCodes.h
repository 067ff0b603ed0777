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

namespace Tolvarin::Positions {

class CodePool;

// One text kept by a code pool, with the pool and its number there (0, 1, ... in the order the
// pool first met the texts). The empty text belongs to no pool.
struct CodeEntry {
    std::string text;
    const CodePool* pool = nullptr;
    uint32_t id = 0;
};

// A code of a position (account, exchange, contract, contract type, expiry, regime, customer
// type): a reference to its text, held once by a code pool for every position that names it, so
// that a position is a few words and copies and frees nothing. Reads as a const std::string&.
class Code {
public:
    // The empty code.
    Code() noexcept : m_entry(&EmptyEntry()) {}
    explicit Code(const CodeEntry& entry) noexcept : m_entry(&entry) {}
    // A code given as text alone, for a position made outside any set: its text is kept by a pool
    // that lives as long as the process. Sets keep the codes of their positions in their own pool.
    Code(const std::string& text);
    Code(const char* text) : Code(std::string(text)) {}
    Code& operator=(const std::string& text) { return *this = Code(text); }
    Code& operator=(const char* text) { return *this = Code(std::string(text)); }

    const std::string& Text() const noexcept { return m_entry->text; }
    operator const std::string&() const noexcept { return m_entry->text; }
    const CodeEntry& Entry() const noexcept { return *m_entry; }

    bool empty() const noexcept { return m_entry->text.empty(); }
    size_t size() const noexcept { return m_entry->text.size(); }
    const char* c_str() const noexcept { return m_entry->text.c_str(); }

    // The one empty entry, of no pool.
    static const CodeEntry& EmptyEntry() noexcept
    {
        static const CodeEntry empty;
        return empty;
    }

private:
    const CodeEntry* m_entry;
};

inline bool operator==(const Code& a, const Code& b)
{
    return &a.Entry() == &b.Entry() || a.Text() == b.Text();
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
// entries stay where they are as the pool grows. Neither copied nor moved (codes point into it).
class CodePool {
public:
    CodePool() = default;
    CodePool(const CodePool&) = delete;
    CodePool& operator=(const CodePool&) = delete;

    // The entry of the text, made at its first use; the empty text gives Code::EmptyEntry().
    const CodeEntry& Intern(std::string_view text)
    {
        if (text.empty()) {
            return Code::EmptyEntry();
        }
        const Words words = WordsOf(text);
        const size_t hash = HashOf(words, text);
        if (!m_slots.empty()) {
            const size_t mask = m_slots.size() - 1;
            for (size_t at = hash & mask;; at = (at + 1) & mask) {
                const Slot& slot = m_slots[at];
                if (slot.id == 0) {
                    break;
                }
                if (slot.head == words.head && slot.tail == words.tail && slot.size == words.size) {
                    const CodeEntry& entry = EntryAt(slot.id - 1);
                    if (words.size <= 16 || entry.text == text) {
                        return entry;
                    }
                }
            }
        }
        return Add(text, words, hash);
    }
    Code Make(std::string_view text) { return Code(Intern(text)); }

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
    // A text's first 16 bytes (zeros past its end) and its size: texts of up to 16 bytes, which
    // codes are, are told apart by these alone.
    struct Words {
        uint64_t head = 0;
        uint64_t tail = 0;
        uint64_t size = 0;
    };
    // A slot of the table: the words of an entry's text and the entry's id plus 1, 0 when free.
    struct Slot {
        uint64_t head = 0;
        uint64_t tail = 0;
        uint32_t size = 0;
        uint32_t id = 0;
    };
    static constexpr size_t BlockBits = 8;
    static constexpr size_t BlockSize = size_t{1} << BlockBits;

    // The bytes [0, size) of p, size up to 8, in one word: the same bytes and size give the same
    // word, different bytes of the same size different words.
    static uint64_t LoadUpTo8(const char* p, size_t size)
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
    static Words WordsOf(std::string_view text)
    {
        Words words;
        const size_t size = text.size();
        words.size = size;
        words.head = LoadUpTo8(text.data(), size < 8 ? size : 8);
        if (size > 8) {
            words.tail = LoadUpTo8(text.data() + 8, size < 16 ? size - 8 : 8);
        }
        return words;
    }
    static uint64_t Mix(uint64_t x)
    {
        x ^= x >> 31;
        x *= 0x7FB5D329728EA185ULL;
        x ^= x >> 27;
        x *= 0x81DADEF4BC2DD44DULL;
        return x ^ (x >> 33);
    }
    static size_t HashOf(const Words& words, std::string_view text)
    {
        uint64_t hash = Mix(words.head ^ Mix(words.tail + words.size));
        if (text.size() > 16) {
            hash ^= static_cast<uint64_t>(std::hash<std::string_view>()(text.substr(16)));
        }
        return static_cast<size_t>(hash);
    }

    const CodeEntry& EntryAt(size_t id) const { return m_blocks[id >> BlockBits][id & (BlockSize - 1)]; }
    // Keeps a text not kept yet.
    const CodeEntry& Add(std::string_view text, const Words& words, size_t hash);
    void Grow();

    // The entries in blocks of BlockSize, in id order.
    std::vector<std::unique_ptr<CodeEntry[]>> m_blocks;
    size_t m_size = 0;
    // Open addressing with linear probing, never more than two thirds full.
    std::vector<Slot> m_slots;
};

} // namespace Tolvarin::Positions

#endif
