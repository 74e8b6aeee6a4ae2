// The job system's workers, queues and waits, the global instance and the
// job hooks.
//
// Lock order: m_wakeMutex may be held while a queue lock or m_inlineMutex is
// taken (HasAnyWork), never the other way round. A counter's mutex is held
// only around its last decrement and released before continuations are
// scheduled.
//
// No lost wake-ups: a worker going to sleep counts itself in m_sleepers under
// m_wakeMutex and then looks at every queue under the queue's lock; Schedule
// reads m_sleepers after releasing the queue's lock. The queue lock orders
// the two, so either the worker sees the job or Schedule sees the sleeper.

#include "Foundation/Core/Memory/Prefetch.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Core/Threading/JobSystem.h"

namespace foundation::core
{

namespace
{

std::atomic<JobSystem*> g_globalJobs{nullptr};
std::atomic<JobHooks const*> g_jobHooks{nullptr};

// Below this many taken slots at the front a queue is not compacted.
constexpr u32 kCompactAfter = 32;
// How long a waiting thread that found no job watches its counter before it
// yields: a few microseconds.
constexpr int kWaitPauses = 64;
// Queue critical sections are a few instructions: a thread that finds a
// queue locked spins, then yields, but never blocks in the kernel.
constexpr int kLockSpins = 32;

inline void CpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

namespace detail
{

// The lock of one worker's queue. Every idle thread looks at the same few
// queues while the scheduling thread fills them, so a failed attempt must not
// take the cache line away from the holder: TryLock only reads while the
// lock is held (a mutex's try-lock writes), and Lock spins and yields instead
// of sleeping, which would make every later unlock a system call.
class JobQueueLock
{
public:
    bool TryLock() noexcept
    {
        return m_locked.load(std::memory_order_relaxed) == 0 && m_locked.exchange(1, std::memory_order_acquire) == 0;
    }

    void Lock() noexcept
    {
        for (int attempt = 0; !TryLock(); ++attempt)
        {
            if (attempt < kLockSpins)
                CpuPause();
            else
                sys::ThreadYield();
        }
    }

    void Unlock() noexcept { m_locked.store(0, std::memory_order_release); }

private:
    std::atomic<u32> m_locked{0};
};

} // namespace detail

namespace
{

using detail::JobQueueLock;

// Recycled closure blocks. Each thread keeps two magazines of free blocks:
// it takes from and gives back to the current one, falls back on the other,
// and trades a magazine with the shared depot only when both are empty (for
// taking) or full (for giving), so that the depot's lock is met once per
// that many jobs. The blocks are carved from slabs that are never freed:
// they stay in circulation for the life of the process.
constexpr u32 kMagazineBlocks = 128;

struct JobBlockMagazine
{
    JobBlockMagazine* next;
    u32 count;
    void* blocks[kMagazineBlocks];
};

struct alignas(64) JobBlockDepot
{
    JobQueueLock lock;
    // Magazines with at least one block, and empty ones.
    JobBlockMagazine* stocked = nullptr;
    JobBlockMagazine* empty = nullptr;
    // Blocks given back when no magazine could be made for them, linked
    // through their first word.
    void* loose = nullptr;
};

constinit JobBlockDepot g_jobBlockDepot;

struct JobBlockCache
{
    JobBlockMagazine* current;
    JobBlockMagazine* previous;
    bool flushAtExit;
};

thread_local JobBlockCache t_jobBlocks __attribute__((tls_model("initial-exec")));

void PushMagazine(JobBlockMagazine*& list, JobBlockMagazine* magazine) noexcept
{
    g_jobBlockDepot.lock.Lock();
    magazine->next = list;
    list = magazine;
    g_jobBlockDepot.lock.Unlock();
}

JobBlockMagazine* PopMagazine(JobBlockMagazine*& list) noexcept
{
    g_jobBlockDepot.lock.Lock();
    JobBlockMagazine* const magazine = list;
    if (magazine != nullptr)
        list = magazine->next;
    g_jobBlockDepot.lock.Unlock();
    return magazine;
}

void ReturnMagazine(JobBlockMagazine* magazine) noexcept
{
    if (magazine != nullptr)
        PushMagazine(magazine->count != 0 ? g_jobBlockDepot.stocked : g_jobBlockDepot.empty, magazine);
}

// Hands the exiting thread's magazines to the depot.
struct JobBlockCacheFlush
{
    JobBlockCacheFlush() noexcept {}
    ~JobBlockCacheFlush()
    {
        JobBlockCache& cache = t_jobBlocks;
        ReturnMagazine(cache.current);
        ReturnMagazine(cache.previous);
        cache.current = nullptr;
        cache.previous = nullptr;
    }
};

thread_local JobBlockCacheFlush t_jobBlockFlush;

JobBlockMagazine* NewMagazine() noexcept
{
    JobBlockMagazine* const magazine = PopMagazine(g_jobBlockDepot.empty);
    if (magazine != nullptr)
        return magazine;
    void* const memory = DefaultAllocator().Allocate(sizeof(JobBlockMagazine), alignof(JobBlockMagazine));
    if (memory == nullptr)
        return nullptr;
    auto* const made = static_cast<JobBlockMagazine*>(memory);
    made->next = nullptr;
    made->count = 0;
    return made;
}

// A magazine with blocks: one from the depot, else the loose blocks, else a
// new slab.
JobBlockMagazine* StockedMagazine() noexcept
{
    if (JobBlockMagazine* const stocked = PopMagazine(g_jobBlockDepot.stocked))
        return stocked;
    JobBlockMagazine* const magazine = NewMagazine();
    if (magazine == nullptr)
        return nullptr;
    g_jobBlockDepot.lock.Lock();
    while (g_jobBlockDepot.loose != nullptr && magazine->count < kMagazineBlocks)
    {
        void* const block = g_jobBlockDepot.loose;
        g_jobBlockDepot.loose = *static_cast<void**>(block);
        magazine->blocks[magazine->count++] = block;
    }
    g_jobBlockDepot.lock.Unlock();
    if (magazine->count != 0)
        return magazine;
    auto* const slab = static_cast<unsigned char*>(
        DefaultAllocator().Allocate(usize(kMagazineBlocks) * detail::kJobBlockSize, detail::kJobBlockSize));
    if (slab == nullptr)
    {
        PushMagazine(g_jobBlockDepot.empty, magazine);
        return nullptr;
    }
    // Handed out from the end, so the slab is used from its start.
    for (u32 i = 0; i < kMagazineBlocks; ++i)
        magazine->blocks[i] = slab + usize(kMagazineBlocks - 1 - i) * detail::kJobBlockSize;
    magazine->count = kMagazineBlocks;
    return magazine;
}

void RegisterCacheFlush(JobBlockCache& cache) noexcept
{
    if (cache.flushAtExit)
        return;
    cache.flushAtExit = true;
    // The first use of the thread-local object arranges its destructor.
    static_cast<void>(&t_jobBlockFlush);
}

void* PopBlock(JobBlockMagazine& magazine) noexcept
{
    void* const block = magazine.blocks[--magazine.count];
    // The next job's block: its line is mostly in the cache of the thread
    // that ran the job it last held.
    if (magazine.count != 0)
        PrefetchLineToWrite(magazine.blocks[magazine.count - 1]);
    return block;
}

void* TakeJobBlockSlow(JobBlockCache& cache) noexcept
{
    if (cache.previous != nullptr && cache.previous->count != 0)
    {
        JobBlockMagazine* const stocked = cache.previous;
        cache.previous = cache.current;
        cache.current = stocked;
        return PopBlock(*stocked);
    }
    RegisterCacheFlush(cache);
    JobBlockMagazine* const stocked = StockedMagazine();
    if (stocked == nullptr)
        return nullptr;
    // Both held magazines are empty (or missing): one stays for giving back.
    ReturnMagazine(cache.previous);
    cache.previous = cache.current;
    cache.current = stocked;
    return PopBlock(*stocked);
}

void GiveBackJobBlockSlow(JobBlockCache& cache, void* block) noexcept
{
    if (cache.previous != nullptr && cache.previous->count < kMagazineBlocks)
    {
        JobBlockMagazine* const room = cache.previous;
        cache.previous = cache.current;
        cache.current = room;
        room->blocks[room->count++] = block;
        return;
    }
    RegisterCacheFlush(cache);
    JobBlockMagazine* const room = NewMagazine();
    if (room == nullptr)
    {
        g_jobBlockDepot.lock.Lock();
        *static_cast<void**>(block) = g_jobBlockDepot.loose;
        g_jobBlockDepot.loose = block;
        g_jobBlockDepot.lock.Unlock();
        return;
    }
    // Both held magazines are full (or missing): one goes to the depot.
    ReturnMagazine(cache.previous);
    cache.previous = cache.current;
    cache.current = room;
    room->blocks[room->count++] = block;
}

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

namespace detail
{

void* TakeJobBlock() noexcept
{
    JobBlockCache& cache = t_jobBlocks;
    if (cache.current != nullptr && cache.current->count != 0) [[likely]]
        return PopBlock(*cache.current);
    return TakeJobBlockSlow(cache);
}

void GiveBackJobBlock(void* block) noexcept
{
    JobBlockCache& cache = t_jobBlocks;
    if (cache.current != nullptr && cache.current->count < kMagazineBlocks) [[likely]]
    {
        cache.current->blocks[cache.current->count++] = block;
        return;
    }
    GiveBackJobBlockSlow(cache, block);
}

} // namespace detail

// A push to an empty queue, the common case while the owner keeps up, writes
// one cache line: the lock, the bounds and the first slot share it. Further
// slots live in m_more. The finish count, written by the owner alone, and the
// next queue keep off that line.
struct alignas(64) JobSystem::Deque
{
    JobQueueLock m_lock;
    // The jobs are the positions m_head..m_tail, position 0 in m_first and
    // position p in m_more[p - 1]; the owner takes from the back, thieves
    // from the front. Positions before m_head were taken from the front and
    // are reclaimed in bulk, so that taking the oldest shifts nothing most of
    // the time. Under m_lock.
    u32 m_head = 0;
    u32 m_tail = 0;
    // m_tail - m_head, stored under m_lock and read without it to skip empty
    // queues. A stale zero only makes a search come back empty; the sleep
    // path looks again under the lock.
    std::atomic<u32> m_queued{0};
    detail::JobItem m_first;
    // Every job ever pushed; changed under m_lock.
    std::atomic<u64> m_pushed{0};
    Array<detail::JobItem> m_more;
    alignas(64) std::atomic<u64> m_finished{0};
    char m_padAfterFinished[56] = {};

    detail::JobItem& At(u32 position) noexcept { return position == 0 ? m_first : m_more[position - 1]; }
    // True when the push found the queue holding one job already: its owner
    // fell behind, and a thief should look. A thief that takes from a queue
    // with more left searches again, so further pushes need not call.
    bool Push(detail::JobItem const& job);
    bool TakeNewest(detail::JobItem& out);
    // With `wait` false a queue locked elsewhere counts as busy: the result
    // is then false and `again` is set. A take also sets `again` when jobs
    // are left.
    bool TakeOldest(detail::JobItem& out, bool wait, bool& again);
    // Under m_lock: the bounds after a take.
    void Settle() noexcept;
};

bool JobSystem::Deque::Push(detail::JobItem const& job)
{
    m_lock.Lock();
    u32 const position = m_tail;
    if (position == 0)
        m_first = job;
    else if (position - 1 < m_more.Size())
        m_more[position - 1] = job;
    else
        m_more.PushBack(job);
    m_tail = position + 1;
    m_queued.store(m_tail - m_head, std::memory_order_relaxed);
    m_pushed.store(m_pushed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    bool const backlog = m_tail - m_head == 2;
    m_lock.Unlock();
    return backlog;
}

void JobSystem::Deque::Settle() noexcept
{
    if (m_head == m_tail)
    {
        m_head = 0;
        m_tail = 0;
    }
    else if (m_head >= kCompactAfter && m_head * 2 >= m_tail)
    {
        // At most half the positions move, once per that many takes.
        u32 const live = m_tail - m_head;
        for (u32 i = 0; i < live; ++i)
            At(i) = At(m_head + i);
        m_head = 0;
        m_tail = live;
    }
    m_queued.store(m_tail - m_head, std::memory_order_relaxed);
}

bool JobSystem::Deque::TakeNewest(detail::JobItem& out)
{
    if (m_queued.load(std::memory_order_relaxed) == 0)
        return false;
    m_lock.Lock();
    if (m_tail == m_head)
    {
        m_lock.Unlock();
        return false;
    }
    --m_tail;
    out = At(m_tail);
    Settle();
    m_lock.Unlock();
    return true;
}

bool JobSystem::Deque::TakeOldest(detail::JobItem& out, bool wait, bool& again)
{
    if (m_queued.load(std::memory_order_relaxed) == 0)
        return false;
    if (wait)
    {
        m_lock.Lock();
    }
    else if (!m_lock.TryLock())
    {
        again = true;
        return false;
    }
    if (m_tail == m_head)
    {
        m_lock.Unlock();
        return false;
    }
    out = At(m_head);
    ++m_head;
    Settle();
    again = again || m_tail != m_head;
    m_lock.Unlock();
    return true;
}

void SetJobHooks(JobHooks const* hooks) noexcept
{
    g_jobHooks.store(hooks, std::memory_order_release);
}

JobHooks const* CurrentJobHooks() noexcept
{
    return g_jobHooks.load(std::memory_order_acquire);
}

JobSystem::JobSystem(IAllocator& allocator, unsigned workerCount)
    : m_allocator(allocator), m_recycleClosures(&allocator == &DefaultAllocator()), m_workerCount(workerCount),
      m_queues(allocator), m_threads(allocator)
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
    {
        // The positions before m_head were taken and have run already.
        for (u32 position = queue->m_head; position < queue->m_tail; ++position)
        {
            detail::JobItem const& job = queue->At(position);
            if (job.destroy != nullptr)
                job.destroy(job.data, m_allocator);
        }
        queue->m_head = 0;
        queue->m_tail = 0;
        queue->m_queued.store(0, std::memory_order_relaxed);
    }
}

JobSystem::CallerRecord& JobSystem::CallerIdentity() noexcept
{
    // Looked up a few times per job: the initial-exec model reads it at a
    // fixed offset from the thread pointer instead of calling into the
    // dynamic loader.
    static thread_local CallerRecord slot __attribute__((tls_model("initial-exec")));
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

void JobSystem::CountFinished() noexcept
{
    CallerRecord const& caller = CallerIdentity();
    if (caller.system == this)
    {
        // Only this worker writes its count.
        std::atomic<u64>& finished = m_queues[static_cast<u32>(caller.index)]->m_finished;
        finished.store(finished.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    else
    {
        m_outsideFinished.fetch_add(1, std::memory_order_release);
    }
}

u64 JobSystem::Pending() const noexcept
{
    // Finishes are read first: a job's push comes before its finish, so
    // every finish seen has its push seen by the later reads, and both sums
    // only grow. Equal sums thus mean that at some moment between the two
    // reads every job pushed so far had finished.
    u64 finished = m_outsideFinished.load(std::memory_order_seq_cst);
    for (UniquePtr<Deque> const& queue : m_queues)
        finished += queue->m_finished.load(std::memory_order_seq_cst);
    u64 pushed = m_inlinePushed.load(std::memory_order_seq_cst);
    for (UniquePtr<Deque> const& queue : m_queues)
        pushed += queue->m_pushed.load(std::memory_order_seq_cst);
    return pushed - finished;
}

void JobSystem::Schedule(detail::JobItem const& job)
{
    if (m_workerCount == 0)
    {
        m_inlineMutex.Lock();
        m_inlineJobs.PushBack(job);
        m_inlinePushed.store(m_inlinePushed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        m_inlineMutex.Unlock();
        return;
    }

    CallerRecord const& caller = CallerIdentity();
    u32 queueIndex;
    if (caller.system == this)
    {
        queueIndex = static_cast<u32>(caller.index);
    }
    else
    {
        u32 const turn = m_nextQueue.fetch_add(1, std::memory_order_relaxed);
        queueIndex = turn % m_workerCount;
        // The next job in turn goes to the next queue: fetching its line
        // for writing now overlaps that miss with this job's push.
        u32 const nextIndex = queueIndex + 1 == m_workerCount ? 0 : queueIndex + 1;
        PrefetchLineToWrite(m_queues[nextIndex].Get());
    }
    if (m_queues[queueIndex]->Push(job))
        CallThief();

    // Read after the queue's lock was released: a worker that counted
    // itself asleep before that either saw the job or is counted here. The
    // fence pairs with the one in the worker that clears m_waking: either
    // this sees it cleared, or that worker's look at the queues sees the job.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_acquire) != 0 && m_waking.load(std::memory_order_relaxed) == 0)
        WakeOneSleeper();
}

bool JobSystem::AnyQueued() const noexcept
{
    for (UniquePtr<Deque> const& queue : m_queues)
    {
        if (queue->m_queued.load(std::memory_order_relaxed) != 0)
            return true;
    }
    return false;
}

void JobSystem::PassWakeOn(bool moreWork)
{
    if (moreWork && m_sleepers.load(std::memory_order_acquire) != 0 && m_waking.load(std::memory_order_relaxed) == 0)
        WakeOneSleeper();
}

void JobSystem::CallThief() noexcept
{
    // More calls than other workers would only send idle workers searching
    // in vain.
    u32 calls = m_thiefCalls.load(std::memory_order_relaxed);
    while (calls < m_workerCount)
    {
        if (m_thiefCalls.compare_exchange_weak(calls, calls + 1, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
}

bool JobSystem::AnswerThiefCall() noexcept
{
    u32 calls = m_thiefCalls.load(std::memory_order_relaxed);
    while (calls != 0)
    {
        if (m_thiefCalls.compare_exchange_weak(calls, calls - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void JobSystem::WakeOneSleeper()
{
    // The sleeper is claimed under the mutex it waits with, so it is already
    // waiting and gets the notification; each claim wakes one worker, and a
    // burst of jobs wakes each sleeper once instead of signalling per job.
    m_wakeMutex.Lock();
    bool const claimed =
        m_sleepers.load(std::memory_order_relaxed) != 0 && m_waking.load(std::memory_order_relaxed) == 0;
    if (claimed)
    {
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        ++m_wakeTokens;
        m_waking.store(1, std::memory_order_relaxed);
    }
    m_wakeMutex.Unlock();
    if (claimed)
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

bool JobSystem::TryGetJob(detail::JobItem& out, bool thorough)
{
    CallerRecord const& caller = CallerIdentity();
    if (caller.system == this)
    {
        u32 const own = static_cast<u32>(caller.index);
        if (m_queues[own]->TakeNewest(out))
            return true;
        if (StealOldest(own, out, thorough))
            return true;
    }
    else if (StealOldest(m_workerCount, out, thorough))
    {
        return true;
    }
    // Only a system without workers fills the inline list.
    if (m_workerCount != 0)
        return false;
    return TakeOldest(m_inlineMutex, m_inlineJobs, out);
}

bool JobSystem::StealOldest(u32 skip, detail::JobItem& out, bool thorough, bool* searchAgain)
{
    // Idle threads all look at the same queues; one that finds a queue
    // locked moves on rather than queueing up behind the owner and the
    // other thieves. A thorough search then looks again, waiting for each
    // lock, so that false means that every queue was empty; the loops that
    // search again anyway skip that.
    bool busy = false;
    for (u32 i = 0; i < m_workerCount; ++i)
    {
        if (i != skip && m_queues[i]->TakeOldest(out, false, busy))
        {
            if (searchAgain != nullptr)
                *searchAgain = busy;
            return true;
        }
    }
    if (searchAgain != nullptr)
        *searchAgain = busy;
    if (!busy || !thorough)
        return false;
    for (u32 i = 0; i < m_workerCount; ++i)
    {
        if (i != skip && m_queues[i]->TakeOldest(out, true, busy))
            return true;
    }
    return false;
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
        CountDown(*job.counter);

    // After the continuations were scheduled, so that the job system never
    // looks idle between a job and what follows it.
    CountFinished();
}

void JobSystem::CountDown(Counter& counter)
{
    // A decrement that leaves the count above 0 cannot be the one that
    // empties the continuation list, so it needs no lock; the count never
    // rises, so the jobs that see 1 here are the last.
    i32 value = counter.m_value.load(std::memory_order_relaxed);
    while (value > 1)
    {
        if (counter.m_value.compare_exchange_weak(value, value - 1, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed))
            return;
    }

    // The last decrement holds the mutex, so that ScheduleAfter either
    // appends before the list is taken or sees 0, and Wait can tell when the
    // job has let go of the counter.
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

bool JobSystem::CountsDownSoon(Counter const& counter) noexcept
{
    // The last jobs of a group are mostly running already when the queues
    // come up empty; a yield then hands the processor away for a whole time
    // slice on a busy machine, long after they finished.
    for (int pause = 0; pause < kWaitPauses; ++pause)
    {
        if (counter.Value() == 0)
            return true;
        CpuPause();
    }
    return false;
}

void JobSystem::Wait(Counter& counter)
{
    while (counter.Value() != 0)
    {
        detail::JobItem job;
        if (TryGetJob(job, false))
            RunJob(job);
        else if (!CountsDownSoon(counter))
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
    while (Pending() != 0)
    {
        detail::JobItem job;
        if (TryGetJob(job, false))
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
        queue->m_lock.Lock();
        bool const any = queue->m_tail != queue->m_head;
        queue->m_lock.Unlock();
        if (any)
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

    Deque& ownQueue = *m_queues[index];
    // Finishing a job looks at the own queue only, unless a search of the
    // other queues is due: the last one met a locked queue or left jobs in
    // the queue it took from, or a thief call was answered, or the sleep path
    // saw work, or the worker slept. A search after every job would take
    // every queue's line away from the thread filling it, once per idle
    // worker.
    bool searchDue = true;
    // Woken by a claim and not yet through its first search.
    bool justWoken = false;
    for (;;)
    {
        // As TryGetJob takes them: the own queue's newest job, then the
        // other queues' oldest. The spin and the sleep path below look again
        // at busy queues.
        detail::JobItem job;
        if (ownQueue.TakeNewest(job))
        {
            PassWakeOn(ownQueue.m_queued.load(std::memory_order_relaxed) != 0 || (justWoken && AnyQueued()));
            justWoken = false;
            RunJob(job);
            continue;
        }
        if (searchDue || AnswerThiefCall())
        {
            bool again = false;
            bool const stole = StealOldest(index, job, false, &again);
            searchDue = again;
            if (stole)
            {
                PassWakeOn(again || (justWoken && AnyQueued()));
                justWoken = false;
                RunJob(job);
                continue;
            }
            if (again)
                continue;
        }
        justWoken = false;

        // No spin and no timeout: a worker out of work sleeps until Schedule
        // or the destructor notifies it, and leaves the processor to others.
        m_wakeMutex.Lock();
        if (m_stopping)
        {
            m_wakeMutex.Unlock();
            return;
        }
        // Counted before looking, so that a job queued after the look finds
        // this worker in the count.
        m_sleepers.fetch_add(1, std::memory_order_relaxed);
        if (HasAnyWork())
        {
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            m_wakeMutex.Unlock();
            searchDue = true;
            continue;
        }
        m_wake.Wait(m_wakeMutex);
        // Woken by a claim, or by the destructor or spuriously, in which case
        // this worker is still counted.
        bool const claimed = m_wakeTokens != 0;
        if (claimed)
            --m_wakeTokens;
        else
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        bool const exit = m_stopping && !HasAnyWork();
        m_wakeMutex.Unlock();
        if (exit)
            return;
        if (claimed)
        {
            // Up and searching: the next job may claim another sleeper, and
            // what is queued by now is seen below (the fence pairs with
            // Schedule's).
            m_waking.store(0, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            justWoken = true;
        }
        searchDue = true;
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
