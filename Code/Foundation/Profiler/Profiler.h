#pragma once
// The process-wide scope profiler. Any thread opens and closes named scopes
// into storage of its own; once per frame the frame thread harvests what each
// thread closed since the last harvest into the frame history, with the
// counters set during the frame. The history points at the events where they
// were written rather than copying them. Nothing is recorded while disarmed:
// a disarmed scope costs one atomic load.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Core/Threading/Mutex.h"

#include <atomic>
#include <cstring>

namespace foundation::profiler
{

using core::i32;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

// One closed scope.
struct ScopeEvent
{
    u32 nameId = 0;
    // Scopes still open on the thread when this one closed; 0 is outermost.
    u32 depth = 0;
    u64 startTicks = 0;
    u64 endTicks = 0;
};

// One pass timed on the GPU, converted to the CPU tick clock of ScopeEvent.
struct GpuPassEvent
{
    u32 nameId = 0;
    // Nesting depth and queue of the pass; 0 for the render graph's passes,
    // which are outermost and run on the first graphics queue.
    u32 depth = 0;
    u32 queue = 0;
    u64 startTicks = 0;
    u64 endTicks = 0;
    // The six counters below were measured; all 0 otherwise.
    bool hasStatistics = false;
    u64 inputAssemblyVertices = 0;
    u64 inputAssemblyPrimitives = 0;
    u64 vertexShaderInvocations = 0;
    u64 clippingPrimitives = 0;
    u64 fragmentShaderInvocations = 0;
    u64 computeShaderInvocations = 0;
};

struct ThreadInfo
{
    // Equal to the entry's position in the thread table.
    u32 index = 0;
    core::BasicString<char8_t> name;
};

// Only tells readers how to format a value.
enum class CounterUnit : u8
{
    Count = 0,
    Bytes = 1,
    Milliseconds = 2,
    Percent = 3,
};

struct CounterInfo
{
    core::BasicString<char8_t> name;
    CounterUnit unit = CounterUnit::Count;
};

struct CounterValue
{
    u32 counter = 0;
    double value = 0.0;
};

// A thread's events of one frame, read as an array. The running profiler
// leaves them where the thread's recorder wrote them and points at them;
// a capture or a hand-made frame fills storage of its own.
class ScopeEventList
{
public:
    explicit ScopeEventList(core::IAllocator& allocator) : m_owned(allocator) {}
    // A copy owns its events, wherever the original's lie.
    ScopeEventList(ScopeEventList const& other) : m_owned(other.m_owned) { CopyOwned(other); }
    ScopeEventList(ScopeEventList&& other) noexcept : m_owned(static_cast<core::Array<ScopeEvent>&&>(other.m_owned))
    {
        CopyRange(other);
        other.Reset();
    }
    ScopeEventList& operator=(ScopeEventList const& other)
    {
        if (this != &other)
        {
            m_owned = other.m_owned;
            CopyOwned(other);
        }
        return *this;
    }
    ScopeEventList& operator=(ScopeEventList&& other) noexcept
    {
        if (this != &other)
        {
            m_owned = static_cast<core::Array<ScopeEvent>&&>(other.m_owned);
            CopyRange(other);
            other.Reset();
        }
        return *this;
    }

    usize Size() const noexcept { return m_size; }
    bool IsEmpty() const noexcept { return m_size == 0; }
    ScopeEvent const* Data() const noexcept { return m_data; }
    ScopeEvent const& operator[](usize index) const noexcept
    {
        FOUNDATION_ASSERT(index < m_size);
        return m_data[index];
    }
    ScopeEvent const* begin() const noexcept { return m_data; }
    ScopeEvent const* end() const noexcept { return m_data + m_size; }

    // The own storage; a list that pointed elsewhere starts empty.
    ScopeEvent& PushBack(ScopeEvent const& event)
    {
        Own();
        ScopeEvent& added = m_owned.PushBack(event);
        Sync();
        return added;
    }
    // `count` events added at the end, left for the caller to write.
    ScopeEvent* AppendUninitialized(usize count)
    {
        Own();
        ScopeEvent* const added = m_owned.AppendUninitialized(count);
        Sync();
        return added;
    }
    void Reserve(usize count)
    {
        Own();
        m_owned.Reserve(count);
        Sync();
    }
    void Clear() noexcept
    {
        m_owned.Clear();
        m_viewing = false;
        Sync();
    }
    // Reads `size` events at `data`, which the caller keeps alive; the own
    // storage is kept for a later fill.
    void Point(ScopeEvent const* data, usize size) noexcept
    {
        m_owned.Clear();
        m_viewing = true;
        m_data = data;
        m_size = size;
    }

private:
    void Own() noexcept
    {
        if (m_viewing)
            Clear();
    }
    void Sync() noexcept
    {
        m_data = m_owned.Data();
        m_size = m_owned.Size();
    }
    void CopyRange(ScopeEventList const& other) noexcept
    {
        m_viewing = other.m_viewing;
        if (m_viewing)
        {
            m_data = other.m_data;
            m_size = other.m_size;
        }
        else
        {
            Sync();
        }
    }
    void CopyOwned(ScopeEventList const& other)
    {
        m_viewing = false;
        if (other.m_viewing)
        {
            m_owned.Clear();
            if (other.m_size != 0)
                std::memcpy(m_owned.AppendUninitialized(other.m_size), other.m_data, other.m_size * sizeof(ScopeEvent));
        }
        Sync();
    }
    void Reset() noexcept
    {
        m_owned.Clear();
        m_viewing = false;
        Sync();
    }

    core::Array<ScopeEvent> m_owned;
    ScopeEvent const* m_data = nullptr;
    usize m_size = 0;
    bool m_viewing = false;
};

struct ThreadFrame
{
    explicit ThreadFrame(core::IAllocator& allocator) : events(allocator) {}

    u32 thread = 0;
    // Events the thread lost since the previous harvest.
    u32 dropped = 0;
    // In the order the scopes closed: inner scopes before their outer one.
    ScopeEventList events;
};

struct FrameRecord
{
    explicit FrameRecord(core::IAllocator& allocator) : threads(allocator), counters(allocator), gpuPasses(allocator) {}

    u64 number = 0;
    u64 startTicks = 0;
    // 0 in a slot that never held a frame.
    u64 endTicks = 0;
    // Threads that had events or lost some in this frame, in registration order.
    core::Array<ThreadFrame> threads;
    // GPU passes were attached by SubmitGpuPasses.
    bool hasGpu = false;
    // Counters set since the last recorded frame, in counter order.
    core::Array<CounterValue> counters;
    // GPU timings arrive frames later than the frame's own events; they are
    // added here as long as the frame is still kept, in submission order.
    core::Array<GpuPassEvent> gpuPasses;

    double Ms() const noexcept;
};

class Profiler
{
public:
    static constexpr u32 kFrameThreadRing = 65536;
    static constexpr u32 kOtherRing = 16384;
    static constexpr u32 kDefaultHistory = 300;
    static constexpr u32 kFrameTimeSlots = 64;

    // The first call makes the instance and installs the job hooks that time
    // every job as "Job".
    static Profiler& Get();
    // The instance Get() made, or null before the first Get(): lets a scope
    // skip the call into the profiler while nothing is armed.
    static Profiler* Existing() noexcept { return s_existing.load(std::memory_order_acquire); }

    explicit Profiler(core::IAllocator& allocator);
    ~Profiler();
    Profiler(Profiler const&) = delete;
    Profiler& operator=(Profiler const&) = delete;

    // Counted: independent users each arm and disarm.
    void Arm() noexcept { m_armCount.fetch_add(1); }
    void Disarm() noexcept;
    bool Armed() const noexcept { return m_armCount.load(std::memory_order_relaxed) != 0; }

    // How many closed scopes a thread holds between harvests before it drops
    // more. Only threads that register afterwards get the new capacities.
    void SetRingCapacity(u32 frameThread, u32 other) noexcept;
    // The smallest power of two not below min(value, 2^30); 1 for 0.
    static u32 RoundUpPow2(u32 value) noexcept;

    // False, and nothing else happens, while disarmed. Each true result is
    // closed by one EndScope on the same thread, innermost first. The
    // null-terminated name must live for the whole program (its address is cached).
    bool BeginScope(char const* name);
    bool BeginScope(core::BasicStringView<char8_t> name);
    bool BeginScope(u32 nameId);
    void EndScope();

    u32 InternName(core::BasicStringView<char8_t> name);
    // Empty for an id not yet published (names interned off the frame
    // thread are published by its next EndFrame).
    core::BasicStringView<char8_t> NameOf(u32 id) const noexcept;
    u32 NameCount() const noexcept { return static_cast<u32>(m_names.Size()); }
    core::Span<ThreadInfo const> Threads() const noexcept { return {m_threadTable.Data(), m_threadTable.Size()}; }

    void BeginFrame();
    void EndFrame();
    u64 CurrentFrameNumber() const noexcept { return m_frameNumber; }

    // On the frame thread. Timings of a frame that was not recorded, or whose
    // history slot already holds a later frame, are dropped.
    void SubmitGpuPasses(u64 frameNumber, core::Span<GpuPassEvent const> events);

    // Forgets every recorded frame; 0 counts as 1.
    void SetHistoryLength(u32 length);
    u32 HistoryLength() const noexcept { return static_cast<u32>(m_history.Size()); }
    // Null unless that frame was recorded and its slot still holds it.
    FrameRecord const* Frame(u64 number) const noexcept;
    FrameRecord const* LatestFrame() const noexcept { return Frame(m_latestRecorded); }
    bool HasFrames() const noexcept { return m_recordedFrames != 0; }
    u64 LatestRecordedFrame() const noexcept { return m_latestRecorded; }
    u64 OldestKeptFrame() const noexcept;

    // The index of an existing counter of that name keeps its first unit.
    u32 RegisterCounter(core::BasicStringView<char8_t> name, CounterUnit unit);
    // An index never returned by RegisterCounter is ignored.
    void SetCounter(u32 index, double value) noexcept;
    core::Span<CounterInfo const> Counters() const noexcept { return {m_counterTable.Data(), m_counterTable.Size()}; }

    void PushFrameTime(double ms) noexcept;
    // Over the latest (up to 64) frames, recorded or not.
    double AverageFrameMs() const noexcept;

    // The latest recorded frame as console text: a header line, then each
    // thread's scopes in start order indented by depth, then the GPU passes.
    core::BasicString<char8_t> BuildReport() const;

    // Timeline order: earlier start first, the outer scope first for equal starts.
    static bool Before(ScopeEvent const& a, ScopeEvent const& b) noexcept
    {
        return a.startTicks < b.startTicks || (a.startTicks == b.startTicks && a.depth < b.depth);
    }

private:
    struct ThreadData;

    static std::atomic<Profiler*> s_existing;

    static u64 NextSerial() noexcept;
    ThreadData& Local();
    // Local()'s first call on a thread: finds or makes its data.
    ThreadData& RegisterThread();
    // With m_mutex held.
    void PublishPendingNames();
    // On the frame thread, before tail is published: the recorder finds a
    // segment for every event it may write until the next harvest.
    static void InstallWindow(ThreadData& data, u64 tail);
    static void RecycleSegments(ThreadData& data, u64 tail);
    static u32 TakeDropped(ThreadData& data);
    // Drops the segment holds of a history slot about to be written over.
    void ReleaseSlot(usize slot);

    core::IAllocator& m_allocator;
    u64 m_serial;
    std::atomic<i32> m_armCount{0};
    u32 m_frameThreadRing = kFrameThreadRing;
    u32 m_otherRing = kOtherRing;
    core::Mutex m_mutex;
    core::Array<ThreadData*> m_threadData;
    core::Array<core::BasicString<char8_t>> m_pendingNames;
    core::HashMap<core::BasicString<char8_t>, u32> m_nameIds;
    core::Array<core::BasicString<char8_t>> m_names;
    core::Array<ThreadInfo> m_threadTable;
    // EndFrame's copy of m_threadData, kept for its storage.
    core::Array<ThreadData*> m_harvest;
    struct Segment;
    // Per history slot, the recorder segments its thread frames point into.
    core::Array<core::Array<Segment*>> m_slotHolds;

    u64 m_frameNumber = 0;
    u64 m_frameStart = 0;
    std::atomic<u64> m_frameThread{0};
    core::Array<FrameRecord> m_history;
    u64 m_recordedFrames = 0;
    u64 m_latestRecorded = 0;
    core::Array<CounterInfo> m_counterTable;
    core::Array<double> m_counterValues;
    core::Array<bool> m_counterSet;
    double m_frameMs[kFrameTimeSlots] = {};
    u32 m_frameMsNext = 0;
    u32 m_frameMsCount = 0;
};

} // namespace foundation::profiler
