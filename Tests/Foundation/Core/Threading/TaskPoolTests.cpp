/*
 * Checks how a task pool takes work in, runs it and reports its end. Submit queues a body, a
 * worker or the calling thread runs it, and its log lines and completion callback wait until Pump
 * or Finish hands them out. Tests that need an exact order use a pool with no workers, where
 * nothing runs until the test calls RunOneInline, Pump, Wait or Finish. Tests that need a body
 * caught in the middle use one or more workers and a gate that holds the body. Cancellation,
 * serial lanes, pool destruction and failed thread starts are covered on top of that.
 */
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/System/RefuseNewThreads.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Core/Threading/TaskPool.h"
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Core/Threading/ThreadingTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace core = foundation::core;
using core::TaskState;
using core::testing::AtomicCountingAllocator;
using core::testing::ToStdString;
using core::testing::WaitUntil;

namespace
{

// One body that sleeps 10 ms is enough to use this up, which the inline pump test relies on.
constexpr core::Duration kHostBudget = 8'000'000;
constexpr core::Duration kNoBudget = 0;

core::Function<core::Status(core::TaskContext&)> Returning(core::Status status)
{
    return [status](core::TaskContext&) { return status; };
}

// A body that notes its name when it runs.
core::Function<core::Status(core::TaskContext&)> Recording(std::vector<std::string>& order, char const* name)
{
    // Both captures refer to data owned elsewhere: order must outlive the task, and name must
    // point to lasting text such as a literal. The push takes no lock, so this body suits pools
    // that run everything on one thread.
    return [&order, name](core::TaskContext&)
    {
        order.push_back(name);
        return core::kStatusSuccess;
    };
}

// An empty function stands for a task whose end nobody wants to hear about.
core::Function<void(core::Status)> NoCallback()
{
    return {};
}

core::TaskPool::LogSink NoSink()
{
    return {};
}

// Keeps a worker inside a body until released; bounded, so a fault fails
// the test instead of hanging it.
struct CancellableGate
{
    // Set by the body and polled by the test, which then knows that the task is running and no
    // longer queued.
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};

    // Ends early, with the cancellation status, when the task is cancelled.
    core::Status Hold(core::TaskContext& context)
    {
        entered = true;
        WaitUntil([&] { return open.load() || context.IsCancelled(); });
        // The flag is read again after the wait, so a cancelled task reports cancellation even if
        // the gate was opened as well.
        return context.IsCancelled() ? core::kStatusCancelled : core::kStatusSuccess;
    }
};

TEST(TaskPoolTests, DefaultWorkerCountFollowsTheLogicalCores)
{
    struct Case
    {
        int cores;
        unsigned workers;
    };
    // The expected count is the cores less two, kept between 1 and 4: 5 cores give 3, 7 would give
    // 5 but stop at 4, and 0 to 2 cores still give 1.
    Case const cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 4}, {16, 4}, {128, 4}};
    for (Case const& c : cases)
        EXPECT_EQ(core::detail::TaskWorkerCountFor(c.cores), c.workers) << c.cores << " cores";
    EXPECT_EQ(core::TaskPool::DefaultWorkerCount(), core::detail::TaskWorkerCountFor(core::sys::LogicalCoreCount()));
}

TEST(TaskPoolTests, NewTaskIsQueuedWithoutProgress)
{
    // With no workers nothing can pick the task up, so the queued state cannot change while the
    // checks run.
    core::TaskPool pool(core::DefaultAllocator(), 0);
    core::TaskLane const lane = pool.CreateLane(u8"Import");
    core::RefPtr<core::TaskHandle> const task = pool.Submit(u8"decode", Returning(0), NoCallback(), lane);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(ToStdString(task->Name()), "decode");
    EXPECT_EQ(task->Lane(), lane);
    EXPECT_EQ(task->State(), TaskState::Queued);
    EXPECT_FALSE(task->IsEnded());
    // A waiting task already reads 0, the same number a successful body returns. Result therefore
    // says nothing until the task has ended.
    EXPECT_EQ(task->Result(), 0);
    core::TaskProgress const progress = task->Progress();
    // A fraction of -1 marks that no progress was reported, which 0 could not do because it is a
    // real fraction.
    EXPECT_EQ(progress.fraction, -1.0f);
    EXPECT_TRUE(progress.text.IsEmpty());
    EXPECT_EQ(progress.step, 0u);
    EXPECT_EQ(progress.stepCount, 0u);
    EXPECT_EQ(pool.WorkerCount(), 0u);
    EXPECT_EQ(pool.InFlight(), 1u);
}

TEST(TaskPoolTests, ProgressKeepsWhatEachSetterLeavesAlone)
{
    core::TaskPool pool(core::DefaultAllocator(), 1);
    core::RefPtr<core::TaskHandle> const submitted = pool.Submit(
        u8"bake",
        [](core::TaskContext& context)
        {
            context.SetProgress(0.5f, u8"half");
            // SetStep replaces the text and the step numbers but leaves the fraction, so the end
            // result mixes both calls: 0.5 from the first, "tiles" and 2 of 5 from the second.
            context.SetStep(u8"tiles", 2, 5);
            return core::kStatusSuccess;
        },
        NoCallback(), 0);
    pool.Wait(*submitted);
    core::TaskProgress const afterStep = submitted->Progress();
    EXPECT_EQ(afterStep.fraction, 0.5f);
    EXPECT_EQ(ToStdString(afterStep.text), "tiles");
    EXPECT_EQ(afterStep.step, 2u);
    EXPECT_EQ(afterStep.stepCount, 5u);

    core::RefPtr<core::TaskHandle> const second = pool.Submit(
        u8"bake",
        [](core::TaskContext& context)
        {
            context.SetProgress(0.1f, u8"start");
            // The opposite case: the fraction moves from 0.1 to 0.75 while the text "start" stays.
            context.SetFraction(0.75f);
            return core::kStatusSuccess;
        },
        NoCallback(), 0);
    pool.Wait(*second);
    EXPECT_EQ(second->Progress().fraction, 0.75f);
    EXPECT_EQ(ToStdString(second->Progress().text), "start");
    pool.Finish(NoSink());
}

TEST(TaskPoolTests, SharedLaneRunsTasksAtTheSameTime)
{
    core::TaskPool pool(core::DefaultAllocator(), 2);
    std::atomic<int> started{0};
    // Each body succeeds only when it sees the other one running.
    auto const meet = [&](core::TaskContext&)
    {
        started.fetch_add(1);
        // If the pool ran these one after the other, the first body would see started stay at 1
        // until the wait gave up, and would then fail with status 1.
        return WaitUntil([&] { return started.load() == 2; }) ? core::kStatusSuccess : core::Status{1};
    };
    core::RefPtr<core::TaskHandle> const a = pool.Submit(u8"a", meet, NoCallback(), 0);
    core::RefPtr<core::TaskHandle> const b = pool.Submit(u8"b", meet, NoCallback(), 0);
    pool.Wait(*a);
    pool.Wait(*b);
    EXPECT_EQ(a->State(), TaskState::Succeeded);
    EXPECT_EQ(b->State(), TaskState::Succeeded);
    EXPECT_FALSE(pool.IsLaneBusy(0));
}

TEST(TaskPoolTests, SerialLaneRunsOneTaskAtATimeInSubmissionOrder)
{
    core::TaskPool pool(core::DefaultAllocator(), 3);
    core::TaskLane const lane = pool.CreateLane(u8"Saves");
    std::atomic<int> active{0};
    std::atomic<int> mostActive{0};
    // Guards order even if the lane let two bodies overlap, so such a fault shows up as a failed
    // check and not as a damaged vector.
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<core::RefPtr<core::TaskHandle>> tasks;
    for (int i = 0; i < 6; ++i)
    {
        tasks.push_back(pool.Submit(
            u8"save",
            [&, i](core::TaskContext&)
            {
                // fetch_add returns the value before the addition, so one more gives the number of
                // bodies active including this one.
                int const now = active.fetch_add(1) + 1;
                int previous = mostActive.load();
                // Raises mostActive to now without locking. A failed exchange loads the current
                // maximum into previous, so the loop ends as soon as another thread has stored a
                // value at least as high.
                while (now > previous && !mostActive.compare_exchange_weak(previous, now))
                {
                }
                {
                    std::lock_guard<std::mutex> lock(orderMutex);
                    order.push_back(i);
                }
                // Stretches the body so that an overlap with the next one would be seen; empty
                // bodies could pass one by one through mere luck.
                core::sys::SleepMilliseconds(2);
                active.fetch_sub(1);
                return core::kStatusSuccess;
            },
            NoCallback(), lane));
    }
    EXPECT_TRUE(pool.IsLaneBusy(lane));
    pool.Finish(NoSink());
    // Three workers are free to take tasks, so a maximum of 1 comes from the lane and not from a
    // lack of threads.
    EXPECT_EQ(mostActive.load(), 1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(pool.IsLaneBusy(lane));
    for (core::RefPtr<core::TaskHandle> const& task : tasks)
        EXPECT_EQ(task->State(), TaskState::Succeeded);
}

// A lane puts one task at a time into the ready queue. Here a is ready at once, b is held back
// behind it, and c from the shared lane becomes ready next. When a ends, b joins the queue behind
// c, which gives a, c, b.
TEST(TaskPoolTests, NextTaskOfALaneGoesBehindTasksSubmittedInBetween)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    core::TaskLane const lane = pool.CreateLane(u8"Serial");
    std::vector<std::string> order;
    core::RefPtr<core::TaskHandle> runningDuringA;
    core::RefPtr<core::TaskHandle> const a = pool.Submit(
        u8"a",
        [&](core::TaskContext&)
        {
            order.push_back("a");
            // RunningIn has an answer only while the body runs, so it has to be asked from inside
            // and kept for the check afterwards.
            runningDuringA = pool.RunningIn(lane);
            return core::kStatusSuccess;
        },
        NoCallback(), lane);
    core::RefPtr<core::TaskHandle> const b = pool.Submit(u8"b", Recording(order, "b"), NoCallback(), lane);
    core::RefPtr<core::TaskHandle> const c = pool.Submit(u8"c", Recording(order, "c"), NoCallback(), 0);
    EXPECT_TRUE(pool.IsLaneBusy(lane));
    EXPECT_EQ(pool.InFlight(), 3u);

    ASSERT_TRUE(pool.RunOneInline());
    EXPECT_EQ(runningDuringA, a);
    EXPECT_EQ(pool.RunningIn(lane), nullptr);
    // Nothing runs in the lane now, but b still waits there, and waiting work counts as busy.
    EXPECT_TRUE(pool.IsLaneBusy(lane));
    EXPECT_EQ(b->State(), TaskState::Queued);

    ASSERT_TRUE(pool.RunOneInline());
    EXPECT_TRUE(pool.IsLaneBusy(lane));
    ASSERT_TRUE(pool.RunOneInline());
    EXPECT_FALSE(pool.IsLaneBusy(lane));
    // False means that no task was ready, so a caller can use the result to end a loop.
    EXPECT_FALSE(pool.RunOneInline());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b"}));
}

TEST(TaskPoolTests, LaneBusyIsFalseForTheSharedLaneAndUnknownLanes)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    core::TaskLane const lane = pool.CreateLane(u8"One");
    // Numbers start at 1 because 0 is the shared lane. Names are not keys: asking for "One" twice
    // makes two separate lanes.
    EXPECT_EQ(lane, 1u);
    EXPECT_EQ(pool.CreateLane(u8"One"), 2u);
    pool.Submit(u8"shared", Returning(0), NoCallback(), 0);
    EXPECT_FALSE(pool.IsLaneBusy(0));
    EXPECT_FALSE(pool.IsLaneBusy(lane));
    // Asking about a lane that does not exist just answers false, while submitting to one raises
    // an assertion.
    EXPECT_FALSE(pool.IsLaneBusy(99));
    pool.Submit(u8"serial", Returning(0), NoCallback(), lane);
    EXPECT_TRUE(pool.IsLaneBusy(lane));
    pool.Finish(NoSink());
}

TEST(TaskPoolTests, EndStateFollowsTheStatusOfTheBody)
{
    struct Case
    {
        core::Status status;
        TaskState state;
    };
    // Two values have a meaning of their own, 0 for success and 9 for cancelled; the other values
    // tried here are failures. The sign counts, so -9 fails although 9 does not. A body can thus
    // end as cancelled without a call to Cancel.
    Case const cases[] = {{0, TaskState::Succeeded},
                          {9, TaskState::Cancelled},
                          {1, TaskState::Failed},
                          {42, TaskState::Failed},
                          {-9, TaskState::Failed}};
    core::TaskPool pool(core::DefaultAllocator(), 1);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.status);
        std::vector<core::Status> delivered;
        core::RefPtr<core::TaskHandle> const task = pool.Submit(
            u8"task", Returning(c.status), [&](core::Status status) { delivered.push_back(status); }, 0);
        pool.Wait(*task);
        EXPECT_TRUE(task->IsEnded());
        EXPECT_EQ(task->State(), c.state);
        EXPECT_EQ(task->Result(), c.status);
        pool.Pump(NoSink(), kHostBudget);
        // The flag was never raised, so every end reaches its callback.
        EXPECT_EQ(delivered, std::vector<core::Status>{c.status});
    }
}

TEST(TaskPoolTests, TaskCancelledWhileQueuedEndsWithoutItsBodyOrCallback)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    bool ran = false;
    bool called = false;
    core::RefPtr<core::TaskHandle> const task = pool.Submit(
        u8"task",
        [&](core::TaskContext&)
        {
            ran = true;
            return core::kStatusSuccess;
        },
        [&](core::Status) { called = true; }, 0);
    // Cancel just raises the flag. The task stays queued until the pump reaches it, sees the flag
    // and ends it without running the body.
    task->Cancel();
    EXPECT_EQ(task->State(), TaskState::Queued);
    pool.Pump(NoSink(), kHostBudget);
    EXPECT_EQ(task->State(), TaskState::Cancelled);
    EXPECT_EQ(task->Result(), core::kStatusCancelled);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(called);
    EXPECT_EQ(pool.InFlight(), 0u);
}

TEST(TaskPoolTests, BodyThatNoticesCancellationEndsCancelled)
{
    core::TaskPool pool(core::DefaultAllocator(), 1);
    CancellableGate gate;
    bool called = false;
    core::RefPtr<core::TaskHandle> const task = pool.Submit(
        u8"long", [&](core::TaskContext& context) { return gate.Hold(context); }, [&](core::Status) { called = true; },
        0);
    // Without this wait the cancel could arrive while the task is still queued, and the test would
    // cover the wrong path.
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
    EXPECT_EQ(task->State(), TaskState::Running);
    // The gate is never opened here, so the raised flag is what lets the body leave Hold.
    task->Cancel();
    pool.Wait(*task);
    EXPECT_EQ(task->State(), TaskState::Cancelled);
    EXPECT_EQ(task->Result(), core::kStatusCancelled);
    EXPECT_TRUE(task->Token().IsCancelled());
    pool.Pump(NoSink(), kHostBudget);
    EXPECT_FALSE(called);
}

TEST(TaskPoolTests, FlagRaisedAfterSuccessKeepsTheStateButWithholdsTheCallback)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    bool called = false;
    core::RefPtr<core::TaskHandle> const task = pool.Submit(
        u8"task", Returning(0), [&](core::Status) { called = true; }, 0);
    // Runs the body but does not deliver its callback. That leaves a gap between the end of the
    // task and the pump in which the flag can still be raised.
    ASSERT_TRUE(pool.RunOneInline());
    EXPECT_EQ(task->State(), TaskState::Succeeded);
    task->Cancel();
    pool.Pump(NoSink(), kHostBudget);
    EXPECT_EQ(task->State(), TaskState::Succeeded);
    EXPECT_EQ(task->Result(), 0);
    EXPECT_FALSE(called);
}

TEST(TaskPoolTests, CompletionsArriveOnlyOnThePumpingThread)
{
    core::TaskPool pool(core::DefaultAllocator(), 2);
    core::u64 const mainThread = core::Thread::CurrentId();
    std::vector<core::u64> callbackThreads;
    std::vector<core::RefPtr<core::TaskHandle>> tasks;
    for (int i = 0; i < 6; ++i)
    {
        // The callbacks fill a plain vector without a lock, which works because Pump calls them on
        // this thread and not on the two workers.
        tasks.push_back(pool.Submit(
            u8"task", Returning(0), [&](core::Status) { callbackThreads.push_back(core::Thread::CurrentId()); }, 0));
    }
    for (core::RefPtr<core::TaskHandle> const& task : tasks)
        pool.Wait(*task);
    // Ended but not handed out: still in flight, and no callback ran.
    EXPECT_EQ(pool.InFlight(), 6u);
    EXPECT_TRUE(callbackThreads.empty());

    pool.Pump(NoSink(), kHostBudget);
    EXPECT_EQ(callbackThreads, std::vector<core::u64>(6, mainThread));
    EXPECT_EQ(pool.InFlight(), 0u);

    // Handed out once only.
    pool.Pump(NoSink(), kHostBudget);
    EXPECT_EQ(callbackThreads.size(), 6u);
}

TEST(TaskPoolTests, InlinePumpStopsWhenItsBudgetIsUsedUp)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    std::vector<std::string> done;
    auto const tenMilliseconds = [](core::TaskContext&)
    {
        core::sys::SleepMilliseconds(10);
        return core::kStatusSuccess;
    };
    pool.Submit(
        u8"first", tenMilliseconds, [&](core::Status) { done.push_back("first"); }, 0);
    pool.Submit(
        u8"second", tenMilliseconds, [&](core::Status) { done.push_back("second"); }, 0);

    // The first body alone takes longer than the budget, so the pump does not start the second. A
    // budget never cuts a body short; it decides whether another one begins. The callback of the
    // finished task is still delivered in the same pump.
    pool.Pump(NoSink(), kHostBudget);
    EXPECT_EQ(done, std::vector<std::string>{"first"});
    pool.Pump(NoSink(), kHostBudget);
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));

    // Even without any budget one ready task runs per pump.
    pool.Submit(
        u8"third", Returning(0), [&](core::Status) { done.push_back("third"); }, 0);
    pool.Submit(
        u8"fourth", Returning(0), [&](core::Status) { done.push_back("fourth"); }, 0);
    // This rule keeps work moving for a host that has no time to spare: with a budget of 0, two
    // ready tasks take two pumps.
    pool.Pump(NoSink(), kNoBudget);
    EXPECT_EQ(done.size(), 3u);
    EXPECT_EQ(done.back(), "third");
    pool.Pump(NoSink(), kNoBudget);
    EXPECT_EQ(done.back(), "fourth");
}

TEST(TaskPoolTests, InlinePumpRunsSeveralShortTasksWithinItsBudget)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    int done = 0;
    for (int i = 0; i < 5; ++i)
        pool.Submit(
            u8"short", Returning(0), [&](core::Status) { ++done; }, 0);
    // Generous for five empty bodies, even on a loaded machine.
    pool.Pump(NoSink(), 2'000'000'000);
    EXPECT_EQ(done, 5);
}

// One delivered log line with the name of its task, both copied into strings so that they can be
// kept and compared after the sink returns.
struct LoggedLine
{
    std::string task;
    std::string line;
    friend bool operator==(LoggedLine const&, LoggedLine const&) = default;
};

TEST(TaskPoolTests, LogLinesOfARunningTaskAreHandedOutAtEveryPump)
{
    core::TaskPool pool(core::DefaultAllocator(), 1);
    std::vector<LoggedLine> lines;
    core::TaskPool::LogSink const sink = [&](core::TaskHandle const& task, core::BasicStringView<char8_t> line) {
        lines.push_back({ToStdString(task.Name()), ToStdString(line)});
    };

    CancellableGate gate;
    core::RefPtr<core::TaskHandle> const task = pool.Submit(
        u8"import",
        [&](core::TaskContext& context)
        {
            context.Log(u8"first");
            // The gate splits the log in two: the pump made while the body is held can find
            // "first" only, and the other two lines follow once it opens.
            core::Status const status = gate.Hold(context);
            context.Log(u8"second");
            context.Log(u8"third");
            return status;
        },
        NoCallback(), 0);
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
    pool.Pump(sink, kHostBudget);
    EXPECT_EQ(lines, (std::vector<LoggedLine>{{"import", "first"}}));

    gate.open = true;
    pool.Wait(*task);
    pool.Pump(sink, kHostBudget);
    // The list still holds "first" just once, so the earlier pump removed the line when it handed
    // it out.
    EXPECT_EQ(lines, (std::vector<LoggedLine>{{"import", "first"}, {"import", "second"}, {"import", "third"}}));
}

TEST(TaskPoolTests, AnEmptySinkDropsTheLines)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    pool.Submit(
        u8"chatty",
        [](core::TaskContext& context)
        {
            context.Log(u8"dropped");
            return core::kStatusSuccess;
        },
        NoCallback(), 0);
    // This pump runs the body as well as discarding its line. The second pump has a working sink
    // and gets nothing, which shows that the line was dropped and not kept for later.
    pool.Pump(NoSink(), kHostBudget);
    std::vector<std::string> lines;
    pool.Pump([&](core::TaskHandle const&, core::BasicStringView<char8_t> line) { lines.push_back(ToStdString(line)); },
              kHostBudget);
    EXPECT_TRUE(lines.empty());
}

TEST(TaskPoolTests, WaitReturnsAtOnceForEndedAndCancelledQueuedTasks)
{
    core::TaskPool pool(core::DefaultAllocator(), 1);
    core::TaskLane const lane = pool.CreateLane(u8"Serial");
    CancellableGate gate;
    // Takes both the lane and the single worker, so the next task in the lane has no way to start.
    core::RefPtr<core::TaskHandle> const blocker = pool.Submit(
        u8"blocker", [&](core::TaskContext& context) { return gate.Hold(context); }, NoCallback(), lane);
    bool ran = false;
    bool called = false;
    core::RefPtr<core::TaskHandle> const waiting = pool.Submit(
        u8"waiting",
        [&](core::TaskContext&)
        {
            ran = true;
            return core::kStatusSuccess;
        },
        [&](core::Status) { called = true; }, lane);
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));

    waiting->Cancel();
    // The gate is still closed, so this returns promptly only if the pool ends the cancelled task
    // right here and does not wait for its turn in the lane.
    pool.Wait(*waiting);
    EXPECT_EQ(waiting->State(), TaskState::Cancelled);
    EXPECT_EQ(waiting->Result(), core::kStatusCancelled);
    // The lane still belongs to the task that runs.
    EXPECT_TRUE(pool.IsLaneBusy(lane));
    EXPECT_EQ(pool.RunningIn(lane), blocker);

    gate.open = true;
    pool.Wait(*blocker);
    EXPECT_EQ(blocker->State(), TaskState::Succeeded);
    // A repeated wait on an ended task has nothing left to do and must not block.
    pool.Wait(*blocker);
    pool.Finish(NoSink());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(called);
    EXPECT_FALSE(pool.IsLaneBusy(lane));
}

TEST(TaskPoolTests, WaitWithoutWorkersRunsReadyTasksInOrderUntilItsOwnEnds)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    std::vector<int> order;
    std::vector<core::RefPtr<core::TaskHandle>> tasks;
    for (int i = 0; i < 4; ++i)
    {
        tasks.push_back(pool.Submit(
            u8"task",
            [&order, i](core::TaskContext&)
            {
                order.push_back(i);
                return core::kStatusSuccess;
            },
            NoCallback(), 0));
    }
    // With no workers the waiting thread does the work itself, oldest task first. Waiting for
    // index 2 runs 0, 1 and 2 and then stops, which leaves 3 queued.
    pool.Wait(*tasks[2]);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(tasks[3]->State(), TaskState::Queued);

    // A queued task with its flag raised is dropped, not run.
    tasks[3]->Cancel();
    pool.Wait(*tasks[3]);
    EXPECT_EQ(tasks[3]->State(), TaskState::Cancelled);
    EXPECT_EQ(order.size(), 3u);
}

TEST(TaskPoolTests, CancelAllRaisesTheFlagOfEveryTaskNotEnded)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    core::TaskLane const lane = pool.CreateLane(u8"Serial");
    int ran = 0;
    auto const body = [&](core::TaskContext&)
    {
        ++ran;
        return core::kStatusSuccess;
    };
    std::vector<core::RefPtr<core::TaskHandle>> const tasks = {
        pool.Submit(u8"ready", body, NoCallback(), 0),
        pool.Submit(u8"lane first", body, NoCallback(), lane),
        pool.Submit(u8"lane second", body, NoCallback(), lane),
    };
    // At this point one task is in the shared lane, one is first in the serial lane and one is
    // held back behind it; the flag has to reach that last one too.
    pool.CancelAll();
    pool.Finish(NoSink());
    EXPECT_EQ(ran, 0);
    for (core::RefPtr<core::TaskHandle> const& task : tasks)
    {
        EXPECT_TRUE(task->IsCancelled());
        EXPECT_EQ(task->State(), TaskState::Cancelled);
    }
    EXPECT_EQ(pool.InFlight(), 0u);
}

TEST(TaskPoolTests, FinishLetsEveryTaskEndAndHandsOutTheirEnds)
{
    // Without workers Finish has to run the bodies itself; with 2 or 3 it waits for them. The
    // outcome must be the same.
    for (unsigned const workers : {0u, 2u, 3u})
    {
        SCOPED_TRACE(workers);
        core::TaskPool pool(core::DefaultAllocator(), workers);
        core::TaskLane const lane = pool.CreateLane(u8"Serial");
        std::atomic<int> ran{0};
        int called = 0;
        for (int i = 0; i < 12; ++i)
        {
            pool.Submit(
                u8"task",
                [&](core::TaskContext& context)
                {
                    context.Log(u8"line");
                    ran.fetch_add(1);
                    return core::kStatusSuccess;
                },
                [&](core::Status) { ++called; }, i % 3 == 0 ? lane : 0);
        }
        int lines = 0;
        pool.Finish([&](core::TaskHandle const&, core::BasicStringView<char8_t>) { ++lines; });
        EXPECT_EQ(ran.load(), 12);
        EXPECT_EQ(called, 12);
        EXPECT_EQ(lines, 12);
        EXPECT_EQ(pool.InFlight(), 0u);
    }
}

TEST(TaskPoolTests, CallbacksMaySubmitNewTasks)
{
    core::TaskPool pool(core::DefaultAllocator(), 1);
    core::RefPtr<core::TaskHandle> second;
    // The callback calls back into the pool while Finish is still handing out ends, so delivery
    // must cope with a task being added in the middle of it.
    pool.Submit(
        u8"first", Returning(0), [&](core::Status) { second = pool.Submit(u8"second", Returning(0), NoCallback(), 0); },
        0);
    pool.Finish(NoSink());
    ASSERT_NE(second, nullptr);
    // A second call makes the check hold whether or not the first one also waited for the task
    // that its callback submitted.
    pool.Finish(NoSink());
    EXPECT_EQ(second->State(), TaskState::Succeeded);
}

TEST(TaskPoolTests, DestroyingThePoolCancelsWaitingTasksWithoutCallbacks)
{
    // The gate, the counters and the handles are declared outside the inner scope because the body
    // and the callbacks refer to them until the pool is destroyed.
    CancellableGate gate;
    std::atomic<int> queuedRan{0};
    bool called = false;
    core::RefPtr<core::TaskHandle> running;
    core::RefPtr<core::TaskHandle> inLane;
    core::RefPtr<core::TaskHandle> ready;
    {
        // The destructor runs at the end of this scope. The gate is never opened, so it must
        // cancel the running body for its single worker to come free.
        core::TaskPool pool(core::DefaultAllocator(), 1);
        core::TaskLane const lane = pool.CreateLane(u8"Serial");
        running = pool.Submit(
            u8"running", [&](core::TaskContext& context) { return gate.Hold(context); },
            [&](core::Status) { called = true; }, lane);
        ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
        auto const body = [&](core::TaskContext&)
        {
            queuedRan.fetch_add(1);
            return core::kStatusSuccess;
        };
        // The worker is held in the gate, so this task and the next are still queued when the pool
        // goes away: one behind its lane, one ready.
        inLane = pool.Submit(
            u8"in lane", body, [&](core::Status) { called = true; }, lane);
        ready = pool.Submit(
            u8"ready", body, [&](core::Status) { called = true; }, 0);
    }
    EXPECT_EQ(queuedRan.load(), 0);
    EXPECT_FALSE(called);
    // Handles stay valid after the pool is gone and still report how their tasks ended.
    for (core::TaskHandle const* task : {running.Get(), inLane.Get(), ready.Get()})
    {
        SCOPED_TRACE(ToStdString(task->Name()));
        EXPECT_EQ(task->State(), TaskState::Cancelled);
        EXPECT_EQ(task->Result(), core::kStatusCancelled);
    }
}

TEST(TaskPoolTests, DestroyingAPoolWithoutWorkersDropsItsReadyTasks)
{
    AtomicCountingAllocator allocator;
    bool ran = false;
    core::RefPtr<core::TaskHandle> task;
    {
        core::TaskPool pool(allocator, 0);
        task = pool.Submit(
            u8"never",
            [&](core::TaskContext&)
            {
                ran = true;
                return core::kStatusSuccess;
            },
            NoCallback(), 0);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(task->State(), TaskState::Cancelled);
    // The handle outlives the pool and its memory still counts as live, so it has to be let go
    // before the count can reach 0. The allocator is declared first so that it outlives both.
    task = nullptr;
    EXPECT_EQ(allocator.live.load(), 0);
}

TEST(TaskPoolTests, UnknownLaneIsAnAssertionAndSubmitsNothing)
{
    core::TaskPool pool(core::DefaultAllocator(), 0);
    core::testing::ScopedAssertCapture capture;
    // No lane was created, so lane 0 is the only valid one and 3 is out of range. The capture
    // records the assertion, which lets the test go on and see the null handle.
    core::RefPtr<core::TaskHandle> const task = pool.Submit(u8"lost", Returning(0), NoCallback(), 3);
    EXPECT_EQ(capture.Count(), 1);
    // Compares the text of the asserted expression, so rewording that condition in the pool means
    // changing this line too.
    EXPECT_EQ(capture.Last().expression, "static_cast<usize>(lane) < m_lanes.Size()");
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(pool.InFlight(), 0u);
}

TEST(TaskPoolTests, WorkersStayUnnamedAndBodiesRunInsideTheJobHooks)
{
    // Static because the hooks are lambdas without captures and can reach nothing else. They are
    // reset below since a static keeps its value when the test is repeated in one process.
    static std::atomic<int> begins{0};
    static std::atomic<int> ends{0};
    begins = 0;
    ends = 0;
    static constexpr core::JobHooks kHooks{[]
                                           {
                                               begins.fetch_add(1);
                                               return true;
                                           },
                                           [] { ends.fetch_add(1); }};
    // Installed before the pool exists and removed after it is destroyed, so no worker can be
    // inside a hook while the hooks change.
    core::SetJobHooks(&kHooks);
    std::string name = "unset";
    core::u64 bodyThread = 0;
    {
        core::TaskPool pool(core::DefaultAllocator(), 2);
        core::RefPtr<core::TaskHandle> const task = pool.Submit(
            u8"task",
            [&](core::TaskContext&)
            {
                name = ToStdString(core::CurrentThreadName());
                bodyThread = core::Thread::CurrentId();
                return core::kStatusSuccess;
            },
            NoCallback(), 0);
        pool.Wait(*task);
    }
    core::SetJobHooks(nullptr);
    EXPECT_EQ(name, "");
    EXPECT_NE(bodyThread, core::Thread::CurrentId());
    // Two workers but one task give one begin and one end, so the hooks surround a body and not
    // the life of a worker.
    EXPECT_EQ(begins.load(), 1);
    EXPECT_EQ(ends.load(), 1);
}

TEST(TaskPoolTests, BodyIsReleasedOnTheThreadThatRanIt)
{
    // Notes which thread destroys it. It can be moved but not copied, so there is a single live
    // owner of the pointer at any time.
    struct Capture
    {
        std::shared_ptr<std::atomic<core::u64>> releasedOn;
        ~Capture()
        {
            // A moved-from object has a null pointer and stays silent. Otherwise the temporaries
            // destroyed on the submitting thread would write their own thread id here.
            if (releasedOn)
                releasedOn->store(core::Thread::CurrentId());
        }
        Capture(std::shared_ptr<std::atomic<core::u64>> target) : releasedOn(std::move(target)) {}
        Capture(Capture&& other) noexcept = default;
    };
    auto releasedOn = std::make_shared<std::atomic<core::u64>>(0);
    std::atomic<core::u64> ranOn{0};
    core::TaskPool pool(core::DefaultAllocator(), 1);
    core::RefPtr<core::TaskHandle> const task = pool.Submit(
        u8"task",
        [capture = Capture(releasedOn), &ranOn](core::TaskContext&)
        {
            ranOn = core::Thread::CurrentId();
            return core::kStatusSuccess;
        },
        NoCallback(), 0);
    pool.Wait(*task);
    EXPECT_NE(ranOn.load(), 0u);
    // Read straight after Wait, so the pool must have destroyed the body on the worker before it
    // reports the task as ended.
    EXPECT_EQ(releasedOn->load(), ranOn.load());
    EXPECT_NE(releasedOn->load(), core::Thread::CurrentId());
}

TEST(TaskPoolTests, PoolWhoseWorkersCannotStartRunsTasksOnTheWaitingThread)
{
    // Must come before the pool, whose thread starts it is meant to make fail, and stays in force
    // until the end of the test.
    RefuseNewThreads refuse;
    if (!refuse.IsActive())
        GTEST_SKIP() << "cannot make thread starts fail here";
    core::TaskPool pool(core::DefaultAllocator(), 2);
    core::u64 ranOn = 0;
    core::RefPtr<core::TaskHandle> const task = pool.Submit(
        u8"task",
        [&](core::TaskContext&)
        {
            ranOn = core::Thread::CurrentId();
            return core::kStatusSuccess;
        },
        NoCallback(), 0);
    pool.Wait(*task);
    EXPECT_EQ(task->State(), TaskState::Succeeded);
    EXPECT_EQ(ranOn, core::Thread::CurrentId());
    // The count remains the number asked for, even though no worker is running, so it cannot be
    // used to tell whether threads exist.
    EXPECT_EQ(pool.WorkerCount(), 2u);

    bool called = false;
    pool.Submit(
        u8"pumped", Returning(0), [&](core::Status) { called = true; }, 0);
    // Pump falls back to running the body on this thread in the same way that Wait did above.
    pool.Pump(NoSink(), kHostBudget);
    EXPECT_TRUE(called);
}

} // namespace
