#pragma once
// Short, fine-grained jobs on a fixed set of workers. Each worker owns a
// queue: it runs its newest job first and steals the oldest from the others
// when its own is empty. A thread that waits on a counter runs jobs itself
// instead of sleeping.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Threading/ConditionVariable.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Core/Threading/Thread.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace foundation::core
{

class Counter;

namespace detail
{

// Copied by value. `destroy` runs once, right after `invoke`, with the job
// system's allocator.
struct JobItem
{
    void (*invoke)(void* data) = nullptr;
    void (*destroy)(void* data, IAllocator& allocator) = nullptr;
    void* data = nullptr;
    Counter* counter = nullptr;
};

// Small closures of a system on the default allocator live in blocks that
// each thread recycles through a cache of its own. The thread that runs a job
// is rarely the one that made it, and a heap block freed on another thread
// leaves the making thread's heap cache empty for the next job.
inline constexpr usize kJobBlockSize = 64;
// Null when memory runs out.
void* TakeJobBlock() noexcept;
void GiveBackJobBlock(void* block) noexcept;

} // namespace detail

// The number of jobs of a group still to finish. Owned by the caller, usually
// on its stack; JobSystem::Wait returns only once the last job is done with
// it, so it may be destroyed right after.
class Counter
{
public:
    // `count` is the number of jobs that will refer to the counter, set
    // before the first of them is scheduled.
    explicit Counter(int count) noexcept : m_value(count) {}

    Counter(Counter const&) = delete;
    Counter& operator=(Counter const&) = delete;

    int Value() const noexcept { return m_value.load(std::memory_order_acquire); }

private:
    friend class JobSystem;

    std::atomic<i32> m_value;
    // Held around every decrement, so that the continuation list is taken
    // exactly once and a waiter can tell when the last job let go.
    Mutex m_mutex;
    Array<detail::JobItem> m_continuations;
};

// Wrapped around every job and every task-pool task. `begin` returning true
// asks for the matching `end`. Either may be null.
struct JobHooks
{
    bool (*begin)() = nullptr;
    void (*end)() = nullptr;
};

// The record must stay valid while installed; null removes the hooks.
void SetJobHooks(JobHooks const* hooks) noexcept;
JobHooks const* CurrentJobHooks() noexcept;

class JobSystem
{
public:
    // 0 workers asks for one fewer than the logical cores. With no workers at
    // all, jobs run on the threads that wait for them, in scheduling order.
    JobSystem(IAllocator& allocator, unsigned workerCount);
    // Jobs that are still queued with nobody left to run them are dropped
    // without running; their closures are freed.
    ~JobSystem();

    JobSystem(JobSystem const&) = delete;
    JobSystem& operator=(JobSystem const&) = delete;

    unsigned WorkerCount() const noexcept { return m_workerCount; }
    // Worker i uses slot i; every other thread shares the last slot, so
    // per-slot scratch is safe only while one such thread runs jobs.
    unsigned SlotCount() const noexcept { return m_workerCount + 1; }
    unsigned CurrentSlot() const noexcept;
    // -1 for any thread that is not a worker of this system (a worker of
    // another system included).
    int CallerWorkerIndex() const noexcept;

    void Schedule(detail::JobItem const& job);
    // Schedules `job` when the counter reaches 0, or at once when it already
    // has.
    void ScheduleAfter(Counter& counter, detail::JobItem const& job);
    // Runs jobs while the counter is above 0; never sleeps.
    void Wait(Counter& counter);
    bool RunOneJob();
    void WaitForAll();

    static void YieldThread() noexcept;

    // The closure lives on this system's allocator until the job has run.
    template <class F>
    detail::JobItem MakeJob(F&& fn, Counter* counter)
    {
        using Closure = std::decay_t<F>;
        detail::JobItem job;
        job.counter = counter;
        job.invoke = [](void* data) { (*static_cast<Closure*>(data))(); };
        if constexpr (sizeof(Closure) <= detail::kJobBlockSize && alignof(Closure) <= detail::kJobBlockSize)
        {
            void* const block = m_recycleClosures ? detail::TakeJobBlock() : nullptr;
            if (block != nullptr)
            {
                job.data = Construct<Closure>(block, std::forward<F>(fn));
                job.destroy = [](void* data, IAllocator&)
                {
                    Destruct(static_cast<Closure*>(data));
                    detail::GiveBackJobBlock(data);
                };
                return job;
            }
        }
        Closure* closure = m_allocator.New<Closure>(std::forward<F>(fn));
        if (closure == nullptr) [[unlikely]]
        {
            FOUNDATION_ASSERT_MSG(closure != nullptr, "Out of memory making a job");
            // Still counts down, so that nobody waits for it forever.
            job.invoke = [](void*) {};
            job.destroy = [](void*, IAllocator&) {};
            return job;
        }
        job.data = closure;
        job.destroy = [](void* data, IAllocator& allocator) { allocator.Delete(static_cast<Closure*>(data)); };
        return job;
    }

    // Calls body(i) for every i in [0, count), in chunks of `grain` indices
    // (0: about four chunks per worker), and returns when all calls have
    // returned. Called from a worker, the chunks go to its own queue.
    template <class F>
    void ParallelFor(unsigned count, F&& body, unsigned grain)
    {
        if (count == 0)
            return;
        u64 const chunk = ChunkSize(count, grain);
        u64 const jobCount = (u64(count) + chunk - 1) / chunk;
        Counter counter(static_cast<int>(jobCount));
        auto& target = body;
        for (u64 j = 0; j < jobCount; ++j)
        {
            unsigned const begin = static_cast<unsigned>(j * chunk);
            unsigned const end = static_cast<unsigned>(u64(begin) + chunk < u64(count) ? u64(begin) + chunk : count);
            Schedule(MakeJob(
                [&target, begin, end]()
                {
                    for (unsigned i = begin; i < end; ++i)
                        target(i);
                },
                &counter));
        }
        Wait(counter);
    }

private:
    struct Deque;

    struct CallerRecord
    {
        JobSystem* system = nullptr;
        i32 index = -1;
    };

    // True when the counter reached 0 within a few microseconds.
    static bool CountsDownSoon(Counter const& counter) noexcept;
    // Counts a job finished by the caller: with its queue on a worker, in
    // m_outsideFinished on any other thread.
    void CountFinished() noexcept;
    // The number of jobs scheduled and not yet finished.
    u64 Pending() const noexcept;

    // Not `thorough`: a queue locked elsewhere is passed over, for callers
    // that search again anyway.
    bool TryGetJob(detail::JobItem& out, bool thorough = true);
    // The oldest job of the first non-empty queue other than `skip`.
    // `searchAgain`, when given, tells whether a locked queue was passed
    // over or the queue taken from holds more jobs.
    bool StealOldest(u32 skip, detail::JobItem& out, bool thorough, bool* searchAgain = nullptr);
    void RunJob(detail::JobItem const& job);
    void WorkerLoop(unsigned index);
    bool HasAnyWork();
    // Read without the queues' locks: a hint, or after a fence a fact.
    bool AnyQueued() const noexcept;
    // A woken worker that found work passes the wake-up on while more waits.
    void PassWakeOn(bool moreWork);
    // A push found a job waiting in its queue: one idle worker is asked to
    // search the other queues.
    void CallThief() noexcept;
    bool AnswerThiefCall() noexcept;
    void WakeOneSleeper();
    void CountDown(Counter& counter);
    u64 ChunkSize(unsigned count, unsigned grain) const noexcept;
    static CallerRecord& CallerIdentity() noexcept;

    IAllocator& m_allocator;
    // The allocator is the default one, whose small closures are recycled.
    bool m_recycleClosures;
    u32 m_workerCount;
    Array<UniquePtr<Deque>> m_queues;
    Mutex m_inlineMutex;
    Array<detail::JobItem> m_inlineJobs;
    Array<Thread> m_threads;
    Mutex m_wakeMutex;
    ConditionVariable m_wake;
    // Jobs put in m_inlineJobs, changed under m_inlineMutex.
    std::atomic<u64> m_inlinePushed{0};
    // Jobs finished by threads that are not workers; a worker's count lives
    // with its queue. Unfinished jobs are the pushes less the finishes, so
    // that no line is written by every thread for every job.
    char m_padBeforeFinished[64] = {};
    std::atomic<u64> m_outsideFinished{0};
    char m_padAfterFinished[64] = {};
    std::atomic<u32> m_nextQueue{0};
    // Thief calls not yet answered, at most one per worker. On a line of its
    // own: idle workers read it, Schedule seldom writes it.
    alignas(64) std::atomic<u32> m_thiefCalls{0};
    char m_padAfterCalls[60] = {};
    bool m_stopping = false;
    // Workers waiting on m_wake that no Schedule has claimed yet. Changed
    // under m_wakeMutex, read without it by Schedule, which takes the mutex
    // only when someone is asleep.
    std::atomic<u32> m_sleepers{0};
    // Wake-ups claimed by Schedule and not yet taken by a woken worker;
    // under m_wakeMutex.
    u32 m_wakeTokens = 0;
    // 1 from a claim until the woken worker is up and searching; set under
    // m_wakeMutex, read without it. While it is 1 nobody claims another
    // sleeper: the woken worker wakes the next one when it finds more work,
    // so a burst costs its scheduler one wake-up, not one per job.
    std::atomic<u32> m_waking{0};
};

// The process-wide job system of the application host. A second call while
// one exists keeps it and its worker count.
void InitGlobalJobSystem(unsigned workerCount);
void ShutdownGlobalJobSystem();
bool HasGlobalJobSystem() noexcept;
// Null when none exists.
JobSystem* GlobalJobs() noexcept;

} // namespace foundation::core
