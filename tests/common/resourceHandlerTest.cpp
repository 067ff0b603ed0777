#include "common/resourceHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/errorException.h"

namespace Tolvarin::Common {
namespace {

// Every id outside the table raises error 10 naming the id, minus sign included.
TEST(ResourceHandlerTest, UnknownIdsRaiseInternalError)
{
    const int32_t unknown[] = {0, -5, 8, 9, 32, 199, 209, 299, 302, 399, 415, 1000};
    for (const int32_t id : unknown) {
        try {
            ResourceHandler::GetMessage(id);
            ADD_FAILURE() << "id " << id << " is not in the table";
        } catch (const ErrorException& error) {
            EXPECT_EQ(error.Code(), 10);
            EXPECT_EQ(error.Message(), "Internal Error: {Unknown Resouce Id: " + std::to_string(id) + "}");
        }
    }
}

// The table holds exactly the 55 known ids; texts are spot-checked where misspellings and
// punctuation are easy to "correct" by mistake.
TEST(ResourceHandlerTest, TableHoldsTheKnownIdsWithTheirExactTexts)
{
    int32_t count = 0;
    for (int32_t id = -10; id <= 1000; ++id) {
        try {
            EXPECT_FALSE(ResourceHandler::GetMessage(id).empty()) << id;
            ++count;
        } catch (const ErrorException&) {
        }
    }
    EXPECT_EQ(count, 55);

    const struct {
        int32_t id;
        const char* text;
    } cases[] = {
        {1, "Operation successful, but warnings were generated"},
        {4, "Position Record Ignored at line: @@; Reason: @@; Data: @@"},
        {10, "Internal Error: @@"},
        {14, "The warning limit of @@ has been exceeded"},
        {16, "Failed to close file: @@"},
        {22, "Processing aborted by user"},
        {29, "Invalid Position Set Id: @@; the position set to which it refers has been closed"},
        {30, "Invalid Net Open Lots at line: @@; Data: @@"},
        {31, "Margin figure is not a finite number for account: @@; combined contract: @@"},
        {202, "No Scraf Tiers defined for: @@ - assuming factor of 1"},
        {405, "Option contract @@ defined as expiring into underlying futures contract @@ - however, the "
              "underlying cannot be found within the combined contract @@"},
        {408, "Exipry in the past - ignoring: @@"},
        {411, "Cant find interest rates for currency: @@"},
        {414, "Duplicate Clearing House Margin Ratio Record for combined contract @@"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ResourceHandler::GetMessage(entry.id), entry.text) << entry.id;
    }
}

// Threads that ask for their first message at once (a process's first use may be on the
// generator's threads) all get the whole table: run as the first case of a process, as CTest runs
// it, the table is built here.
TEST(ResourceHandlerTest, FirstUseOnSeveralThreadsAtOnce)
{
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            while (!go) {
                std::this_thread::yield();
            }
            wrong += ResourceHandler::GetMessage(411) != "Cant find interest rates for currency: @@";
            wrong += ResourceHandler::GetMessage(22) != "Processing aborted by user";
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace Tolvarin::Common
