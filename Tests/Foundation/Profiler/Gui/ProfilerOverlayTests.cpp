/*
 * Feeds the overlay hand-made frames and checks the text, graph points, lists and panel geometry
 * it derives from them. A test fills the rig's source, and Show then joins overlay, focus and
 * source; from there the results are read back through the overlay's accessors. The data reaches
 * the overlay through the focus, never directly from the source. Expected values are exact, so a
 * change to rounding, to the panel's metrics or to the number of frames kept shows up here.
 */
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"

#include "../Fixtures/FixedSource.h"

#include <gtest/gtest.h>

namespace foundation::profiler::gui::testing
{
namespace
{

using profiler::testing::FixedSource;
using profiler::testing::Scope;

// Ticks are microseconds.
struct OverlayRig
{
    FixedSource source;
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<ProfilerOverlay> overlay = core::MakeRef<ProfilerOverlay>(core::DefaultAllocator());

    // One million ticks per second, so a frame of 16000 ticks reads as 16 ms.
    OverlayRig() { source.frequency = 1000000; }

    // Frames start 100000 ticks apart, so they do not overlap as long as they are shorter than 100
    // ms. Frame 3 with 16670 runs from 300000 to 316670.
    FrameRecord& Frame(u64 number, u64 microseconds)
    {
        return source.AddFrame(number, number * 100000, number * 100000 + microseconds);
    }

    void Show(float width = 400.0f, float height = 600.0f)
    {
        overlay->SetSize(core::Float2{width, height});
        overlay->SetProfileFocus(focus);
        focus->SetSource(&source);
    }

    // The index must be below the number of stat lines: 0 is the CPU line, 1 the GPU line and 2
    // the frame rate. With no frames there are no lines to index.
    std::string Line(usize i) const
    {
        core::StringView const line = overlay->StatLines()[i].View();
        return std::string(reinterpret_cast<char const*>(line.Data()), line.Size());
    }
};

TEST(ProfilerOverlay, TheGraphShowsTheNewest120FramesEndingAtTheRightEdge)
{
    struct Case
    {
        u64 frames;
        usize points;
        char const* rate;
    };
    // 1000 / 16.667 is 59.99, which is shown as 60. The second case has more frames than the graph
    // holds, so both the points and the rate cover the last 120.
    for (Case const c : {Case{10, 10, "60 fps over 10 frames"}, Case{500, 120, "60 fps over 120 frames"}})
    {
        OverlayRig rig;
        for (u64 f = 1; f <= c.frames; ++f)
            rig.Frame(f, 16667);
        rig.Show();
        ASSERT_EQ(rig.overlay->CpuPoints().Size(), c.points) << c.frames;
        // 400 wide: a 360 panel, 344 inside.
        EXPECT_FLOAT_EQ(rig.overlay->CpuPoints()[c.points - 1].x, 344.0f);
        // 120 points have 119 gaps between them, and the spacing stays the same when there are
        // fewer. Ten points therefore start at 344 - 9 * 344 / 119, about 318, and 120 points
        // start at 0.
        EXPECT_FLOAT_EQ(rig.overlay->CpuPoints()[0].x, 344.0f - static_cast<float>(c.points - 1) * 344.0f / 119.0f);
        EXPECT_EQ(rig.Line(2), c.rate);
        EXPECT_EQ(rig.Line(1), "GPU  no timings");
        EXPECT_TRUE(rig.overlay->GpuPoints().IsEmpty());
    }
}

TEST(ProfilerOverlay, SummaryLinesAreExact)
{
    OverlayRig rig;
    rig.Frame(1, 16000);
    rig.Frame(2, 18000);
    FrameRecord& last = rig.Frame(3, 16670);
    last.hasGpu = true;
    last.gpuPasses.PushBack(GpuPassEvent{rig.source.Name("Shadows"), 0, 0, 300000, 301000});
    last.gpuPasses.PushBack(GpuPassEvent{rig.source.Name("Lighting"), 0, 0, 301500, 303500});
    rig.Show();
    // The first figure is the newest frame. In order the three are 16.0, 16.67 and 18.0, so the
    // median is 16.67, rounded to 16.7.
    EXPECT_EQ(rig.Line(0), "CPU  16.67 ms   min 16.0  med 16.7  max 18.0");
    // GPU time runs from the start of the first pass to the end of the last: 303500 - 300000 is
    // 3.5 ms. Adding up the passes would give 3.0 and miss the 0.5 ms gap between them.
    EXPECT_EQ(rig.Line(1), "GPU  3.50 ms   min 3.5  med 3.5  max 3.5");
    // Frames without GPU data add no point, so one frame supplies min, median and max alike.
    ASSERT_EQ(rig.overlay->GpuPoints().Size(), 1u);
    ASSERT_EQ(rig.overlay->Passes().Size(), 2u);
    // Lighting takes 2 ms and Shadows 1 ms; the longer pass comes first although it was added
    // second.
    EXPECT_EQ(rig.overlay->Passes()[0].name.View(), core::StringView(u8"Lighting"));
}

// The rate is derived from the mean frame time, so frames without length need a defined result
// instead of a division by zero.
TEST(ProfilerOverlay, AMeanOfZeroGivesNoFrameRate)
{
    OverlayRig rig;
    rig.Frame(1, 0);
    rig.Frame(2, 0);
    rig.Show();
    EXPECT_EQ(rig.Line(2), "0 fps over 2 frames");
}

TEST(ProfilerOverlay, TheScaleDoublesFrom20To10240)
{
    struct Case
    {
        float peak;
        float scale;
    };
    // A peak equal to a step stays on it, and 21 moves on to 40. Nine doublings of 20 give 10240,
    // where the scale stops even for a peak of 50000.
    for (Case const c : {Case{0, 20}, Case{19, 20}, Case{20, 20}, Case{21, 40}, Case{50000, 10240}})
        EXPECT_EQ(ProfilerOverlay::ScaleFor(c.peak), c.scale) << c.peak;
    OverlayRig rig;
    rig.Frame(1, 21000);
    rig.Show();
    EXPECT_EQ(rig.overlay->ScaleMs(), 40.0f);
    // At a scale of 40, half the scale lies at y 32, so the plot is 64 high with 0 at its top. 80
    // ms would land at -64 and is held at the top edge.
    EXPECT_FLOAT_EQ(rig.overlay->YOf(20.0f), 32.0f);
    EXPECT_FLOAT_EQ(rig.overlay->YOf(80.0f), 0.0f);
}

TEST(ProfilerOverlay, PanelHeightFollowsCounterLines)
{
    struct Case
    {
        u32 counters;
        float height;
    };
    // Counters sit two to a row and a row adds 15. The space of the first row is kept even with no
    // counters, which is why 0, 1 and 2 give the same height.
    for (Case const c : {Case{0, 359}, Case{1, 359}, Case{2, 359}, Case{3, 374}, Case{4, 374}})
    {
        OverlayRig rig;
        FrameRecord& frame = rig.Frame(1, 1000);
        for (u32 i = 0; i < c.counters; ++i)
        {
            // Values refer to counters by index, so adding one counter per pass keeps the index
            // and i in step.
            rig.source.AddCounter("C" + std::to_string(i), CounterUnit::Count);
            frame.counters.PushBack(CounterValue{i, 1.0});
        }
        rig.Show();
        EXPECT_EQ(rig.overlay->Counters().Size(), c.counters);
        EXPECT_EQ(rig.overlay->PanelHeight(), c.height) << c.counters;
    }
}

TEST(ProfilerOverlay, CornersPlaceThePanel)
{
    struct Case
    {
        OverlayCorner corner;
        float x;
        float y;
    };
    OverlayRig rig;
    // In a 300 wide area the panel shrinks to 300 - 2 * 8 = 284, so left and right corners share x
    // 8. The bottom corners give y = 500 - 8 - 359 = 133.
    for (Case const c : {Case{OverlayCorner::BottomLeft, 8, 133}, Case{OverlayCorner::TopLeft, 8, 8},
                         Case{OverlayCorner::TopRight, 8, 8}, Case{OverlayCorner::BottomRight, 8, 133}})
    {
        rig.overlay->SetCorner(c.corner);
        foundation::gui::Rect const panel = rig.overlay->PanelIn(foundation::gui::Rect{0, 0, 300, 500});
        EXPECT_EQ(panel.width, 284.0f);
        EXPECT_EQ(panel.x, c.x);
        EXPECT_EQ(panel.y, c.y);
    }
    // Too small for the height: the panel overflows downwards, never above.
    rig.overlay->SetCorner(OverlayCorner::BottomRight);
    // The bottom corner would give 20 + 100 - 8 - 359 = -247, so y is held at the area's top,
    // without the margin. The wide area also lets the right corner differ from the left.
    foundation::gui::Rect const small = rig.overlay->PanelIn(foundation::gui::Rect{10, 20, 1000, 100});
    EXPECT_EQ(small.y, 20.0f);
    EXPECT_EQ(small.x, 10.0f + 1000.0f - 8.0f - 360.0f);
}

TEST(ProfilerOverlay, TopListsShareTheFirstRowAndCountersPickTheirValue)
{
    OverlayRig rig;
    rig.source.AddThreadInfo("Main");
    rig.source.AddCounter("GPU memory used", CounterUnit::Bytes);
    rig.source.AddCounter("Draws", CounterUnit::Count);
    // Has no value in either frame and so gets no line: two counters are listed, not three.
    rig.source.AddCounter("Never", CounterUnit::Count);
    u32 const a = rig.source.Name("A");
    u32 const b = rig.source.Name("B");
    u32 const c = rig.source.Name("C");
    for (u64 f = 1; f <= 2; ++f)
    {
        FrameRecord& frame = rig.Frame(f, 16000);
        u64 const t = frame.startTicks;
        ThreadFrame& thread = FixedSource::AddThread(frame, 0);
        // Added from shortest to longest, so the order checked below must come from sorting.
        thread.events.PushBack(Scope(c, 0, t, t + 1000));
        thread.events.PushBack(Scope(b, 0, t + 1000, t + 3000));
        thread.events.PushBack(Scope(a, 0, t + 3000, t + 7000));
        // The byte counter shows the second frame's 1 MiB, not the mean of 1.5 MiB. The count
        // below is averaged instead: (4 + 8) / 2 is 6.
        frame.counters.PushBack(CounterValue{0, f == 1 ? 2097152.0 : 1048576.0});
        frame.counters.PushBack(CounterValue{1, f == 1 ? 4.0 : 8.0});
    }
    rig.Show();
    ASSERT_EQ(rig.overlay->Scopes().Size(), 3u);
    EXPECT_EQ(rig.overlay->Scopes()[0].name.View(), core::StringView(u8"A"));
    // Shares are relative to the first row, not to the frame: 4, 2 and 1 ms give 1, 0.5 and 0.25.
    EXPECT_FLOAT_EQ(rig.overlay->Scopes()[0].share, 1.0f);
    EXPECT_FLOAT_EQ(rig.overlay->Scopes()[1].share, 0.5f);
    EXPECT_FLOAT_EQ(rig.overlay->Scopes()[2].share, 0.25f);
    // Milliseconds per frame: A takes 4 ms in both frames, and the sum would be 8.
    EXPECT_FLOAT_EQ(rig.overlay->Scopes()[0].ms, 4.0f);
    ASSERT_EQ(rig.overlay->Counters().Size(), 2u);
    EXPECT_EQ(rig.overlay->Counters()[0].value.View(), core::StringView(u8"1.0 MiB"));
    EXPECT_EQ(rig.overlay->Counters()[1].name.View(), core::StringView(u8"Draws"));
    EXPECT_EQ(rig.overlay->Counters()[1].value.View(), core::StringView(u8"6"));
}

TEST(ProfilerOverlay, WithoutASourceEverythingIsEmpty)
{
    OverlayRig rig;
    rig.overlay->SetSize(core::Float2{400, 600});
    // Refreshing before a focus is set must work and leave the smallest scale and the smallest
    // panel height. Show then adds a source that has no frames, which gives no lines either.
    rig.overlay->Refresh();
    EXPECT_TRUE(rig.overlay->StatLines().IsEmpty());
    EXPECT_TRUE(rig.overlay->CpuPoints().IsEmpty());
    EXPECT_EQ(rig.overlay->ScaleMs(), 20.0f);
    EXPECT_EQ(rig.overlay->PanelHeight(), 359.0f);
    rig.Show();
    EXPECT_TRUE(rig.overlay->StatLines().IsEmpty());
}

TEST(ProfilerOverlay, ItIsATaggedInertWidgetWithItsOwnParts)
{
    OverlayRig rig;
    EXPECT_EQ(rig.overlay->GetTag(), core::StringView(u8"profileroverlay"));
    EXPECT_FALSE(rig.overlay->IsHitTestVisible());
    core::Array<core::String> parts(core::DefaultAllocator());
    rig.overlay->CollectStyleParts(parts);
    ASSERT_EQ(parts.Size(), 15u);
    // Fixed positions are checked, so inserting or reordering a part changes this result even if
    // the total stays 15.
    EXPECT_EQ(parts[8].View(), core::StringView(u8"panel"));
    EXPECT_EQ(parts[14].View(), core::StringView(u8"text"));
    core::TypeInfo const& type = ProfilerOverlay::StaticType();
    ASSERT_NE(type.base, nullptr);
    EXPECT_STREQ(type.base->name, "ProfilerWidget");
    ASSERT_NE(type.base->base, nullptr);
    EXPECT_STREQ(type.base->base->name, "UIWidget");
    EXPECT_STREQ(type.typeNamespace, "rtti::profiler::gui");
    // The overlay can be created from its type, while the shared base ProfilerWidget has no
    // creator.
    EXPECT_NE(type.creator, nullptr);
    EXPECT_EQ(ProfilerWidget::StaticType().creator, nullptr);
}

} // namespace
} // namespace foundation::profiler::gui::testing
