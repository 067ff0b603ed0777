/*
 * Checks that the holder builds its object on the first Instance call, returns that same object
 * until Destroy, and builds a fresh one on the next Instance call.
 */
#include "common/single.h"

#include <gtest/gtest.h>

using Tolvarin::Common::Single;

namespace {

struct Counted {
    Counted() { ++constructed; }
    ~Counted() { ++destroyed; }
    int value = 7;
    // The counters are static, so they outlast each instance and show that a repeated Destroy runs
    // no second destructor.
    static inline int constructed = 0;
    static inline int destroyed = 0;
};

TEST(Single, CreatesOnFirstUseAndAgainAfterDestroy)
{
    EXPECT_FALSE(Single<Counted>::Created());
    Counted& first = Single<Counted>::Instance();
    EXPECT_TRUE(Single<Counted>::Created());
    EXPECT_EQ(&first, &Single<Counted>::Instance());
    EXPECT_EQ(Counted::constructed, 1);

    Single<Counted>::Destroy();
    EXPECT_FALSE(Single<Counted>::Created());
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_EQ(Single<Counted>::Instance().value, 7);
    EXPECT_EQ(Counted::constructed, 2);
    Single<Counted>::Destroy();
    Single<Counted>::Destroy();  // nothing left to destroy
    EXPECT_EQ(Counted::destroyed, 2);
}

} // namespace
