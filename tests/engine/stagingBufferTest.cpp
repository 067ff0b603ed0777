#include "engine/stagingBuffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

using Tolvarin::Positions::Position;
using Tolvarin::Positions::StagingBuffer;

namespace {

Position Numbered(size_t at)
{
    Position position;
    position.Line = static_cast<uint32_t>(at);
    position.StrikePrice = static_cast<int32_t>(at % 1000);
    position.NetOpenLots = static_cast<double>(at) * 0.5;
    return position;
}

void ExpectNumbered(StagingBuffer& buffer, size_t count)
{
    ASSERT_EQ(buffer.Size(), count);
    for (size_t at = 0; at < count; ++at) {
        ASSERT_EQ(buffer[at].Line, at);
        ASSERT_EQ(buffer[at].StrikePrice, static_cast<int32_t>(at % 1000));
        ASSERT_EQ(buffer[at].NetOpenLots, static_cast<double>(at) * 0.5);
    }
}

// Room reserved ahead (pages made by a thread of the buffer's own as the pushes go on), then
// more pushed than reserved, so that the buffer grows and moves: every position is kept, in
// order, through the growth, a clear and a new filling; a buffer reserved and cleared unused, or
// reserved while it holds positions, is as good.
TEST(StagingBuffer, KeepsEveryPositionThroughReservedRoomGrowthAndClearing)
{
    StagingBuffer buffer;
    const size_t reserved = 600000;
    buffer.Reserve(reserved);
    for (size_t at = 0; at < reserved + 70000; ++at) {
        buffer.Push(Numbered(at));
    }
    ExpectNumbered(buffer, reserved + 70000);
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);

    buffer.Reserve(reserved);
    buffer.Clear();
    buffer.Reserve(reserved);
    for (size_t at = 0; at < 1000; ++at) {
        buffer.Push(Numbered(at));
    }
    buffer.Reserve(2 * reserved);
    for (size_t at = 1000; at < 300000; ++at) {
        buffer.Push(Numbered(at));
    }
    ExpectNumbered(buffer, 300000);
}

} // namespace
