#include "engine/stagingBuffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Positions of many account codes filed by handle while they are pushed, the filing told how far
// the pushes have got now and then: each handle's positions in the order pushed, all of them;
// a filing stopped part way, or started again on a new filling, keeps nothing of the one before,
// and one never started files nothing.
TEST(StagedFiling, FilesEachAccountsPositionsInTheOrderPushed)
{
    using Tolvarin::Positions::Code;
    using Tolvarin::Positions::StagedFiling;
    StagingBuffer buffer;
    StagedFiling filing;
    EXPECT_FALSE(filing.Finish(0));
    const size_t count = 200000;
    const uint32_t handles = 777;
    for (const size_t stopAt : {size_t{50000}, count}) {
        SCOPED_TRACE(stopAt);
        buffer.Clear();
        buffer.Reserve(count);
        ASSERT_TRUE(filing.Start(buffer));
        for (size_t at = 0; at < stopAt; ++at) {
            Position position = Numbered(at);
            position.AccountCode = Code::OfHandle(1 + static_cast<uint32_t>((at * 7) % handles));
            buffer.Push(position);
            if (at % 3000 == 0) {
                filing.Advance(buffer.Size());
            }
        }
        if (stopAt < count) {
            filing.Stop();
            EXPECT_FALSE(filing.Running());
            EXPECT_TRUE(filing.GroupOf(1).empty());
            continue;
        }
        ASSERT_TRUE(filing.Finish(buffer.Size()));
        size_t filed = 0;
        for (uint32_t handle = 1; handle <= handles; ++handle) {
            const std::vector<Position>& group = filing.GroupOf(handle);
            for (size_t at = 0; at < group.size(); ++at) {
                ASSERT_EQ(group[at].AccountCode.Handle(), handle);
                ASSERT_TRUE(at == 0 || group[at].Line > group[at - 1].Line) << handle << " " << at;
            }
            filed += group.size();
        }
        EXPECT_EQ(filed, count);
        EXPECT_TRUE(filing.GroupOf(handles + 1).empty());
    }
}

} // namespace
