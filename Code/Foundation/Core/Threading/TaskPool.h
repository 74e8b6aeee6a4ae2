#pragma once
// Longer background tasks on a few workers. Bodies run on the workers (or,
// with no worker, on the thread that pumps or waits); log lines and
// completion callbacks are handed out on the thread that pumps the pool.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Core/Threading/Cancel.h"
#include "Foundation/Core/Threading/ConditionVariable.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Core/Time/Time.h"

#include <atomic>

namespace foundation::core
{

// Lane 0, "Shared", runs its tasks in parallel and in no order; every lane
// made by CreateLane is serial: one task ready or running at a time, the
// others waiting in submission order.
using TaskLane = u32;

enum class TaskState : u8
{
    Queued = 0,
    Running = 1,
    Succeeded = 2,
    Failed = 3,
    // Ended without running, or its body returned kStatusCancelled.
    Cancelled = 4,
};

struct TaskProgress
{
    // -1 while no fraction is known.
    float fraction = -1.0f;
    BasicString<char8_t> text;
    u64 step = 0;
    u64 stepCount = 0;
};

class TaskContext;
class TaskPool;

// The shared state of one task. State and result may be read from any thread
// without the pool's lock: the result is stored before the state.
class TaskHandle : public RefCounted
{
public:
    TaskHandle(IAllocator& allocator, BasicStringView<char8_t> name, TaskLane lane, Function<Status(TaskContext&)> work,
               Function<void(Status)> onDone);

    BasicStringView<char8_t> Name() const noexcept { return m_name.View(); }
    TaskLane Lane() const noexcept { return m_lane; }
    TaskState State() const noexcept { return m_state.load(std::memory_order_acquire); }
    bool IsEnded() const noexcept { return State() >= TaskState::Succeeded; }
    Status Result() const noexcept { return m_result.load(std::memory_order_relaxed); }
    TaskProgress Progress() const;

    // Only raises the flag: a queued task ends Cancelled when it is taken, a
    // running body when it notices and returns.
    void Cancel() noexcept { m_cancel.Cancel(); }
    bool IsCancelled() const noexcept { return m_cancel.IsCancelled(); }
    CancelToken Token() const noexcept { return m_cancel.Token(); }

    // Stores a state without touching the pool's lists.
    void SetState(TaskState state) noexcept { m_state.store(state, std::memory_order_release); }

private:
    friend class TaskContext;
    friend class TaskPool;

    IAllocator& m_allocator;
    BasicString<char8_t> m_name;
    TaskLane m_lane;
    Function<Status(TaskContext&)> m_work;
    Function<void(Status)> m_onDone;
    CancelSource m_cancel;
    std::atomic<TaskState> m_state{TaskState::Queued};
    std::atomic<Status> m_result{kStatusSuccess};
    mutable Mutex m_progressMutex;
    float m_fraction = -1.0f;
    BasicString<char8_t> m_progressText;
    u64 m_step = 0;
    u64 m_stepCount = 0;
    Array<BasicString<char8_t>> m_log;
};

// What a running body receives.
class TaskContext
{
public:
    explicit TaskContext(TaskHandle& task) noexcept : m_handle(&task) {}

    bool IsCancelled() const noexcept { return m_handle->IsCancelled(); }
    CancelToken Token() const noexcept { return m_handle->Token(); }

    void SetProgress(float fraction, BasicStringView<char8_t> text);
    void SetFraction(float fraction);
    // Leaves the fraction as it was.
    void SetStep(BasicStringView<char8_t> text, unsigned long step, unsigned long stepCount);
    // Handed to the log sink at the next pump.
    void Log(BasicStringView<char8_t> line);

private:
    TaskHandle* m_handle;
};

class TaskPool
{
public:
    using LogSink = Function<void(TaskHandle const&, BasicStringView<char8_t>)>;

    // min(max(logical cores, 3) - 2, 4): never 0.
    static unsigned DefaultWorkerCount();

    // No thread starts before the first Submit.
    TaskPool(IAllocator& allocator, unsigned workerCount);
    // Queued tasks end Cancelled without running and without their
    // callbacks; running bodies see their flag raised and are waited for.
    ~TaskPool();

    TaskPool(TaskPool const&) = delete;
    TaskPool& operator=(TaskPool const&) = delete;

    TaskLane CreateLane(BasicStringView<char8_t> name);

    // `onDone` may be empty. A lane that does not exist is an assertion
    // failure, and nothing is submitted.
    RefPtr<TaskHandle> Submit(BasicStringView<char8_t> name, Function<Status(TaskContext&)> work,
                              Function<void(Status)> onDone, TaskLane lane);

    // Hands out log lines and the ends of finished tasks, calling their
    // callbacks, on this thread. Without workers it first runs ready tasks
    // here until `budget` is used up, at least one whatever the budget.
    void Pump(LogSink const& logSink, Duration budget);
    bool RunOneInline();
    // Without workers, runs ready tasks here until this one has ended or
    // none is left.
    void Wait(TaskHandle& task);
    // Lets every task end, then pumps once.
    void Finish(LogSink const& logSink);
    void CancelAll();

    // Tasks not yet handed out by Pump, ended ones included.
    unsigned InFlight() const;
    bool IsLaneBusy(TaskLane lane) const;
    RefPtr<TaskHandle> RunningIn(TaskLane lane) const;
    // The configured count, whether or not the threads were started.
    unsigned WorkerCount() const noexcept { return m_workerCount; }

private:
    struct Lane
    {
        BasicString<char8_t> name;
        Array<RefPtr<TaskHandle>> queue;
        bool busy = false;
    };

    // With m_mutex held.
    RefPtr<TaskHandle> TakeRunnable();
    void End(RefPtr<TaskHandle> const& task, Status status);
    bool DropIfQueued(TaskHandle& task);
    static void DropQueued(Array<RefPtr<TaskHandle>>& list);
    bool AnyLaneQueued() const;
    bool RunsInline() const;

    // Without it.
    Status Run(TaskHandle& task);
    static void HandOutLog(TaskHandle& task, LogSink const& logSink);
    void WorkerLoop();

    IAllocator& m_allocator;
    u32 m_workerCount;
    mutable Mutex m_mutex;
    ConditionVariable m_workAvailable;
    ConditionVariable m_taskEnded;
    Array<Lane> m_lanes;
    Array<RefPtr<TaskHandle>> m_ready;
    Array<RefPtr<TaskHandle>> m_running;
    Array<RefPtr<TaskHandle>> m_finished;
    bool m_stopping = false;
    Array<Thread> m_threads;
    // Threads that really started. With none, tasks run on the threads that
    // pump and wait, as with no workers configured.
    std::atomic<u32> m_startedWorkers{0};
};

namespace detail
{
unsigned TaskWorkerCountFor(i32 logicalCores) noexcept;
} // namespace detail

} // namespace foundation::core
