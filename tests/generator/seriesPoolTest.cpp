// The pool of the generation's threads: tasks valued in any order are finished in the order handed
// on, and the first failing task in that order stops the rest.
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "generator/seriesPool.h"

namespace Tolvarin::Calc {
namespace {

// A task whose valuation takes longer for some numbers, so that later tasks are valued first, and
// which fails in Value or in Finish when told to.
class NumberedTask : public SeriesTask {
public:
    NumberedTask(int number, int failInValue, int failInFinish, std::vector<int>& finished)
        : m_number(number), m_failInValue(failInValue), m_failInFinish(failInFinish), m_finished(finished)
    {
    }

    void Value(PriceModelSet&) override
    {
        if (m_number % 7 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (m_number == m_failInValue) {
            throw std::runtime_error("value " + std::to_string(m_number));
        }
        m_valued = m_number * 3;
    }

    void Finish() override
    {
        if (m_number == m_failInFinish) {
            throw std::runtime_error("finish " + std::to_string(m_number));
        }
        // What Value left is seen here.
        m_finished.push_back(m_valued / 3);
    }

private:
    int m_number;
    int m_failInValue;
    int m_failInFinish;
    std::vector<int>& m_finished;
    int m_valued = -1;
};

TEST(SeriesPool, FinishesInOrderAndStopsAtTheFirstFailure)
{
    // More tasks than the window holds, so that handing on waits for the head.
    const int count = static_cast<int>(3 * SeriesPool::WindowPerThread * 3);
    struct Case {
        int failInValue;
        int failInFinish;
        const char* error;
        int finished;
    };
    const Case cases[] = {
        {-1, -1, "", count},
        {1500, -1, "value 1500", 1500},
        {-1, 1500, "finish 1500", 1500},
        // Of two failures the earlier one in order counts, whichever is met first.
        {2000, 900, "finish 900", 900},
        {700, 2100, "value 700", 700},
    };
    for (const Case& c : cases) {
        std::vector<int> finished;
        std::string error;
        {
            SeriesPool pool(3, nullptr);
            ASSERT_EQ(pool.Threads(), 3u);
            try {
                for (int i = 0; i < count; ++i) {
                    pool.Submit(std::make_unique<NumberedTask>(i, c.failInValue, c.failInFinish, finished));
                }
                pool.Drain();
                EXPECT_TRUE(pool.Idle());
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            if (!error.empty()) {
                // A pool that failed hands nothing more on and finishes nothing more.
                pool.Submit(std::make_unique<NumberedTask>(count, -1, -1, finished));
                pool.Drain();
            }
        }
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(static_cast<int>(finished.size()), c.finished) << c.error;
        for (int i = 0; i < c.finished; ++i) {
            ASSERT_EQ(finished[static_cast<size_t>(i)], i) << c.error;
        }
    }
}

// A task valued only once the calling thread has run beforeWait (or after a second at most).
class WaitingTask : public SeriesTask {
public:
    explicit WaitingTask(const std::atomic<int>& calls) : m_calls(calls) {}
    void Value(PriceModelSet&) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (m_calls.load() < 2 && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
    }
    void Finish() override {}

private:
    const std::atomic<int>& m_calls;
};

TEST(SeriesPool, RunsBeforeWaitWhenItWaitsAndWhenDrained)
{
    std::atomic<int> calls{0};
    SeriesPool pool(2, [&calls] { ++calls; });
    pool.Drain();
    EXPECT_EQ(calls.load(), 1);
    pool.Submit(std::make_unique<WaitingTask>(calls));
    pool.Drain();
    // Once before waiting for the task, once drained.
    EXPECT_EQ(calls.load(), 3);
}

// Of two tasks the first is valued only once the second is (or after two seconds at most): with a
// single thread of the pool taken by one of them, the other is valued by the calling thread while
// it waits.
class PairedTask : public SeriesTask {
public:
    PairedTask(std::atomic<bool>& secondValued, bool first, std::thread::id& valuedBy, bool& sawSecond)
        : m_secondValued(secondValued), m_first(first), m_valuedBy(valuedBy), m_sawSecond(sawSecond)
    {
    }
    void Value(PriceModelSet&) override
    {
        m_valuedBy = std::this_thread::get_id();
        if (!m_first) {
            m_secondValued.store(true);
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!m_secondValued.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
        m_sawSecond = m_secondValued.load();
    }
    void Finish() override {}

private:
    std::atomic<bool>& m_secondValued;
    bool m_first;
    std::thread::id& m_valuedBy;
    bool& m_sawSecond;
};

TEST(SeriesPool, TheCallingThreadValuesTasksWhileItWaits)
{
    std::atomic<bool> secondValued{false};
    std::thread::id firstBy;
    std::thread::id secondBy;
    bool sawSecond = false;
    bool unused = false;
    SeriesPool pool(1, nullptr);
    ASSERT_EQ(pool.Threads(), 1u);
    pool.Submit(std::make_unique<PairedTask>(secondValued, true, firstBy, sawSecond));
    pool.Submit(std::make_unique<PairedTask>(secondValued, false, secondBy, unused));
    pool.Drain();
    EXPECT_TRUE(sawSecond);
    EXPECT_TRUE(firstBy == std::this_thread::get_id() || secondBy == std::this_thread::get_id());
    EXPECT_NE(firstBy, secondBy);
}

} // namespace
} // namespace Tolvarin::Calc
