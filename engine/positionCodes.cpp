#include "engine/positionCodes.h"

namespace Tolvarin::Positions {

namespace {

// The pool of codes made from text alone, for positions outside any set.
CodePool& LooseCodes()
{
    static CodePool pool;
    return pool;
}

} // namespace

Code::Code(const std::string& text) : m_entry(&LooseCodes().Intern(text)) {}

const CodeEntry& CodePool::Add(std::string_view text, const Words& words, size_t hash)
{
    if (3 * (m_size + 1) > 2 * m_slots.size()) {
        Grow();
    }
    if ((m_size & (BlockSize - 1)) == 0) {
        m_blocks.push_back(std::make_unique<CodeEntry[]>(BlockSize));
    }
    CodeEntry& entry = m_blocks.back()[m_size & (BlockSize - 1)];
    entry.text.assign(text.data(), text.size());
    entry.pool = this;
    entry.id = static_cast<uint32_t>(m_size);
    ++m_size;
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at].id != 0) {
        at = (at + 1) & mask;
    }
    m_slots[at] = Slot{words.head, words.tail, static_cast<uint32_t>(words.size), static_cast<uint32_t>(m_size)};
    return entry;
}

void CodePool::Grow()
{
    std::vector<Slot> slots(m_slots.empty() ? 64 : 2 * m_slots.size());
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (slot.id == 0) {
            continue;
        }
        const std::string& text = EntryAt(slot.id - 1).text;
        size_t at = HashOf(WordsOf(text), text) & mask;
        while (slots[at].id != 0) {
            at = (at + 1) & mask;
        }
        slots[at] = slot;
    }
    m_slots.swap(slots);
}

} // namespace Tolvarin::Positions
