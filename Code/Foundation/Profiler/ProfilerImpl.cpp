#include "Foundation/Core/Debug.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Profiler/Profiler.h"

#include <cstring>

namespace foundation::profiler
{

// A stretch of a thread's event sequence. Recorded frames point into the
// segments their events were written to, so a segment lives while a history
// slot holds it or the recorder may still write to it.
struct Profiler::Segment
{
    explicit Segment(core::IAllocator& allocator) : events(allocator) {}

    // The segment's events, then room for one thread frame's worth more: a
    // frame that runs on into the next segment gets its later events copied
    // there, so that it still reads as one run. Memory that no frame ran
    // into is never touched.
    core::Array<ScopeEvent> events;
    // Sequence number of events[0]; a multiple of the segment size.
    u64 first = 0;
    u32 holds = 0;
};

struct Profiler::ThreadData
{
    explicit ThreadData(core::IAllocator& allocator)
        : allocator(allocator), name(allocator), inUse(allocator), spares(allocator), open(allocator),
          nameCache(allocator)
    {
    }
    ~ThreadData()
    {
        for (Segment* segment : inUse)
            allocator.Delete(segment);
        for (Segment* segment : spares)
            allocator.Delete(segment);
    }
    ThreadData(ThreadData const&) = delete;
    ThreadData& operator=(ThreadData const&) = delete;

    // Slots of the segments the recorder may write to: events from tail to
    // tail + capacity, at most two segments as a segment holds twice the
    // capacity, so four slots never reuse one still being written.
    static constexpr usize kWindow = 4;

    struct OpenScope
    {
        u32 nameId = 0;
        u64 startTicks = 0;
    };

    core::IAllocator& allocator;
    u32 index = 0;
    u64 threadId = 0;
    core::BasicString<char8_t> name;
    // Events closed and not yet harvested are at most this many, a power of
    // two fixed at registration; more are counted as dropped.
    u64 capacity = 0;
    u32 segmentShift = 0;
    u64 segmentMask = 0;
    // Read by the recorder: the segment for event n is window[(n >> shift) % kWindow].
    std::atomic<ScopeEvent*> window[kWindow] = {};
    // The frame thread's side of the same slots.
    Segment* windowSegments[kWindow] = {};
    // Segments written or held, oldest first; the others are spare.
    core::Array<Segment*> inUse;
    core::Array<Segment*> spares;
    // Written only by the owning thread.
    std::atomic<u64> head{0};
    // Written only by EndFrame on the frame thread.
    std::atomic<u64> tail{0};
    std::atomic<u32> dropped{0};
    core::Array<OpenScope> open;
    core::HashMap<char const*, u32> nameCache;
    // In front of nameCache: a scope's name is looked up on every open, and
    // the same few literals open most scopes. An id never changes once
    // cached, so an entry never goes stale.
    struct RecentName
    {
        char const* name = nullptr;
        u32 id = 0;
    };
    static constexpr usize kRecentNames = 16;
    RecentName recent[kRecentNames];

    static usize RecentSlot(char const* name) noexcept
    {
        uintptr_t const address = reinterpret_cast<uintptr_t>(name);
        return static_cast<usize>((address ^ (address >> 4) ^ (address >> 8)) & (kRecentNames - 1));
    }
};

namespace
{

struct LocalSlot
{
    u64 serial = 0;
    void* data = nullptr;
};

thread_local LocalSlot t_slot;
std::atomic<u64> g_nextSerial{1};

bool BeginJobScope()
{
    return Profiler::Get().BeginScope("Job");
}

void EndJobScope()
{
    Profiler::Get().EndScope();
}

constexpr core::JobHooks kJobHooks{&BeginJobScope, &EndJobScope};

class MutexLock
{
public:
    explicit MutexLock(core::Mutex& mutex) noexcept : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexLock() { m_mutex.Unlock(); }
    MutexLock(MutexLock const&) = delete;
    MutexLock& operator=(MutexLock const&) = delete;

private:
    core::Mutex& m_mutex;
};

} // namespace

double FrameRecord::Ms() const noexcept
{
    if (endTicks < startTicks)
        return 0.0;
    return static_cast<double>(endTicks - startTicks) / static_cast<double>(core::sys::GetTickFrequency()) * 1000.0;
}

std::atomic<Profiler*> Profiler::s_existing{nullptr};

Profiler& Profiler::Get()
{
    static Profiler instance(core::DefaultAllocator());
    static bool const hooksInstalled = []
    {
        core::SetJobHooks(&kJobHooks);
        s_existing.store(&instance, std::memory_order_release);
        return true;
    }();
    (void)hooksInstalled;
    return instance;
}

Profiler::Profiler(core::IAllocator& allocator)
    : m_allocator(allocator), m_serial(NextSerial()), m_threadData(allocator), m_pendingNames(allocator),
      m_nameIds(allocator), m_names(allocator), m_threadTable(allocator), m_harvest(allocator), m_slotHolds(allocator),
      m_history(allocator), m_counterTable(allocator), m_counterValues(allocator), m_counterSet(allocator)
{
    SetHistoryLength(kDefaultHistory);
}

Profiler::~Profiler()
{
    for (ThreadData* data : m_threadData)
        m_allocator.Delete(data);
}

u64 Profiler::NextSerial() noexcept
{
    return g_nextSerial.fetch_add(1);
}

void Profiler::Disarm() noexcept
{
    i32 count = m_armCount.load();
    while (count > 0 && !m_armCount.compare_exchange_weak(count, count - 1))
    {
    }
}

void Profiler::SetRingCapacity(u32 frameThread, u32 other) noexcept
{
    m_frameThreadRing = RoundUpPow2(frameThread);
    m_otherRing = RoundUpPow2(other);
}

u32 Profiler::RoundUpPow2(u32 value) noexcept
{
    constexpr u32 kLargest = 1u << 30;
    if (value > kLargest)
        value = kLargest;
    u32 power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

// Every scope opens and closes through here: the registered case stays
// inline and the first call on a thread goes out of line.
inline Profiler::ThreadData& Profiler::Local()
{
    LocalSlot const& slot = t_slot;
    if (slot.serial == m_serial && slot.data != nullptr) [[likely]]
        return *static_cast<ThreadData*>(slot.data);
    return RegisterThread();
}

Profiler::ThreadData& Profiler::RegisterThread()
{
    u64 const threadId = core::Thread::CurrentId();
    MutexLock lock(m_mutex);
    for (ThreadData* data : m_threadData)
    {
        if (data->threadId == threadId)
        {
            t_slot = {m_serial, data};
            return *data;
        }
    }
    ThreadData* data = m_allocator.New<ThreadData>(m_allocator);
    FOUNDATION_ASSERT_MSG(data != nullptr, "profiler thread data allocation failed");
    data->index = static_cast<u32>(m_threadData.Size());
    data->threadId = threadId;
    core::BasicStringView<char8_t> const threadName = core::CurrentThreadName();
    if (threadName.Size() != 0)
        data->name = core::BasicString<char8_t>(threadName, m_allocator);
    else
        data->name = core::Format(u8"Thread {}", data->index);
    u32 const capacity = threadId == m_frameThread.load(std::memory_order_relaxed) ? m_frameThreadRing : m_otherRing;
    data->capacity = capacity;
    data->segmentShift = 1;
    while ((u64{1} << data->segmentShift) < data->capacity * 2)
        ++data->segmentShift;
    data->segmentMask = (u64{1} << data->segmentShift) - 1;
    InstallWindow(*data, 0);
    m_threadData.PushBack(data);
    t_slot = {m_serial, data};
    return *data;
}

bool Profiler::BeginScope(char const* name)
{
    if (m_armCount.load(std::memory_order_relaxed) == 0)
        return false;
    ThreadData& data = Local();
    ThreadData::RecentName& recent = data.recent[ThreadData::RecentSlot(name)];
    u32 id = 0;
    if (recent.name == name && name != nullptr)
    {
        id = recent.id;
    }
    else
    {
        if (u32 const* cached = data.nameCache.Find(name))
        {
            id = *cached;
        }
        else
        {
            usize const length = name != nullptr ? std::strlen(name) : 0;
            id = InternName(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(name), length));
            data.nameCache.InsertOrAssign(name, id);
        }
        recent = {name, id};
    }
    data.open.PushBack({id, core::sys::GetTicks()});
    return true;
}

bool Profiler::BeginScope(core::BasicStringView<char8_t> name)
{
    if (m_armCount.load(std::memory_order_relaxed) == 0)
        return false;
    ThreadData& data = Local();
    u32 const id = InternName(name);
    data.open.PushBack({id, core::sys::GetTicks()});
    return true;
}

bool Profiler::BeginScope(u32 nameId)
{
    if (m_armCount.load(std::memory_order_relaxed) == 0)
        return false;
    Local().open.PushBack({nameId, core::sys::GetTicks()});
    return true;
}

void Profiler::EndScope()
{
    ThreadData& data = Local();
    if (data.open.IsEmpty())
        return;
    ThreadData::OpenScope const scope = data.open.Back();
    data.open.PopBack();
    u64 const head = data.head.load(std::memory_order_relaxed);
    // Acquire: the window slots for events below tail + capacity were
    // filled before tail was published.
    u64 const tail = data.tail.load(std::memory_order_acquire);
    if (head - tail >= data.capacity)
    {
        data.dropped.fetch_add(1);
        return;
    }
    ScopeEvent* const segment =
        data.window[(head >> data.segmentShift) & (ThreadData::kWindow - 1)].load(std::memory_order_relaxed);
    segment[head & data.segmentMask] =
        ScopeEvent{scope.nameId, static_cast<u32>(data.open.Size()), scope.startTicks, core::sys::GetTicks()};
    data.head.store(head + 1, std::memory_order_release);
}

u32 Profiler::InternName(core::BasicStringView<char8_t> name)
{
    MutexLock lock(m_mutex);
    core::BasicString<char8_t> text(name, m_allocator);
    if (u32 const* known = m_nameIds.Find(text))
        return *known;
    u32 const id = static_cast<u32>(m_names.Size() + m_pendingNames.Size());
    m_nameIds.InsertOrAssign(text, id);
    m_pendingNames.PushBack(static_cast<core::BasicString<char8_t>&&>(text));
    // The frame thread reads its own names back at once.
    if (core::Thread::CurrentId() == m_frameThread.load(std::memory_order_relaxed))
        PublishPendingNames();
    return id;
}

void Profiler::PublishPendingNames()
{
    for (core::BasicString<char8_t>& name : m_pendingNames)
        m_names.PushBack(static_cast<core::BasicString<char8_t>&&>(name));
    m_pendingNames.Clear();
}

core::BasicStringView<char8_t> Profiler::NameOf(u32 id) const noexcept
{
    if (id >= m_names.Size())
        return {};
    return m_names[id].View();
}

void Profiler::BeginFrame()
{
    m_frameStart = core::sys::GetTicks();
    m_frameThread.store(core::Thread::CurrentId(), std::memory_order_relaxed);
}

void Profiler::InstallWindow(ThreadData& data, u64 tail)
{
    u64 const size = data.segmentMask + 1;
    for (u64 number = tail >> data.segmentShift; number <= (tail + data.capacity - 1) >> data.segmentShift; ++number)
    {
        usize const slot = static_cast<usize>(number & (ThreadData::kWindow - 1));
        Segment* segment = data.windowSegments[slot];
        if (segment != nullptr && segment->first == number * size)
            continue;
        if (!data.spares.IsEmpty())
        {
            segment = data.spares.Back();
            data.spares.PopBack();
        }
        else
        {
            segment = data.allocator.New<Segment>(data.allocator);
            FOUNDATION_ASSERT_MSG(segment != nullptr, "profiler segment allocation failed");
            segment->events.AppendUninitialized(static_cast<usize>(size + data.capacity));
        }
        segment->first = number * size;
        data.inUse.PushBack(segment);
        data.windowSegments[slot] = segment;
        data.window[slot].store(segment->events.Data(), std::memory_order_relaxed);
    }
}

void Profiler::RecycleSegments(ThreadData& data, u64 tail)
{
    // Behind tail the recorder writes no more; without holds nothing reads
    // it. Oldest first: slots let go of segments in about that order.
    u64 const size = data.segmentMask + 1;
    usize released = 0;
    while (released < data.inUse.Size())
    {
        Segment* const segment = data.inUse[released];
        if (segment->holds != 0 || segment->first + size > tail)
            break;
        ++released;
        for (usize slot = 0; slot < ThreadData::kWindow; ++slot)
            if (data.windowSegments[slot] == segment)
                data.windowSegments[slot] = nullptr;
        // Two spares cover the next window; more go back after a burst.
        if (data.spares.Size() < 2)
            data.spares.PushBack(segment);
        else
            data.allocator.Delete(segment);
    }
    for (usize i = 0; released != 0 && i + released < data.inUse.Size(); ++i)
        data.inUse[i] = data.inUse[i + released];
    for (; released != 0; --released)
        data.inUse.PopBack();
}

u32 Profiler::TakeDropped(ThreadData& data)
{
    // A plain load first: the locked exchange waits for the line the
    // recorder last wrote, and is needed only when something was lost.
    return data.dropped.load(std::memory_order_relaxed) != 0 ? data.dropped.exchange(0) : 0;
}

void Profiler::ReleaseSlot(usize slot)
{
    for (Segment* segment : m_slotHolds[slot])
        --segment->holds;
    m_slotHolds[slot].Clear();
}

void Profiler::EndFrame()
{
    u64 const now = core::sys::GetTicks();
    // The thread list is copied into storage kept across frames: threads may
    // register while the rings are read, and a fresh copy each frame was an
    // allocation on the frame thread's path.
    core::Array<ThreadData*>& threads = m_harvest;
    {
        MutexLock lock(m_mutex);
        PublishPendingNames();
        threads.Clear();
        for (ThreadData* data : m_threadData)
        {
            threads.PushBack(data);
            if (data->index >= m_threadTable.Size())
                m_threadTable.PushBack(
                    ThreadInfo{data->index, core::BasicString<char8_t>(data->name.View(), m_allocator)});
        }
    }

    if (!Armed())
    {
        for (ThreadData* data : threads)
        {
            u64 const head = data->head.load(std::memory_order_acquire);
            TakeDropped(*data);
            RecycleSegments(*data, head);
            InstallWindow(*data, head);
            data->tail.store(head, std::memory_order_release);
        }
    }
    else
    {
        usize const slotIndex = static_cast<usize>(m_frameNumber % m_history.Size());
        FrameRecord& slot = m_history[slotIndex];
        ReleaseSlot(slotIndex);
        core::Array<Segment*>& holds = m_slotHolds[slotIndex];
        slot.number = m_frameNumber;
        slot.startTicks = m_frameStart;
        slot.endTicks = now;
        slot.counters.Clear();
        slot.gpuPasses.Clear();
        slot.hasGpu = false;
        ++m_recordedFrames;
        m_latestRecorded = m_frameNumber;

        // A thread's events stay in the segment they were written to and the
        // slot points at them: copying them out cost a write of the whole
        // frame into memory last touched a history ago. Of a frame that runs
        // on into the next segment only the events there are copied, behind
        // the first segment's own.
        usize used = 0;
        for (ThreadData* data : threads)
        {
            u64 const head = data->head.load(std::memory_order_acquire);
            u64 const tail = data->tail.load(std::memory_order_relaxed);
            u32 const dropped = TakeDropped(*data);
            if (head != tail || dropped != 0)
            {
                ThreadFrame& frame =
                    used < slot.threads.Size() ? slot.threads[used] : slot.threads.EmplaceBack(m_allocator);
                ++used;
                frame.thread = data->index;
                frame.dropped = dropped;
                usize const count = static_cast<usize>(head - tail);
                u64 const firstNumber = tail >> data->segmentShift;
                Segment* const segment = data->windowSegments[firstNumber & (ThreadData::kWindow - 1)];
                usize const offset = static_cast<usize>(tail & data->segmentMask);
                FOUNDATION_ASSERT(segment != nullptr && segment->first == (firstNumber << data->segmentShift));
                if (count == 0)
                {
                    frame.events.Clear();
                }
                else
                {
                    if (((head - 1) >> data->segmentShift) != firstNumber)
                    {
                        Segment const* const next = data->windowSegments[(firstNumber + 1) & (ThreadData::kWindow - 1)];
                        usize const run = static_cast<usize>(data->segmentMask + 1) - offset;
                        std::memcpy(segment->events.Data() + offset + run, next->events.Data(),
                                    (count - run) * sizeof(ScopeEvent));
                    }
                    frame.events.Point(segment->events.Data() + offset, count);
                    ++segment->holds;
                    holds.PushBack(segment);
                }
            }
            RecycleSegments(*data, head);
            InstallWindow(*data, head);
            data->tail.store(head, std::memory_order_release);
        }
        while (slot.threads.Size() > used)
            slot.threads.PopBack();

        for (usize i = 0; i < m_counterTable.Size(); ++i)
        {
            if (!m_counterSet[i])
                continue;
            slot.counters.PushBack(CounterValue{static_cast<u32>(i), m_counterValues[i]});
            m_counterSet[i] = false;
        }
    }

    // The next frame's slot was last written a history ago: its record,
    // thread list and holds are fetched while the frame runs rather than
    // waited for when it ends.
    usize const coming = static_cast<usize>((m_frameNumber + 1) % m_history.Size());
    FrameRecord const& next = m_history[coming];
    __builtin_prefetch(&next, 1);
    __builtin_prefetch(m_slotHolds[coming].Data(), 1);
    char const* const threadBytes = reinterpret_cast<char const*>(next.threads.Data());
    for (usize at = 0; at < next.threads.Size() * sizeof(ThreadFrame); at += 64)
        __builtin_prefetch(threadBytes + at, 1);

    u64 const elapsed = now >= m_frameStart ? now - m_frameStart : 0;
    PushFrameTime(static_cast<double>(elapsed) / static_cast<double>(core::sys::GetTickFrequency()) * 1000.0);
    ++m_frameNumber;
}

void Profiler::SubmitGpuPasses(u64 frameNumber, core::Span<GpuPassEvent const> events)
{
    if (m_recordedFrames == 0)
        return;
    FrameRecord& slot = m_history[frameNumber % m_history.Size()];
    if (slot.number != frameNumber || slot.endTicks == 0)
        return;
    for (GpuPassEvent const& event : events)
        slot.gpuPasses.PushBack(event);
    slot.hasGpu = true;
}

void Profiler::SetHistoryLength(u32 length)
{
    if (length == 0)
        length = 1;
    for (usize slot = 0; slot < m_slotHolds.Size(); ++slot)
        ReleaseSlot(slot);
    m_history.Clear();
    m_history.Reserve(length);
    m_slotHolds.Clear();
    m_slotHolds.Reserve(length);
    for (u32 i = 0; i < length; ++i)
    {
        m_history.EmplaceBack(m_allocator);
        m_slotHolds.EmplaceBack(m_allocator);
    }
    m_recordedFrames = 0;
}

FrameRecord const* Profiler::Frame(u64 number) const noexcept
{
    if (m_recordedFrames == 0)
        return nullptr;
    FrameRecord const& slot = m_history[number % m_history.Size()];
    if (slot.number != number || slot.endTicks == 0)
        return nullptr;
    return &slot;
}

u64 Profiler::OldestKeptFrame() const noexcept
{
    u64 const slots = m_history.Size();
    return m_latestRecorded + 1 < slots ? 0 : m_latestRecorded + 1 - slots;
}

u32 Profiler::RegisterCounter(core::BasicStringView<char8_t> name, CounterUnit unit)
{
    for (usize i = 0; i < m_counterTable.Size(); ++i)
        if (m_counterTable[i].name == name)
            return static_cast<u32>(i);
    m_counterTable.PushBack(CounterInfo{core::BasicString<char8_t>(name, m_allocator), unit});
    m_counterValues.PushBack(0.0);
    m_counterSet.PushBack(false);
    return static_cast<u32>(m_counterTable.Size() - 1);
}

void Profiler::SetCounter(u32 index, double value) noexcept
{
    if (index >= m_counterTable.Size())
        return;
    m_counterValues[index] = value;
    m_counterSet[index] = true;
}

void Profiler::PushFrameTime(double ms) noexcept
{
    m_frameMs[m_frameMsNext] = ms;
    m_frameMsNext = (m_frameMsNext + 1) % kFrameTimeSlots;
    if (m_frameMsCount < kFrameTimeSlots)
        ++m_frameMsCount;
}

double Profiler::AverageFrameMs() const noexcept
{
    if (m_frameMsCount == 0)
        return 0.0;
    double sum = 0.0;
    for (u32 i = 0; i < m_frameMsCount; ++i)
        sum += m_frameMs[i];
    return sum / m_frameMsCount;
}

} // namespace foundation::profiler
