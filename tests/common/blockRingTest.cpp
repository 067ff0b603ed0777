// The hand-over of blocks between the threads of a pass: every block reaches each stage once, in
// order, while no other side touches it, and every side leaves its wait when the pass is stopped.
#include "common/blockRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Tolvarin::FileHandling::BlockRing;

enum class Outcome { None, Failed };

// Plain fields that each owner checks and changes: a side given a slot it does not own would find
// the wrong stage there (and ThreadSanitizer a race).
struct Block {
    enum Stage { Free, Filled, LookedOver, Taken };
    Stage stage = Free;
    uint64_t number = 0;
    uint64_t check = 0;
    std::vector<uint64_t> words;
};

constexpr size_t kSize = 4;
using Ring = BlockRing<Block, Outcome, kSize>;

void Nap()
{
    std::this_thread::sleep_for(std::chrono::microseconds(300));
}

// The producer fills numbered blocks and ends the pass with a failure; a second stage (when there
// is one) checks them; the consumer takes them. Pauses on either side make the other one wait
// long enough to sleep.
TEST(BlockRing, BlocksGoRoundInOrderThroughEachStage)
{
    struct Case {
        bool secondStage;
        uint64_t producerPauseEvery;  // 0: never
        uint64_t consumerPauseEvery;
    };
    const Case cases[] = {{false, 0, 0}, {true, 0, 0}, {false, 0, 97}, {true, 0, 97}, {false, 89, 0}, {true, 89, 0}};
    const uint64_t blocks = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "second stage " << c.secondStage << ", pauses " << c.producerPauseEvery
                                        << "/" << c.consumerPauseEvery);
        Ring ring;
        ring.Reset(c.secondStage);
        std::atomic<int> misplaced{0};
        std::thread producer([&] {
            for (uint64_t n = 0; n < blocks; ++n) {
                Block* block = ring.Room();
                if (block == nullptr) {
                    ++misplaced;
                    return;
                }
                misplaced += block->stage != Block::Free && block->stage != Block::Taken;
                block->number = n;
                block->words.assign(3, n);
                block->stage = Block::Filled;
                ring.Produced();
                if (c.producerPauseEvery != 0 && n % c.producerPauseEvery == 0) {
                    Nap();
                }
            }
            ring.End(Outcome::Failed);
        });
        std::thread stage;
        if (c.secondStage) {
            stage = std::thread([&] {
                uint64_t expected = 0;
                while (Block* block = ring.ToLookOver()) {
                    misplaced += block->stage != Block::Filled || block->number != expected++;
                    block->check = 2 * block->number + 1;
                    block->stage = Block::LookedOver;
                    ring.LookedOver();
                }
                misplaced += expected != blocks;
            });
        }
        uint64_t taken = 0;
        Outcome outcome = Outcome::None;
        while (Block* block = ring.Take(outcome)) {
            const bool right = block->stage == (c.secondStage ? Block::LookedOver : Block::Filled) &&
                               block->number == taken && block->words == std::vector<uint64_t>(3, taken) &&
                               (!c.secondStage || block->check == 2 * taken + 1);
            if (!right) {
                ADD_FAILURE() << "block " << taken << " found as block " << block->number << " in stage "
                              << block->stage;
                ring.Stop();
                break;
            }
            block->stage = Block::Taken;
            ++taken;
            if (c.consumerPauseEvery != 0 && taken % c.consumerPauseEvery == 0) {
                Nap();
            }
        }
        EXPECT_EQ(taken, blocks);
        EXPECT_EQ(outcome, Outcome::Failed);
        // Asked again, the ended pass gives no block and the same outcome.
        outcome = Outcome::None;
        if (taken == blocks) {
            EXPECT_EQ(ring.Take(outcome), nullptr);
            EXPECT_EQ(outcome, Outcome::Failed);
        }
        producer.join();
        if (stage.joinable()) {
            stage.join();
        }
        EXPECT_EQ(misplaced, 0);
    }
}

// The producer may change what the blocks point to only once the consumer holds none: it waits
// until the block taken last is given back, which the consumer does when it asks for the next.
TEST(BlockRing, AllReturnedWaitsForTheBlockTheConsumerHolds)
{
    for (const bool secondStage : {false, true}) {
        Ring ring;
        ring.Reset(secondStage);
        std::atomic<bool> askedForThird{false};
        std::atomic<bool> returnedBeforeAsked{false};
        std::thread producer([&] {
            for (uint64_t n = 0; n < 2; ++n) {
                ring.Room()->number = n;
                ring.Produced();
            }
            EXPECT_TRUE(ring.AwaitAllReturned());
            returnedBeforeAsked = !askedForThird;
            ring.End(Outcome::None);
        });
        std::thread stage;
        if (secondStage) {
            stage = std::thread([&] {
                while (ring.ToLookOver() != nullptr) {
                    ring.LookedOver();
                }
            });
        }
        Outcome outcome = Outcome::Failed;
        EXPECT_NE(ring.Take(outcome), nullptr);
        EXPECT_NE(ring.Take(outcome), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        askedForThird = true;
        EXPECT_EQ(ring.Take(outcome), nullptr);
        EXPECT_EQ(outcome, Outcome::None);
        producer.join();
        if (stage.joinable()) {
            stage.join();
        }
        EXPECT_FALSE(returnedBeforeAsked) << "second stage " << secondStage;
    }
}

// Stopped, every side waiting for the others returns at once: the producer with every block out
// or waiting for them to come back, the second stage waiting for a block.
TEST(BlockRing, StopEndsEveryWait)
{
    struct Case {
        const char* name;
        bool secondStage;
        bool producerWaits;
        uint64_t blocks;  // produced before the wait
        bool awaitReturned;
    };
    const Case cases[] = {
        {"producer with every block out", false, true, kSize, false},
        {"producer with every block out, second stage waiting", true, true, kSize, false},
        {"producer waiting for the blocks back", false, true, 1, true},
        {"second stage with nothing produced", true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring ring;
        ring.Reset(c.secondStage);
        std::atomic<int> produced{0};
        std::atomic<bool> producerStopped{false};
        std::thread producer([&] {
            if (!c.producerWaits) {
                return;
            }
            for (uint64_t n = 0; n < c.blocks; ++n) {
                if (ring.Room() == nullptr) {
                    return;
                }
                ring.Produced();
                ++produced;
            }
            producerStopped = c.awaitReturned ? !ring.AwaitAllReturned() : ring.Room() == nullptr;
        });
        std::thread stage;
        std::atomic<int> lookedOver{0};
        if (c.secondStage) {
            stage = std::thread([&] {
                while (ring.ToLookOver() != nullptr) {
                    ring.LookedOver();
                    ++lookedOver;
                }
            });
        }
        if (c.awaitReturned) {
            // The consumer holds the one block, so the producer cannot go on.
            Outcome outcome = Outcome::None;
            EXPECT_NE(ring.Take(outcome), nullptr);
        }
        // Once the others are done with the blocks they could have, they are waiting, or about to.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((produced < static_cast<int>(c.blocks) || (c.secondStage && lookedOver < produced)) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ring.Stop();
        producer.join();
        if (stage.joinable()) {
            stage.join();
        }
        EXPECT_EQ(produced, static_cast<int>(c.blocks));
        EXPECT_EQ(producerStopped, c.producerWaits);
        if (c.secondStage) {
            EXPECT_EQ(lookedOver, static_cast<int>(c.blocks));
        }
    }
}

} // namespace
