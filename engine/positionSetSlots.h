#ifndef TOLVARIN_ENGINE_POSITIONSETSLOTS_H
#define TOLVARIN_ENGINE_POSITIONSETSLOTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/positionSet.h"

namespace Tolvarin::Positions {

// Every position set the engine has opened, one slot each, in the order opened. The set with id i
// sits in slot 4294967295 - i; closing a set empties its slot, and no slot or id is used again.
// Sets still open when the slots are destroyed (the library being unloaded) are freed without
// calling any host callback.
class PositionSetSlots {
public:
    // The id the next set opened gets.
    static constexpr uint32_t FirstId = 4294967295u;

    PositionSetSlots() = default;
    ~PositionSetSlots()
    {
        for (std::unique_ptr<PositionSet>& set : m_slots) {
            if (set) {
                set->Abandon();
            }
        }
    }
    PositionSetSlots(const PositionSetSlots&) = delete;
    PositionSetSlots& operator=(const PositionSetSlots&) = delete;

    size_t Size() const { return m_slots.size(); }
    uint32_t NextId() const { return FirstId - static_cast<uint32_t>(m_slots.size()); }

    // Makes room for one more slot, so that appending a set cannot fail.
    void Reserve()
    {
        if (m_slots.size() == m_slots.capacity()) {
            m_slots.reserve(m_slots.empty() ? 8 : 2 * m_slots.size());
        }
    }
    // Appends the set as a new slot (after Reserve: cannot fail).
    void Append(std::unique_ptr<PositionSet> set) { m_slots.push_back(std::move(set)); }

    // The set of a slot, null when it is closed.
    PositionSet* At(size_t slot) const { return m_slots[slot].get(); }
    // Takes the set out of its slot, which stays empty for good.
    std::unique_ptr<PositionSet> Take(size_t slot) { return std::move(m_slots[slot]); }

private:
    std::vector<std::unique_ptr<PositionSet>> m_slots;
};

} // namespace Tolvarin::Positions

#endif
