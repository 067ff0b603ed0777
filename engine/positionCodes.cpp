#include "engine/positionCodes.h"

#include <cstring>
#include <functional>

namespace Tolvarin::Positions {

namespace {

// The pool of codes made from text alone, for positions outside any set.
CodePool& LooseCodes()
{
    static CodePool pool;
    return pool;
}

// The bytes [0, size) of p, size up to 8, in one word: the same bytes and size give the same word,
// different bytes of the same size different words.
uint64_t LoadUpTo8(const char* p, size_t size)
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

uint64_t Mix(uint64_t x)
{
    x ^= x >> 31;
    x *= 0x7FB5D329728EA185ULL;
    x ^= x >> 27;
    x *= 0x81DADEF4BC2DD44DULL;
    return x ^ (x >> 33);
}

} // namespace

const CodeEntry& Code::EmptyEntry() noexcept
{
    static const CodeEntry empty;
    return empty;
}

Code::Code(const std::string& text) : m_entry(&LooseCodes().Intern(text)) {}

CodePool::Words CodePool::WordsOf(std::string_view text)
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

size_t CodePool::HashOf(const Words& words, std::string_view text)
{
    uint64_t hash = Mix(words.head ^ Mix(words.tail + words.size));
    if (text.size() > 16) {
        hash ^= static_cast<uint64_t>(std::hash<std::string_view>()(text.substr(16)));
    }
    return static_cast<size_t>(hash);
}

const CodeEntry& CodePool::Intern(std::string_view text)
{
    if (text.empty()) {
        return Code::EmptyEntry();
    }
    if (3 * (m_entries.size() + 1) > 2 * m_slots.size()) {
        Grow();
    }
    const Words words = WordsOf(text);
    const size_t mask = m_slots.size() - 1;
    for (size_t at = HashOf(words, text) & mask;; at = (at + 1) & mask) {
        Slot& slot = m_slots[at];
        if (slot.id == 0) {
            m_entries.push_back(CodeEntry{std::string(text), this, static_cast<uint32_t>(m_entries.size())});
            slot = Slot{words.head, words.tail, static_cast<uint32_t>(words.size),
                        static_cast<uint32_t>(m_entries.size())};
            return m_entries.back();
        }
        if (slot.head == words.head && slot.tail == words.tail && slot.size == words.size) {
            const CodeEntry& entry = m_entries[slot.id - 1];
            if (words.size <= 16 || entry.text == text) {
                return entry;
            }
        }
    }
}

void CodePool::Grow()
{
    std::vector<Slot> slots(m_slots.empty() ? 64 : 2 * m_slots.size());
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (slot.id == 0) {
            continue;
        }
        const CodeEntry& entry = m_entries[slot.id - 1];
        size_t at = HashOf(WordsOf(entry.text), entry.text) & mask;
        while (slots[at].id != 0) {
            at = (at + 1) & mask;
        }
        slots[at] = slot;
    }
    m_slots.swap(slots);
}

} // namespace Tolvarin::Positions
