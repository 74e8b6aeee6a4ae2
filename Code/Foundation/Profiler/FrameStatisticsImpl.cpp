/*
 * Turns recorded frames into summary figures for display. The collectors read a source through one
 * frame visitor, and the time totals rest on two helpers: one maps a name id to its entry, the
 * other holds child time until the parent scope arrives. The top list is built from those totals,
 * scaled to milliseconds per frame and kept sorted while it is filled. The frame-time statistics
 * stand apart and work on values the caller has already gathered.
 */
#include "Foundation/Profiler/FrameStatistics.h"

#include "Foundation/Core/Containers/HashMap.h"

namespace foundation::profiler
{

namespace
{

// Visits the frames of the range that the source holds, in ascending order.
template <typename Visit>
void ForEachFrame(IProfileSource const& source, FrameRange range, Visit&& visit)
{
    // The flag is needed because both ends are inclusive: first 0 and last 0 is a range of one
    // frame, not of none.
    if (range.empty)
        return;
    for (u64 number = range.first; number <= range.last; ++number)
    {
        // Numbers the source returns null for are skipped, so visitors count only frames that
        // exist.
        if (FrameRecord const* frame = source.Frame(number))
            visit(*frame);
        // When last is the largest u64, number <= last holds for every value and the increment
        // would wrap to 0, so the loop has to leave here.
        if (number == ~u64{0})
            break;
    }
}

// Name ids index a direct table up to the source's name count; ids past it
// (only a damaged capture has them) go to a hash map, so that no id can ask
// for a table of gigabytes.
class NameIndex
{
public:
    NameIndex(core::IAllocator& allocator, u32 directCount)
        : m_direct(allocator), m_overflow(allocator)
    {
        // -1 marks a name without an entry, since 0 is a valid list position.
        m_direct.Resize(directCount, -1);
    }

    // Slots store positions in `list`, so one index must be used with one list only. The returned
    // reference points into that list and may dangle once a later call appends, so finish with it
    // before the next call.
    NameTotal& FindOrAdd(core::Array<NameTotal>& list, u32 name, bool gpu)
    {
        i32* slot = nullptr;
        if (name < m_direct.Size())
            slot = &m_direct[name];
        else
        {
            slot = m_overflow.Find(name);
            // Inserting -1 lets a new overflow id take the same append path below as an unused
            // direct slot.
            if (slot == nullptr)
                slot = &m_overflow.InsertOrAssign(name, -1);
        }
        if (*slot < 0)
        {
            *slot = static_cast<i32>(list.Size());
            NameTotal entry;
            entry.name = name;
            entry.gpu = gpu;
            list.PushBack(entry);
        }
        return list[static_cast<usize>(*slot)];
    }

private:
    core::Array<i32> m_direct;
    core::HashMap<u32, i32> m_overflow;
};

// Child time per nesting depth. Depths come from the data; beyond a small
// dense table they are kept sparse, so a forged depth costs one map entry.
class ChildTimes
{
public:
    explicit ChildTimes(core::IAllocator& allocator) : m_dense(allocator), m_sparse(allocator)
    {
        m_dense.Resize(kDense, 0);
    }

    // Scopes at depth 0 have no parent to take their time, so something is usually left over for
    // this to drop.
    void Clear()
    {
        for (u64& value : m_dense)
            value = 0;
        m_sparse.Clear();
    }

    // The value at depth d, then cleared.
    u64 Take(u64 depth)
    {
        if (depth < kDense)
        {
            u64 const value = m_dense[depth];
            m_dense[depth] = 0;
            return value;
        }
        u64* value = m_sparse.Find(depth);
        if (value == nullptr)
            return 0;
        // The map entry stays with a value of 0, and a later Add at that depth reuses it.
        u64 const taken = *value;
        *value = 0;
        return taken;
    }

    void Add(u64 depth, u64 ticks)
    {
        if (depth < kDense)
            m_dense[depth] += ticks;
        else if (u64* value = m_sparse.Find(depth))
            *value += ticks;
        else
            m_sparse.InsertOrAssign(depth, ticks);
    }

private:
    // Depths 0 to 63 use the table; 64 and deeper use the map.
    static constexpr u64 kDense = 64;
    core::Array<u64> m_dense;
    core::HashMap<u64, u64> m_sparse;
};

} // namespace

// An empty array returns before the indexing and the division below. For 1, 2, 3, 10 the median is
// values[2] = 3 and the mean is 4.
TimeStats StatsOf(core::Array<float>& values)
{
    TimeStats stats;
    if (values.IsEmpty())
        return stats;
    core::Array<float> scratch(values.GetAllocator());
    values.Sort([](float a, float b) { return a < b; }, scratch);
    double sum = 0.0;
    for (float value : values)
        sum += value;
    stats.min = values[0];
    stats.median = values[values.Size() / 2];
    stats.max = values[values.Size() - 1];
    stats.mean = static_cast<float>(sum / static_cast<double>(values.Size()));
    stats.count = static_cast<u32>(values.Size());
    return stats;
}

// The times are copied into two arrays because the overload above reorders its input, and because
// the GPU set may be smaller than the CPU set.
FrameTimeStats StatsOf(core::Span<FrameTime const> times, core::IAllocator& allocator)
{
    core::Array<float> cpu(allocator);
    core::Array<float> gpu(allocator);
    cpu.Reserve(times.Size());
    for (FrameTime const& time : times)
    {
        cpu.PushBack(time.cpuMs);
        if (time.hasGpu)
            gpu.PushBack(time.gpuMs);
    }
    FrameTimeStats stats;
    stats.cpu = StatsOf(cpu);
    stats.gpu = StatsOf(gpu);
    return stats;
}

void CollectCounters(IProfileSource const& source, FrameRange range, core::Array<CounterReading>& out)
{
    out.Clear();
    usize const count = source.Counters().Size();
    // Sized before the test for an empty range, so the caller gets one reading per counter in that
    // case too.
    out.Resize(count, CounterReading{});
    if (range.empty)
        return;
    core::Array<double> sums(out.GetAllocator());
    core::Array<u32> samples(out.GetAllocator());
    sums.Resize(count, 0.0);
    samples.Resize(count, 0u);
    ForEachFrame(source, range,
                 [&](FrameRecord const& frame)
                 {
                     for (CounterValue const& value : frame.counters)
                     {
                         // The id comes from the recorded data and indexes three arrays of `count`
                         // elements, so an id past the table is dropped.
                         if (value.counter >= count)
                             continue;
                         sums[value.counter] += value.value;
                         ++samples[value.counter];
                         // Frames arrive in ascending order, so the final overwrite is the latest
                         // sample.
                         out[value.counter].last = value.value;
                     }
                 });
    for (usize i = 0; i < count; ++i)
    {
        out[i].counter = static_cast<u32>(i);
        out[i].sampled = samples[i] != 0;
        // The mean is per sample, not per frame: a counter sampled twice in one frame weighs
        // twice, and frames without a sample do not pull it down.
        out[i].mean = samples[i] != 0 ? sums[i] / samples[i] : 0.0;
    }
}

void CollectTotals(IProfileSource const& source, FrameRange range, RangeTotals& totals)
{
    totals.scopes.Clear();
    totals.passes.Clear();
    totals.frames = 0;
    totals.gpuFrames = 0;
    if (range.empty)
        return;
    core::IAllocator& allocator = totals.scopes.GetAllocator();
    // Scopes and passes need an index each, because the same name id can occur in both and would
    // have a different position in each list.
    NameIndex scopeNames(allocator, source.NameCount());
    NameIndex passNames(allocator, source.NameCount());
    ChildTimes childTimes(allocator);
    ForEachFrame(source, range,
                 [&](FrameRecord const& frame)
                 {
                     ++totals.frames;
                     for (ThreadFrame const& thread : frame.threads)
                     {
                         // Time left by one thread must not be charged as child time to a scope of
                         // the next thread.
                         childTimes.Clear();
                         // Nested scopes closed before their parent, so their
                         // time waits at depth + 1 when the parent arrives.
                         for (ScopeEvent const& event : thread.events)
                         {
                             u64 const depth = event.depth;
                             u64 const duration = event.endTicks - event.startTicks;
                             // Children of 3 and 4 ticks at depth 1 leave 7 there; their parent of
                             // 10 at depth 0 takes the 7 and gets a self time of 3. Taking also
                             // clears the value, so the parent's next sibling does not subtract it
                             // again.
                             u64 const child = childTimes.Take(depth + 1);
                             childTimes.Add(depth, duration);
                             NameTotal& entry = scopeNames.FindOrAdd(totals.scopes, event.nameId, false);
                             entry.total += duration;
                             // The durations are unsigned, so children that add up to more than
                             // the parent give 0 here instead of wrapping to a huge value.
                             entry.self += child > duration ? 0 : duration - child;
                             ++entry.calls;
                         }
                     }
                     // This leaves only the visitor; the walk goes on with the next frame, and the
                     // CPU scopes above are already counted.
                     if (!frame.hasGpu)
                         return;
                     ++totals.gpuFrames;
                     for (GpuPassEvent const& pass : frame.gpuPasses)
                     {
                         NameTotal& entry = passNames.FindOrAdd(totals.passes, pass.nameId, true);
                         u64 const duration = pass.endTicks - pass.startTicks;
                         entry.total += duration;
                         entry.self += duration;
                         ++entry.calls;
                     }
                 });
}

void CollectTop(IProfileSource const& source, FrameRange range, TopLane lane, unsigned n, core::Array<TopEntry>& out)
{
    out.Clear();
    RangeTotals totals(out.GetAllocator());
    CollectTotals(source, range, totals);
    bool const gpu = lane == TopLane::Gpu;
    // GPU figures are averaged over the frames with GPU timings, so frames without them do not
    // dilute the result.
    u32 const frames = gpu ? totals.gpuFrames : totals.frames;
    if (frames == 0)
        return;
    // A source that reports frequency 0 would otherwise cause a division by zero.
    u64 const frequency = source.TickFrequency() == 0 ? 1 : source.TickFrequency();
    for (NameTotal const& total : gpu ? totals.passes : totals.scopes)
    {
        TopEntry entry;
        entry.name = total.name;
        // At 10,000,000 ticks per second, 30,000 ticks are 3 ms; over 2 frames that gives 1.5 ms.
        entry.selfMs = static_cast<float>(static_cast<double>(total.self) * 1000.0 / static_cast<double>(frequency)) /
                       static_cast<float>(frames);
        entry.calls = static_cast<float>(total.calls) / static_cast<float>(frames);
        usize position = out.Size();
        // The strict comparison places an equal entry behind those already there, which keeps ties
        // in first-met order.
        while (position > 0 && entry.selfMs > out[position - 1].selfMs)
            --position;
        // With n = 2 and 5, 3 in the list, a 4 goes to position 1 and the 3 is popped; a 2 would
        // land at position 2 and is skipped here. With n = 0 every entry is skipped.
        if (position >= n)
            continue;
        out.Insert(position, entry);
        if (out.Size() > n)
            out.PopBack();
    }
}

} // namespace foundation::profiler
