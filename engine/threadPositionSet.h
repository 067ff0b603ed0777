#ifndef TOLVARIN_ENGINE_THREADPOSITIONSET_H
#define TOLVARIN_ENGINE_THREADPOSITIONSET_H

#include <cstdint>

#include "common/logger.h"

namespace Tolvarin::Calc {

// Records a position set id for the calling thread for as long as it lives, so that every entry
// logged meanwhile, the error entry of a failed set operation included, reaches the log callback
// with that set id. Constructed outside the operation's guarded section, so that it outlives it.
class ThreadPositionSet {
public:
    explicit ThreadPositionSet(uint32_t setId) noexcept
    {
        try {
            Common::SetThreadPositionSet(setId);
        } catch (...) {
            // Out of memory: the entries then carry no set id, which is all that is lost.
        }
    }
    ~ThreadPositionSet() { Common::ClearThreadPositionSet(); }

    ThreadPositionSet(const ThreadPositionSet&) = delete;
    ThreadPositionSet& operator=(const ThreadPositionSet&) = delete;
};

} // namespace Tolvarin::Calc

#endif
