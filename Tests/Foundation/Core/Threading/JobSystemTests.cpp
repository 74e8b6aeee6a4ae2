#include "Foundation/Core/System/RefuseNewThreads.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Core/Threading/ThreadingTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace core = foundation::core;
using core::testing::AtomicCountingAllocator;
using core::testing::ToStdString;
using core::testing::WaitUntil;

namespace
{

// Every job of the test, counted by the hooks; each thread numbers the jobs
// it begins, so that indices can be grouped by the job that ran them.
struct HookCounts
{
    static std::atomic<int>& Begins()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& Ends()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static bool& BeginAnswer()
    {
        static bool answer = true;
        return answer;
    }
    static int& JobOnThisThread()
    {
        static thread_local int sequence = 0;
        return sequence;
    }
    static bool Begin()
    {
        Begins().fetch_add(1);
        ++JobOnThisThread();
        return BeginAnswer();
    }
    static void End() { Ends().fetch_add(1); }
};

class ScopedCountingHooks
{
public:
    explicit ScopedCountingHooks(bool beginAnswer)
    {
        HookCounts::Begins() = 0;
        HookCounts::Ends() = 0;
        HookCounts::BeginAnswer() = beginAnswer;
        core::SetJobHooks(&kHooks);
    }
    ~ScopedCountingHooks() { core::SetJobHooks(nullptr); }

private:
    static constexpr core::JobHooks kHooks{&HookCounts::Begin, &HookCounts::End};
};

// A job that holds its worker until released, so that tests can decide who
// is free to take the other jobs.
struct Gate
{
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};

    void Hold()
    {
        entered = true;
        WaitUntil([this] { return open.load(); });
    }
};

// Keeps the only worker of a one-worker system inside a job until the end of
// the scope, so that the main thread runs every other job.
class HeldWorker
{
public:
    explicit HeldWorker(core::JobSystem& jobs) : m_jobs(jobs)
    {
        m_jobs.Schedule(m_jobs.MakeJob([this] { m_gate.Hold(); }, &m_held));
        m_isHeld = WaitUntil([this] { return m_gate.entered.load(); });
    }
    ~HeldWorker()
    {
        m_gate.open = true;
        m_jobs.Wait(m_held);
    }

    bool IsHeld() const { return m_isHeld; }

private:
    core::JobSystem& m_jobs;
    Gate m_gate;
    core::Counter m_held{1};
    bool m_isHeld = false;
};

void SpinUntilZero(core::Counter const& counter)
{
    // The main thread watches without helping, so only workers run the jobs.
    ASSERT_TRUE(WaitUntil([&] { return counter.Value() == 0; }));
}

TEST(JobSystemTests, JobsRunOnNamedWorkersAndCountDown)
{
    AtomicCountingAllocator allocator;
    {
        core::JobSystem jobs(allocator, 3);
        EXPECT_EQ(jobs.WorkerCount(), 3u);
        EXPECT_EQ(jobs.SlotCount(), 4u);

        constexpr int kJobs = 64;
        core::Counter counter(kJobs);
        std::atomic<int> runs[kJobs] = {};
        std::mutex seenMutex;
        std::vector<std::pair<int, unsigned>> seen;
        std::vector<std::string> names;
        for (int i = 0; i < kJobs; ++i)
        {
            jobs.Schedule(jobs.MakeJob(
                [&, i]
                {
                    runs[i].fetch_add(1);
                    std::lock_guard<std::mutex> lock(seenMutex);
                    seen.emplace_back(jobs.CallerWorkerIndex(), jobs.CurrentSlot());
                    names.push_back(ToStdString(core::CurrentThreadName()));
                },
                &counter));
        }
        SpinUntilZero(counter);
        jobs.Wait(counter);

        for (int i = 0; i < kJobs; ++i)
            EXPECT_EQ(runs[i].load(), 1) << i;
        ASSERT_EQ(seen.size(), std::size_t(kJobs));
        for (std::size_t i = 0; i < seen.size(); ++i)
        {
            int const worker = seen[i].first;
            ASSERT_GE(worker, 0);
            ASSERT_LT(worker, 3);
            EXPECT_EQ(seen[i].second, unsigned(worker));
            EXPECT_EQ(names[i], "Worker " + std::to_string(worker));
        }
        // Outside a job the main thread is on the shared last slot.
        EXPECT_EQ(jobs.CallerWorkerIndex(), -1);
        EXPECT_EQ(jobs.CurrentSlot(), 3u);
    }
    EXPECT_EQ(allocator.live.load(), 0);
}

TEST(JobSystemTests, SleepingWorkersWakeForEveryScheduledJob)
{
    core::JobSystem jobs(core::DefaultAllocator(), 2);
    for (int round = 0; round < 300; ++round)
    {
        // Now and then long enough for both workers to fall asleep.
        if (round % 10 == 0)
            core::sys::SleepMilliseconds(1);
        core::Counter counter(1);
        std::atomic<int> worker{-2};
        jobs.Schedule(jobs.MakeJob([&] { worker = jobs.CallerWorkerIndex(); }, &counter));
        // A lost wake-up would leave the job queued: nobody else runs it.
        ASSERT_TRUE(WaitUntil([&] { return counter.Value() == 0; })) << "round " << round;
        jobs.Wait(counter);
        ASSERT_GE(worker.load(), 0);
    }
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

TEST(JobSystemTests, AnIdlePoolSleepsInsteadOfSpinning)
{
    // After a burst the workers look for more only briefly, then sleep with
    // no timeout: over a quiet spell the process uses a small part of the
    // processor time that spinning workers would burn.
    constexpr unsigned kWorkers = 4;
    constexpr int kQuietMilliseconds = 200;
    core::JobSystem jobs(core::DefaultAllocator(), kWorkers);
    for (int burst = 0; burst < 3; ++burst)
    {
        jobs.ParallelFor(
            256, [](unsigned) {}, 1);
        double const before = ProcessCpuSeconds();
        core::sys::SleepMilliseconds(kQuietMilliseconds);
        double const used = ProcessCpuSeconds() - before;
        EXPECT_LT(used, 0.1 * kWorkers * kQuietMilliseconds * 1e-3) << "burst " << burst;
    }
}

// Busy, not sleeping: a sleep overshoots by tens of microseconds, and the
// pauses must land on every moment of a worker's way from spinning to sleep.
void PauseFor(std::chrono::microseconds pause)
{
    auto const until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until)
    {
    }
}

// The processor time the kernel has charged to one thread.
double ThreadCpuMicroseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

// A thread that only ever blocks: woken, it goes straight back to waiting.
// Its processor time over a wake-up is what a worker that sleeps without
// spinning pays on this machine under its present load.
class PlainSleeper
{
public:
    PlainSleeper() : m_thread([this] { Run(); })
    {
        if (pthread_getcpuclockid(m_thread.native_handle(), &m_clock) != 0)
            m_clock = CLOCK_THREAD_CPUTIME_ID;
    }
    ~PlainSleeper()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    PlainSleeper(PlainSleeper const&) = delete;
    PlainSleeper& operator=(PlainSleeper const&) = delete;

    // Wakes the thread and returns once it has seen the wake-up; it is then
    // on its way back to sleep.
    void Wake()
    {
        int ticket = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ticket = ++m_ticket;
        }
        m_wake.notify_one();
        while (m_seen.load() != ticket)
            std::this_thread::yield();
    }

    clockid_t Clock() const { return m_clock; }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop)
        {
            m_wake.wait(lock, [&] { return m_stop || m_seen.load() != m_ticket; });
            m_seen.store(m_ticket);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_ticket = 0;
    std::atomic<int> m_seen{0};
    bool m_stop = false;
    clockid_t m_clock{};
    std::thread m_thread;
};

TEST(JobSystemTests, AWorkerOutOfWorkSleepsWithoutSpinningFirst)
{
    // Each worker's own processor clock, taken inside a job it runs.
    constexpr unsigned kWorkers = 4;
    core::JobSystem jobs(core::DefaultAllocator(), kWorkers);
    std::vector<clockid_t> clocks(kWorkers);
    std::vector<std::atomic<bool>> known(kWorkers);
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        if (std::all_of(known.begin(), known.end(), [](std::atomic<bool> const& k) { return k.load(); }))
            break;
        core::Counter counter{int(kWorkers)};
        for (unsigned i = 0; i < kWorkers; ++i)
            jobs.Schedule(jobs.MakeJob(
                [&]
                {
                    int const index = jobs.CallerWorkerIndex();
                    clockid_t clock{};
                    if (index >= 0 && !known[unsigned(index)].load() &&
                        pthread_getcpuclockid(pthread_self(), &clock) == 0)
                    {
                        clocks[unsigned(index)] = clock;
                        known[unsigned(index)] = true;
                    }
                    PauseFor(std::chrono::microseconds(200));
                },
                &counter));
        jobs.Wait(counter);
    }
    ASSERT_TRUE(std::all_of(known.begin(), known.end(), [](std::atomic<bool> const& k) { return k.load(); }));
    auto const workersCpu = [&]
    {
        double sum = 0.0;
        for (clockid_t clock : clocks)
            sum += ThreadCpuMicroseconds(clock);
        return sum;
    };
    // Bursts of one job a worker, then a quiet spell. A sleeping worker is
    // charged for its way back to sleep; a spinning one also for every pause
    // and yield it makes first, in every burst. A plain sleeper woken in the
    // same burst gives what sleeping alone costs here, and the median burst
    // leaves out the odd one a loaded machine makes dear.
    constexpr int kBursts = 40;
    PlainSleeper sleeper;
    std::vector<double> idle;
    std::vector<double> plain;
    for (int burst = 0; burst < kBursts; ++burst)
    {
        core::Counter counter{int(kWorkers)};
        for (unsigned i = 0; i < kWorkers; ++i)
            jobs.Schedule(jobs.MakeJob([] {}, &counter));
        jobs.Wait(counter);
        double const before = workersCpu();
        double const plainBefore = ThreadCpuMicroseconds(sleeper.Clock());
        sleeper.Wake();
        core::sys::SleepMilliseconds(2);
        idle.push_back((workersCpu() - before) / kWorkers);
        plain.push_back(ThreadCpuMicroseconds(sleeper.Clock()) - plainBefore);
    }
    auto const median = [](std::vector<double>& values)
    {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    double const perWorkerAndBurst = median(idle);
    double const plainSleep = median(plain);
    std::printf("idle processor time per worker and burst: %.1f us; a plain wake-up and sleep: %.1f us\n",
                perWorkerAndBurst, plainSleep);
    // Where sleeping alone costs more than the 20 us bound, it is the bound.
    EXPECT_LT(perWorkerAndBurst, std::max(20.0, plainSleep)) << "a spin before sleeping costs some tens of microseconds";
}

TEST(JobSystemTests, JobsScheduledWhileWorkersFallAsleepAreNeverStranded)
{
    // Nobody who waits here helps, so a lost wake-up leaves a job queued
    // until the bounded wait gives up. First one worker and one scheduler,
    // with pauses sweeping across the time an idle worker spins before it
    // sleeps, where nothing else would wake the worker for a stranded job.
    {
        core::JobSystem jobs(core::DefaultAllocator(), 1);
        int stranded = 0;
        for (int round = 0; round < 160; ++round)
        {
            PauseFor(std::chrono::microseconds(round % 80 * 3));
            core::Counter counter(1);
            jobs.Schedule(jobs.MakeJob([] {}, &counter));
            if (!WaitUntil([&] { return counter.Value() == 0; }))
                ++stranded;
            jobs.Wait(counter);
        }
        EXPECT_EQ(stranded, 0);
    }

    // Then two outside threads and the workers themselves schedule while the
    // other workers spin, fall asleep or wake.
    core::JobSystem jobs(core::DefaultAllocator(), 4);
    std::atomic<int> stranded{0};
    auto const scheduler = [&](int seed)
    {
        for (int round = 0; round < 120; ++round)
        {
            PauseFor(std::chrono::microseconds((round * 7 + seed * 50) % 240));
            core::Counter parent(1);
            core::Counter child(1);
            std::atomic<bool> childRan{false};
            std::atomic<bool> childWaitedOut{false};
            jobs.Schedule(jobs.MakeJob(
                [&]
                {
                    // Lands in this worker's own queue while it stays busy:
                    // only another worker, woken for it, can run it.
                    jobs.Schedule(jobs.MakeJob([&] { childRan = true; }, &child));
                    if (!WaitUntil([&] { return childRan.load(); }))
                        childWaitedOut = true;
                },
                &parent));
            if (!WaitUntil([&] { return parent.Value() == 0; }) || childWaitedOut.load())
                stranded.fetch_add(1);
            // Helps only now, so that the counters outlive their jobs.
            jobs.Wait(parent);
            jobs.Wait(child);
        }
    };
    std::thread first(scheduler, 0);
    std::thread second(scheduler, 1);
    first.join();
    second.join();
    EXPECT_EQ(stranded.load(), 0);
}

TEST(JobSystemTests, OwnerRunsItsNewestJobFirst)
{
    core::JobSystem jobs(core::DefaultAllocator(), 1);
    std::vector<int> order;
    core::Counter outer(1);
    jobs.Schedule(jobs.MakeJob(
        [&]
        {
            // Worker 0 is the only worker and the main thread does not help,
            // so nobody steals from the front.
            core::Counter inner(3);
            for (int i = 0; i < 3; ++i)
                jobs.Schedule(jobs.MakeJob([&order, i] { order.push_back(i); }, &inner));
            jobs.Wait(inner);
        },
        &outer));
    SpinUntilZero(outer);
    jobs.Wait(outer);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(JobSystemTests, IdleWorkerStealsFromABusyWorkersQueue)
{
    core::JobSystem jobs(core::DefaultAllocator(), 2);
    std::atomic<int> ownerIndex{-2};
    std::atomic<int> thiefIndex{-2};
    std::atomic<bool> stolen{false};
    core::Counter outer(1);
    jobs.Schedule(jobs.MakeJob(
        [&]
        {
            ownerIndex = jobs.CallerWorkerIndex();
            core::Counter inner(1);
            // Lands in this worker's own queue; this worker stays busy until
            // someone else has taken it.
            jobs.Schedule(jobs.MakeJob(
                [&]
                {
                    thiefIndex = jobs.CallerWorkerIndex();
                    stolen = true;
                },
                &inner));
            WaitUntil([&] { return stolen.load(); });
            jobs.Wait(inner);
        },
        &outer));
    SpinUntilZero(outer);
    jobs.Wait(outer);

    ASSERT_TRUE(stolen.load());
    EXPECT_GE(ownerIndex.load(), 0);
    EXPECT_GE(thiefIndex.load(), 0);
    EXPECT_NE(thiefIndex.load(), ownerIndex.load());
}

TEST(JobSystemTests, WaitingThreadRunsJobsWhileWorkersAreBusy)
{
    core::JobSystem jobs(core::DefaultAllocator(), 1);
    HeldWorker held(jobs);
    ASSERT_TRUE(held.IsHeld());

    core::Counter counter(5);
    std::vector<int> workers;
    std::vector<unsigned> slots;
    for (int i = 0; i < 5; ++i)
    {
        jobs.Schedule(jobs.MakeJob(
            [&]
            {
                workers.push_back(jobs.CallerWorkerIndex());
                slots.push_back(jobs.CurrentSlot());
            },
            &counter));
    }
    jobs.Wait(counter);
    EXPECT_EQ(counter.Value(), 0);
    EXPECT_EQ(workers, std::vector<int>(5, -1));
    EXPECT_EQ(slots, std::vector<unsigned>(5, jobs.WorkerCount()));
}

TEST(JobSystemTests, WaitOnACounterAtZeroReturnsAtOnce)
{
    core::JobSystem jobs(core::DefaultAllocator(), 2);
    core::Counter counter(0);
    jobs.Wait(counter);
    EXPECT_EQ(counter.Value(), 0);
}

TEST(JobSystemTests, DefaultWorkerCountLeavesOneCoreToTheCaller)
{
    core::JobSystem jobs(core::DefaultAllocator(), 0);
    int const cores = core::sys::LogicalCoreCount();
    EXPECT_EQ(jobs.WorkerCount(), unsigned(std::max(cores - 1, 0)));
    EXPECT_EQ(jobs.SlotCount(), jobs.WorkerCount() + 1);
    if (jobs.WorkerCount() != 0)
        return;

    // One logical core: no workers, and the waiting thread runs every job in
    // scheduling order on the only slot.
    EXPECT_EQ(jobs.CurrentSlot(), 0u);
    std::vector<int> order;
    core::Counter counter(3);
    for (int i = 0; i < 3; ++i)
        jobs.Schedule(jobs.MakeJob([&order, i] { order.push_back(i); }, &counter));
    EXPECT_TRUE(order.empty());
    jobs.Wait(counter);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// Runs `checks` in a child process that sees one logical core: a mount
// namespace of its own with a one-entry online-CPU list bound over the
// system's, so that a default job system gets no workers on any machine.
// Needs the right to make mount namespaces; false when the child could not
// get that view. The child's failed checks print there and fail this test.
template <class Checks>
bool RunSeeingOneCore(Checks&& checks)
{
    constexpr int kNoOneCoreView = 77;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t const child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        char list[] = "/tmp/quoravel-online-XXXXXX";
        int const descriptor = mkstemp(list);
        bool ready = descriptor >= 0 && write(descriptor, "0\n", 2) == 2;
        if (descriptor >= 0)
            close(descriptor);
        ready = ready && unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount(list, "/sys/devices/system/cpu/online", nullptr, MS_BIND, nullptr) == 0;
        unlink(list);
        if (!ready || core::sys::LogicalCoreCount() != 1)
            _exit(kNoOneCoreView);
        checks();
        std::fflush(stdout);
        // Without exit handlers: the parent's leak check and test report are
        // not the child's to give.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
    {
        ADD_FAILURE() << "lost the child process";
        return true;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoOneCoreView)
        return false;
    bool const passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(passed) << "the child's checks failed (wait status " << status << ")";
    return true;
}

TEST(JobSystemTests, WithOneCoreJobsRunOnTheWaitingThreadInSchedulingOrder)
{
    bool const ran = RunSeeingOneCore(
        []
        {
            AtomicCountingAllocator allocator;
            {
                core::JobSystem jobs(allocator, 0);
                EXPECT_EQ(jobs.WorkerCount(), 0u);
                EXPECT_EQ(jobs.SlotCount(), 1u);
                EXPECT_EQ(jobs.CurrentSlot(), 0u);
                EXPECT_EQ(jobs.CallerWorkerIndex(), -1);

                // Nobody runs a job before a thread waits.
                std::vector<std::string> order;
                core::Counter counter(3);
                for (char const* name : {"a", "b", "c"})
                    jobs.Schedule(jobs.MakeJob([&order, name] { order.push_back(name); }, &counter));
                EXPECT_TRUE(order.empty());
                EXPECT_EQ(counter.Value(), 3);
                jobs.Wait(counter);
                EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
                EXPECT_FALSE(jobs.RunOneJob());

                // Grain 0 without workers: four chunks, run in index order here.
                std::vector<unsigned> indices;
                std::vector<unsigned> slots;
                jobs.ParallelFor(
                    10,
                    [&](unsigned i)
                    {
                        indices.push_back(i);
                        slots.push_back(jobs.CurrentSlot());
                    },
                    0);
                EXPECT_EQ(indices, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
                EXPECT_EQ(slots, std::vector<unsigned>(10, 0u));

                // Continuations join the same list behind what is there.
                core::Counter first(1);
                core::Counter continued(1);
                order.clear();
                jobs.ScheduleAfter(first, jobs.MakeJob([&] { order.push_back("continuation"); }, &continued));
                jobs.Schedule(jobs.MakeJob([&] { order.push_back("first"); }, &first));
                jobs.Schedule(jobs.MakeJob([&] { order.push_back("other"); }, nullptr));
                jobs.WaitForAll();
                EXPECT_EQ(order, (std::vector<std::string>{"first", "other", "continuation"}));
            }

            // What nobody waited for is dropped with the system, unrun.
            auto runs = std::make_shared<int>(0);
            {
                core::JobSystem jobs(allocator, 0);
                for (int i = 0; i < 4; ++i)
                    jobs.Schedule(jobs.MakeJob([runs] { ++*runs; }, nullptr));
                EXPECT_EQ(runs.use_count(), 5);
            }
            EXPECT_EQ(*runs, 0);
            EXPECT_EQ(runs.use_count(), 1);
            EXPECT_EQ(allocator.live.load(), 0);
        });
    if (!ran)
        GTEST_SKIP() << "cannot give a child process a one-core view here";
}

TEST(JobSystemTests, AWorkerOfOneSystemIsAnOutsiderToAnother)
{
    core::JobSystem first(core::DefaultAllocator(), 2);
    core::JobSystem second(core::DefaultAllocator(), 3);
    std::atomic<int> firstIndex{-2};
    std::atomic<int> secondIndex{-2};
    std::atomic<unsigned> secondSlot{0};
    core::Counter counter(1);
    first.Schedule(first.MakeJob(
        [&]
        {
            firstIndex = first.CallerWorkerIndex();
            secondIndex = second.CallerWorkerIndex();
            secondSlot = second.CurrentSlot();
        },
        &counter));
    SpinUntilZero(counter);
    first.Wait(counter);
    EXPECT_GE(firstIndex.load(), 0);
    EXPECT_EQ(secondIndex.load(), -1);
    EXPECT_EQ(secondSlot.load(), 3u);
}

struct ParallelForCase
{
    unsigned workers;
    unsigned count;
    unsigned grain;
};

TEST(JobSystemTests, ParallelForCallsEveryIndexExactlyOnce)
{
    ParallelForCase const cases[] = {
        {1, 1, 0},    {2, 7, 0},  {3, 1001, 0}, {3, 1001, 7},  {2, 10, 1},
        {3, 17, 100}, {1, 97, 3}, {3, 4099, 0}, {2, 65537, 0}, {3, 12, 5},
    };
    for (ParallelForCase const& c : cases)
    {
        SCOPED_TRACE("workers " + std::to_string(c.workers) + ", count " + std::to_string(c.count) + ", grain " +
                     std::to_string(c.grain));
        core::JobSystem jobs(core::DefaultAllocator(), c.workers);
        std::unique_ptr<std::atomic<int>[]> calls(new std::atomic<int>[c.count]());
        jobs.ParallelFor(
            c.count, [&](unsigned i) { calls[i].fetch_add(1); }, c.grain);
        int wrong = 0;
        for (unsigned i = 0; i < c.count; ++i)
            wrong += calls[i].load() != 1 ? 1 : 0;
        EXPECT_EQ(wrong, 0);
    }
}

// The ranges of indices each job covered, in index order.
std::vector<std::pair<unsigned, unsigned>> ChunksOf(unsigned workers, unsigned count, unsigned grain)
{
    core::JobSystem jobs(core::DefaultAllocator(), workers);
    std::mutex mutex;
    std::map<std::pair<core::u64, int>, std::vector<unsigned>> byJob;
    jobs.ParallelFor(
        count,
        [&](unsigned i)
        {
            std::lock_guard<std::mutex> lock(mutex);
            byJob[{core::Thread::CurrentId(), HookCounts::JobOnThisThread()}].push_back(i);
        },
        grain);
    std::vector<std::pair<unsigned, unsigned>> chunks;
    for (auto const& [job, indices] : byJob)
    {
        // A chunk's job calls the body for its indices in increasing order.
        EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
        EXPECT_EQ(indices.back() - indices.front() + 1, indices.size());
        chunks.emplace_back(indices.front(), indices.back() + 1);
    }
    std::sort(chunks.begin(), chunks.end());
    return chunks;
}

TEST(JobSystemTests, ParallelForCutsAboutFourChunksPerWorker)
{
    ScopedCountingHooks hooks(true);

    std::vector<std::pair<unsigned, unsigned>> const thousand = ChunksOf(8, 1000, 0);
    EXPECT_EQ(HookCounts::Begins().load(), 32);
    ASSERT_EQ(thousand.size(), 32u);
    for (unsigned j = 0; j < 31; ++j)
        EXPECT_EQ(thousand[j], std::make_pair(j * 32, j * 32 + 32));
    EXPECT_EQ(thousand.back(), std::make_pair(992u, 1000u));

    HookCounts::Begins() = 0;
    EXPECT_EQ(ChunksOf(8, 10, 0).size(), 10u);
    EXPECT_EQ(HookCounts::Begins().load(), 10);

    HookCounts::Begins() = 0;
    std::vector<std::pair<unsigned, unsigned>> const single = ChunksOf(3, 9, 1);
    EXPECT_EQ(HookCounts::Begins().load(), 9);
    for (unsigned i = 0; i < single.size(); ++i)
        EXPECT_EQ(single[i], std::make_pair(i, i + 1));

    HookCounts::Begins() = 0;
    std::vector<std::pair<unsigned, unsigned>> const uneven = ChunksOf(2, 10, 4);
    EXPECT_EQ(uneven, (std::vector<std::pair<unsigned, unsigned>>{{0, 4}, {4, 8}, {8, 10}}));
    EXPECT_EQ(HookCounts::Begins().load(), 3);
}

TEST(JobSystemTests, ParallelForOverNothingSchedulesNothing)
{
    ScopedCountingHooks hooks(true);
    AtomicCountingAllocator allocator;
    core::JobSystem jobs(allocator, 2);
    int const before = allocator.allocations.load();
    int calls = 0;
    jobs.ParallelFor(
        0, [&](unsigned) { ++calls; }, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(HookCounts::Begins().load(), 0);
    EXPECT_EQ(allocator.allocations.load(), before);
}

TEST(JobSystemTests, EachChunkIsOneAllocationOnTheSystemsAllocator)
{
    AtomicCountingAllocator allocator;
    core::JobSystem jobs(allocator, 3);
    int const liveBefore = allocator.live.load();
    int const allocationsBefore = allocator.allocations.load();
    std::atomic<int> sum{0};
    jobs.ParallelFor(
        120, [&](unsigned i) { sum.fetch_add(int(i)); }, 10);
    EXPECT_EQ(sum.load(), 119 * 120 / 2);
    EXPECT_EQ(allocator.live.load(), liveBefore);
    // Queues and counters grow on the default allocator, so only the
    // closures show here.
    EXPECT_EQ(allocator.allocations.load() - allocationsBefore, 12);
}

// A closure of about `Bytes` bytes, aligned to `Align`, that tallies its own
// id when it runs: a block handed to two live closures at once shows as one
// id run twice and another never, a lost destructor in the tally's owners.
template <std::size_t Bytes, std::size_t Align>
struct alignas(Align) TallyClosure
{
    std::shared_ptr<std::vector<std::atomic<int>>> tally;
    unsigned id;
    unsigned char filler[Bytes];

    void operator()() const
    {
        bool const aligned = reinterpret_cast<std::uintptr_t>(this) % Align == 0;
        (*tally)[id].fetch_add(aligned ? 1 : 1000);
    }
};

TEST(JobSystemTests, ClosuresMadeAndFreedOnAnyThreadsRunOnceEach)
{
    // Small closures of a system on the default allocator are recycled
    // between threads; larger or over-aligned ones and those of other
    // allocators come from the allocator. Jobs are made by the main thread,
    // by workers inside jobs and by short-lived threads, and run wherever.
    constexpr unsigned kRounds = 200;
    constexpr unsigned kPerRound = 15;
    AtomicCountingAllocator counting;
    for (core::IAllocator* allocator : {&core::DefaultAllocator(), static_cast<core::IAllocator*>(&counting)})
    {
        core::JobSystem jobs(*allocator, 3);
        auto const tally = std::make_shared<std::vector<std::atomic<int>>>(kRounds * kPerRound);
        auto const schedule = [&](core::Counter& counter, unsigned first)
        {
            jobs.Schedule(jobs.MakeJob(TallyClosure<1, 8>{tally, first, {}}, &counter));
            jobs.Schedule(jobs.MakeJob(TallyClosure<40, 8>{tally, first + 1, {}}, &counter));
            jobs.Schedule(jobs.MakeJob(TallyClosure<40, 16>{tally, first + 2, {}}, &counter));
            jobs.Schedule(jobs.MakeJob(TallyClosure<100, 8>{tally, first + 3, {}}, &counter));
            jobs.Schedule(jobs.MakeJob(TallyClosure<1, 128>{tally, first + 4, {}}, &counter));
        };
        for (unsigned round = 0; round < kRounds; ++round)
        {
            unsigned const first = round * kPerRound;
            core::Counter outer(6);
            core::Counter inner(5);
            core::Counter fromThread(5);
            schedule(outer, first);
            jobs.Schedule(jobs.MakeJob(
                [&]
                {
                    schedule(inner, first + 5);
                    jobs.Wait(inner);
                },
                &outer));
            std::thread([&] { schedule(fromThread, first + 10); }).join();
            jobs.Wait(outer);
            jobs.Wait(fromThread);
        }
        for (unsigned id = 0; id < kRounds * kPerRound; ++id)
            ASSERT_EQ((*tally)[id].load(), 1) << "job " << id;
        EXPECT_EQ(tally.use_count(), 1);
    }
    EXPECT_EQ(counting.live.load(), 0);
}

TEST(JobSystemTests, NestedParallelForInsideJobsCompletes)
{
    core::JobSystem jobs(core::DefaultAllocator(), 3);
    constexpr unsigned kOuter = 9;
    constexpr unsigned kInner = 257;
    std::unique_ptr<std::atomic<int>[]> calls(new std::atomic<int>[kOuter * kInner]());
    jobs.ParallelFor(
        kOuter,
        [&](unsigned outer)
        {
            jobs.ParallelFor(
                kInner, [&](unsigned inner) { calls[outer * kInner + inner].fetch_add(1); }, 0);
        },
        1);
    int wrong = 0;
    for (unsigned i = 0; i < kOuter * kInner; ++i)
        wrong += calls[i].load() != 1 ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}

TEST(JobSystemTests, HooksWrapEveryJobAndEndFollowsOnlyATrueBegin)
{
    for (bool const answer : {true, false})
    {
        SCOPED_TRACE(answer);
        ScopedCountingHooks hooks(answer);
        core::JobSystem jobs(core::DefaultAllocator(), 2);
        std::atomic<int> runs{0};
        jobs.ParallelFor(
            20, [&](unsigned) { runs.fetch_add(1); }, 1);
        EXPECT_EQ(runs.load(), 20);
        EXPECT_EQ(HookCounts::Begins().load(), 20);
        EXPECT_EQ(HookCounts::Ends().load(), answer ? 20 : 0);
    }

    // Without a begin there is no end either.
    {
        HookCounts::Ends() = 0;
        static constexpr core::JobHooks kEndOnly{nullptr, &HookCounts::End};
        core::SetJobHooks(&kEndOnly);
        core::JobSystem jobs(core::DefaultAllocator(), 2);
        jobs.ParallelFor(
            4, [](unsigned) {}, 1);
        core::SetJobHooks(nullptr);
        EXPECT_EQ(HookCounts::Ends().load(), 0);
    }

    // Without hooks the jobs run bare.
    HookCounts::Begins() = 0;
    core::JobSystem jobs(core::DefaultAllocator(), 2);
    std::atomic<int> runs{0};
    jobs.ParallelFor(
        5, [&](unsigned) { runs.fetch_add(1); }, 1);
    EXPECT_EQ(runs.load(), 5);
    EXPECT_EQ(HookCounts::Begins().load(), 0);
    EXPECT_EQ(core::CurrentJobHooks(), nullptr);
}

TEST(JobSystemTests, ContinuationsAreScheduledInListOrderWhenTheLastJobEnds)
{
    core::JobSystem jobs(core::DefaultAllocator(), 1);
    // The main thread runs everything, taking the oldest job first: the run
    // order is the scheduling order.
    HeldWorker held(jobs);
    ASSERT_TRUE(held.IsHeld());

    std::vector<std::string> events;
    core::Counter first(2);
    core::Counter continued(3);
    for (char const* name : {"a", "b", "c"})
        jobs.ScheduleAfter(first, jobs.MakeJob([&events, name] { events.push_back(name); }, &continued));
    jobs.Schedule(jobs.MakeJob([&] { events.push_back("job 1"); }, &first));
    ASSERT_TRUE(jobs.RunOneJob());
    EXPECT_EQ(events, (std::vector<std::string>{"job 1"}));
    EXPECT_EQ(continued.Value(), 3);

    jobs.Schedule(jobs.MakeJob([&] { events.push_back("job 2"); }, &first));
    jobs.Wait(first);
    jobs.Wait(continued);
    EXPECT_EQ(events, (std::vector<std::string>{"job 1", "job 2", "a", "b", "c"}));

    // A counter that has reached 0 schedules a continuation at once.
    core::Counter late(1);
    jobs.ScheduleAfter(first, jobs.MakeJob([&] { events.push_back("late"); }, &late));
    jobs.Wait(late);
    EXPECT_EQ(events.back(), "late");
}

TEST(JobSystemTests, WaitForAllRunsEveryScheduledJob)
{
    core::JobSystem jobs(core::DefaultAllocator(), 2);
    std::atomic<int> runs{0};
    for (int i = 0; i < 100; ++i)
        jobs.Schedule(jobs.MakeJob([&] { runs.fetch_add(1); }, nullptr));
    jobs.WaitForAll();
    EXPECT_EQ(runs.load(), 100);
    EXPECT_FALSE(jobs.RunOneJob());
}

TEST(JobSystemTests, WaitForAllWaitsForJobsThatJobsAndOtherThreadsSchedule)
{
    // Jobs scheduled from workers, from several outside threads at once and
    // as continuations are counted wherever they were scheduled and run.
    core::JobSystem jobs(core::DefaultAllocator(), 3);
    for (int round = 0; round < 50; ++round)
    {
        std::atomic<int> runs{0};
        std::atomic<int> continuations{0};
        auto const scheduler = [&]
        {
            for (int i = 0; i < 20; ++i)
            {
                jobs.Schedule(jobs.MakeJob(
                    [&]
                    {
                        runs.fetch_add(1);
                        // Scheduled just before this job counts as finished.
                        jobs.Schedule(jobs.MakeJob(
                            [&]
                            {
                                core::sys::ThreadYield();
                                runs.fetch_add(1);
                            },
                            nullptr));
                    },
                    nullptr));
            }
        };
        core::Counter first(1);
        jobs.ScheduleAfter(first, jobs.MakeJob([&] { continuations.fetch_add(1); }, nullptr));
        std::thread a(scheduler);
        std::thread b(scheduler);
        scheduler();
        a.join();
        b.join();
        jobs.Schedule(jobs.MakeJob([] { core::sys::ThreadYield(); }, &first));
        jobs.WaitForAll();
        ASSERT_EQ(runs.load(), 120) << "round " << round;
        ASSERT_EQ(continuations.load(), 1) << "round " << round;
        EXPECT_EQ(first.Value(), 0);
        // WaitForAll saw every job finished, so the counter's last job has
        // let go of it too.
        jobs.Wait(first);
    }
}

TEST(JobSystemTests, WorkOfWorkersThatFailedToStartIsDoneByTheWaiter)
{
    RefuseNewThreads refuse;
    if (!refuse.IsActive())
        GTEST_SKIP() << "cannot make thread starts fail here";
    core::JobSystem jobs(core::DefaultAllocator(), 2);
    EXPECT_EQ(jobs.WorkerCount(), 2u);
    std::vector<int> workers;
    jobs.ParallelFor(
        6, [&](unsigned) { workers.push_back(jobs.CallerWorkerIndex()); }, 1);
    EXPECT_EQ(workers, std::vector<int>(6, -1));
}

TEST(JobSystemTests, OutsideThreadsSpreadJobsOverTheQueuesInTurn)
{
    RefuseNewThreads refuse;
    if (!refuse.IsActive())
        GTEST_SKIP() << "cannot make thread starts fail here";
    // No worker runs, so the queues keep what was put in them: jobs 0 to 5
    // go to queues 0, 1, 2, 0, 1, 2, and the waiting thread empties queue 0
    // first, oldest first, then queue 1, then queue 2.
    core::JobSystem jobs(core::DefaultAllocator(), 3);
    std::vector<int> order;
    core::Counter counter(6);
    for (int i = 0; i < 6; ++i)
        jobs.Schedule(jobs.MakeJob([&order, i] { order.push_back(i); }, &counter));
    jobs.Wait(counter);
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 4, 2, 5}));
}

TEST(JobSystemTests, DestroyingDropsJobsNobodyRanAndFreesTheirClosures)
{
    RefuseNewThreads refuse;
    if (!refuse.IsActive())
        GTEST_SKIP() << "cannot make thread starts fail here";

    struct Tracked
    {
        std::shared_ptr<int> alive;
        void operator()() const { ++*alive; }
    };
    auto runs = std::make_shared<int>(0);
    AtomicCountingAllocator allocator;
    {
        core::JobSystem jobs(allocator, 2);
        for (int i = 0; i < 5; ++i)
            jobs.Schedule(jobs.MakeJob(Tracked{runs}, nullptr));
        EXPECT_EQ(runs.use_count(), 6);
    }
    EXPECT_EQ(*runs, 0);
    EXPECT_EQ(runs.use_count(), 1);
    EXPECT_EQ(allocator.live.load(), 0);
}

TEST(JobSystemTests, DestroyingRunsWhatWorkersCanStillFind)
{
    std::atomic<int> runs{0};
    {
        core::JobSystem jobs(core::DefaultAllocator(), 2);
        for (int i = 0; i < 50; ++i)
            jobs.Schedule(jobs.MakeJob(
                [&]
                {
                    core::sys::SleepMilliseconds(1);
                    runs.fetch_add(1);
                },
                nullptr));
    }
    EXPECT_EQ(runs.load(), 50);
}

TEST(JobSystemTests, GlobalSystemIsMadeOnceAndKeepsItsWorkerCount)
{
    ASSERT_FALSE(core::HasGlobalJobSystem());
    EXPECT_EQ(core::GlobalJobs(), nullptr);

    core::InitGlobalJobSystem(2);
    ASSERT_TRUE(core::HasGlobalJobSystem());
    core::JobSystem* const global = core::GlobalJobs();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->WorkerCount(), 2u);

    core::InitGlobalJobSystem(3);
    EXPECT_EQ(core::GlobalJobs(), global);
    EXPECT_EQ(core::GlobalJobs()->WorkerCount(), 2u);

    std::atomic<int> runs{0};
    global->ParallelFor(
        10, [&](unsigned) { runs.fetch_add(1); }, 0);
    EXPECT_EQ(runs.load(), 10);

    core::ShutdownGlobalJobSystem();
    EXPECT_FALSE(core::HasGlobalJobSystem());
    EXPECT_EQ(core::GlobalJobs(), nullptr);
    core::ShutdownGlobalJobSystem();
    EXPECT_FALSE(core::HasGlobalJobSystem());
}

} // namespace
