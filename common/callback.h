// Record callbacks: how a record file hands each recognised line to the object that reads it.
#ifndef TOLVARIN_COMMON_CALLBACK_H
#define TOLVARIN_COMMON_CALLBACK_H

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::Common {

// The interface a record file holds: called once per recognised line with its container. Callback
// objects are held by value by their creators and never deleted through this interface.
template <typename R, typename U>
class CallbackBase {
public:
    virtual R operator()(U& item) = 0;

protected:
    CallbackBase() = default;
    CallbackBase(const CallbackBase&) = default;
    CallbackBase& operator=(const CallbackBase&) = default;
    ~CallbackBase() = default;
};

// Binds a member function of a receiver (not owned, must outlive the calls).
template <typename R, typename T, typename U>
class Callback : public CallbackBase<R, U> {
public:
    using Function = R (T::*)(U&);

    Callback(Function function, T* receiver) : m_function(function), m_receiver(receiver) {}

    // Calls the member on the receiver and returns its result unchanged; a null receiver raises
    // error 10 before anything is called.
    R operator()(U& item) override
    {
        if (m_receiver == nullptr || m_function == nullptr) {
            ZEQ_THROW(Message(10).Arg("Attempt to callback with null receiver"));
        }
        return (m_receiver->*m_function)(item);
    }

private:
    Function m_function;
    T* m_receiver;
};

} // namespace Tolvarin::Common

#endif
