#ifndef TOLVARIN_MODEL_MODELORIGIN_H
#define TOLVARIN_MODEL_MODELORIGIN_H

#include <cstdint>

namespace Tolvarin::Calc {

// Where an object of the margin engine's models comes from, so that the engine can give the memory
// of an account's object to the next account that needs the same kept object and restore only the
// figures a margin run changes (engine/modelTemplates.h). A kept object holds its slot: its place
// among the kept objects of its class. An object of an account made equal to a kept one holds that
// kept object and its slot. It is no part of the object's value: a copy or a moved-to object starts
// without one, and assigning an object leaves the target's own as it was.
class ModelOrigin {
public:
    static constexpr uint32_t NoSlot = UINT32_MAX;

    ModelOrigin() = default;
    ModelOrigin(const ModelOrigin&) noexcept {}
    ModelOrigin(ModelOrigin&&) noexcept {}
    ModelOrigin& operator=(const ModelOrigin&) noexcept { return *this; }
    ModelOrigin& operator=(ModelOrigin&&) noexcept { return *this; }
    ~ModelOrigin() = default;

    // The kept object, or null for a kept object itself and for an object not made from one
    // (loaded, or built by a margin step).
    const void* Kept() const { return m_kept; }
    // The slot of the object when it is kept, else of its kept object; NoSlot for none.
    uint32_t Slot() const { return m_slot; }
    void Set(const void* kept, uint32_t slot)
    {
        m_kept = kept;
        m_slot = slot;
    }

private:
    const void* m_kept = nullptr;
    uint32_t m_slot = NoSlot;
};

} // namespace Tolvarin::Calc

#endif
