#include "model/nodePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Tolvarin::Calc {
namespace {

struct Block {
    unsigned char* data;
    std::size_t size;
    unsigned char fill;
};

Block Take(std::size_t size, unsigned char fill)
{
    Block block{static_cast<unsigned char*>(AllocateModelNode(size)), size, fill};
    std::memset(block.data, fill, size);
    return block;
}

// Every byte of every block still holds its own fill: no two blocks overlap, and none is shorter
// than asked for.
void ExpectIntact(const std::vector<Block>& blocks)
{
    for (const Block& block : blocks) {
        for (std::size_t i = 0; i < block.size; ++i) {
            if (block.data[i] != block.fill) {
                ADD_FAILURE() << "block of " << block.size << " bytes changed at byte " << i;
                return;
            }
        }
    }
}

TEST(ModelNodePool, BlocksOfEverySizeStayApartAcrossRegionsAndAfterReuse)
{
    // Sizes on both sides of the class steps and of the largest class, enough of them to fill
    // several regions.
    const std::size_t sizes[] = {1, 8, 31, 32, 33, 63, 64, 65, 100, 472, 1376, 4095, 4096, 4097, 9000};
    std::vector<Block> blocks;
    unsigned char fill = 1;
    for (int round = 0; round < 400; ++round) {
        for (const std::size_t size : sizes) {
            blocks.push_back(Take(size, fill));
            fill = static_cast<unsigned char>(fill % 250 + 1);
        }
    }
    ExpectIntact(blocks);

    // Every other block freed and taken again, in a mix of sizes: the reused blocks must not
    // reach into their neighbours.
    std::vector<Block> kept;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2 == 0) {
            FreeModelNode(blocks[i].data, blocks[i].size);
        } else {
            kept.push_back(blocks[i]);
        }
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        kept.push_back(Take(blocks[i].size, 251));
    }
    ExpectIntact(kept);
    for (const Block& block : kept) {
        FreeModelNode(block.data, block.size);
    }

    // With every block given back the pool starts afresh, and serves as before.
    std::vector<Block> again;
    for (const std::size_t size : sizes) {
        again.push_back(Take(size, 7));
    }
    ExpectIntact(again);
    for (const Block& block : again) {
        FreeModelNode(block.data, block.size);
    }
}

// A value that holds memory of its own at every level: a long string, a row and a nested map.
struct Held {
    std::string text;
    std::vector<double> row;
    ModelMap<int, std::string> inner;

    bool operator==(const Held& other) const
    {
        return text == other.text && row == other.row && inner == other.inner;
    }
};

ModelMap<std::string, Held> HeldMap(const std::vector<int>& keys, int salt)
{
    ModelMap<std::string, Held> map;
    for (const int key : keys) {
        Held held{"a text longer than the short string buffer " + std::to_string(key * salt),
                  std::vector<double>(static_cast<size_t>(key % 5 + 1), key * salt), {}};
        for (int i = 0; i < key % 4; ++i) {
            held.inner.emplace(i * salt, std::string(static_cast<size_t>(20 + i), 'x'));
        }
        map.emplace("key " + std::to_string(key), std::move(held));
    }
    return map;
}

// Assignment onto a map holding the same keys, fewer, more, other or none ends with a map equal to
// the other one, entry by entry in key order, and leaves the other one as it was.
TEST(ModelNodePool, AssignedMapsEqualTheOtherWhateverTheyHeld)
{
    const struct {
        std::vector<int> held;
        std::vector<int> assigned;
    } cases[] = {
        {{}, {1, 2, 3}},         {{1, 2, 3}, {}},           {{1, 2, 3}, {1, 2, 3}},  {{1, 2}, {1, 2, 3, 4}},
        {{5, 6, 7, 8}, {1, 2}},  {{1, 3}, {2, 3}},          {{9}, {1, 2, 3, 4, 5}},  {{1, 2, 3}, {3, 2, 1}},
        {{1, 2, 7, 8}, {1, 2, 3}}, {{1, 2, 3, 4, 5}, {1, 4}}, {{1, 2}, {1, 3, 4, 5}},  {{1, 2, 3}, {1, 2}},
    };
    for (const auto& c : cases) {
        ModelMap<std::string, Held> target = HeldMap(c.held, 7);
        const ModelMap<std::string, Held> source = HeldMap(c.assigned, 3);
        const ModelMap<std::string, Held> before = source;
        target = source;
        EXPECT_EQ(target, source) << c.held.size() << " held, " << c.assigned.size() << " assigned";
        EXPECT_EQ(source, before);
        std::vector<std::string> keys;
        for (const auto& [key, value] : target) {
            keys.push_back(key);
        }
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        // The assigned map still finds every key and takes new ones in order.
        for (const auto& [key, value] : source) {
            EXPECT_EQ(target.count(key), 1u) << key;
        }
        target.emplace("key 0", Held{});
        EXPECT_EQ(target.begin()->first, "key 0");
    }
    ModelMap<std::string, Held> self = HeldMap({1, 2, 3}, 5);
    const ModelMap<std::string, Held> copy = self;
    ModelMap<std::string, Held>& alias = self;
    self = alias;
    EXPECT_EQ(self, copy);
}

TEST(ModelNodePool, MapsHandTheirNodesToOneAnother)
{
    ModelMap<std::string, std::vector<double>> first;
    for (int i = 0; i < 100; ++i) {
        first.emplace("key " + std::to_string(i), std::vector<double>(16, i));
    }
    ModelMap<std::string, std::vector<double>> copy = first;
    ModelMap<std::string, std::vector<double>> second;
    while (!first.empty()) {
        second.insert(first.extract(first.begin()));
    }
    first.swap(second);
    EXPECT_EQ(first, copy);
    EXPECT_TRUE(second.empty());
    copy = std::move(first);
    EXPECT_EQ(copy.at("key 42"), std::vector<double>(16, 42));
}

TEST(ModelNodePool, ThreadsTakingAndGivingBackAtOnceNeverShareABlock)
{
    // Each thread keeps a window of blocks filled with its own byte and checks them before giving
    // them back: a block handed to two threads at once shows the other thread's fill.
    constexpr int kThreads = 4;
    std::vector<int> damaged(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &damaged] {
            const unsigned char fill = static_cast<unsigned char>(t + 1);
            const std::size_t size = 32 + 32 * static_cast<std::size_t>(t % 2);
            std::vector<Block> window;
            for (int round = 0; round < 20000; ++round) {
                window.push_back(Take(size, fill));
                if (window.size() < 16) {
                    continue;
                }
                for (const Block& block : window) {
                    for (std::size_t i = 0; i < block.size; ++i) {
                        damaged[t] += block.data[i] != fill;
                    }
                    FreeModelNode(block.data, block.size);
                }
                window.clear();
            }
            for (const Block& block : window) {
                FreeModelNode(block.data, block.size);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(damaged, std::vector<int>(kThreads, 0));
}

} // namespace
} // namespace Tolvarin::Calc
