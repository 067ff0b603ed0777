#ifndef TOLVARIN_COMMON_SINGLE_H
#define TOLVARIN_COMMON_SINGLE_H

#include <new>

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::Common {

// The lazily created process-wide instance of T (the engine, the generator, the scenario set).
template <typename T>
class Single {
public:
    // The one T, created with its default constructor on the first call.
    static T& Instance()
    {
        if (s_instance == nullptr) {
            s_instance = new (std::nothrow) T();
            if (s_instance == nullptr) {
                ZEQ_THROW(Message(11).Arg("Instantiating Single<T>"));
            }
        }
        return *s_instance;
    }

    // Whether the instance has been created.
    static bool Created() { return s_instance != nullptr; }

    // Destroys the instance (library unload); the next Instance creates a new one.
    static void Destroy()
    {
        T* instance = s_instance;
        s_instance = nullptr;
        delete instance;
    }

private:
    static inline T* s_instance = nullptr;
};

} // namespace Tolvarin::Common

#endif
