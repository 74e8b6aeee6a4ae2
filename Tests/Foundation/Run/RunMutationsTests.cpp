/*
 * Checks a queue of deferred changes, each filed under an owner pointer, that holds its work until
 * it is flushed. The tests enqueue lambdas that leave a mark in a local vector or counter, flush,
 * and compare the marks with the expected order. Between them they fix what cancelling, nested
 * calls, open scopes, a null owner and the death of the queue do to pending work.
 */
#include "Foundation/Run/RunMutations.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::run
{
namespace
{

// Only the addresses of these two are used, as owner keys; their values are never read.
int g_ownerA = 0;
int g_ownerB = 0;

TEST(RunMutationsTest, CancelledOwnerDoesNotRunAndPendingCountFollows)
{
    RunMutations mutations;
    std::vector<std::string> ran;
    mutations.Enqueue(&g_ownerA, [&] { ran.push_back("A"); });
    mutations.Enqueue(&g_ownerB, [&] { ran.push_back("B"); });
    mutations.Enqueue(&g_ownerA, [&] { ran.push_back("A2"); });
    // Removes both items of A, the one queued before B and the one after it, so the count falls
    // from 3 to 1.
    mutations.Cancel(&g_ownerA);
    EXPECT_EQ(mutations.PendingCount(), 1u);
    mutations.Flush();
    EXPECT_EQ(ran, std::vector<std::string>{"B"});
    EXPECT_EQ(mutations.PendingCount(), 0u);
}

TEST(RunMutationsTest, ChangeEnqueuedByAChangeRunsLastInTheSameFlush)
{
    RunMutations mutations;
    std::vector<std::string> ran;
    mutations.Enqueue(&g_ownerA,
                      [&]
                      {
                          ran.push_back("first");
                          // Queued while the flush is running, so it lands behind "second", which
                          // was already waiting, and the same flush still picks it up.
                          mutations.Enqueue(&g_ownerA, [&] { ran.push_back("nested"); });
                      });
    mutations.Enqueue(&g_ownerB, [&] { ran.push_back("second"); });
    mutations.Flush();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "nested"}));
    EXPECT_EQ(mutations.PendingCount(), 0u);
}

TEST(RunMutationsTest, ChangeCancellingAnOwnerStopsItsLaterItems)
{
    RunMutations mutations;
    std::vector<std::string> ran;
    mutations.Enqueue(&g_ownerA,
                      [&]
                      {
                          ran.push_back("canceller");
                          mutations.Cancel(&g_ownerB);
                      });
    mutations.Enqueue(&g_ownerB, [&] { ran.push_back("B"); });
    mutations.Flush();
    EXPECT_EQ(ran, std::vector<std::string>{"canceller"});
}

TEST(RunMutationsTest, FlushInsideAScopeWaitsForTheScopeToClose)
{
    RunMutations mutations;
    std::vector<int> ran;
    {
        RunMutations::Scope outer(mutations);
        {
            RunMutations::Scope inner(mutations);
            EXPECT_TRUE(mutations.IsDeferring());
            mutations.Enqueue(&g_ownerA, [&] { ran.push_back(1); });
        }
        // Closing the inner scope must not end deferring while the outer one is open.
        EXPECT_TRUE(mutations.IsDeferring());
        mutations.Enqueue(&g_ownerA, [&] { ran.push_back(2); });
        // Runs nothing here but must not lose the items either: the flush after the scopes have
        // closed delivers 1 and then 2.
        mutations.Flush();
        EXPECT_TRUE(ran.empty());
    }
    EXPECT_FALSE(mutations.IsDeferring());
    mutations.Flush();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(RunMutationsTest, FlushFromAChangeDoesNotRunTheQueueTwice)
{
    RunMutations mutations;
    int first = 0;
    int second = 0;
    mutations.Enqueue(&g_ownerA,
                      [&]
                      {
                          ++first;
                          mutations.Flush();
                      });
    mutations.Enqueue(&g_ownerB, [&] { ++second; });
    mutations.Flush();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // Finds an empty queue, so the sum stays at 1 + 1 = 2.
    mutations.Flush();
    EXPECT_EQ(first + second, 2);
}

TEST(RunMutationsTest, NullOwnerNeverRuns)
{
    RunMutations mutations;
    int ran = 0;
    mutations.Enqueue(nullptr, [&] { ++ran; });
    // The item is refused at Enqueue, not skipped later by Flush.
    EXPECT_EQ(mutations.PendingCount(), 0u);
    mutations.Flush();
    EXPECT_EQ(ran, 0);
}

TEST(RunMutationsTest, DestroyingTheQueueDropsChangesUnrun)
{
    // Lives outside the block so that it can be read after the queue is gone.
    int ran = 0;
    {
        RunMutations mutations;
        mutations.Enqueue(&g_ownerA, [&] { ++ran; });
    }
    EXPECT_EQ(ran, 0);
}

} // namespace
} // namespace foundation::run
