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

const CodeEntry& CodePool::Find(const Probe& probe)
{
    const size_t size = probe.text.size();
    if (!m_slots.empty()) {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = probe.hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.id == 0) {
                break;
            }
            if (slot.head == probe.head && slot.tail == probe.tail && slot.size == size) {
                const CodeEntry& entry = EntryAt(slot.id - 1);
                if (size <= 16 || entry.text == probe.text) {
                    return entry;
                }
            }
        }
    }
    return Add(probe);
}

const CodeEntry& CodePool::Add(const Probe& probe)
{
    const std::string_view text = probe.text;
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
    size_t at = probe.hash & mask;
    while (m_slots[at].id != 0) {
        at = (at + 1) & mask;
    }
    m_slots[at] = Slot{probe.head, probe.tail, static_cast<uint32_t>(text.size()), static_cast<uint32_t>(m_size)};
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
        size_t at = HashOf(slot.head, slot.tail, EntryAt(slot.id - 1).text) & mask;
        while (slots[at].id != 0) {
            at = (at + 1) & mask;
        }
        slots[at] = slot;
    }
    m_slots.swap(slots);
}

} // namespace Tolvarin::Positions
