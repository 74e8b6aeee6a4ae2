/*
 * Runs real threads against the thread, mutex and condition functions and judges them by what the
 * threads leave behind. Where a thread reports through Shared, the test passes the object's
 * address as the void pointer argument and reads the plain fields after ThreadJoin, or under the
 * mutex. The detached and refused cases use static atomics instead. The thread entries hold no
 * test assertions; they store a value that the test's own thread checks.
 */
#include "Foundation/Core/System/RefuseNewThreads.h"
#include "Foundation/Core/System/System.h"

#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>

namespace sys = foundation::core::sys;

namespace
{

// Lives on the test's stack, so its threads must be joined before the test returns. A test that
// uses the mutex or condition initialises it before starting threads and destroys it after the
// joins.
struct Shared
{
    sys::MutexStorage mutex;
    sys::CondStorage condition;
    int counter = 0;
    int ready = 0;
    bool go = false;
    std::atomic<sys::ThreadHandle> seenId{0};
};

TEST(PlatformThreadTests, ThreadRunsItsEntryWithTheArgumentAndKnowsItsId)
{
    Shared shared;
    sys::ThreadHandle const thread = sys::ThreadCreate(
        [](void* argument)
        {
            auto* s = static_cast<Shared*>(argument);
            s->seenId = sys::CurrentThreadId();
            s->counter = 42;
        },
        &shared);
    ASSERT_NE(thread, 0u);
    sys::ThreadJoin(thread);
    EXPECT_EQ(shared.counter, 42);
    // Compared after the join because the new thread may run before ThreadCreate's result has been
    // stored here.
    EXPECT_EQ(shared.seenId.load(), thread);
    EXPECT_NE(sys::CurrentThreadId(), thread);
}

TEST(PlatformThreadTests, MutexSerialisesIncrementsFromSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    Shared shared;
    sys::MutexInit(&shared.mutex);
    sys::ThreadHandle threads[kThreads];
    for (sys::ThreadHandle& thread : threads)
    {
        thread = sys::ThreadCreate(
            [](void* argument)
            {
                auto* s = static_cast<Shared*>(argument);
                for (int i = 0; i < kIncrements; ++i)
                {
                    sys::MutexLock(&s->mutex);
                    int const value = s->counter;
                    // Yields at i = 0, 64, 128 and so on, between the read and the write. Without
                    // exclusion two threads could both read 5 and both write 6, and the total
                    // would fall short of 80000.
                    if ((i & 63) == 0)
                        sys::ThreadYield();
                    s->counter = value + 1;
                    sys::MutexUnlock(&s->mutex);
                }
            },
            &shared);
        ASSERT_NE(thread, 0u);
    }
    for (sys::ThreadHandle thread : threads)
        sys::ThreadJoin(thread);
    EXPECT_EQ(shared.counter, kThreads * kIncrements);
    sys::MutexDestroy(&shared.mutex);
}

TEST(PlatformThreadTests, TryLockFailsWhileAnotherThreadHoldsTheMutex)
{
    Shared shared;
    sys::MutexInit(&shared.mutex);
    ASSERT_TRUE(sys::MutexTryLock(&shared.mutex));
    sys::ThreadHandle const thread = sys::ThreadCreate(
        [](void* argument)
        {
            auto* s = static_cast<Shared*>(argument);
            // Stores 2 for a refused lock and 1 for a granted one, so a 0 would show that the
            // entry never ran.
            s->counter = sys::MutexTryLock(&s->mutex) ? 1 : 2;
        },
        &shared);
    ASSERT_NE(thread, 0u);
    sys::ThreadJoin(thread);
    EXPECT_EQ(shared.counter, 2);
    sys::MutexUnlock(&shared.mutex);
    sys::MutexDestroy(&shared.mutex);
}

TEST(PlatformThreadTests, BroadcastWakesEveryWaiterAndSignalWakesOne)
{
    constexpr int kWaiters = 3;
    Shared shared;
    sys::MutexInit(&shared.mutex);
    sys::CondInit(&shared.condition);
    sys::ThreadHandle threads[kWaiters];
    for (sys::ThreadHandle& thread : threads)
    {
        thread = sys::ThreadCreate(
            [](void* argument)
            {
                auto* s = static_cast<Shared*>(argument);
                sys::MutexLock(&s->mutex);
                ++s->ready;
                // One condition carries both "ready" and "go". A single signal could wake another
                // waiter instead of the test's thread, so this must broadcast.
                sys::CondBroadcast(&s->condition);
                while (!s->go)
                    sys::CondWait(&s->condition, &s->mutex);
                ++s->counter;
                sys::MutexUnlock(&s->mutex);
            },
            &shared);
        ASSERT_NE(thread, 0u);
    }
    sys::MutexLock(&shared.mutex);
    // A waiter keeps the mutex from its increment until CondWait releases it, so seeing 3 here
    // means all three have begun waiting.
    while (shared.ready < kWaiters)
        sys::CondWait(&shared.condition, &shared.mutex);
    shared.go = true;
    sys::CondBroadcast(&shared.condition);
    sys::MutexUnlock(&shared.mutex);
    for (sys::ThreadHandle thread : threads)
        sys::ThreadJoin(thread);
    EXPECT_EQ(shared.counter, kWaiters);

    // One waiter, one signal.
    shared.go = false;
    shared.ready = 0;
    sys::ThreadHandle const waiter = sys::ThreadCreate(
        [](void* argument)
        {
            auto* s = static_cast<Shared*>(argument);
            sys::MutexLock(&s->mutex);
            s->ready = 1;
            sys::CondSignal(&s->condition);
            while (!s->go)
                sys::CondWait(&s->condition, &s->mutex);
            // Differs from the 3 left by the first half.
            s->counter = -1;
            sys::MutexUnlock(&s->mutex);
        },
        &shared);
    ASSERT_NE(waiter, 0u);
    sys::MutexLock(&shared.mutex);
    while (shared.ready == 0)
        sys::CondWait(&shared.condition, &shared.mutex);
    shared.go = true;
    sys::CondSignal(&shared.condition);
    sys::MutexUnlock(&shared.mutex);
    sys::ThreadJoin(waiter);
    EXPECT_EQ(shared.counter, -1);

    sys::CondDestroy(&shared.condition);
    sys::MutexDestroy(&shared.mutex);
}

TEST(PlatformThreadTests, DetachedThreadRunsToItsEnd)
{
    // Static, since a detached thread may outlive this function.
    static std::atomic<int> done{0};
    done = 0;
    sys::ThreadHandle const thread = sys::ThreadCreate([](void*) { done = 1; }, nullptr);
    ASSERT_NE(thread, 0u);
    sys::ThreadDetach(thread);
    // A detached thread cannot be joined, so this polls for roughly a second at most.
    for (int i = 0; i < 500 && done.load() == 0; ++i)
        sys::SleepMilliseconds(2);
    EXPECT_EQ(done.load(), 1);
}

TEST(PlatformThreadTests, RefusedThreadGivesZeroAndFreesItsStartRecord)
{
    // The leak checker at exit sees whether the start record was freed.
    static std::atomic<int> ran{0};
    ran = 0;
    sys::ThreadHandle thread = 0;
    {
        RefuseNewThreads refuse;
        // Without an active refusal, the thread would simply start.
        ASSERT_TRUE(refuse.IsActive());
        thread = sys::ThreadCreate([](void*) { ran = 1; }, nullptr);
    }

    EXPECT_EQ(thread, 0u);
    if (thread != 0)
        sys::ThreadJoin(thread);
    EXPECT_EQ(ran.load(), 0);
    // The default attributes are restored by now, so this zero comes from the null entry.
    EXPECT_EQ(sys::ThreadCreate(nullptr, nullptr), 0u);
}

} // namespace
