/*
 * Checks that a callback object, called through its base class, passes its argument to a member
 * function of a receiver and hands back the result, and that a null receiver raises an error
 * instead.
 */
#include "common/callback.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/errorException.h"

using Tolvarin::Common::Callback;
using Tolvarin::Common::CallbackBase;
using Tolvarin::Common::ErrorException;

namespace {

struct Item {
    int32_t value = 0;
};

struct Receiver {
    int32_t Consume(Item& item)
    {
        ++calls;
        return -item.value;
    }
    int calls = 0;
};

TEST(Callback, ReturnsTheMembersResultUnchanged)
{
    Receiver receiver;
    Callback<int32_t, Receiver, Item> callback(&Receiver::Consume, &receiver);
    CallbackBase<int32_t, Item>& base = callback;
    Item item;
    item.value = 3;
    // Consume negates the value, so 3 must come back as -3 and -7 as 7: neither sign is altered on
    // the way.
    EXPECT_EQ(base(item), -3);
    item.value = -7;
    EXPECT_EQ(base(item), 7);
    EXPECT_EQ(receiver.calls, 2);
}

TEST(Callback, NullReceiverRaises10BeforeAnyCall)
{
    Callback<int32_t, Receiver, Item> callback(&Receiver::Consume, nullptr);
    Item item;
    try {
        callback(item);
        FAIL() << "no error";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.Code(), 10);
        EXPECT_STREQ(e.what(), "Internal Error: {Attempt to callback with null receiver}");
    }
}

} // namespace
