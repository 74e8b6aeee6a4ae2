/*
 * Drives the frame strip and the counter plot by calling their handlers and queries directly, with
 * events built by hand. The focus carries the source and the chosen frames or name, and the axis
 * carries the visible window of frames. Input given to the strip is checked by reading the focus,
 * the axis or the strip back. The two rigs attach the view to the focus first and hand over the
 * source afterwards.
 */
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Profiler/Gui/CounterPlot.h"
#include "Foundation/Profiler/Gui/FrameStrip.h"

#include "../Fixtures/FixedSource.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::profiler::gui::testing
{
namespace
{

namespace fgui = foundation::gui;
using profiler::testing::FixedSource;
using profiler::testing::Scope;

// Takes the place of a view on the axis and counts the notifications such a view would get.
struct AxisCounter final : IFrameAxisClient
{
    int calls = 0;
    void OnFrameAxisChanged() override { ++calls; }
};

// Copies by pointer and size, so the text needs no terminating zero.
std::string AxisText(core::String const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Frames [first, first + count) of 16.666 ms at 1 MHz, in a strip whose plot
// is `plotWidth` wide right of the 128 px label column.
struct AxisRig
{
    // Declared first and so destroyed last, because the focus is given only its address.
    FixedSource source;
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<FrameAxis> axis = core::MakeRef<FrameAxis>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<FrameStrip> strip = core::MakeRef<FrameStrip>(core::DefaultAllocator());
    int picks = 0;

    AxisRig(u64 first, u64 count, float plotWidth)
    {
        source.frequency = 1000000;
        // Frames start 20000 ticks apart and last 16666, which leaves a gap after each. For huge
        // frame numbers the products wrap, as u64 arithmetic defines, and end minus start is still
        // 16666.
        for (u64 i = 0; i < count; ++i)
            source.AddFrame(first + i, (first + i) * 20000, (first + i) * 20000 + 16666);
        strip->SetSize(core::Float2{128.0f + plotWidth, 64.0f});
        strip->SetProfileFocus(focus);
        strip->SetFrameAxis(axis);
        focus->SetSource(&source);
        // The callback holds this, so a rig has to stay where it was built: the strip of a copied
        // rig would count into the first one.
        strip->onPick = [this] { ++picks; };
    }

    float PlotX(double frame) const { return 128.0f + axis->OffsetOf(frame, strip->PlotBounds().width); }

    // Calls the matching handler directly. A type other than down, up or move goes to
    // OnPointerCancel, which is how a test cancels a drag.
    void Mouse(fgui::EventType type, float x, fgui::MouseButton button = fgui::MouseButton::Left, int clicks = 1)
    {
        fgui::MouseEvent event(type, strip.Get(), core::Float2{x, 10.0f}, button, 0);
        event.m_clickCount = clicks;
        if (type == fgui::EventType::MouseDown)
            strip->OnMouseDown(event);
        else if (type == fgui::EventType::MouseUp)
            strip->OnMouseUp(event);
        else if (type == fgui::EventType::MouseMove)
            strip->OnMouseMove(event);
        else
            strip->OnPointerCancel(event);
    }

    // Returns the event's stopped flag, which tells whether the strip took the wheel for itself.
    bool Wheel(float x, float delta)
    {
        fgui::WheelEvent event(strip.Get(), core::Float2{x, 10.0f}, core::Float2{0.0f, delta}, 0);
        strip->OnMouseWheel(event);
        return event.m_stopped;
    }
};

TEST(FrameAxis, FitsTracksAndClamps)
{
    AxisRig rig(1000, 300, 100.0f);
    EXPECT_EQ(rig.axis->First(), 1000.0);
    EXPECT_EQ(rig.axis->Count(), 300.0);
    EXPECT_TRUE(rig.axis->Fits());

    core::RefPtr<FrameAxis> loose = core::MakeRef<FrameAxis>(core::DefaultAllocator(), core::DefaultAllocator());
    // A last frame before the first still gives a window of one frame, starting at the first.
    loose->Fit(5, 3);
    EXPECT_EQ(loose->First(), 5.0);
    EXPECT_EQ(loose->Count(), 1.0);

    // The factor divides the count, 300 / 10 = 30, and the axis leaves fit mode.
    rig.axis->ZoomAbout(1100.0, 10.0);
    EXPECT_EQ(rig.axis->Count(), 30.0);
    // Pans far beyond the history stop at its ends. On the right the window stays full, so its
    // first frame is 1300 - 30 = 1270.
    rig.axis->PanBy(-1e9);
    EXPECT_EQ(rig.axis->First(), 1000.0);
    rig.axis->PanBy(1e9);
    EXPECT_EQ(rig.axis->First(), 1300.0 - 30.0);
    // Outside fit mode new frames leave the view alone.
    rig.source.AddFrame(1300, 0, 1);
    // The frame was added behind the focus's back, so the focus has to be told that the source
    // grew.
    rig.focus->SourceGrew();
    EXPECT_EQ(rig.axis->First(), 1270.0);
    // A double click goes back to fit mode, which now takes in frame 1300 too and so shows 301
    // frames.
    rig.Mouse(fgui::EventType::MouseDown, 150.0f, fgui::MouseButton::Left, 2);
    EXPECT_TRUE(rig.axis->Fits());
    EXPECT_EQ(rig.axis->Count(), 301.0);
}

TEST(FrameAxis, MovesNotifyOnlyWhenTheWindowChanges)
{
    core::RefPtr<FrameAxis> axis = core::MakeRef<FrameAxis>(core::DefaultAllocator(), core::DefaultAllocator());
    AxisCounter client;
    axis->Join(&client);
    // This is the window a new axis already has, so nothing is sent.
    axis->Show(0.0, 1.0);
    EXPECT_EQ(client.calls, 0);
    // A count of 0 is raised to 1, and the change of first frame arrives as a single notification.
    axis->Show(4.0, 0.0);
    EXPECT_EQ(axis->Count(), 1.0);
    EXPECT_EQ(client.calls, 1);
    // Factors of zero or less are ignored: dividing the count by them would give no usable window.
    axis->ZoomAbout(2.0, 0.0);
    axis->ZoomAbout(2.0, -1.0);
    EXPECT_EQ(client.calls, 1);
    axis->Leave(&client);
    // The window does change here, so a count still at 1 shows that Leave took effect.
    axis->Show(9.0, 2.0);
    EXPECT_EQ(client.calls, 1);
}

TEST(FrameAxis, WheelZoomKeepsThePointersFrameBetween8AndTheHistory)
{
    AxisRig rig(1000, 300, 100.0f);
    float const middle = 128.0f + 50.0f;
    double const before = rig.axis->FrameAt(50.0f, 100.0f);
    // One wheel step divides the count by 1.25, so 300 becomes 240. Frame 1150 lies under the
    // pointer and must keep its place on the plot.
    EXPECT_TRUE(rig.Wheel(middle, 1.0f));
    EXPECT_NEAR(rig.axis->Count(), 240.0, 1e-3);
    EXPECT_NEAR(rig.axis->FrameAt(50.0f, 100.0f), before, 1e-3);
    // Forty steps are more than enough, as 300 / 1.25^17 is already below the minimum of 8. The
    // way back out stops at the 300 frames of history.
    for (int i = 0; i < 40; ++i)
        rig.Wheel(middle, 1.0f);
    EXPECT_EQ(rig.axis->Count(), 8.0);
    for (int i = 0; i < 40; ++i)
        rig.Wheel(middle, -1.0f);
    EXPECT_EQ(rig.axis->Count(), 300.0);
    // Without vertical movement the event is not stopped and stays free for other handlers.
    EXPECT_FALSE(rig.Wheel(middle, 0.0f));

    // With a history of 5 frames the minimum of 8 wins, so zooming out shows more frames than
    // exist.
    AxisRig few(0, 5, 100.0f);
    few.Wheel(178.0f, -3.0f);
    EXPECT_EQ(few.axis->Count(), 8.0);
}

TEST(FrameAxis, ColumnsArePixelsWhenZoomedOutAndFramesWhenZoomedIn)
{
    core::Array<FrameColumn> columns(core::DefaultAllocator());
    AxisRig wide(1000, 300, 100.0f);
    // 300 frames over 100 px are 3 per pixel: column 0 holds frames 1000 to 1002 and column 99
    // ends at 1299.
    wide.strip->GetColumns(columns);
    ASSERT_EQ(columns.Size(), 100u);
    EXPECT_EQ(columns[0].first, 1000u);
    EXPECT_EQ(columns[0].last, 1002u);
    EXPECT_EQ(columns[99].last, 1299u);
    EXPECT_EQ(columns[50].width, 1.0f);

    // 10 frames over 200 px are 20 px each, so there is one column per frame. Column x counts from
    // the plot's left edge, without the labels: frame 3 starts at 60.
    AxisRig narrow(0, 10, 200.0f);
    narrow.strip->GetColumns(columns);
    ASSERT_EQ(columns.Size(), 10u);
    EXPECT_FLOAT_EQ(columns[3].x, 60.0f);
    EXPECT_FLOAT_EQ(columns[3].width, 20.0f);
}

// Frame numbers of a loaded capture beyond 2^53: a double step would never
// move past them, and the top of the range must not wrap.
TEST(FrameAxis, HugeFrameNumbersStillGiveFiniteColumns)
{
    // From 2^60 on, neighbouring doubles are 256 apart, far more than one frame. The second start
    // puts the fifth frame exactly on UINT64_MAX, where one more step would wrap to 0.
    for (u64 const first : {u64{1} << 60, UINT64_MAX - 4})
    {
        AxisRig rig(first, 5, 100.0f);
        core::Array<FrameColumn> columns(core::DefaultAllocator());
        rig.strip->GetColumns(columns);
        EXPECT_LE(columns.Size(), 7u);
        for (FrameColumn const& column : columns)
        {
            EXPECT_GE(column.first, first);
            EXPECT_GE(column.last, column.first);
        }
        u64 frame = 0;
        // 228 is the right edge of the plot, 128 + 100, and must still give a frame.
        ASSERT_TRUE(rig.strip->FrameAtX(228.0f, frame));
        EXPECT_GE(frame, first);
        // Casting a double that is out of range or NaN to an integer is undefined in C++, so
        // ToFrame pins it first: too large gives UINT64_MAX, negative or NaN gives 0.
        EXPECT_EQ(FrameAxis::ToFrame(1e30), UINT64_MAX);
        EXPECT_EQ(FrameAxis::ToFrame(-5.0), 0u);
        EXPECT_EQ(FrameAxis::ToFrame(std::nan("")), 0u);
    }
}

TEST(FrameAxis, ClicksAndDragsChooseFrames)
{
    AxisRig rig(0, 10, 200.0f);
    // Frame 3 spans plot x 60 to 80.
    rig.Mouse(fgui::EventType::MouseDown, 128.0f + 65.0f);
    // The press alone chooses the frame and reports one pick, before the button comes up.
    EXPECT_EQ(rig.focus->Frames().first, 3u);
    EXPECT_EQ(rig.focus->Frames().last, 3u);
    EXPECT_EQ(rig.picks, 1);
    // 2 px from the press is still a click, so neither the range nor the pick count changes.
    rig.Mouse(fgui::EventType::MouseMove, 128.0f + 67.0f);
    EXPECT_EQ(rig.focus->Frames().last, 3u);
    EXPECT_EQ(rig.picks, 1);
    // Plot x 20 is where frame 1 begins. Dragging left of the press keeps the range in order, with
    // the press frame as its last.
    rig.Mouse(fgui::EventType::MouseMove, 128.0f + 20.0f);
    EXPECT_EQ(rig.focus->Frames().first, 1u);
    EXPECT_EQ(rig.focus->Frames().last, 3u);
    rig.Mouse(fgui::EventType::MouseMove, 128.0f + 66.0f);
    // Back within 3 px: the last range stays.
    EXPECT_EQ(rig.focus->Frames().first, 1u);
    rig.Mouse(fgui::EventType::MouseUp, 128.0f + 68.0f);
    // The button is up, so this move must not extend the range.
    rig.Mouse(fgui::EventType::MouseMove, 128.0f + 150.0f);
    EXPECT_EQ(rig.focus->Frames().first, 1u);

    // A 3 px drag to the right picks the press frame and the one under the pointer.
    rig.Mouse(fgui::EventType::MouseDown, 128.0f + 78.0f);
    // From 78 to 81 the pointer passes the frame border at 80. Exactly 3 px is already a drag.
    rig.Mouse(fgui::EventType::MouseMove, 128.0f + 81.0f);
    EXPECT_EQ(rig.focus->Frames().first, 3u);
    EXPECT_EQ(rig.focus->Frames().last, 4u);
}

TEST(FrameAxis, MiddleDragsPanWithTheGrabbingCursor)
{
    AxisRig rig(1000, 300, 100.0f);
    // Zooming leaves 30 frames from 1135 on, with history on both sides. The full view could not
    // pan, as it is clamped to the history.
    rig.axis->ZoomAbout(1150.0, 10.0);
    double const start = rig.axis->First();
    rig.Mouse(fgui::EventType::MouseDown, 150.0f, fgui::MouseButton::Middle);
    EXPECT_EQ(rig.strip->GetCursorNow(), fgui::Cursor::Grabbing);
    rig.Mouse(fgui::EventType::MouseMove, 160.0f, fgui::MouseButton::Middle);
    // Right reveals older frames: 10 px of 0.3 frames each.
    EXPECT_NEAR(rig.axis->First(), start - 3.0, 1e-9);
    rig.Mouse(fgui::EventType::MouseUp, 160.0f, fgui::MouseButton::Middle);
    EXPECT_NE(rig.strip->GetCursorNow(), fgui::Cursor::Grabbing);
    rig.Mouse(fgui::EventType::MouseDown, 150.0f, fgui::MouseButton::Middle);
    // Close reaches OnPointerCancel through Mouse, and a cancel must end the pan just as releasing
    // the button does.
    rig.Mouse(fgui::EventType::Close, 150.0f);
    EXPECT_NE(rig.strip->GetCursorNow(), fgui::Cursor::Grabbing);
}

TEST(FrameAxis, TooltipsOnlyOverThePlot)
{
    AxisRig rig(0, 10, 200.0f);
    // This text must show whenever the pointer is not over the plot: x 100 below lies in the label
    // column, and leaving the strip brings the text back.
    rig.strip->SetTooltip(u8"own");
    rig.Mouse(fgui::EventType::MouseMove, 100.0f);
    EXPECT_EQ(rig.strip->GetTooltipText(), core::StringView(u8"own"));
    // 145 px at 20 px per frame is 7.25, so the pointer is over frame 7.
    rig.Mouse(fgui::EventType::MouseMove, 128.0f + 145.0f);
    EXPECT_EQ(rig.strip->GetTooltipText(), core::StringView(u8"Frame 7: 16.67 ms"));
    // Sent by hand because Mouse would pass a MouseLeave on to the cancel handler.
    fgui::MouseEvent leave(fgui::EventType::MouseLeave, rig.strip.Get(), core::Float2{0, 0}, fgui::MouseButton::Left, 0);
    rig.strip->OnMouseLeave(leave);
    EXPECT_EQ(rig.strip->GetTooltipText(), core::StringView(u8"own"));
}

TEST(FrameStrip, NiceCeilingsAndScales)
{
    struct Case
    {
        float x;
        float nice;
    };
    // Ceilings are 1, 2 or 5 times a power of ten, so 16.7 goes to 20. A hair above a step still
    // counts as that step: 10.0005 gives 10, not 20.
    for (Case const c : {Case{1, 1}, Case{1.5f, 2}, Case{3, 5}, Case{7, 10}, Case{10.0005f, 10}, Case{16.7f, 20},
                         Case{33.4f, 50}, Case{51, 100}, Case{101, 200}})
        EXPECT_FLOAT_EQ(FrameStrip::NiceCeiling(c.x), c.nice) << c.x;
    core::RefPtr<FrameStrip> strip = core::MakeRef<FrameStrip>(core::DefaultAllocator());
    FrameColumnTimes small;
    small.frameMs = 0.4f;
    // The tallest column is 0.4 ms, yet the scale does not drop below 1 ms.
    EXPECT_EQ(strip->ScaleMs(core::Span<FrameColumnTimes const>(&small, 1)), 1.0f);
    strip->SetBudgetMs(16.7f);
    // The budget widens the scale to twice its size, 2 * 16.7 = 33.4, which is taken as it is and
    // not raised to 50.
    EXPECT_FLOAT_EQ(strip->ScaleMs(core::Span<FrameColumnTimes const>(&small, 1)), 33.4f);
    strip->SetBudgetMs(-3.0f);
    EXPECT_EQ(strip->BudgetMs(), 0.0f);
}

TEST(FrameStrip, ColumnTimesShareAndDescriptions)
{
    FixedSource source;
    source.frequency = 1000000;
    source.AddThreadInfo("Main");
    u32 const render = source.Name("Render");
    u32 const pass = source.Name("Shadows");
    for (u64 f = 810; f <= 814; ++f)
    {
        // Leaves a hole in the frame numbers, while frame 813 gets 30 ms to stand out from the
        // others.
        if (f == 811)
            continue;
        FrameRecord& frame = source.AddFrame(f, f * 20000, f * 20000 + (f == 813 ? 30000 : 16666));
        u64 const t = frame.startTicks;
        ThreadFrame& thread = FixedSource::AddThread(frame, 0);
        // Render recurses once: the inner occurrence closes first.
        thread.events.PushBack(Scope(render, 1, t + 1000, t + 2000));
        // The outer call already contains the inner one, so the share of Render is 3.2 ms and not
        // 4.2.
        thread.events.PushBack(Scope(render, 0, t, t + 3200));
        frame.hasGpu = true;
        // Two passes of 0.5 ms with 0.1 ms between them. The frame's GPU time runs from the first
        // start to the last end, 1.1 ms, while the share of the chosen pass adds the two up to
        // 1.0.
        frame.gpuPasses.PushBack(GpuPassEvent{pass, 0, 0, t, t + 500});
        frame.gpuPasses.PushBack(GpuPassEvent{pass, 0, 0, t + 600, t + 1100});
    }
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<FrameStrip> strip = core::MakeRef<FrameStrip>(core::DefaultAllocator());
    strip->SetProfileFocus(focus);
    focus->SetSource(&source);
    EXPECT_EQ(AxisText(strip->DescribeFrame(811)), "Frame 811: not recorded");
    focus->ChooseName(render, false);
    EXPECT_EQ(AxisText(strip->DescribeFrame(812)), "Frame 812: 16.67 ms, Render 3.20 ms");

    // The first column covers the hole at 811 but counts as recorded because of its other frames.
    // The second holds nothing but the hole.
    FrameColumn const columns[] = {{810, 812, 0, 1}, {811, 811, 1, 1}, {813, 813, 2, 1}};
    focus->SetFrames(FrameRange{812, 812, false});
    focus->ChooseName(render, false);
    core::Array<FrameColumnTimes> times(core::DefaultAllocator());
    strip->GetColumnTimes(core::Span<FrameColumn const>(columns, 3), times);
    ASSERT_EQ(times.Size(), 3u);
    EXPECT_TRUE(times[0].recorded);
    // One chosen frame, 812, is enough to mark the whole column of three.
    EXPECT_TRUE(times[0].chosen);
    EXPECT_FALSE(times[1].recorded);
    EXPECT_FALSE(times[2].chosen);
    // Frames 810 and 812 both spend 3.2 ms in Render. The column does not add its frames up, which
    // would give 6.4.
    EXPECT_FLOAT_EQ(times[0].shareMs, 3.2f);
    EXPECT_FLOAT_EQ(times[2].frameMs, 30.0f);
    EXPECT_FLOAT_EQ(times[0].gpuMs, 1.1f);
    focus->ChooseName(pass, true);
    strip->GetColumnTimes(core::Span<FrameColumn const>(columns, 3), times);
    EXPECT_FLOAT_EQ(times[0].shareMs, 1.0f);
}

struct PlotRig
{
    FixedSource source;
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<CounterPlot> plot = core::MakeRef<CounterPlot>(core::DefaultAllocator());

    PlotRig()
    {
        source.AddCounter("GPU memory used", CounterUnit::Bytes);
        source.AddCounter("Draws", CounterUnit::Count);
        // The frames start without counter values. The test pushes them into source.frames later,
        // and the plot has to find them with no further notification.
        for (u64 f = 10; f <= 12; ++f)
            source.AddFrame(f, f * 100, f * 100 + 50);
        plot->SetProfileFocus(focus);
        focus->SetSource(&source);
    }
};

TEST(CounterPlot, ValuesMeansAndTexts)
{
    PlotRig rig;
    rig.plot->SetCounter(1);
    rig.source.frames[0].counters.PushBack(CounterValue{1, 4.0});
    // Frame 11 carries only the other counter, which leaves a hole in Draws.
    rig.source.frames[1].counters.PushBack(CounterValue{0, 99.0});
    rig.source.frames[2].counters.PushBack(CounterValue{1, 8.0});
    double value = 0.0;
    // A column over several frames shows the latest value, 8 from frame 12, and not the mean of 6.
    EXPECT_TRUE(rig.plot->ColumnValue(FrameColumn{10, 12, 0, 1}, value));
    EXPECT_EQ(value, 8.0);
    // The -1 shows that a column without a value leaves the output untouched.
    value = -1.0;
    EXPECT_FALSE(rig.plot->ColumnValue(FrameColumn{11, 11, 0, 1}, value));
    EXPECT_EQ(value, -1.0);

    double mean = 0.0;
    EXPECT_FALSE(rig.plot->ChosenMean(mean));
    EXPECT_EQ(AxisText(rig.plot->RangeText(4.0, 8.0)), "4 to 8");
    rig.focus->SetFrames(FrameRange{10, 12, false});
    ASSERT_TRUE(rig.plot->ChosenMean(mean));
    EXPECT_EQ(mean, 6.0);
    EXPECT_EQ(AxisText(rig.plot->RangeText(4.0, 8.0)), "4 to 8, mean 6");
    // The chosen frame has no Draws value, so there is no mean to report.
    rig.focus->SetFrame(11);
    EXPECT_FALSE(rig.plot->ChosenMean(mean));
    // Chosen from code far past the source: only the held frames are read.
    rig.focus->SetFrames(FrameRange{0, UINT64_MAX, false});
    EXPECT_TRUE(rig.plot->ChosenMean(mean));

    // When a frame holds one counter twice the later value counts, 9 instead of 8.
    rig.source.frames[2].counters.PushBack(CounterValue{1, 9.0});
    EXPECT_EQ(AxisText(rig.plot->DescribeFrame(12)), "Draws at frame 12: 9");
    EXPECT_EQ(AxisText(rig.plot->DescribeFrame(11)), "Draws at frame 11: not set");

    rig.plot->SetCounter(0);
    rig.source.frames[0].counters.PushBack(CounterValue{0, 1572864.0});
    rig.source.frames[2].counters.PushBack(CounterValue{0, 3145728.0});
    // Only frame 10 is chosen, so the mean is its own 1572864 / 1048576 = 1.5 MiB, whatever frame
    // 12 holds.
    rig.focus->SetFrames(FrameRange{10, 10, false});
    EXPECT_EQ(AxisText(rig.plot->RangeText(1572864.0, 3145728.0)), "1.5 MiB to 3.0 MiB, mean 1.5 MiB");

    // Index 7 is past the two counters, and both texts come back empty.
    rig.plot->SetCounter(7);
    EXPECT_TRUE(rig.plot->RangeText(1.0, 2.0).IsEmpty());
    EXPECT_TRUE(rig.plot->DescribeFrame(10).IsEmpty());
}

TEST(ProfilerViews, TypesAndParts)
{
    EXPECT_STREQ(FrameStrip::StaticType().base->name, "FrameAxisView");
    EXPECT_STREQ(CounterPlot::StaticType().base->base->name, "ProfilerWidget");
    // The shared base has no creator and so cannot be made from its type, while FrameStrip can.
    EXPECT_EQ(FrameAxisView::StaticType().creator, nullptr);
    EXPECT_NE(FrameStrip::StaticType().creator, nullptr);
    core::RefPtr<CounterPlot> plot = core::MakeRef<CounterPlot>(core::DefaultAllocator());
    core::RefPtr<FrameStrip> strip = core::MakeRef<FrameStrip>(core::DefaultAllocator());
    EXPECT_EQ(plot->GetTag(), core::StringView(u8"counterplot"));
    EXPECT_EQ(strip->GetLayoutStyle().height.value, 64.0f);
    EXPECT_EQ(plot->GetLayoutStyle().height.value, 26.0f);
    core::Array<core::String> parts(core::DefaultAllocator());
    strip->CollectStyleParts(parts);
    // Parts are checked by count and position, so adding, removing or reordering one means
    // changing these numbers too.
    ASSERT_EQ(parts.Size(), 19u);
    EXPECT_EQ(parts[8].View(), core::StringView(u8"plot"));
    EXPECT_EQ(parts[18].View(), core::StringView(u8"budget"));
    parts.Clear();
    plot->CollectStyleParts(parts);
    ASSERT_EQ(parts.Size(), 16u);
    EXPECT_EQ(parts[15].View(), core::StringView(u8"range-backing"));
}

} // namespace
} // namespace foundation::profiler::gui::testing
