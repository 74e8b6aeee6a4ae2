#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Profiler/ScopedProfile.h"

#include "Support/StdText.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace foundation::profiler
{
namespace
{

using foundation::testing::Text;

// A profiler of the test's own, so that nothing else records into it.
class ProfilerTest : public ::testing::Test
{
protected:
    Profiler profiler{core::DefaultAllocator()};
};

TEST_F(ProfilerTest, DisarmedScopesRecordNothingButFramesStillCount)
{
    EXPECT_FALSE(profiler.BeginScope("Idle"));
    profiler.BeginFrame();
    profiler.EndFrame();
    EXPECT_FALSE(profiler.HasFrames());
    EXPECT_EQ(profiler.CurrentFrameNumber(), 1u);
    EXPECT_EQ(profiler.NameCount(), 0u);
    EXPECT_EQ(profiler.Frame(0), nullptr);
}

TEST_F(ProfilerTest, NestedScopesCloseInnerFirstWithDepthsAndReadBackByName)
{
    profiler.Arm();
    profiler.BeginFrame();
    ASSERT_TRUE(profiler.BeginScope("Outer"));
    ASSERT_TRUE(profiler.BeginScope(core::BasicStringView<char8_t>(u8"Inner")));
    profiler.EndScope();
    profiler.EndScope();
    profiler.EndScope(); // nothing open: ignored
    profiler.EndFrame();

    FrameRecord const* frame = profiler.LatestFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->number, 0u);
    ASSERT_EQ(frame->threads.Size(), 1u);
    core::Array<ScopeEvent> const& events = frame->threads[0].events;
    ASSERT_EQ(events.Size(), 2u);
    EXPECT_EQ(Text(profiler.NameOf(events[0].nameId)), "Inner");
    EXPECT_EQ(events[0].depth, 1u);
    EXPECT_EQ(Text(profiler.NameOf(events[1].nameId)), "Outer");
    EXPECT_EQ(events[1].depth, 0u);
    EXPECT_LE(events[1].startTicks, events[0].startTicks);
    EXPECT_GE(events[1].endTicks, events[0].endTicks);
    EXPECT_TRUE(Profiler::Before(events[1], events[0]));
    EXPECT_EQ(profiler.Threads().Size(), 1u);
}

TEST_F(ProfilerTest, SameTextFromAnyAddressOrOverloadHasOneId)
{
    char const first[] = "Render";
    char const second[] = "Render";
    profiler.Arm();
    profiler.BeginFrame();
    profiler.BeginScope(first);
    profiler.EndScope();
    profiler.BeginScope(second);
    profiler.EndScope();
    u32 const id = profiler.InternName(u8"Render");
    profiler.EndFrame();
    core::Array<ScopeEvent> const& events = profiler.LatestFrame()->threads[0].events;
    ASSERT_EQ(events.Size(), 2u);
    EXPECT_EQ(events[0].nameId, id);
    EXPECT_EQ(events[1].nameId, id);
    EXPECT_EQ(profiler.NameCount(), 1u);
}

TEST_F(ProfilerTest, NameInternedOnAnotherThreadIsReadableAfterTheNextFrameEnd)
{
    profiler.BeginFrame();
    u32 id = 0;
    std::thread worker([&] { id = profiler.InternName(u8"Worker.Decode"); });
    worker.join();
    EXPECT_EQ(Text(profiler.NameOf(id)), "");
    profiler.EndFrame();
    EXPECT_EQ(Text(profiler.NameOf(id)), "Worker.Decode");
}

TEST_F(ProfilerTest, FullRingDropsEventsAndCountsThem)
{
    profiler.SetRingCapacity(4, 4);
    profiler.Arm();
    profiler.BeginFrame();
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 6; ++i)
            {
                profiler.BeginScope("Work");
                profiler.EndScope();
            }
        });
    worker.join();
    profiler.EndFrame();
    FrameRecord const* frame = profiler.LatestFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->threads.Size(), 1u);
    EXPECT_EQ(frame->threads[0].events.Size(), 4u);
    EXPECT_EQ(frame->threads[0].dropped, 2u);
}

// A ring of four on the frame thread wraps in the second frame, and a history
// of two hands frame 2 the slot that frame 0 filled with two threads.
TEST_F(ProfilerTest, WrappedRingsKeepCloseOrderAndAReusedSlotHoldsOnlyItsFrame)
{
    profiler.SetRingCapacity(4, 4);
    profiler.SetHistoryLength(2);
    profiler.Arm();
    auto record = [&](std::vector<char const*> const& names)
    {
        for (char const* name : names)
        {
            profiler.BeginScope(name);
            profiler.EndScope();
        }
    };
    auto names = [&](ThreadFrame const& thread)
    {
        std::vector<std::string> out;
        for (ScopeEvent const& event : thread.events)
            out.push_back(Text(profiler.NameOf(event.nameId)));
        return out;
    };

    profiler.BeginFrame();
    record({"S0", "S1", "S2"});
    std::thread worker([&] { record({"W"}); });
    worker.join();
    profiler.EndFrame();
    ASSERT_NE(profiler.Frame(0), nullptr);
    ASSERT_EQ(profiler.Frame(0)->threads.Size(), 2u);

    profiler.BeginFrame();
    record({"S3", "S4", "S5"});
    profiler.EndFrame();
    profiler.BeginFrame();
    record({"S6"});
    profiler.EndFrame();

    FrameRecord const* second = profiler.Frame(1);
    FrameRecord const* third = profiler.Frame(2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(profiler.Frame(0), nullptr);
    ASSERT_EQ(second->threads.Size(), 1u);
    EXPECT_EQ(names(second->threads[0]), (std::vector<std::string>{"S3", "S4", "S5"}));
    EXPECT_EQ(second->threads[0].dropped, 0u);
    ASSERT_EQ(third->threads.Size(), 1u);
    EXPECT_EQ(names(third->threads[0]), (std::vector<std::string>{"S6"}));
    for (ScopeEvent const& event : second->threads[0].events)
    {
        EXPECT_EQ(event.depth, 0u);
        EXPECT_LE(event.startTicks, event.endTicks);
    }
}

// Runs of events from a few to thousands, starting anywhere in a ring of
// 1024: each frame holds exactly the events recorded during it, in order,
// also when the run wraps the ring's end or the slot held more before.
TEST_F(ProfilerTest, EveryRunOfEventsReadsBackWhereverItSitsInTheRing)
{
    profiler.SetRingCapacity(1024, 1024);
    profiler.SetHistoryLength(3);
    profiler.Arm();
    u32 next = 0;
    usize const counts[] = {0, 1, 170, 171, 172, 1000, 3, 1024, 0, 500, 700, 999, 2, 1023, 341, 1024, 5};
    for (usize count : counts)
    {
        u32 const first = next;
        profiler.BeginFrame();
        for (usize i = 0; i < count; ++i)
        {
            ASSERT_TRUE(profiler.BeginScope(next++));
            profiler.EndScope();
        }
        profiler.EndFrame();
        FrameRecord const* frame = profiler.LatestFrame();
        ASSERT_NE(frame, nullptr);
        if (count == 0)
        {
            EXPECT_TRUE(frame->threads.IsEmpty()) << count;
            continue;
        }
        ASSERT_EQ(frame->threads.Size(), 1u) << count;
        core::Array<ScopeEvent> const& events = frame->threads[0].events;
        ASSERT_EQ(events.Size(), count);
        EXPECT_EQ(frame->threads[0].dropped, 0u);
        for (usize i = 0; i < count; ++i)
        {
            ASSERT_EQ(events[i].nameId, first + i) << "run of " << count << ", event " << i;
            EXPECT_EQ(events[i].depth, 0u);
            EXPECT_LE(events[i].startTicks, events[i].endTicks);
        }
    }
}

// Writers record numbered scopes while the frame thread ends frames: every
// scope each writer closed is in exactly one frame or counted as dropped,
// and a writer's scopes read back in the order it closed them.
TEST_F(ProfilerTest, ConcurrentWritersLoseNoScopeAndKeepTheirOrder)
{
    constexpr u32 kWriters = 6;
    constexpr u32 kScopes = 20000;
    profiler.SetRingCapacity(4096, 4096);
    profiler.Arm();
    profiler.BeginFrame();
    std::atomic<u32> finished{0};
    std::vector<std::thread> writers;
    for (u32 w = 0; w < kWriters; ++w)
        writers.emplace_back(
            [&, w]
            {
                for (u32 i = 0; i < kScopes; ++i)
                {
                    profiler.BeginScope((w << 24) | i);
                    profiler.EndScope();
                }
                finished.fetch_add(1);
            });

    std::vector<std::vector<u32>> seen(kWriters);
    // Losses are counted per registered thread: a frame in which a writer
    // lost every scope has no event to tell which writer it was.
    std::map<u32, u64> droppedByThread;
    std::map<u32, u32> writerOfThread;
    bool ordered = true;
    auto harvest = [&]
    {
        profiler.EndFrame();
        FrameRecord const* frame = profiler.LatestFrame();
        ASSERT_NE(frame, nullptr);
        for (ThreadFrame const& thread : frame->threads)
        {
            droppedByThread[thread.thread] += thread.dropped;
            // A writer that lost scopes may show up with no events at all.
            if (thread.events.IsEmpty())
            {
                EXPECT_GT(thread.dropped, 0u);
                continue;
            }
            u32 const writer = thread.events[0].nameId >> 24;
            ASSERT_LT(writer, kWriters);
            auto const known = writerOfThread.emplace(thread.thread, writer).first;
            ASSERT_EQ(known->second, writer) << "thread " << thread.thread;
            for (ScopeEvent const& event : thread.events)
            {
                ASSERT_EQ(event.nameId >> 24, writer);
                u32 const sequence = event.nameId & 0xFFFFFFu;
                if (!seen[writer].empty() && sequence <= seen[writer].back())
                    ordered = false;
                seen[writer].push_back(sequence);
            }
        }
        profiler.BeginFrame();
    };
    while (finished.load() < kWriters)
        harvest();
    for (std::thread& writer : writers)
        writer.join();
    harvest();

    EXPECT_TRUE(ordered);
    std::vector<u64> dropped(kWriters, 0);
    for (auto const& [thread, count] : droppedByThread)
    {
        auto const writer = writerOfThread.find(thread);
        ASSERT_NE(writer, writerOfThread.end()) << "thread " << thread << " lost " << count << " scopes and kept none";
        dropped[writer->second] += count;
    }
    for (u32 w = 0; w < kWriters; ++w)
    {
        EXPECT_EQ(seen[w].size() + dropped[w], kScopes) << "writer " << w;
        if (dropped[w] == 0)
        {
            ASSERT_EQ(seen[w].size(), kScopes);
            EXPECT_EQ(seen[w].back(), kScopes - 1);
        }
    }
}

TEST(ProfilerStaticTest, RoundUpPow2)
{
    struct Case
    {
        u32 value;
        u32 expected;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 4}, Case{4, 4}, Case{65535, 65536}, Case{0xFFFFFFFFu, 1u << 30}})
        EXPECT_EQ(Profiler::RoundUpPow2(c.value), c.expected) << c.value;
}

TEST_F(ProfilerTest, ArmingIsCounted)
{
    profiler.Disarm();
    EXPECT_FALSE(profiler.Armed());
    profiler.Arm();
    profiler.Arm();
    profiler.Disarm();
    EXPECT_TRUE(profiler.Armed());
    profiler.Disarm();
    EXPECT_FALSE(profiler.Armed());
}

TEST_F(ProfilerTest, HistoryKeepsTheLatestFramesOnly)
{
    profiler.SetHistoryLength(3);
    profiler.Arm();
    for (int i = 0; i < 5; ++i)
    {
        profiler.BeginFrame();
        profiler.EndFrame();
    }
    EXPECT_EQ(profiler.OldestKeptFrame(), 2u);
    EXPECT_EQ(profiler.Frame(1), nullptr);
    ASSERT_NE(profiler.Frame(4), nullptr);
    EXPECT_EQ(profiler.Frame(4)->number, 4u);
    EXPECT_EQ(profiler.Frame(5), nullptr);
    profiler.SetHistoryLength(0);
    EXPECT_EQ(profiler.HistoryLength(), 1u);
    EXPECT_FALSE(profiler.HasFrames());
}

TEST_F(ProfilerTest, CountersSetWhileDisarmedAppearInTheFirstRecordedFrame)
{
    u32 const draws = profiler.RegisterCounter(u8"Draws", CounterUnit::Count);
    EXPECT_EQ(profiler.RegisterCounter(u8"Draws", CounterUnit::Bytes), draws);
    EXPECT_EQ(profiler.Counters()[draws].unit, CounterUnit::Count);
    u32 const memory = profiler.RegisterCounter(u8"Buffer memory", CounterUnit::Bytes);
    profiler.SetCounter(memory, 10.0);
    profiler.SetCounter(memory, 64.0);
    profiler.SetCounter(99, 1.0);
    profiler.BeginFrame();
    profiler.EndFrame();

    profiler.Arm();
    profiler.BeginFrame();
    profiler.EndFrame();
    FrameRecord const* frame = profiler.LatestFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->counters.Size(), 1u);
    EXPECT_EQ(frame->counters[0].counter, memory);
    EXPECT_EQ(frame->counters[0].value, 64.0);

    // Reported once: the flag is cleared by the recorded frame.
    profiler.BeginFrame();
    profiler.EndFrame();
    EXPECT_EQ(profiler.LatestFrame()->counters.Size(), 0u);
}

TEST_F(ProfilerTest, GpuPassTimingsJoinTheFrameThatRecordedThemWhileItIsKept)
{
    profiler.SetHistoryLength(3);
    GpuPassEvent const shadow{profiler.InternName(u8"shadow"), 0, 0, 100, 250};
    GpuPassEvent const forward{profiler.InternName(u8"forward"), 0, 0, 250, 900};

    profiler.BeginFrame();
    profiler.EndFrame(); // frame 0, disarmed: not recorded
    profiler.SubmitGpuPasses(0, core::Span<GpuPassEvent const>(&shadow, 1));
    EXPECT_EQ(profiler.Frame(0), nullptr);

    profiler.Arm();
    for (int i = 0; i < 2; ++i) // frames 1 and 2
    {
        profiler.BeginFrame();
        profiler.EndFrame();
    }
    GpuPassEvent const pair[] = {shadow, forward};
    core::Span<GpuPassEvent const> const both(pair, 2);
    profiler.SubmitGpuPasses(1, both);
    profiler.SubmitGpuPasses(1, core::Span<GpuPassEvent const>(&shadow, 1));
    profiler.SubmitGpuPasses(3, both); // not ended yet

    ASSERT_NE(profiler.Frame(1), nullptr);
    core::Array<GpuPassEvent> const& passes = profiler.Frame(1)->gpuPasses;
    ASSERT_EQ(passes.Size(), 3u);
    EXPECT_EQ(Text(profiler.NameOf(passes[0].nameId)), "shadow");
    EXPECT_EQ(Text(profiler.NameOf(passes[1].nameId)), "forward");
    EXPECT_EQ(passes[1].startTicks, 250u);
    EXPECT_EQ(passes[1].endTicks, 900u);
    EXPECT_EQ(passes[2].nameId, shadow.nameId);
    EXPECT_EQ(profiler.Frame(2)->gpuPasses.Size(), 0u);

    // Frame 4 reuses frame 1's slot: its timings go, and late ones for frame 1 are dropped.
    for (int i = 0; i < 2; ++i)
    {
        profiler.BeginFrame();
        profiler.EndFrame();
    }
    profiler.SubmitGpuPasses(1, both);
    ASSERT_NE(profiler.Frame(4), nullptr);
    EXPECT_EQ(profiler.Frame(4)->gpuPasses.Size(), 0u);
    EXPECT_EQ(profiler.Frame(3)->gpuPasses.Size(), 0u);
}

TEST_F(ProfilerTest, AverageFrameTimeCoversTheLatestSixtyFour)
{
    EXPECT_EQ(profiler.AverageFrameMs(), 0.0);
    for (int i = 0; i < 36; ++i)
        profiler.PushFrameTime(100.0);
    for (int i = 0; i < 64; ++i)
        profiler.PushFrameTime(2.0);
    EXPECT_DOUBLE_EQ(profiler.AverageFrameMs(), 2.0);
}

TEST(ScopedProfileTest, GuardOpensAndClosesOnTheGlobalProfiler)
{
    Profiler& global = Profiler::Get();
    global.Arm();
    global.BeginFrame();
    {
        ScopedProfile scope("Test.Guard");
    }
    global.EndFrame();
    global.Disarm();
    FrameRecord const* frame = global.LatestFrame();
    ASSERT_NE(frame, nullptr);
    bool found = false;
    for (ThreadFrame const& thread : frame->threads)
        for (ScopeEvent const& event : thread.events)
            found = found || Text(global.NameOf(event.nameId)) == "Test.Guard";
    EXPECT_TRUE(found);

    // Disarmed, the guard opens nothing and so closes nothing.
    global.BeginFrame();
    {
        ScopedProfile scope("Test.Guard");
    }
    global.EndFrame();
    EXPECT_EQ(global.LatestFrame(), frame);
}

} // namespace
} // namespace foundation::profiler

namespace foundation::profiler
{
namespace
{

TEST(ProfilerJobHooksTest, EveryJobOfTheJobSystemIsTimedAsJob)
{
    Profiler& global = Profiler::Get();
    core::JobSystem jobs(core::DefaultAllocator(), 2);
    global.Arm();
    global.BeginFrame();
    std::atomic<int> ran{0};
    jobs.ParallelFor(
        8, [&](unsigned) { ran.fetch_add(1); }, 1);
    global.EndFrame();
    global.Disarm();
    EXPECT_EQ(ran.load(), 8);
    FrameRecord const* frame = global.LatestFrame();
    ASSERT_NE(frame, nullptr);
    usize jobEvents = 0;
    for (ThreadFrame const& thread : frame->threads)
        for (ScopeEvent const& event : thread.events)
            if (Text(global.NameOf(event.nameId)) == "Job")
                ++jobEvents;
    EXPECT_GE(jobEvents, 1u);
}

} // namespace
} // namespace foundation::profiler
