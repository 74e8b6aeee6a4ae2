/*
 * Tests how a render graph reports the GPU time and pipeline statistics of its passes, and their
 * CPU scopes, to the process-wide profiler. A test runs frames on a recording device, whose log
 * and settable timestamps stand in for a GPU, and then reads the profiler's frame records. Each
 * graph frame is nested inside a profiler frame, and the profiler frame number is the key for
 * looking up results later. GPU events arrive late: a frame recorded with one slot index is read
 * back when that index is begun again, so many tests run extra, often empty, frames before they
 * check. CPU scopes can be read as soon as the frame ends.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/Profiler.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace foundation::rendergraph
{
namespace
{

using Lines = std::vector<std::string>;
using profiler::GpuPassEvent;
using rhi::LoadOp;
using rhi::ResourceState;
using rhi::StoreOp;
using testing::Text;

// On the process profiler, which the graph times into; armed for the test only.
class GpuTiming : public ::testing::Test
{
protected:
    GpuTiming()
    {
        // Timestamps and calibration are on and pipeline statistics are off. Tests that need
        // another mix call this again before their first frame.
        device.EnableTimestamps(true, false, true);
        profiler.Arm();
    }
    ~GpuTiming() override
    {
        // Loops until the profiler reports itself disarmed, so the shared profiler does not stay
        // armed for later tests however often a test armed it. A test that has already disarmed it
        // skips the loop.
        while (profiler.Armed())
            profiler.Disarm();
    }

    // One profiler frame of `passes` compute passes; its profiler frame number.
    u64 Frame(int index, int passes)
    {
        // The profiler frame opens before the graph frame and closes after it, so everything the
        // graph reports falls under the number read here.
        profiler.BeginFrame();
        u64 const number = profiler.CurrentFrameNumber();
        graph.BeginFrame(index);
        for (int p = 0; p < passes; ++p)
        {
            // This string dies at the end of the iteration, before Execute runs, yet tests later
            // compare the recorded names. The graph therefore must not depend on these bytes after
            // the pass has been added.
            std::string const name = "pass " + std::to_string(p);
            PassBuilder(*graph.AddPass(
                            core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(name.data()), name.size()),
                            RGPassType::Compute))
                .NeverCull()
                .SetComputeExecute([](rhi::ComputePassEncoder&) {});
        }
        EXPECT_EQ(graph.Execute(&encoder), 0);
        graph.EndFrame();
        profiler.EndFrame();
        return number;
    }

    // Copies the events out of the record. An empty result means either that the profiler has no
    // record for this frame or that no GPU events have been collected for it yet.
    std::vector<GpuPassEvent> GpuEvents(u64 frame) const
    {
        profiler::FrameRecord const* record = profiler.Frame(frame);
        if (record == nullptr)
            return {};
        return std::vector<GpuPassEvent>(record->gpuPasses.begin(), record->gpuPasses.end());
    }

    // CPU scopes of the frame by name.
    std::map<std::string, int> Scopes(u64 frame) const
    {
        // Sums over all threads of the record, so a name that occurs twice, on one thread or on
        // two, counts 2. A frame without a record gives an empty map.
        std::map<std::string, int> scopes;
        if (profiler::FrameRecord const* record = profiler.Frame(frame))
            for (profiler::ThreadFrame const& thread : record->threads)
                for (profiler::ScopeEvent const& event : thread.events)
                    ++scopes[Text(profiler.NameOf(event.nameId))];
        return scopes;
    }

    profiler::Profiler& profiler = profiler::Profiler::Get();
    // The encoder and the graph are built on the device, so it must be declared before them.
    // Members are destroyed in reverse order, which lets the graph release its resources while the
    // device still exists.
    testing::RecordingDevice device;
    testing::RecordingEncoder encoder{device};
    RenderGraph graph{core::DefaultAllocator(), &device};
};

// Random frames whose passes run in an order of their dependencies, some
// skipped by their condition: each frame's events, collected when its slot
// comes round again, name the first 256 passes that ran, in the order their
// callbacks ran, one after another on the GPU clock.
TEST_F(GpuTiming, RandomFramesReportTheirPassesInTheOrderTheyRan)
{
    // The fixed seed makes every run produce the same frames, so a failure can be repeated.
    std::mt19937 random(11);
    std::map<u64, std::vector<std::string>> ran;
    std::vector<u64> frames;
    for (int f = 0; f < 60; ++f)
    {
        profiler.BeginFrame();
        u64 const number = profiler.CurrentFrameNumber();
        frames.push_back(number);
        // Alternating 0 and 1 gives two slots, so the events of frame f are collected when frame f
        // + 2 begins.
        graph.BeginFrame(f % 2);
        // About one frame in five gets 250 to 269 passes, which straddles the limit of 256 timed
        // passes. The others get 0 to 11, so empty frames are covered too.
        int const passes = random() % 5 == 0 ? 250 + static_cast<int>(random() % 20) : static_cast<int>(random() % 12);
        // The callbacks keep this reference until Execute. Inserting into a std::map does not move
        // its existing elements, so later frames leave it valid.
        std::vector<std::string>& order = ran[number];
        for (int p = 0; p < passes; ++p)
        {
            std::string const name = "random " + std::to_string(p);
            PassBuilder pass(*graph.AddPass(
                core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(name.data()), name.size()),
                RGPassType::Compute));
            pass.NeverCull().SetComputeExecute([&order, name](rhi::ComputePassEncoder&) { order.push_back(name); });
            // Only on earlier passes: no cycle, but an order that differs from the declaration's.
            if (p > 0 && random() % 3 == 0)
                pass.DependsOn(static_cast<PassHandle>(random() % p));
            // One pass in five gets a condition, and about half of those are skipped. A skipped
            // pass never runs its callback, so it is missing from the expected order and must
            // produce no event.
            if (random() % 5 == 0)
                pass.EnableIf([skip = random() % 2 == 0] { return !skip; });
        }
        ASSERT_EQ(graph.Execute(&encoder), 0);
        graph.EndFrame();
        profiler.EndFrame();
    }
    // The last two frames' slots have not come round again.
    for (usize i = 0; i + 2 < frames.size(); ++i)
    {
        std::vector<std::string> const& order = ran[frames[i]];
        std::vector<GpuPassEvent> const events = GpuEvents(frames[i]);
        // With 265 passes run, for example, 256 events are expected; with 7 run, all 7 are.
        usize const timed = std::min<usize>(order.size(), 256);
        ASSERT_EQ(events.size(), timed) << "frame " << i;
        for (usize k = 0; k < timed; ++k)
        {
            EXPECT_EQ(Text(profiler.NameOf(events[k].nameId)), order[k]) << "frame " << i << " event " << k;
            EXPECT_LT(events[k].startTicks, events[k].endTicks) << "frame " << i << " event " << k;
            if (k > 0)
            {
                // Passes may touch but not overlap: one may start on the very tick at which the
                // previous one ended.
                EXPECT_LE(events[k - 1].endTicks, events[k].startTicks) << "frame " << i << " event " << k;
            }
        }
    }
}

// Each timed pass takes two timestamps, so 256 passes fill queries 0 to 511 and the other 44 of
// the 300 write none. All 512 are resolved with a single call.
TEST_F(GpuTiming, OnlyTheFirst256PassesAreTimedButEveryPassIsAScope)
{
    u64 const frame = Frame(0, 300);
    Lines const writes = device.Lines("WriteTimestamp RG_Profiler_Timestamps");
    ASSERT_EQ(writes.size(), 512u);
    EXPECT_EQ(writes.back(), "WriteTimestamp RG_Profiler_Timestamps 511");
    EXPECT_EQ(device.Lines("ResolveQuerySet"),
              Lines{"ResolveQuerySet RG_Profiler_Timestamps 0 512 RG_Profiler_Readback"});
    std::map<std::string, int> const scopes = Scopes(frame);
    int passScopes = 0;
    // Comparing rfind at position 0 is a prefix test, so scopes that are not named after a pass of
    // this frame are left out of the sum.
    for (auto const& [name, count] : scopes)
        passScopes += name.rfind("pass ", 0) == 0 ? count : 0;
    EXPECT_EQ(passScopes, 300);

    // Slot 1 and then slot 0 again: the second of these frames collects the events of the 300-pass
    // frame.
    Frame(1, 0);
    Frame(0, 0);
    EXPECT_EQ(GpuEvents(frame).size(), 256u);
}

TEST_F(GpuTiming, FrameTimingsArriveWhenTheirSlotComesRoundAgain)
{
    u64 const first = Frame(0, 2);
    u64 const second = Frame(1, 1);
    EXPECT_TRUE(GpuEvents(first).empty());
    Frame(0, 1); // collects the first frame's slot
    std::vector<GpuPassEvent> const events = GpuEvents(first);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Text(profiler.NameOf(events[0].nameId)), "pass 0");
    EXPECT_EQ(Text(profiler.NameOf(events[1].nameId)), "pass 1");
    EXPECT_EQ(events[0].depth, 0u);
    EXPECT_EQ(events[0].queue, 0u);
    EXPECT_FALSE(events[0].hasStatistics);
    EXPECT_LT(events[0].startTicks, events[0].endTicks);
    EXPECT_LE(events[0].endTicks, events[1].startTicks);
    // The second frame used slot 1, which has not been begun again yet. The next call does that,
    // and its single event appears.
    EXPECT_TRUE(GpuEvents(second).empty());
    Frame(1, 0);
    EXPECT_EQ(GpuEvents(second).size(), 1u);
}

TEST_F(GpuTiming, TicksAreScaledByThePeriodFromTheCalibrationPoint)
{
    // A period of 2.5 ns per device tick turns the 10-tick gap into 25 ns. The expected value is
    // that duration converted to the system's tick frequency, since events are stored in CPU ticks
    // rather than device ticks.
    device.timestampPeriod = 2.5f;
    u64 const frame = Frame(0, 1);
    Frame(1, 0);
    Frame(0, 0);
    std::vector<GpuPassEvent> const events = GpuEvents(frame);
    ASSERT_EQ(events.size(), 1u);
    // Consecutive timestamps of the device are 10 ticks apart: 25 ns.
    EXPECT_EQ(events[0].endTicks - events[0].startTicks, 25u * core::sys::GetTickFrequency() / 1000000000u);
}

TEST_F(GpuTiming, ZeroAndBackwardTimestampPairsAreDropped)
{
    u64 const frame = Frame(0, 0);
    (void)frame;
    // The three passes read these as begin and end pairs. (0, 5) is dropped for its zero, (7, 7)
    // is kept as an event of no length, and (9, 8) is dropped because it ends before it starts.
    // Only "pass 1" remains.
    device.scriptedTimestamps = {0, 5, 7, 7, 9, 8};
    u64 const timed = Frame(1, 3);
    Frame(0, 0);
    Frame(1, 0);
    std::vector<GpuPassEvent> const events = GpuEvents(timed);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Text(profiler.NameOf(events[0].nameId)), "pass 1");
    EXPECT_EQ(events[0].startTicks, events[0].endTicks);
}

TEST_F(GpuTiming, PipelineStatisticsAreDecodedPerPass)
{
    // The graph already exists here but has not begun a frame, so the test relies on it looking at
    // the device's abilities no earlier than that.
    device.EnableTimestamps(true, true, true);
    u64 const frame = Frame(0, 2);
    // Two sets exist after a single frame, so the sets for both slots are created together rather
    // than when each slot is first used.
    EXPECT_EQ(device.Lines("CreateQuerySet RG_Profiler_Statistics"),
              (Lines{"CreateQuerySet RG_Profiler_Statistics 256", "CreateQuerySet RG_Profiler_Statistics 256"}));
    EXPECT_EQ(device.Lines("BeginPipelineStatisticsQuery").size(), 2u);
    Frame(1, 0);
    Frame(0, 0);
    std::vector<GpuPassEvent> const events = GpuEvents(frame);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].hasStatistics);
    // The second pass is the one checked, so its counts have to be read from beyond the first
    // query's result.
    EXPECT_EQ(events[1].inputAssemblyVertices, 2u);
    EXPECT_EQ(events[1].computeShaderInvocations, 12u);
}

// Without inherited queries no statistics query may be open while a pass
// executes bundles: such a pass gets an empty query and no counts.
TEST_F(GpuTiming, ABundlePassIsCountedOnlyWhereQueriesMayOutliveBundles)
{
    // Each case gets its own device, encoder and graph, so the log searched below holds the lines
    // of one setting only. The profiler is still the shared one.
    for (bool const inherited : {false, true})
    {
        testing::RecordingDevice bundling;
        bundling.EnableTimestamps(true, true, true);
        bundling.EnableInheritedQueries(inherited);
        testing::RecordingEncoder commands{bundling};
        testing::CallerTextures owned{bundling};
        RenderGraph frames{core::DefaultAllocator(), &bundling};
        rhi::RenderBundle bundle;
        u64 timed = 0;
        // The first frame records the passes, the second moves to the other slot, and the third
        // returns to slot 0 and collects the timings.
        for (int index : {0, 1, 0})
        {
            profiler.BeginFrame();
            // Zero means that no frame has been noted yet, so only the first frame's number is
            // kept.
            if (timed == 0)
                timed = profiler.CurrentFrameNumber();
            frames.BeginFrame(index);
            // The third frame has index 0 as well. Comparing the frame number keeps it empty, so
            // the passes are declared once.
            if (index == 0 && profiler.CurrentFrameNumber() == timed)
            {
                rhi::TextureView* view = nullptr;
                rhi::Texture* texture = owned.Make(u8"back", 64, 64, 1, &view);
                RGHandle const back = frames.ImportTarget(u8"back", texture, view, ResourceState::Present, ResourceState::Undefined);
                PassBuilder(*frames.AddPass(u8"bundled", RGPassType::Render))
                    .SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store)
                    .SetBundleExecute([&](rhi::CommandEncoder&, core::Array<rhi::RenderBundle*>& out) { out.PushBack(&bundle); });
                PassBuilder(*frames.AddPass(u8"plain", RGPassType::Compute)).NeverCull().SetComputeExecute([](rhi::ComputePassEncoder&) {});
            }
            EXPECT_EQ(frames.Execute(&commands), 0);
            frames.EndFrame();
            profiler.EndFrame();
        }
        // Gives the position of the first matching log line, or the size of the log when there is
        // none. The assertion below uses this to prove that the bundle was executed before any
        // order is compared.
        auto const at = [&](std::string const& line)
        { return std::find(bundling.log.begin(), bundling.log.end(), line) - bundling.log.begin(); };
        ASSERT_LT(at("ExecuteBundles 1"), static_cast<std::ptrdiff_t>(bundling.log.size()));
        // Query 0 belongs to the bundled pass. With inherited queries it stays open across the
        // bundles; without them it must be closed before they execute.
        if (inherited)
            EXPECT_GT(at("EndPipelineStatisticsQuery RG_Profiler_Statistics 0"), at("ExecuteBundles 1"));
        else
            EXPECT_LT(at("EndPipelineStatisticsQuery RG_Profiler_Statistics 0"), at("ExecuteBundles 1"));
        std::vector<GpuPassEvent> const events = GpuEvents(timed);
        ASSERT_EQ(events.size(), 2u) << inherited;
        // Both passes are timed in either case. Only the bundled pass loses its counts when
        // queries are not inherited; the compute pass after it keeps them.
        EXPECT_EQ(events[0].hasStatistics, inherited);
        EXPECT_TRUE(events[1].hasStatistics);
    }
}

// Three ways in which GPU timing is unavailable. In each of them the frames must still execute and
// the CPU scopes must still be recorded.
TEST_F(GpuTiming, WithoutTimestampsOrWhenCreationFailsOnlyCpuScopesRemain)
{
    struct Case
    {
        char const* name;
        bool timestamps;
        bool failQuerySets;
        bool hasQueue;
    };
    Case const cases[] = {
        {"no timestamps", false, false, true}, {"query sets fail", true, true, true}, {"no queue", true, false, false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing::RecordingDevice plain;
        plain.EnableTimestamps(c.timestamps, false, true);
        plain.failQuerySets = c.failQuerySets;
        plain.hasQueue = c.hasQueue;
        testing::RecordingEncoder commands(plain);
        RenderGraph timed(core::DefaultAllocator(), &plain);
        for (int frame = 0; frame < 3; ++frame)
        {
            profiler.BeginFrame();
            u64 const number = profiler.CurrentFrameNumber();
            timed.BeginFrame(frame);
            PassBuilder(*timed.AddPass(u8"cpu only", RGPassType::Compute)).NeverCull();
            EXPECT_EQ(timed.Execute(&commands), 0);
            timed.EndFrame();
            profiler.EndFrame();
            // Looking up a missing name in the returned map gives 0, so a lost scope fails here as
            // a count mismatch.
            EXPECT_EQ(Scopes(number)["cpu only"], 1);
        }
        // There must be no GPU profiler left, and no query sets or buffers either, even where
        // creation began and failed.
        EXPECT_EQ(timed.GpuProfiler(), nullptr);
        EXPECT_TRUE(plain.Lines("WriteTimestamp").empty());
        EXPECT_EQ(plain.liveQuerySets, 0);
        EXPECT_EQ(plain.liveBuffers, 0);
        // One attempt only.
        EXPECT_LE(plain.Lines("CreateQuerySet").size(), 1u);
    }
}

// When the device cannot calibrate, the GPU clock is tied to the CPU clock by submitting a single
// timestamp. The temporary objects for this are destroyed again at once, and the second frame
// reuses the result.
TEST_F(GpuTiming, WithoutCalibratedTimestampsOneSyncPointIsTaken)
{
    device.EnableTimestamps(true, false, false);
    Frame(0, 1);
    Frame(1, 1);
    Lines const expected{"CreateQuerySet RG_Profiler_Sync 1",
                         "CreateBuffer RG_Profiler_Readback 8",
                         "CreateCommandPool",
                         "CreateFence",
                         "ResetQuerySet RG_Profiler_Sync 0 1",
                         "WriteTimestamp RG_Profiler_Sync 0",
                         "ResolveQuerySet RG_Profiler_Sync 0 1 RG_Profiler_Readback",
                         "Finish",
                         "QueueWaitIdle",
                         "Submit 1 signal 1",
                         "DestroyFence",
                         "DestroyCommandPool",
                         "DestroyBuffer RG_Profiler_Readback",
                         "DestroyQuerySet RG_Profiler_Sync"};
    Lines sync;
    bool inside = false;
    // Cuts out the stretch of the log from the creation of the sync query set to its destruction,
    // both included. Any extra or reordered device call between them makes the comparison fail.
    for (std::string const& line : device.log)
    {
        inside = inside || line == expected.front();
        if (inside)
            sync.push_back(line);
        if (line == expected.back())
            break;
    }
    EXPECT_EQ(sync, expected);
    EXPECT_EQ(device.Lines("CreateQuerySet RG_Profiler_Sync").size(), 1u);
    EXPECT_TRUE(device.Lines("CalibrateTimestamps").empty());
    // One reset for each of the two frames shows that normal pass timing goes on after the sync
    // point.
    EXPECT_EQ(device.Lines("ResetQuerySet RG_Profiler_Timestamps").size(), 2u);
}

// A frame without a calibration writes no timestamps at all. The failure is not remembered: the
// next frame tries again and times its pass with two writes.
TEST_F(GpuTiming, AFailedCalibrationLeavesTheFrameUntimed)
{
    device.calibrationWorks = false;
    Frame(0, 1);
    EXPECT_EQ(device.Lines("CalibrateTimestamps").size(), 1u);
    EXPECT_TRUE(device.Lines("WriteTimestamp").empty());
    device.calibrationWorks = true;
    Frame(1, 1);
    EXPECT_EQ(device.Lines("WriteTimestamp").size(), 2u);
    // Within a second of the last pair no new one is taken.
    Frame(0, 1);
    // One failed attempt and one successful one; the third frame adds none.
    EXPECT_EQ(device.Lines("CalibrateTimestamps").size(), 2u);
}

// Disarming falls between recording a frame and collecting it. The later frame on slot 0 must
// still deliver the first frame's event, although it is not timed itself.
TEST_F(GpuTiming, DisarmingStopsTimingButResolvedFramesAreStillCollected)
{
    u64 const frame = Frame(0, 1);
    profiler.Disarm();
    Frame(1, 1);
    Frame(0, 1);
    // The one reset comes from the first frame; neither of the two disarmed frames touched the
    // timestamp queries.
    EXPECT_EQ(device.Lines("ResetQuerySet RG_Profiler_Timestamps").size(), 1u);
    profiler.Arm();
    EXPECT_EQ(GpuEvents(frame).size(), 1u);
}

// Asking for the same text again, even in a later profiler frame, must return the same id and add
// no entry to the profiler's name table. Otherwise the table would grow with every frame.
TEST(ProfileNames, TheSameNameKeepsItsIdAcrossFrames)
{
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.BeginFrame();
    ProfileNames names(core::DefaultAllocator());
    u32 const first = names.NameFor(u8"shadow cascade 0");
    // Taken after the first lookup, so the count already includes that name and any increase would
    // come from the repeated one.
    u32 const count = profiler.NameCount();
    profiler.EndFrame();
    profiler.BeginFrame();
    EXPECT_EQ(names.NameFor(u8"shadow cascade 0"), first);
    EXPECT_EQ(profiler.NameCount(), count);
    EXPECT_NE(names.NameFor(u8"shadow cascade 1"), first);
    EXPECT_EQ(Text(profiler.NameOf(first)), "shadow cascade 0");
    profiler.EndFrame();
}

} // namespace
} // namespace foundation::rendergraph
