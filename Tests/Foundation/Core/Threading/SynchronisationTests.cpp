/*
 * Puts real threads on the mutex, the spin lock and the condition variable and checks the results.
 * CountUnder is the shared probe: four threads raise one plain counter under the lock they are
 * given, so a lost update leaves the total too low. The other tests try a lock that is already
 * held and pass items from one producer to three consumers. Threads are joined before their
 * results are read, since several of those are plain variables.
 */
#include "Foundation/Core/Threading/ConditionVariable.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Core/Threading/SpinLock.h"
#include "Foundation/Core/Threading/Thread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace core = foundation::core;

namespace
{

constexpr int kThreads = 4;

// Increments that read and write back, yielding in between when asked:
// without mutual exclusion the threads lose updates.
template <class Lock>
int CountUnder(Lock& lock, int perThread, bool yieldInside)
{
    int counter = 0;
    std::vector<core::Thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&lock, &counter, perThread, yieldInside]
            {
                for (int i = 0; i < perThread; ++i)
                {
                    lock.Lock();
                    int const value = counter;
                    // The mask picks i = 0, 128, 256 and so on, 157 yields per thread for 20000
                    // passes. Yielding between the read and the write invites another thread into
                    // the gap.
                    if (yieldInside && (i & 127) == 0)
                        core::Thread::YieldThread();
                    counter = value + 1;
                    lock.Unlock();
                }
            });
    }
    for (core::Thread& thread : threads)
        thread.Join();
    return counter;
}

TEST(MutexTests, SerialisesThreads)
{
    core::Mutex mutex;
    EXPECT_EQ(CountUnder(mutex, 20000, true), kThreads * 20000);
}

TEST(MutexTests, TryLockFailsAtOnceWhileAnotherThreadHoldsIt)
{
    core::Mutex mutex;
    mutex.Lock();
    bool taken = true;
    // A second thread makes the attempt, so this one never tries a mutex it already holds. Join
    // orders the write to taken before the read below.
    core::Thread thread([&] { taken = mutex.TryLock(); });
    thread.Join();
    EXPECT_FALSE(taken);
    mutex.Unlock();

    core::Thread again(
        [&]
        {
            taken = mutex.TryLock();
            if (taken)
                mutex.Unlock();
        });
    again.Join();
    EXPECT_TRUE(taken);
}

TEST(SpinLockTests, TryLockFailsWhileHeldAndSucceedsAfterUnlock)
{
    core::SpinLock lock;
    EXPECT_TRUE(lock.TryLock());
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
    lock.Lock();
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
}

TEST(SpinLockTests, SerialisesThreads)
{
    // No yield while holding a spin lock: on few cores the waiters would
    // burn whole time slices.
    core::SpinLock lock;
    EXPECT_EQ(CountUnder(lock, 50000, false), kThreads * 50000);
}

TEST(ConditionVariableTests, HandsItemsFromProducerToConsumersUntilDone)
{
    core::Mutex mutex;
    core::ConditionVariable ready;
    std::vector<int> queue;
    bool done = false;
    std::atomic<long> sum{0};
    std::atomic<int> taken{0};

    std::vector<core::Thread> consumers;
    for (int c = 0; c < 3; ++c)
    {
        consumers.emplace_back(
            [&]
            {
                for (;;)
                {
                    mutex.Lock();
                    // A wake-up does not prove there is an item: another consumer may have taken
                    // it, or the wake may be spurious.
                    while (queue.empty() && !done)
                        ready.Wait(mutex);
                    if (queue.empty())
                    {
                        mutex.Unlock();
                        return;
                    }
                    int const item = queue.back();
                    queue.pop_back();
                    mutex.Unlock();
                    sum += item;
                    ++taken;
                }
            });
    }
    constexpr int kItems = 5000;
    for (int i = 1; i <= kItems; ++i)
    {
        mutex.Lock();
        queue.push_back(i);
        mutex.Unlock();
        ready.NotifyOne();
    }
    mutex.Lock();
    // Changed under the mutex, so a consumer cannot see done as false and then miss NotifyAll
    // before it sleeps.
    done = true;
    mutex.Unlock();
    ready.NotifyAll();
    for (core::Thread& consumer : consumers)
        consumer.Join();
    EXPECT_EQ(taken.load(), kItems);
    // Items may be taken in any order, but the sum is fixed: 5000 * 5001 / 2 = 12502500.
    EXPECT_EQ(sum.load(), static_cast<long>(kItems) * (kItems + 1) / 2);
}

} // namespace
