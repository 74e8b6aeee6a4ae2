#pragma once
// Figures a display shows for a span of recorded frames: frame-time
// statistics, counter readings, per-name time totals and the most expensive
// names. Stateless; the source must not change the range while it is read.
#include "Foundation/Profiler/ProfileSource.h"

namespace foundation::profiler
{

// Inclusive; a range whose first is past its last visits no frame either.
struct FrameRange
{
    u64 first = 0;
    u64 last = 0;
    bool empty = false;
};

struct FrameTime
{
    u64 frame = 0;
    float cpuMs = 0.0f;
    // Meaningful only with hasGpu.
    float gpuMs = 0.0f;
    bool hasGpu = false;
};

// All zero for an empty set. The median is the upper middle value for an
// even count, never an average.
struct TimeStats
{
    float min = 0.0f;
    float median = 0.0f;
    float max = 0.0f;
    float mean = 0.0f;
    u32 count = 0;
};

struct FrameTimeStats
{
    TimeStats cpu;
    // Over the frames with GPU timings only.
    TimeStats gpu;
};

struct CounterReading
{
    u32 counter = 0;
    // The latest sample in the range.
    double last = 0.0;
    double mean = 0.0;
    bool sampled = false;
};

struct NameTotal
{
    u32 name = 0;
    bool gpu = false;
    u64 total = 0;
    // Less the time of directly nested scopes; equal to total for GPU passes.
    u64 self = 0;
    u64 calls = 0;
};

struct RangeTotals
{
    explicit RangeTotals(core::IAllocator& allocator) : scopes(allocator), passes(allocator) {}

    // In the order each name was first met.
    core::Array<NameTotal> scopes;
    core::Array<NameTotal> passes;
    u32 frames = 0;
    u32 gpuFrames = 0;
};

enum class TopLane : u8
{
    Cpu = 0,
    Gpu = 1,
};

struct TopEntry
{
    u32 name = 0;
    // Per frame.
    float selfMs = 0.0f;
    float calls = 0.0f;
};

// Sorts `values` ascending in place.
TimeStats StatsOf(core::Array<float>& values);
FrameTimeStats StatsOf(core::Span<FrameTime const> times, core::IAllocator& allocator);
// One reading per counter of the source, zero for counters never sampled.
void CollectCounters(IProfileSource const& source, FrameRange range, core::Array<CounterReading>& out);
void CollectTotals(IProfileSource const& source, FrameRange range, RangeTotals& totals);
// At most n entries, largest self time per frame first; ties keep the order
// in which the names were first met.
void CollectTop(IProfileSource const& source, FrameRange range, TopLane lane, unsigned n, core::Array<TopEntry>& out);

} // namespace foundation::profiler
