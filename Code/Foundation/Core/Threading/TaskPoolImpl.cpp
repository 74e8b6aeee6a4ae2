// The task pool. m_mutex guards the lanes, the ready, running and finished
// lists and every write of a task's state and result; each task's progress
// mutex guards its progress and log. The pool never takes a progress mutex
// while it holds m_mutex, and bodies, callbacks and log sinks run without any
// lock of the pool, so they may submit new tasks.

#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Core/Threading/TaskPool.h"

#include <utility>

namespace foundation::core
{

namespace
{

// In nanoseconds, so 8 ms. It bounds only the inline running of tasks in the Pump that closes
// Finish, not the callbacks or log sinks.
constexpr Duration kFinishPumpBudget = 8'000'000;

// The returned status decides, not the cancel flag: a body that returns success after its flag was
// raised still ends Succeeded, though Pump withholds its callback.
TaskState EndStateOf(Status status) noexcept
{
    if (status == kStatusCancelled)
        return TaskState::Cancelled;
    return status == kStatusSuccess ? TaskState::Succeeded : TaskState::Failed;
}

// Removes the entry holding `task` and hands it over; null when absent.
RefPtr<TaskHandle> TakeOut(Array<RefPtr<TaskHandle>>& list, TaskHandle const& task)
{
    for (usize i = 0; i < list.Size(); ++i)
    {
        if (list[i].Get() == &task)
        {
            // The reference is moved out before RemoveAt destroys the entry, so the task stays
            // alive even if the list held the last reference.
            RefPtr<TaskHandle> taken = std::move(list[i]);
            list.RemoveAt(i);
            return taken;
        }
    }
    return nullptr;
}

// Only asks for cancellation. States and lists stay as they are until a body returns or a queued
// task is taken out.
void RaiseFlags(Array<RefPtr<TaskHandle>> const& list) noexcept
{
    for (RefPtr<TaskHandle> const& task : list)
        task->Cancel();
}

} // namespace

namespace detail
{

unsigned TaskWorkerCountFor(i32 logicalCores) noexcept
{
    // Raising the count to 3 first keeps the result at 1 or more, even for a zero or negative core
    // count. So 2 cores give 1 worker, 4 give 2, 6 give 4 and 16 still give 4.
    i32 const atLeastThree = logicalCores > 3 ? logicalCores : 3;
    i32 const workers = atLeastThree - 2;
    return static_cast<unsigned>(workers < 4 ? workers : 4);
}

} // namespace detail

TaskHandle::TaskHandle(IAllocator& allocator, BasicStringView<char8_t> name, TaskLane lane,
                       Function<Status(TaskContext&)> work, Function<void(Status)> onDone)
    : m_allocator(allocator), m_name(name, allocator), m_lane(lane), m_work(std::move(work)),
      m_onDone(std::move(onDone)), m_cancel(allocator), m_progressText(allocator), m_log(allocator)
{
}

TaskProgress TaskHandle::Progress() const
{
    // One lock hold covers all four fields, so a step never appears with the step count of another
    // SetStep call.
    m_progressMutex.Lock();
    TaskProgress progress{m_fraction, m_progressText, m_step, m_stepCount};
    m_progressMutex.Unlock();
    return progress;
}

void TaskContext::SetProgress(float fraction, BasicStringView<char8_t> text)
{
    m_handle->m_progressMutex.Lock();
    m_handle->m_fraction = fraction;
    m_handle->m_progressText.Clear();
    m_handle->m_progressText.Append(text);
    m_handle->m_progressMutex.Unlock();
}

void TaskContext::SetFraction(float fraction)
{
    m_handle->m_progressMutex.Lock();
    m_handle->m_fraction = fraction;
    m_handle->m_progressMutex.Unlock();
}

// Shares the text with SetProgress, so the later call wins; the fraction stays as it was, just as
// SetProgress leaves the step numbers alone.
void TaskContext::SetStep(BasicStringView<char8_t> text, unsigned long step, unsigned long stepCount)
{
    m_handle->m_progressMutex.Lock();
    m_handle->m_progressText.Clear();
    m_handle->m_progressText.Append(text);
    m_handle->m_step = step;
    m_handle->m_stepCount = stepCount;
    m_handle->m_progressMutex.Unlock();
}

void TaskContext::Log(BasicStringView<char8_t> line)
{
    // Lines gather in the handle until Pump collects them, which also happens while the body is
    // still running.
    m_handle->m_progressMutex.Lock();
    m_handle->m_log.PushBack(BasicString<char8_t>(line, m_handle->m_allocator));
    m_handle->m_progressMutex.Unlock();
}

unsigned TaskPool::DefaultWorkerCount()
{
    return detail::TaskWorkerCountFor(sys::LogicalCoreCount());
}

TaskPool::TaskPool(IAllocator& allocator, unsigned workerCount)
    : m_allocator(allocator), m_workerCount(workerCount), m_lanes(allocator), m_ready(allocator), m_running(allocator),
      m_finished(allocator), m_threads(allocator)
{
    // Lane 0 must exist before any Submit. Its tasks go straight to m_ready and may run side by
    // side; it is never marked busy. Threads are not started here but by the first Submit.
    m_lanes.PushBack(Lane{BasicString<char8_t>(u8"Shared", allocator), Array<RefPtr<TaskHandle>>(allocator), false});
}

TaskPool::~TaskPool()
{
    // Set under the mutex, so a worker cannot check m_stopping, miss the change and then sleep
    // through the notification.
    m_mutex.Lock();
    m_stopping = true;
    RaiseFlags(m_running);
    // These end Cancelled but never reach m_finished: their callbacks never
    // run.
    DropQueued(m_ready);
    // The lane queues must be emptied in the same lock hold, or a running task that ends would
    // move its successor into m_ready and a worker would start it.
    for (Lane& lane : m_lanes)
        DropQueued(lane.queue);
    m_mutex.Unlock();
    m_workAvailable.NotifyAll();

    // Each running body returns once it notices its flag; its worker then
    // finds nothing and ends.
    for (Thread& thread : m_threads)
        thread.Join();
}

TaskLane TaskPool::CreateLane(BasicStringView<char8_t> name)
{
    m_mutex.Lock();
    m_lanes.PushBack(Lane{BasicString<char8_t>(name, m_allocator), Array<RefPtr<TaskHandle>>(m_allocator), false});
    // A lane's id is its index. Lanes are only appended, so an id holds for the life of the pool,
    // but a Lane reference holds only under m_mutex because the array may grow. The first lane
    // created gets 1.
    TaskLane const lane = static_cast<TaskLane>(m_lanes.Size() - 1);
    m_mutex.Unlock();
    return lane;
}

RefPtr<TaskHandle> TaskPool::Submit(BasicStringView<char8_t> name, Function<Status(TaskContext&)> work,
                                    Function<void(Status)> onDone, TaskLane lane)
{
    RefPtr<TaskHandle> task =
        MakeRef<TaskHandle>(m_allocator, m_allocator, name, lane, std::move(work), std::move(onDone));
    FOUNDATION_ASSERT_MSG(task != nullptr, "Out of memory making a task");
    if (task == nullptr)
        return nullptr;

    m_mutex.Lock();
    // Checked under the mutex, so two first submits cannot both start threads. The new workers
    // block on m_mutex until this call releases it.
    if (m_threads.IsEmpty() && m_workerCount != 0)
    {
        // Once: a thread that fails to start is kept empty and never retried.
        m_threads.Reserve(m_workerCount);
        for (u32 i = 0; i < m_workerCount; ++i)
        {
            m_threads.PushBack(Thread([this] { WorkerLoop(); }));
            // Counts only real starts. If it stays 0, RunsInline holds and the tasks run inside
            // Pump, Wait and Finish instead.
            if (m_threads.Back().IsJoinable())
                m_startedWorkers.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // With an unknown lane the task joins no list, so neither its body nor its callback runs and
    // the caller gets null.
    if (static_cast<usize>(lane) >= m_lanes.Size()) [[unlikely]]
    {
        FOUNDATION_ASSERT(static_cast<usize>(lane) < m_lanes.Size());
        m_mutex.Unlock();
        return nullptr;
    }
    Lane& target = m_lanes[lane];
    // At most one task of a numbered lane is ready or running; the others wait in its queue.
    // Submit A, B and C to idle lane 1: A becomes ready and marks the lane busy, B and C queue.
    // End of A readies B, end of B readies C, and end of C clears busy.
    if (lane != 0 && target.busy)
    {
        target.queue.PushBack(task);
    }
    else
    {
        m_ready.PushBack(task);
        if (lane != 0)
            target.busy = true;
    }
    m_mutex.Unlock();
    m_workAvailable.NotifyOne();
    return task;
}

// The caller holds m_mutex. Null means nothing is ready, though tasks may still wait in a lane
// behind a running one.
RefPtr<TaskHandle> TaskPool::TakeRunnable()
{
    while (!m_ready.IsEmpty())
    {
        RefPtr<TaskHandle> task = std::move(m_ready[0]);
        m_ready.RemoveAt(0);
        if (task->IsCancelled())
        {
            // End may append the lane's next task to m_ready, which is why the loop tests the list
            // afresh. After CancelAll, one call can thus end a whole lane of cancelled tasks.
            End(task, kStatusCancelled);
            continue;
        }
        task->SetState(TaskState::Running);
        // Leaving m_ready and joining m_running happen in one lock hold, so Finish and InFlight
        // never miss a task in between.
        m_running.PushBack(task);
        return task;
    }
    return nullptr;
}

// The caller holds m_mutex. Serves both tasks whose body returned and cancelled tasks that were
// ready but never ran.
void TaskPool::End(RefPtr<TaskHandle> const& task, Status status)
{
    // The caller's reference may live in one of the lists changed below.
    RefPtr<TaskHandle> const ended = task;
    ended->m_result.store(status, std::memory_order_relaxed);
    ended->SetState(EndStateOf(status));

    // Finds nothing for a task that never ran; the result is ignored because `ended` already keeps
    // the task alive.
    TakeOut(m_running, *ended);
    m_finished.PushBack(ended);

    if (ended->m_lane != 0)
    {
        Lane& lane = m_lanes[ended->m_lane];
        if (!lane.queue.IsEmpty())
        {
            // The lane stays busy: its next task is now the one ready.
            m_ready.PushBack(std::move(lane.queue[0]));
            lane.queue.RemoveAt(0);
            m_workAvailable.NotifyOne();
        }
        else
        {
            lane.busy = false;
        }
    }
    // Wait and Finish sleep on this one condition for different tasks, so all of them must wake
    // and check again.
    m_taskEnded.NotifyAll();
}

bool TaskPool::DropIfQueued(TaskHandle& task)
{
    if (RefPtr<TaskHandle> const ready = TakeOut(m_ready, task))
    {
        // A ready task holds its lane's busy mark, so it must go through End, which passes the
        // lane on.
        End(ready, kStatusCancelled);
        return true;
    }
    for (Lane& lane : m_lanes)
    {
        if (RefPtr<TaskHandle> const waiting = TakeOut(lane.queue, task))
        {
            // A task still in a lane queue does not hold the lane. End would ready the next one
            // while an earlier task still runs, and two tasks of the lane could overlap, so the
            // end is recorded by hand.
            waiting->m_result.store(kStatusCancelled, std::memory_order_relaxed);
            waiting->SetState(TaskState::Cancelled);
            m_finished.PushBack(waiting);
            m_taskEnded.NotifyAll();
            return true;
        }
    }
    return false;
}

// Bypasses End on purpose of the shutdown order: no lane task is promoted and nothing is added to
// m_finished. The caller holds m_mutex.
void TaskPool::DropQueued(Array<RefPtr<TaskHandle>>& list)
{
    for (RefPtr<TaskHandle> const& task : list)
    {
        task->Cancel();
        task->m_result.store(kStatusCancelled, std::memory_order_relaxed);
        task->SetState(TaskState::Cancelled);
    }
    list.Clear();
}

bool TaskPool::AnyLaneQueued() const
{
    for (Lane const& lane : m_lanes)
    {
        if (!lane.queue.IsEmpty())
            return true;
    }
    return false;
}

// Also true before the first Submit, when no thread has been made yet.
bool TaskPool::RunsInline() const
{
    return m_startedWorkers.load(std::memory_order_relaxed) == 0;
}

Status TaskPool::Run(TaskHandle& task)
{
    // Read once, so begin and end come from the same hooks. The end hook runs only if begin was
    // there and returned true.
    JobHooks const* const hooks = CurrentJobHooks();
    bool const callEnd = hooks != nullptr && hooks->begin != nullptr && hooks->begin();

    TaskContext context(task);
    Status const status = task.m_work(context);
    // Released here, on the thread that ran it, never on the pumping thread.
    task.m_work = nullptr;

    if (callEnd && hooks->end != nullptr)
        hooks->end();
    return status;
}

// Lines are taken under the progress mutex and delivered after its release, so a sink may call
// Progress. An empty sink discards them. The view points into a local line, so a sink that keeps
// the text must copy it.
void TaskPool::HandOutLog(TaskHandle& task, LogSink const& logSink)
{
    task.m_progressMutex.Lock();
    Array<BasicString<char8_t>> lines(std::move(task.m_log));
    task.m_progressMutex.Unlock();
    if (!logSink)
        return;
    for (BasicString<char8_t> const& line : lines)
        logSink(task, line.View());
}

void TaskPool::WorkerLoop()
{
    for (;;)
    {
        m_mutex.Lock();
        RefPtr<TaskHandle> task = TakeRunnable();
        while (task == nullptr && !m_stopping)
        {
            // Wait gives up m_mutex while asleep. A wakeup promises no work, since another worker
            // may have been faster, hence the new TakeRunnable and the loop.
            m_workAvailable.Wait(m_mutex);
            task = TakeRunnable();
        }
        m_mutex.Unlock();
        if (task == nullptr)
            return;

        Status const status = Run(*task);
        m_mutex.Lock();
        End(task, status);
        m_mutex.Unlock();
    }
}

// One round of WorkerLoop on the calling thread, without sleeping; false means nothing was ready.
bool TaskPool::RunOneInline()
{
    m_mutex.Lock();
    RefPtr<TaskHandle> const task = TakeRunnable();
    m_mutex.Unlock();
    if (task == nullptr)
        return false;

    Status const status = Run(*task);
    m_mutex.Lock();
    End(task, status);
    m_mutex.Unlock();
    return true;
}

void TaskPool::Pump(LogSink const& logSink, Duration budget)
{
    if (RunsInline())
    {
        Stopwatch const stopwatch = Stopwatch::StartNew();
        // The budget is checked after each task, so one ready task runs even with a budget of 0.
        // With 8 ms and tasks of 5 ms, two run and the loop stops at about 10 ms.
        while (RunOneInline() && stopwatch.Elapsed() < budget)
        {
        }
    }

    m_mutex.Lock();
    // Both lists are captured in one lock hold, so no task is in both. One that ends after this
    // point gets its callback from a later Pump. The copied references keep the tasks alive while
    // sinks and callbacks run unlocked.
    Array<RefPtr<TaskHandle>> const running(m_running);
    Array<RefPtr<TaskHandle>> const finished(std::move(m_finished));
    m_mutex.Unlock();

    for (RefPtr<TaskHandle> const& task : running)
        HandOutLog(*task, logSink);
    for (RefPtr<TaskHandle> const& task : finished)
    {
        // The last lines go out before the callback, so the log is complete when it runs.
        HandOutLog(*task, logSink);
        // A flag raised after the body returned still withholds the callback.
        if (!task->IsCancelled() && task->m_onDone)
            task->m_onDone(task->Result());
        // Frees what the callback captured here, on the pumping thread, even if it was withheld or
        // a caller keeps the handle.
        task->m_onDone = nullptr;
    }
}

// Returns without running the callback, which is left to Pump. With workers, a body must not wait
// for its own task: End comes only after the body returns.
void TaskPool::Wait(TaskHandle& task)
{
    m_mutex.Lock();
    for (;;)
    {
        if (task.IsEnded())
            break;
        // A cancelled task that has not started is ended at once instead of waiting for its turn.
        if (task.State() == TaskState::Queued && task.IsCancelled() && DropIfQueued(task))
            break;
        if (RunsInline())
        {
            // Runs other ready tasks too, in ready order, until this one ends.
            m_mutex.Unlock();
            // With nothing ready and no worker to help, sleeping could last forever, so Wait
            // returns even if the task has not ended, as when a body waits for its own task.
            if (!RunOneInline())
                return;
            m_mutex.Lock();
            continue;
        }
        while (!task.IsEnded())
            m_taskEnded.Wait(m_mutex);
        break;
    }
    m_mutex.Unlock();
}

void TaskPool::Finish(LogSink const& logSink)
{
    if (RunsInline())
    {
        while (RunOneInline())
        {
        }
    }
    else
    {
        m_mutex.Lock();
        // All three places must be empty, since a task moves from a lane queue through m_ready to
        // m_running. A body that calls this on a worker would wait for itself.
        while (!m_running.IsEmpty() || !m_ready.IsEmpty() || AnyLaneQueued())
            m_taskEnded.Wait(m_mutex);
        m_mutex.Unlock();
    }
    // Delivers the remaining logs and callbacks once; tasks those callbacks submit are not waited
    // for.
    Pump(logSink, kFinishPumpBudget);
}

// Returns without waiting. Tasks already in m_finished are not flagged, so their callbacks still
// run at the next Pump.
void TaskPool::CancelAll()
{
    m_mutex.Lock();
    RaiseFlags(m_running);
    RaiseFlags(m_ready);
    for (Lane const& lane : m_lanes)
        RaiseFlags(lane.queue);
    m_mutex.Unlock();
}

unsigned TaskPool::InFlight() const
{
    m_mutex.Lock();
    // Finished tasks count until a Pump takes them, so 1 running, 2 queued and 1 finished give 4.
    usize count = m_running.Size() + m_ready.Size() + m_finished.Size();
    for (Lane const& lane : m_lanes)
        count += lane.queue.Size();
    m_mutex.Unlock();
    return static_cast<unsigned>(count);
}

bool TaskPool::IsLaneBusy(TaskLane lane) const
{
    m_mutex.Lock();
    // An unknown lane reads as idle, and so does lane 0. A lane is busy from the moment its task
    // is ready, so RunningIn can still return null for it.
    bool const busy = static_cast<usize>(lane) < m_lanes.Size() && m_lanes[lane].busy;
    m_mutex.Unlock();
    return busy;
}

RefPtr<TaskHandle> TaskPool::RunningIn(TaskLane lane) const
{
    m_mutex.Lock();
    RefPtr<TaskHandle> found;
    for (RefPtr<TaskHandle> const& task : m_running)
    {
        if (task->m_lane == lane)
        {
            found = task;
            break;
        }
    }
    m_mutex.Unlock();
    return found;
}

} // namespace foundation::core
