// The console report of the latest recorded frame.
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Profiler/Profiler.h"

#include "Support/StdText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace foundation::profiler
{
namespace
{

using foundation::testing::Text;

// A newline at the very end of the text adds no empty last line: "a\nb\n" gives two lines. The
// tests below rely on this when they count lines or read the last one.
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The duration as the report prints it.
std::string MsText(u64 start, u64 end)
{
    // Ticks over the tick frequency are seconds, times 1000 milliseconds: at 1,000,000 ticks a
    // second, 2,500 ticks are 2.5. The result is compared as text, so even the last digit has to
    // agree with the report.
    double const ms = double(end - start) / double(core::sys::GetTickFrequency()) * 1000.0;
    return Text(core::Format(u8"{}", ms).View());
}

// Returns the first match in the thread's event order, or null if no scope has that name. The
// pointer leads into the frame's own list, so it is good only as long as that record is.
ScopeEvent const* Find(ThreadFrame const& thread, Profiler const& profiler, char const* name)
{
    for (ScopeEvent const& event : thread.events)
        if (Text(profiler.NameOf(event.nameId)) == name)
            return &event;
    return nullptr;
}

class ProfilerReportTest : public ::testing::Test
{
protected:
    // ASSERT_TRUE returns from this helper alone; the calling test runs on after a failure.
    void Scope(char const* name) { ASSERT_TRUE(profiler.BeginScope(name)); }

    Profiler profiler{core::DefaultAllocator()};
};

TEST_F(ProfilerReportTest, WithoutAFrameTheReportSaysWhy)
{
    EXPECT_EQ(Text(profiler.BuildReport().View()), "=== Profile: not armed ===\n");
    profiler.Arm();
    EXPECT_EQ(Text(profiler.BuildReport().View()), "=== Profile: no frame recorded yet ===\n");
    profiler.BeginFrame();
    profiler.EndFrame();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the times open.
    EXPECT_NE(Text(profiler.BuildReport().View()).rfind("=== Profile: frame 0  ", 0), std::string::npos);
}

TEST_F(ProfilerReportTest, ScopesAreListedInStartOrderIndentedByDepth)
{
    profiler.Arm();
    profiler.BeginFrame();
    Scope("Update");
    Scope("Update.App");
    Scope("Update.App.Script");
    profiler.EndScope();
    profiler.EndScope();
    profiler.EndScope();
    Scope("Render");
    profiler.EndScope();
    profiler.EndFrame();
    // Disarming keeps the history: the frame is still reported.
    profiler.Disarm();

    FrameRecord const& frame = *profiler.LatestFrame();
    ThreadFrame const& thread = frame.threads[0];
    std::vector<std::string> const lines = Lines(Text(profiler.BuildReport().View()));
    auto const line = [&](char const* indent, char const* name)
    {
        ScopeEvent const* event = Find(thread, profiler, name);
        return std::string(indent) + name + ": " + MsText(event->startTicks, event->endTicks) + " ms";
    };
    // The events lie in close order, Script, App, Update, Render, so the report has to sort them
    // by start to give this list. Depth 0 is indented by four spaces and each level adds two.
    std::vector<std::string> const expected = {
        "=== Profile: frame 0  " + Text(core::Format(u8"{} ms (avg {} ms)", frame.Ms(), profiler.AverageFrameMs()).View()) +
            "  4 scopes ===",
        "  [" + Text(profiler.Threads()[thread.thread].name.View()) + "]",
        line("    ", "Update"),
        line("      ", "Update.App"),
        line("        ", "Update.App.Script"),
        line("    ", "Render"),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ProfilerReportTest, DroppedEventsAreCountedOnTheThreadLineAndGpuPassesFollowUnindented)
{
    // The worker's ring holds 2 scopes, so its 5 leave 2 kept and 3 dropped.
    profiler.SetRingCapacity(2, 2);
    profiler.Arm();
    profiler.BeginFrame();
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 5; ++i)
            {
                profiler.BeginScope("Work");
                profiler.EndScope();
            }
        });
    // Joined before the frame ends, so that all five scopes fall into frame 0.
    worker.join();
    profiler.EndFrame();
    // The pass lasts a 500th of a second, 2 ms; its start at 100 must not count towards the
    // duration.
    GpuPassEvent const pass{profiler.InternName(u8"forward"), 3, 0, 100, 100 + core::sys::GetTickFrequency() / 500};
    profiler.SubmitGpuPasses(0, core::Span<GpuPassEvent const>(&pass, 1));

    std::vector<std::string> const lines = Lines(Text(profiler.BuildReport().View()));
    // Header, thread line, two kept scopes, GPU line and one pass.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[0].find("  2 scopes ==="), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "  [" + Text(profiler.Threads()[profiler.LatestFrame()->threads[0].thread].name.View()) +
                            "] (3 dropped)");
    EXPECT_EQ(lines[2].rfind("    Work: ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("    Work: ", 0), 0u);
    EXPECT_EQ(lines[4], "  [GPU]");
    EXPECT_EQ(lines[5], "    forward: 2 ms");
}

// A frame whose GPU timings came back with no pass still says so: the GPU
// line follows whether timings arrived, not whether any pass was timed.
TEST_F(ProfilerReportTest, GpuTimingsWithoutPassesStillPrintTheGpuLine)
{
    profiler.Arm();
    profiler.BeginFrame();
    profiler.EndFrame();
    std::vector<std::string> lines = Lines(Text(profiler.BuildReport().View()));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  [GPU]"), 0) << "no timings arrived";
    // An empty span still sets hasGpu, and that flag alone brings the line.
    profiler.SubmitGpuPasses(0, core::Span<GpuPassEvent const>());
    ASSERT_TRUE(profiler.LatestFrame()->hasGpu);
    lines = Lines(Text(profiler.BuildReport().View()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "  [GPU]");
}

} // namespace
} // namespace foundation::profiler
