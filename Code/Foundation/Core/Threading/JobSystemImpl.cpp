// The job system's workers, queues and waits, the global instance and the
// job hooks.
//
// Lock order: m_wakeMutex may be held while a queue mutex or m_inlineMutex is
// taken (HasAnyWork), never the other way round. A counter's mutex is held
// only around its decrement and released before continuations are scheduled.

#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Core/Threading/JobSystem.h"

namespace foundation::core
{

struct JobSystem::Deque
{
    Mutex m_mutex;
    // The owner takes from the back, thieves from the front.
    Array<detail::JobItem> m_items;
};

namespace
{

std::atomic<JobSystem*> g_globalJobs{nullptr};
std::atomic<JobHooks const*> g_jobHooks{nullptr};

// The oldest job of the list; the rest move down and keep their order.
bool TakeOldest(Mutex& mutex, Array<detail::JobItem>& items, detail::JobItem& out)
{
    mutex.Lock();
    if (items.IsEmpty())
    {
        mutex.Unlock();
        return false;
    }
    out = items[0];
    items.RemoveAt(0);
    mutex.Unlock();
    return true;
}

bool HoldsAny(Mutex& mutex, Array<detail::JobItem> const& items)
{
    mutex.Lock();
    bool const any = !items.IsEmpty();
    mutex.Unlock();
    return any;
}

// Frees the closures of jobs that will never run; their counters may be
// gone already, so they are not touched.
void DropJobs(Array<detail::JobItem>& items, IAllocator& allocator)
{
    for (detail::JobItem const& job : items)
    {
        if (job.destroy != nullptr)
            job.destroy(job.data, allocator);
    }
    items.Clear();
}

} // namespace

void SetJobHooks(JobHooks const* hooks) noexcept
{
    g_jobHooks.store(hooks, std::memory_order_release);
}

JobHooks const* CurrentJobHooks() noexcept
{
    return g_jobHooks.load(std::memory_order_acquire);
}

JobSystem::JobSystem(IAllocator& allocator, unsigned workerCount)
    : m_allocator(allocator), m_workerCount(workerCount), m_queues(allocator), m_threads(allocator)
{
    if (m_workerCount == 0)
    {
        i32 const cores = sys::LogicalCoreCount();
        m_workerCount = cores > 1 ? static_cast<u32>(cores - 1) : 0;
    }
    if (m_workerCount == 0)
        return;

    m_queues.Reserve(m_workerCount);
    for (u32 i = 0; i < m_workerCount; ++i)
    {
        UniquePtr<Deque> queue = MakeUnique<Deque>(m_allocator);
        if (queue == nullptr) [[unlikely]]
        {
            FOUNDATION_ASSERT_MSG(queue != nullptr, "Out of memory making a job queue");
            // Every worker index must have its queue: keep the ones made.
            m_workerCount = i;
            break;
        }
        m_queues.PushBack(std::move(queue));
    }

    // A thread that fails to start stays an empty Thread; its queue is
    // emptied by the other workers and by waiting threads.
    m_threads.Reserve(m_workerCount);
    for (u32 i = 0; i < m_workerCount; ++i)
        m_threads.PushBack(Thread([this, i] { WorkerLoop(i); }));
}

JobSystem::~JobSystem()
{
    m_wakeMutex.Lock();
    m_stopping = true;
    m_wakeMutex.Unlock();
    m_wake.NotifyAll();

    for (Thread& thread : m_threads)
        thread.Join();

    DropJobs(m_inlineJobs, m_allocator);
    for (UniquePtr<Deque>& queue : m_queues)
        DropJobs(queue->m_items, m_allocator);
}

JobSystem::CallerRecord& JobSystem::CallerIdentity() noexcept
{
    static thread_local CallerRecord slot;
    return slot;
}

unsigned JobSystem::CurrentSlot() const noexcept
{
    CallerRecord const& caller = CallerIdentity();
    return caller.system == this ? static_cast<unsigned>(caller.index) : m_workerCount;
}

int JobSystem::CallerWorkerIndex() const noexcept
{
    CallerRecord const& caller = CallerIdentity();
    return caller.system == this ? caller.index : -1;
}

void JobSystem::Schedule(detail::JobItem const& job)
{
    m_pending.fetch_add(1, std::memory_order_acq_rel);

    if (m_workerCount == 0)
    {
        m_inlineMutex.Lock();
        m_inlineJobs.PushBack(job);
        m_inlineMutex.Unlock();
        return;
    }

    CallerRecord const& caller = CallerIdentity();
    u32 const queueIndex = caller.system == this ? static_cast<u32>(caller.index)
                                                 : m_nextQueue.fetch_add(1, std::memory_order_relaxed) % m_workerCount;
    Deque& queue = *m_queues[queueIndex];
    queue.m_mutex.Lock();
    queue.m_items.PushBack(job);
    queue.m_mutex.Unlock();

    // A worker that has just found no work under this mutex is now either
    // waiting, and gets the notification, or will see the job.
    m_wakeMutex.Lock();
    m_wakeMutex.Unlock();
    m_wake.NotifyOne();
}

void JobSystem::ScheduleAfter(Counter& counter, detail::JobItem const& job)
{
    counter.m_mutex.Lock();
    if (counter.m_value.load(std::memory_order_acquire) > 0)
    {
        counter.m_continuations.PushBack(job);
        counter.m_mutex.Unlock();
        return;
    }
    counter.m_mutex.Unlock();
    Schedule(job);
}

bool JobSystem::TryGetJob(detail::JobItem& out)
{
    CallerRecord const& caller = CallerIdentity();
    if (caller.system == this)
    {
        u32 const own = static_cast<u32>(caller.index);
        Deque& mine = *m_queues[own];
        mine.m_mutex.Lock();
        if (!mine.m_items.IsEmpty())
        {
            out = mine.m_items.Back();
            mine.m_items.PopBack();
            mine.m_mutex.Unlock();
            return true;
        }
        mine.m_mutex.Unlock();
        for (u32 i = 0; i < m_workerCount; ++i)
        {
            if (i != own && TakeOldest(m_queues[i]->m_mutex, m_queues[i]->m_items, out))
                return true;
        }
    }
    else
    {
        for (u32 i = 0; i < m_workerCount; ++i)
        {
            if (TakeOldest(m_queues[i]->m_mutex, m_queues[i]->m_items, out))
                return true;
        }
    }
    return TakeOldest(m_inlineMutex, m_inlineJobs, out);
}

void JobSystem::RunJob(detail::JobItem const& job)
{
    JobHooks const* const hooks = CurrentJobHooks();
    bool const callEnd = hooks != nullptr && hooks->begin != nullptr && hooks->begin();

    job.invoke(job.data);
    job.destroy(job.data, m_allocator);

    if (callEnd && hooks->end != nullptr)
        hooks->end();

    if (job.counter != nullptr)
    {
        Counter& counter = *job.counter;
        counter.m_mutex.Lock();
        if (counter.m_value.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            Array<detail::JobItem> continuations(std::move(counter.m_continuations));
            counter.m_mutex.Unlock();
            // The counter may be destroyed from here on.
            for (detail::JobItem const& continuation : continuations)
                Schedule(continuation);
        }
        else
        {
            counter.m_mutex.Unlock();
        }
    }

    m_pending.fetch_sub(1, std::memory_order_acq_rel);
}

void JobSystem::Wait(Counter& counter)
{
    while (counter.Value() != 0)
    {
        detail::JobItem job;
        if (TryGetJob(job))
            RunJob(job);
        else
            sys::ThreadYield();
    }
    // The job that brought the count to 0 has let go of the counter once its
    // mutex can be taken.
    counter.m_mutex.Lock();
    counter.m_mutex.Unlock();
}

bool JobSystem::RunOneJob()
{
    detail::JobItem job;
    if (!TryGetJob(job))
        return false;
    RunJob(job);
    return true;
}

void JobSystem::WaitForAll()
{
    while (m_pending.load(std::memory_order_acquire) != 0)
    {
        detail::JobItem job;
        if (TryGetJob(job))
            RunJob(job);
        else
            sys::ThreadYield();
    }
}

void JobSystem::YieldThread() noexcept
{
    sys::ThreadYield();
}

bool JobSystem::HasAnyWork()
{
    for (UniquePtr<Deque>& queue : m_queues)
    {
        if (HoldsAny(queue->m_mutex, queue->m_items))
            return true;
    }
    return HoldsAny(m_inlineMutex, m_inlineJobs);
}

void JobSystem::WorkerLoop(unsigned index)
{
    CallerRecord& caller = CallerIdentity();
    caller.system = this;
    caller.index = static_cast<i32>(index);
    SetCurrentThreadName(Format(u8"Worker {}", index));

    for (;;)
    {
        detail::JobItem job;
        if (TryGetJob(job))
        {
            RunJob(job);
            continue;
        }

        // No timeout: an idle worker sleeps until Schedule or the destructor
        // notifies it.
        m_wakeMutex.Lock();
        if (m_stopping)
        {
            m_wakeMutex.Unlock();
            return;
        }
        if (HasAnyWork())
        {
            m_wakeMutex.Unlock();
            continue;
        }
        m_wake.Wait(m_wakeMutex);
        bool const exit = m_stopping && !HasAnyWork();
        m_wakeMutex.Unlock();
        if (exit)
            return;
    }
}

u64 JobSystem::ChunkSize(unsigned count, unsigned grain) const noexcept
{
    if (grain != 0)
        return grain;
    u64 const targetChunks = m_workerCount != 0 ? 4ull * m_workerCount : 4ull;
    u64 const chunk = (u64(count) + targetChunks - 1) / targetChunks;
    return chunk > 1 ? chunk : 1;
}

void InitGlobalJobSystem(unsigned workerCount)
{
    if (g_globalJobs.load(std::memory_order_acquire) != nullptr)
        return;
    JobSystem* const system = DefaultAllocator().New<JobSystem>(DefaultAllocator(), workerCount);
    FOUNDATION_ASSERT_MSG(system != nullptr, "Out of memory making the global job system");
    g_globalJobs.store(system, std::memory_order_release);
}

void ShutdownGlobalJobSystem()
{
    JobSystem* const system = g_globalJobs.load(std::memory_order_acquire);
    if (system == nullptr)
        return;
    DefaultAllocator().Delete(system);
    g_globalJobs.store(nullptr, std::memory_order_release);
}

bool HasGlobalJobSystem() noexcept
{
    return g_globalJobs.load(std::memory_order_acquire) != nullptr;
}

JobSystem* GlobalJobs() noexcept
{
    return g_globalJobs.load(std::memory_order_acquire);
}

} // namespace foundation::core
