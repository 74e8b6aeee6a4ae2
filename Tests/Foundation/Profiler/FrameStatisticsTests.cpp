/*
 * Checks the figures computed over a range of frames: time statistics, counter readings, scope and
 * pass totals, and the top list. The inputs are small and built by hand, so each expected value
 * can be worked out on paper. Several tests pass the same output object to one collector call
 * after another, which also checks that results of the earlier call are dropped.
 */
#include "Foundation/Profiler/FrameStatistics.h"

#include "Fixtures/FixedSource.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::profiler
{
namespace
{

using testing::FixedSource;
using testing::Scope;

// StatsOf sorts the array it is given, so each case gets a fresh copy and the const table stays as
// written.
core::Array<float> Floats(std::vector<float> const& values)
{
    core::Array<float> array;
    for (float value : values)
        array.PushBack(value);
    return array;
}

TEST(FrameStatisticsTest, StatsOfSortsInPlaceAndTakesTheUpperMiddle)
{
    struct Case
    {
        std::vector<float> values;
        TimeStats expected;
    };
    // Sorted, the first row is 1 2 3 4. The median is the element at index 4 / 2 = 2, so 3 and not
    // 2.5, while the mean is 10 / 4 = 2.5. The empty row expects zeros throughout instead of a
    // division by zero.
    Case const cases[] = {
        {{3, 1, 2, 4}, {1, 3, 4, 2.5f, 4}},
        {{5}, {5, 5, 5, 5, 1}},
        {{}, {0, 0, 0, 0, 0}},
    };
    for (Case const& c : cases)
    {
        core::Array<float> values = Floats(c.values);
        TimeStats const stats = StatsOf(values);
        EXPECT_EQ(stats.min, c.expected.min);
        EXPECT_EQ(stats.median, c.expected.median);
        EXPECT_EQ(stats.max, c.expected.max);
        EXPECT_EQ(stats.mean, c.expected.mean);
        EXPECT_EQ(stats.count, c.expected.count);
        for (usize i = 1; i < values.Size(); ++i)
            EXPECT_LE(values[i - 1], values[i]);
    }

    // 33 values go through the run-and-merge path.
    std::vector<float> many;
    // 17 and 33 share no factor, so the products modulo 33 visit 0 to 32 once each in scrambled
    // order. After sorting, each value equals its index, and the mean is 528 / 33 = 16.
    for (int i = 0; i < 33; ++i)
        many.push_back(static_cast<float>((i * 17) % 33));
    core::Array<float> merged = Floats(many);
    TimeStats const stats = StatsOf(merged);
    EXPECT_EQ(stats.min, 0.0f);
    EXPECT_EQ(stats.median, 16.0f);
    EXPECT_EQ(stats.max, 32.0f);
    EXPECT_EQ(stats.mean, 16.0f);
    for (usize i = 0; i < merged.Size(); ++i)
        EXPECT_EQ(merged[i], static_cast<float>(i));
}

TEST(FrameStatisticsTest, GpuStatisticsCoverOnlyFramesWithGpuTimings)
{
    FrameTime const times[] = {{1, 10, 0, false}, {2, 20, 5, true}, {3, 30, 0, false}};
    FrameTimeStats const stats = StatsOf({times, 3}, core::DefaultAllocator());
    EXPECT_EQ(stats.cpu.count, 3u);
    EXPECT_EQ(stats.cpu.median, 20.0f);
    EXPECT_EQ(stats.gpu.count, 1u);
    EXPECT_EQ(stats.gpu.max, 5.0f);

    // A GPU time of 7 without the mark is still left out: the mark decides, not the value.
    FrameTime const cpuOnly[] = {{1, 10, 7, false}};
    FrameTimeStats const none = StatsOf({cpuOnly, 1}, core::DefaultAllocator());
    EXPECT_EQ(none.gpu.count, 0u);
    EXPECT_EQ(none.gpu.max, 0.0f);
    EXPECT_EQ(none.cpu.count, 1u);
}

TEST(FrameStatisticsTest, CountersReadTheirLastAndMeanOverTheRange)
{
    FixedSource source;
    source.AddCounter("Draws", CounterUnit::Count);
    source.AddCounter("Unused", CounterUnit::Count);
    source.AddFrame(10, 0, 1).counters.PushBack(CounterValue{0, 4});
    // The source declares only counters 0 and 1. The value for counter 7 must neither reach a
    // reading nor lengthen the result.
    source.AddFrame(11, 1, 2).counters.PushBack(CounterValue{7, 99});
    source.AddFrame(12, 2, 3).counters.PushBack(CounterValue{0, 8});

    core::Array<CounterReading> readings;
    // Counter 0 has values in two of the three frames, so its mean is (4 + 8) / 2 = 6: frames
    // without a value do not enter the divisor.
    CollectCounters(source, FrameRange{10, 12, false}, readings);
    ASSERT_EQ(readings.Size(), 2u);
    EXPECT_EQ(readings[0].last, 8.0);
    EXPECT_EQ(readings[0].mean, 6.0);
    EXPECT_TRUE(readings[0].sampled);
    EXPECT_EQ(readings[1].counter, 1u);
    EXPECT_EQ(readings[1].last, 0.0);
    EXPECT_FALSE(readings[1].sampled);

    // With the third field set the range counts as empty even though frames 10 to 12 exist. Both
    // counters are still listed, but unsampled and back at zero.
    CollectCounters(source, FrameRange{10, 12, true}, readings);
    ASSERT_EQ(readings.Size(), 2u);
    EXPECT_FALSE(readings[0].sampled);
    EXPECT_EQ(readings[0].mean, 0.0);
}

TEST(FrameStatisticsTest, TotalsSplitSelfTimeFromNestedScopes)
{
    FixedSource source;
    u32 const outer = source.Name("Outer");
    u32 const inner = source.Name("Inner");
    u32 const pass = source.Name("Forward");
    FrameRecord& frame = source.AddFrame(0, 0, 20);
    ThreadFrame& thread = FixedSource::AddThread(frame, 0);
    // Events are stored in the order their scopes closed, children ahead of the parent. The first
    // outer scope lasts 10 ticks and its two children take 3 each, which leaves 4 for itself.
    thread.events.PushBack(Scope(inner, 1, 1, 4));
    thread.events.PushBack(Scope(inner, 1, 5, 8));
    thread.events.PushBack(Scope(outer, 0, 0, 10));
    // A nested scope longer than its parent (clock skew) gives no wrapped self time.
    thread.events.PushBack(Scope(inner, 1, 10, 19));
    thread.events.PushBack(Scope(outer, 0, 11, 13));
    frame.gpuPasses.PushBack(GpuPassEvent{pass, 0, 0, 0, 6});
    // GPU passes of a frame without the mark do not count.
    FrameRecord& unmarked = source.AddFrame(1, 20, 30);
    unmarked.gpuPasses.PushBack(GpuPassEvent{pass, 0, 0, 0, 100});
    frame.hasGpu = true;

    RangeTotals totals(core::DefaultAllocator());
    CollectTotals(source, FrameRange{0, 1, false}, totals);
    EXPECT_EQ(totals.frames, 2u);
    EXPECT_EQ(totals.gpuFrames, 1u);
    ASSERT_EQ(totals.scopes.Size(), 2u);
    // First met: the inner scope closed first.
    EXPECT_EQ(totals.scopes[0].name, inner);
    EXPECT_EQ(totals.scopes[0].total, 3u + 3u + 9u);
    EXPECT_EQ(totals.scopes[0].self, 15u);
    EXPECT_EQ(totals.scopes[0].calls, 3u);
    // The outer calls last 10 and 2 ticks. The second has a 9 tick child, so its self time stops
    // at 0 and the sum stays 4.
    EXPECT_EQ(totals.scopes[1].total, 12u);
    EXPECT_EQ(totals.scopes[1].self, 4u + 0u);
    ASSERT_EQ(totals.passes.Size(), 1u);
    EXPECT_TRUE(totals.passes[0].gpu);
    EXPECT_EQ(totals.passes[0].self, 6u);

    // A first frame after the last makes an empty range, and the reused totals must come back
    // cleared, not added to.
    CollectTotals(source, FrameRange{5, 2, false}, totals);
    EXPECT_EQ(totals.frames, 0u);
    EXPECT_TRUE(totals.scopes.IsEmpty());
}

TEST(FrameStatisticsTest, DamagedIdsAndDepthsCostNoHugeTables)
{
    FixedSource source;
    source.Name("Only");
    FrameRecord& frame = source.AddFrame(0, 0, 10);
    ThreadFrame& thread = FixedSource::AddThread(frame, 0);
    // A table indexed by these names or depths would need billions of entries. The depths still
    // differ by one, so the 2 tick scope nests in the 5 tick one and leaves it 5 - 2 = 3.
    thread.events.PushBack(Scope(0xFFFFFFFFu, 0xFFFFFFFEu, 0, 2));
    thread.events.PushBack(Scope(0xFFFFFFF0u, 0xFFFFFFFDu, 0, 5));
    RangeTotals totals(core::DefaultAllocator());
    CollectTotals(source, FrameRange{0, 0, false}, totals);
    ASSERT_EQ(totals.scopes.Size(), 2u);
    EXPECT_EQ(totals.scopes[0].name, 0xFFFFFFFFu);
    EXPECT_EQ(totals.scopes[1].self, 3u) << "the deeper scope is its child";
}

TEST(FrameStatisticsTest, TopKeepsTheLargestSelfTimesInFirstMetOrderForTies)
{
    FixedSource source;
    // At 1000 ticks per second one tick is one millisecond, so the self times below can be read as
    // ms.
    source.frequency = 1000;
    FrameRecord& frame = source.AddFrame(0, 0, 1000);
    ThreadFrame& thread = FixedSource::AddThread(frame, 0);
    // Ten names with self times 1..10 ms, name 9 tied with name 3 at 4 ms.
    u64 const self[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 4};
    for (u32 name = 0; name < 10; ++name)
    {
        source.Name("N" + std::to_string(name));
        thread.events.PushBack(Scope(name, 0, 0, self[name]));
    }
    // The second frame has no scopes but still counts in the divisor: 9 ms and one call become 4.5
    // ms and 0.5 calls per frame.
    source.AddFrame(1, 1000, 2000);

    core::Array<TopEntry> top;
    // The limit of 6 falls between the tied names 3 and 9. Name 3 was met first and keeps the last
    // place.
    CollectTop(source, FrameRange{0, 1, false}, TopLane::Cpu, 6, top);
    ASSERT_EQ(top.Size(), 6u);
    u32 const order[] = {8, 7, 6, 5, 4, 3};
    for (usize i = 0; i < 6; ++i)
        EXPECT_EQ(top[i].name, order[i]) << i;
    EXPECT_FLOAT_EQ(top[0].selfMs, 4.5f) << "per frame over two frames";
    EXPECT_FLOAT_EQ(top[0].calls, 0.5f);

    CollectTop(source, FrameRange{0, 1, false}, TopLane::Cpu, 8, top);
    ASSERT_EQ(top.Size(), 8u);
    EXPECT_EQ(top[5].name, 3u);
    EXPECT_EQ(top[6].name, 9u) << "tied with name 3, met after it";
    EXPECT_EQ(top[7].name, 2u);

    CollectTop(source, FrameRange{0, 1, false}, TopLane::Cpu, 0, top);
    EXPECT_TRUE(top.IsEmpty());
    CollectTop(source, FrameRange{0, 1, false}, TopLane::Gpu, 6, top);
    EXPECT_TRUE(top.IsEmpty()) << "no frame carried GPU timings";
    CollectTop(source, FrameRange{3, 1, false}, TopLane::Cpu, 6, top);
    EXPECT_TRUE(top.IsEmpty());
}

} // namespace
} // namespace foundation::profiler
