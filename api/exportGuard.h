#ifndef TOLVARIN_API_EXPORTGUARD_H
#define TOLVARIN_API_EXPORTGUARD_H

#include <cstdint>
#include <exception>
#include <string>

#include "common/entryOperation.h"

namespace Tolvarin::Api {

// A C text argument as a text value: a null pointer reads as the empty text.
inline std::string Text(const char* value)
{
    return value == nullptr ? std::string() : std::string(value);
}

// Runs the body of an export so that no C++ exception crosses the C boundary: whatever escapes
// (an allocation failure, an error raised while creating a singleton) is logged as "ERR" and its
// id returned; void exports pass Result = void and drop it.
template <typename Result, typename Body>
Result Guarded(Body&& body)
{
    try {
        return body();
    } catch (...) {
        try {
            const int32_t code =
                Common::Detail::LogFailure(Common::Detail::ToErrorException(std::current_exception()));
            if constexpr (!std::is_void_v<Result>) {
                return static_cast<Result>(static_cast<uint32_t>(code));
            }
        } catch (...) {
            if constexpr (!std::is_void_v<Result>) {
                return static_cast<Result>(10);
            }
        }
    }
    if constexpr (!std::is_void_v<Result>) {
        return static_cast<Result>(10);
    }
}

} // namespace Tolvarin::Api

#endif
