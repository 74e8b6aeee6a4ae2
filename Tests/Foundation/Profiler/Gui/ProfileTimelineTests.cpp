/*
 * Lays out, draws and operates a ProfileTimeline over hand-made frames and checks the resulting
 * bars, lanes, view range and focus changes. A rig feeds a fixed source through a ProfileFocus
 * into the timeline, then calls the mouse and wheel handlers directly, with no window or event
 * dispatch between. Expected positions come from a fitted view in which one pixel is ten ticks, so
 * tests that zoom or pan return to a known view before they use such positions again. The last
 * test runs the timeline and a ScopeTable on a thread with a small stack to show that deep nesting
 * does not use up stack per level.
 */
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Profiler/Gui/ProfileTimeline.h"
#include "Foundation/Profiler/Gui/ScopeTable.h"
#include "Foundation/Vg/Context.h"

#include "../Fixtures/FixedSource.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <limits>
#include <string>

namespace foundation::profiler::gui::testing
{
namespace
{

namespace fgui = foundation::gui;
using profiler::testing::FixedSource;
using profiler::testing::Scope;
using Bar = ProfileTimeline::Bar;

// Copies the bytes by length, so the view needs no terminator and the result may outlive the
// string it was taken from.
std::string TimelineText(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// A 1 MHz source and a timeline whose plot is 102 px right of the 128 px
// label column; frame 0 spans ticks [1000, 2000], so the fitted view is
// [990, 2010] and a pixel is 10 ticks: x = 128 + (t - 990) / 10.
struct TimelineRig
{
    // Declared first and so destroyed last: the focus is given a plain pointer to it.
    FixedSource source;
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<ProfileTimeline> timeline = core::MakeRef<ProfileTimeline>(core::DefaultAllocator());
    FrameRecord* frame = nullptr;

    TimelineRig()
    {
        // One tick is a microsecond, so the 1000 ticks of frame 0 are 1 ms.
        source.frequency = 1000000;
        frame = &source.AddFrame(0, 1000, 2000);
    }

    // Frames are chosen after the source because setting a source clears them. The width of 230 px
    // leaves 230 - 128 = 102 px of plot, and the fit adds 1 % of the range on each side: 1020
    // ticks over 102 px.
    void Show(float height = 400.0f, u64 last = 0)
    {
        timeline->SetSize(core::Float2{230.0f, height});
        timeline->SetProfileFocus(focus);
        focus->SetSource(&source);
        focus->SetFrames(FrameRange{0, last, false});
    }

    // Valid for the fitted view of frame 0 and for t >= 990; the subtraction is unsigned and would
    // wrap below that. X(1500) is 128 + 51 = 179.
    static float X(u64 t) { return 128.0f + static_cast<float>(t - 990) / 10.0f; }

    // Any type other than a press or a release goes to OnMouseMove, so a leave event has to be
    // built by hand.
    void Mouse(fgui::EventType type, core::Float2 p, fgui::MouseButton button = fgui::MouseButton::Left, int clicks = 1)
    {
        fgui::MouseEvent event(type, timeline.Get(), p, button, 0);
        event.m_clickCount = clicks;
        if (type == fgui::EventType::MouseDown)
            timeline->OnMouseDown(event);
        else if (type == fgui::EventType::MouseUp)
            timeline->OnMouseUp(event);
        else
            timeline->OnMouseMove(event);
    }

    // The click count travels on the press; the release carries 1 even for a double click.
    void Click(core::Float2 p, int clicks = 1)
    {
        Mouse(fgui::EventType::MouseDown, p, fgui::MouseButton::Left, clicks);
        Mouse(fgui::EventType::MouseUp, p);
    }

    // Returns whether the timeline stopped the event, that is, took the wheel for itself.
    bool Wheel(core::Float2 p, core::Float2 delta, u32 modifiers = 0)
    {
        fgui::WheelEvent event(timeline.Get(), p, delta, modifiers);
        timeline->OnMouseWheel(event);
        return event.m_stopped;
    }
};

// Scopes are given as name, depth, begin, end. The outermost one is recorded last but comes out as
// the first bar, since bars are ordered by row.
TEST(ProfileTimeline, NarrowScopesMergeAndWideOnesClipToThePlot)
{
    TimelineRig rig;
    ThreadFrame& main = FixedSource::AddThread(*rig.frame, 0);
    u32 const tiny = rig.source.Name("Tiny");
    u32 const other = rig.source.Name("Other");
    u32 const wide = rig.source.Name("Wide");
    u32 const all = rig.source.Name("All");
    // Five 1 px scopes 1 px apart, a lone one, one 3 px to its right, a wide one.
    for (u64 i = 0; i < 5; ++i)
        main.events.PushBack(Scope(i == 0 ? tiny : other, 1, 1100 + 20 * i, 1110 + 20 * i));
    // The gap after this scope is 1540 - 1510 = 30 ticks, 3 px, which is too far for the next one
    // to join its run.
    main.events.PushBack(Scope(other, 1, 1500, 1510));
    main.events.PushBack(Scope(tiny, 1, 1540, 1550));
    main.events.PushBack(Scope(wide, 1, 1700, 1800));
    // Past both ends of the view.
    main.events.PushBack(Scope(all, 0, 0, 5000));
    rig.Show();
    EXPECT_DOUBLE_EQ(rig.timeline->ViewBegin(), 990.0);
    EXPECT_DOUBLE_EQ(rig.timeline->ViewEnd(), 2010.0);
    core::Span<Bar const> bars = rig.timeline->Bars();
    ASSERT_EQ(bars.Size(), 5u);

    Bar const& whole = bars[0];
    EXPECT_EQ(whole.row, 0u);
    EXPECT_EQ(whole.name, all);
    // The scope reaches far past the view, but its bar stops 2 px outside the plot on each side:
    // 128 - 2 = 126 and 230 + 2 = 232.
    EXPECT_NEAR(whole.rect.x, 126.0f, 1e-3f);
    EXPECT_NEAR(whole.rect.x + whole.rect.width, 232.0f, 1e-3f);
    // The ruler takes 36 px, the gap above the first lane 6, and the bar sits 1 px inside its 18
    // px row, which leaves a height of 16.
    EXPECT_EQ(whole.rect.y, 36.0f + 6.0f + 1.0f);
    EXPECT_EQ(whole.rect.height, 16.0f);

    Bar const& merged = bars[1];
    // The run keeps the name of its first scope, although the other four are called something
    // else, and covers first begin to last end: 1190 - 1100 = 90 ticks, 9 px.
    EXPECT_EQ(merged.merged, 5u);
    EXPECT_EQ(merged.name, tiny);
    EXPECT_EQ(merged.begin, 1100u);
    EXPECT_EQ(merged.end, 1190u);
    EXPECT_NEAR(merged.rect.x, TimelineRig::X(1100), 1e-3f);
    EXPECT_NEAR(merged.rect.width, 9.0f, 1e-3f);
    EXPECT_EQ(merged.rect.y, 36.0f + 6.0f + 18.0f + 1.0f);

    struct Case
    {
        u32 name;
        u64 begin;
        u32 merged;
        float width;
    };
    // A merged count of 0 marks a bar that stands for a single scope, however narrow that scope
    // is.
    Case const cases[3] = {{other, 1500, 0, 1.0f}, {tiny, 1540, 0, 1.0f}, {wide, 1700, 0, 10.0f}};
    for (usize i = 0; i < 3; ++i)
    {
        Bar const& bar = bars[2 + i];
        EXPECT_EQ(bar.name, cases[i].name) << i;
        EXPECT_EQ(bar.begin, cases[i].begin) << i;
        EXPECT_EQ(bar.merged, cases[i].merged) << i;
        EXPECT_NEAR(bar.rect.width, cases[i].width, 1e-3f) << i;
        EXPECT_EQ(bar.row, 1u);
    }
}

// Scopes in close order as a thread records them: four narrow inner ones,
// then their narrow outer one, four times over. Each row's run merges across
// the other row's scopes between them.
TEST(ProfileTimeline, InterleavedRowsEachMergeTheirOwnRun)
{
    TimelineRig rig;
    ThreadFrame& main = FixedSource::AddThread(*rig.frame, 0);
    u32 const inner = rig.source.Name("Inner");
    u32 const outer = rig.source.Name("Outer");
    for (u64 k = 0; k < 4; ++k)
    {
        // 0.4 px wide, 0.4 px apart; 1.2 px from one group to the next.
        for (u64 j = 0; j < 4; ++j)
            main.events.PushBack(Scope(inner, 1, 1100 + 40 * k + 8 * j, 1104 + 40 * k + 8 * j));
        // 2.5 px wide, 1.5 px apart.
        main.events.PushBack(Scope(outer, 0, 1100 + 40 * k, 1125 + 40 * k));
    }
    // A wide scope ends row 1's run; a narrow one after it starts another.
    main.events.PushBack(Scope(inner, 1, 1300, 1350));
    // Only 1 px after the wide scope, yet not joined to it. Its 5 ticks are half a pixel, and the
    // bar is widened to the 1 px minimum.
    main.events.PushBack(Scope(inner, 1, 1360, 1365));
    rig.Show();
    core::Span<Bar const> bars = rig.timeline->Bars();
    ASSERT_EQ(bars.Size(), 4u);

    struct Case
    {
        u32 row;
        u32 name;
        u64 begin;
        u64 end;
        u32 merged;
        float width;
    };
    // The last outer scope is 1220 to 1245 and the last inner one 1244 to 1248, so the runs end
    // there. They count 4 scopes and 4 * 4 = 16, each under its own row.
    Case const cases[4] = {
        {0, outer, 1100, 1245, 4, TimelineRig::X(1245) - TimelineRig::X(1100)},
        {1, inner, 1100, 1248, 16, TimelineRig::X(1248) - TimelineRig::X(1100)},
        {1, inner, 1300, 1350, 0, 5.0f},
        {1, inner, 1360, 1365, 0, 1.0f},
    };
    for (usize i = 0; i < 4; ++i)
    {
        Bar const& bar = bars[i];
        EXPECT_EQ(bar.row, cases[i].row) << i;
        EXPECT_EQ(bar.name, cases[i].name) << i;
        EXPECT_EQ(bar.begin, cases[i].begin) << i;
        EXPECT_EQ(bar.end, cases[i].end) << i;
        EXPECT_EQ(bar.merged, cases[i].merged) << i;
        EXPECT_NEAR(bar.rect.x, TimelineRig::X(cases[i].begin), 1e-3f) << i;
        EXPECT_NEAR(bar.rect.width, cases[i].width, 1e-3f) << i;
        EXPECT_EQ(bar.rect.y, 36.0f + 6.0f + 18.0f * static_cast<float>(cases[i].row) + 1.0f) << i;
    }
}

TEST(ProfileTimeline, LanesFollowThreadOrderFoldAndKeepTheirDepths)
{
    TimelineRig rig;
    rig.source.AddThreadInfo("Render");
    rig.source.AddThreadInfo("Main");
    u32 const a = rig.source.Name("A");
    // Met as thread 3 (no name), then 1; thread 5 only outside the view.
    ThreadFrame& three = FixedSource::AddThread(*rig.frame, 3);
    three.events.PushBack(Scope(a, 0, 1100, 1200));
    ThreadFrame& one = FixedSource::AddThread(*rig.frame, 1);
    // Counts down to 1 and uses d - 1, because an unsigned d >= 0 would never end. The deepest
    // scope goes first, as it closes first.
    for (u32 d = 4; d > 0; --d)
        one.events.PushBack(Scope(a, d - 1, 1100, 1500));
    FixedSource::AddThread(*rig.frame, 7);
    FrameRecord& later = rig.source.AddFrame(1, 5000, 6000);
    ThreadFrame& five = FixedSource::AddThread(later, 5);
    five.events.PushBack(Scope(a, 1, 5100, 5200));
    five.events.PushBack(Scope(a, 0, 5000, 5500));
    rig.Show();
    // Adds the second frame to the choice, which brings in thread 5. Lanes come from all chosen
    // frames, not from what the view happens to show.
    rig.focus->SetFrames(FrameRange{0, 1, false});
    // The fit now covers both frames; pin it back to frame 0.
    rig.timeline->ZoomTo(1000.0, 2000.0);
    core::Span<ProfileTimeline::Lane const> lanes = rig.timeline->Lanes();
    ASSERT_EQ(lanes.Size(), 3u) << "no GPU lane without passes, none for a thread without events";
    EXPECT_EQ(TimelineText(lanes[0].name.View()), "Main");
    EXPECT_EQ(TimelineText(lanes[1].name.View()), "Thread 3");
    EXPECT_EQ(TimelineText(lanes[2].name.View()), "Thread 5");
    EXPECT_EQ(lanes[0].rows, 4u);
    EXPECT_EQ(lanes[0].height, 72.0f);
    // Lane 0 starts at 36 + 6 = 42 and has four rows of 18 px; the next lane follows after a 6 px
    // gap, at 120.
    EXPECT_EQ(lanes[1].y, 42.0f + 72.0f + 6.0f);
    EXPECT_EQ(lanes[2].rows, 2u);
    // A leading gap of 6, then each lane with the gap below it: 72 + 6, 18 + 6 and 36 + 6,
    // together 150.
    EXPECT_EQ(rig.timeline->LanesHeight(), 6.0f + 78.0f + 24.0f + 42.0f);
    for (Bar const& bar : rig.timeline->Bars())
        EXPECT_NE(bar.lane, 2u) << "thread 5 lies outside the view";
    EXPECT_EQ(rig.timeline->Bars().Size(), 5u);

    // The argument is a thread index, not a lane index: thread 1 is lane 0 here.
    rig.timeline->SetFolded(1, true);
    EXPECT_TRUE(rig.timeline->IsFolded(1));
    EXPECT_EQ(rig.timeline->Lanes()[0].height, 18.0f);
    EXPECT_TRUE(rig.timeline->Lanes()[0].folded);
    // One depth-0 scope of the folded lane and the one of thread 3. The rows are hidden, not lost:
    // unfolding brings the height and all five bars back.
    EXPECT_EQ(rig.timeline->Bars().Size(), 2u) << "a folded lane keeps its depth-0 scopes";
    rig.timeline->SetFolded(1, false);
    EXPECT_EQ(rig.timeline->Lanes()[0].height, 72.0f);
    EXPECT_EQ(rig.timeline->Bars().Size(), 5u);

    // LaneAt takes the gap below a lane as the lane's; BarAt nothing in the ruler.
    EXPECT_EQ(rig.timeline->LaneAt(core::Float2{10.0f, 42.0f + 72.0f + 5.0f}), 0);
    EXPECT_EQ(rig.timeline->LaneAt(core::Float2{10.0f, 42.0f + 72.0f + 6.0f}), 1);
    EXPECT_EQ(rig.timeline->LaneAt(core::Float2{10.0f, 300.0f}), -1);
    rig.timeline->ScrollLanes(30.0f);
    EXPECT_EQ(rig.timeline->LaneScroll(), 0.0f) << "lanes shorter than the area do not scroll";

    TimelineRig gpu;
    gpu.frame->gpuPasses.PushBack(GpuPassEvent{a, 0, 0, 1100, 1300});
    gpu.Show();
    ASSERT_EQ(gpu.timeline->Lanes().Size(), 1u);
    EXPECT_EQ(TimelineText(gpu.timeline->Lanes()[0].name.View()), "GPU");
    EXPECT_EQ(gpu.timeline->Lanes()[0].rows, 1u);
    // The GPU lane has no thread of its own and carries this marker in the thread field.
    EXPECT_EQ(gpu.timeline->Lanes()[0].thread, ProfileTimeline::kGpuLane);
    ASSERT_EQ(gpu.timeline->Bars().Size(), 1u);
    EXPECT_TRUE(gpu.timeline->Bars()[0].gpu);
}

TEST(ProfileTimeline, ADepthNearTheTopCountsRowsWithoutWrapping)
{
    TimelineRig rig;
    ThreadFrame& main = FixedSource::AddThread(*rig.frame, 0);
    u32 const a = rig.source.Name("A");
    main.events.PushBack(Scope(a, 0xFFFFFFFFu, 1100, 1200));
    main.events.PushBack(Scope(a, 4000000000u, 1100, 1200));
    main.events.PushBack(Scope(a, 0, 1300, 1400));
    rig.Show();
    ASSERT_EQ(rig.timeline->Lanes().Size(), 1u);
    // Rows are the greatest depth plus one, which would wrap to 0 for a depth of 0xFFFFFFFF. The
    // count stops at the largest u32 instead, so valid rows end one below it.
    EXPECT_EQ(rig.timeline->Lanes()[0].rows, 0xFFFFFFFFu);
    core::Span<Bar const> bars = rig.timeline->Bars();
    // The scope at depth 0xFFFFFFFF has no row left and yields no bar; the one at 4000000000 still
    // does, although its row lies far below the widget.
    ASSERT_EQ(bars.Size(), 2u);
    EXPECT_EQ(bars[0].row, 0u);
    EXPECT_EQ(bars[1].row, 4000000000u);
}

TEST(ProfileTimeline, PressesChooseDragsPanAndTheRulerMarksSpans)
{
    TimelineRig rig;
    ThreadFrame& main = FixedSource::AddThread(*rig.frame, 0);
    u32 const update = rig.source.Name("Update");
    // This scope and the next are 1 px and 0.2 px wide with 0.2 px between them, so they form
    // merged bar 0; the long scope is bar 1.
    main.events.PushBack(Scope(update, 0, 1100, 1110));
    main.events.PushBack(Scope(update, 0, 1112, 1114));
    main.events.PushBack(Scope(update, 0, 1300, 2550));
    rig.Show();
    core::Float2 const onBar{TimelineRig::X(1500), 50.0f};
    // 2 px of movement still chooses.
    rig.Mouse(fgui::EventType::MouseDown, onBar);
    rig.Mouse(fgui::EventType::MouseMove, core::Float2{onBar.x + 2.0f, onBar.y});
    EXPECT_EQ(rig.timeline->DragState(), ProfileTimeline::Drag::Press);
    // The choice is made on release, since until then the press may still turn into a pan.
    rig.Mouse(fgui::EventType::MouseUp, core::Float2{onBar.x + 2.0f, onBar.y});
    EXPECT_TRUE(rig.focus->Name().Is(update, false));
    EXPECT_TRUE(rig.timeline->IsChosen(rig.timeline->Bars()[1]));
    // 3 px pans and chooses nothing.
    rig.focus->ClearName();
    rig.Mouse(fgui::EventType::MouseDown, onBar);
    rig.Mouse(fgui::EventType::MouseMove, core::Float2{onBar.x + 3.0f, onBar.y});
    EXPECT_EQ(rig.timeline->DragState(), ProfileTimeline::Drag::Pan);
    EXPECT_EQ(rig.timeline->GetCursorNow(), fgui::Cursor::Grabbing);
    // The pan counts from the point of the press, not from where the threshold was passed: 3 px
    // are 30 ticks, and 990 - 30 = 960.
    EXPECT_NEAR(rig.timeline->ViewBegin(), 960.0, 1e-6);
    rig.Mouse(fgui::EventType::MouseUp, core::Float2{onBar.x + 3.0f, onBar.y});
    EXPECT_FALSE(rig.focus->Name().chosen);
    EXPECT_EQ(rig.timeline->DragState(), ProfileTimeline::Drag::None);
    // The pan moved the view, so X() would be off by 3 px without this.
    rig.timeline->FitView();

    // A merged bar changes nothing; empty lane area clears the name.
    ASSERT_EQ(rig.timeline->Bars()[0].merged, 2u);
    rig.focus->ChooseName(update, false);
    // A merged bar stands for several scopes, so a click on it has no single name to choose and
    // leaves the current one alone.
    rig.Click(core::Float2{TimelineRig::X(1105), 50.0f});
    EXPECT_TRUE(rig.focus->Name().chosen);
    rig.Click(core::Float2{TimelineRig::X(1105), 200.0f});
    EXPECT_FALSE(rig.focus->Name().chosen);

    // Right to left on the ruler marks [earlier, later]; a click clears it.
    rig.Mouse(fgui::EventType::MouseDown, core::Float2{TimelineRig::X(1800), 10.0f});
    rig.Mouse(fgui::EventType::MouseMove, core::Float2{TimelineRig::X(1400), 10.0f});
    EXPECT_EQ(rig.timeline->DragState(), ProfileTimeline::Drag::SpanSelect);
    EXPECT_NE(rig.timeline->GetCursorNow(), fgui::Cursor::Grabbing);
    rig.Mouse(fgui::EventType::MouseUp, core::Float2{TimelineRig::X(1400), 10.0f});
    EXPECT_TRUE(rig.focus->Span().marked);
    EXPECT_EQ(rig.focus->Span().begin, 1400u);
    EXPECT_EQ(rig.focus->Span().end, 1800u);
    rig.Click(core::Float2{TimelineRig::X(1500), 10.0f});
    EXPECT_FALSE(rig.focus->Span().marked);

    // A middle drag pans from anywhere; a middle release ends it.
    rig.Mouse(fgui::EventType::MouseDown, core::Float2{20.0f, 200.0f}, fgui::MouseButton::Middle);
    EXPECT_EQ(rig.timeline->GetCursorNow(), fgui::Cursor::Grabbing);
    rig.Mouse(fgui::EventType::MouseUp, core::Float2{20.0f, 200.0f}, fgui::MouseButton::Middle);
    EXPECT_EQ(rig.timeline->DragState(), ProfileTimeline::Drag::None);
}

TEST(ProfileTimeline, DoubleClicksZoomToABarALaneOrEverything)
{
    TimelineRig rig;
    ThreadFrame& main = FixedSource::AddThread(*rig.frame, 0);
    u32 const a = rig.source.Name("A");
    main.events.PushBack(Scope(a, 1, 1500, 1510));
    main.events.PushBack(Scope(a, 0, 1400, 1600));
    FrameRecord& later = rig.source.AddFrame(1, 2000, 3000);
    FixedSource::AddThread(later, 0).events.PushBack(Scope(a, 0, 2900, 2990));
    rig.Show();
    rig.focus->SetFrames(FrameRange{0, 1, false});
    rig.timeline->ZoomTo(1000.0, 2000.0);
    // The 10-tick bar at depth 1: 1 MHz makes MinSpan a tick.
    EXPECT_DOUBLE_EQ(rig.timeline->MinSpan(), 1.0);
    rig.Click(core::Float2{TimelineRig::X(1505), 42.0f + 18.0f + 5.0f}, 2);
    // The 10-tick bar gets the same 1 % margin as a fit, 0.1 tick on each side.
    EXPECT_NEAR(rig.timeline->ViewBegin(), 1500.0 - 0.1, 1e-9);
    EXPECT_NEAR(rig.timeline->ViewEnd(), 1500.0 + 10.1, 1e-9);
    // The lane name zooms to all its scopes of the chosen frames.
    rig.Click(core::Float2{60.0f, 50.0f}, 2);
    // The lane runs from 1400 in frame 0 to 2990 in frame 1, so the margin is 1 % of 1590 ticks.
    // The second scope counts although the view did not reach it.
    EXPECT_NEAR(rig.timeline->ViewBegin(), 1400.0 - 15.9, 1e-9);
    EXPECT_NEAR(rig.timeline->ViewEnd(), 2990.0 + 15.9, 1e-9);
    rig.Click(core::Float2{60.0f, 300.0f}, 2);
    EXPECT_NEAR(rig.timeline->ViewBegin(), 1400.0 - 15.9, 1e-9) << "below the last lane nothing happens";
    // On empty lane area a double click fits; the Fit cell too.
    rig.Click(core::Float2{TimelineRig::X(1505), 300.0f}, 2);
    EXPECT_NEAR(rig.timeline->ViewBegin(), 1000.0 - 20.0, 1e-9);
    rig.timeline->ZoomTo(1400.0, 1500.0);
    // The Fit cell is where the label column meets the ruler, and a single click is enough there.
    rig.Click(core::Float2{60.0f, 10.0f});
    EXPECT_NEAR(rig.timeline->ViewEnd(), 3000.0 + 20.0, 1e-9);
    // A triple click presses.
    rig.Mouse(fgui::EventType::MouseDown, core::Float2{150.0f, 200.0f}, fgui::MouseButton::Left, 3);
    EXPECT_EQ(rig.timeline->DragState(), ProfileTimeline::Drag::Press);
    // The fold toggle is the 18 px at the column's left edge.
    rig.Click(core::Float2{5.0f, 50.0f});
    EXPECT_TRUE(rig.timeline->IsFolded(0));
    // Two pixels right of the toggle the same click does nothing, so the lane stays folded.
    rig.Click(core::Float2{20.0f, 50.0f});
    EXPECT_TRUE(rig.timeline->IsFolded(0));
}

TEST(ProfileTimeline, WheelZoomsAboutThePointerAndShiftScrollsLanes)
{
    TimelineRig rig;
    u32 const a = rig.source.Name("A");
    for (u32 t = 0; t < 10; ++t)
        FixedSource::AddThread(*rig.frame, t).events.PushBack(Scope(a, 0, 1100, 1200));
    // Ten 18 px lanes: 246 px of lanes under a 100 - 36 px area.
    rig.Show(100.0f);
    // 6 + 10 * (18 + 6) = 246, against 64 px of visible lane area.
    EXPECT_EQ(rig.timeline->LanesHeight(), 246.0f);
    core::Float2 const p{TimelineRig::X(1500), 60.0f};
    // Zooming keeps the tick under the pointer in place, so this value must come back after the
    // wheel event.
    double const under = rig.timeline->TickAt(p.x);
    EXPECT_TRUE(rig.Wheel(p, core::Float2{0.0f, 1.0f}));
    // One notch up divides the visible range by 1.25, from 1020 to 816 ticks; one notch down
    // multiplies it back.
    EXPECT_NEAR(rig.timeline->ViewEnd() - rig.timeline->ViewBegin(), 1020.0 / 1.25, 1e-6);
    EXPECT_NEAR(rig.timeline->TickAt(p.x), under, 1e-6);
    rig.Wheel(p, core::Float2{0.0f, -1.0f});
    EXPECT_NEAR(rig.timeline->ViewEnd() - rig.timeline->ViewBegin(), 1020.0, 1e-3);
    EXPECT_TRUE(rig.Wheel(p, core::Float2{0.0f, -200.0f}));
    EXPECT_GT(rig.timeline->ViewEnd() - rig.timeline->ViewBegin(), 1e20) << "wider without limit";
    rig.timeline->FitView();

    EXPECT_TRUE(rig.Wheel(p, core::Float2{-1.0f, 0.0f}, fgui::KeyModifier::Shift));
    // A notch is 54 px, three rows. With Shift held either axis of the delta scrolls, as the
    // vertical one does further down.
    EXPECT_EQ(rig.timeline->LaneScroll(), 54.0f);
    rig.Wheel(p, core::Float2{-5.0f, 0.0f}, fgui::KeyModifier::Shift);
    // Five more notches ask for 54 + 270 = 324 px, but scrolling stops when the last lane reaches
    // the bottom: 246 - 64 = 182.
    EXPECT_EQ(rig.timeline->LaneScroll(), 246.0f - 64.0f);
    rig.Wheel(p, core::Float2{0.0f, 10.0f}, fgui::KeyModifier::Shift);
    EXPECT_EQ(rig.timeline->LaneScroll(), 0.0f);
    // A horizontal delta alone zooms nothing.
    double const begin = rig.timeline->ViewBegin();
    EXPECT_TRUE(rig.Wheel(p, core::Float2{3.0f, 0.0f}));
    EXPECT_EQ(rig.timeline->ViewBegin(), begin);
    // Scrolled under the ruler a bar is not hit there.
    rig.timeline->ScrollLanes(30.0f);
    // Scrolled by 30, the first lane's bar covers y = 13 to 29, so y = 20 would hit it if the
    // ruler did not come first. The second lane starts at 36, just below the ruler.
    EXPECT_EQ(rig.timeline->BarAt(core::Float2{TimelineRig::X(1150), 20.0f}), nullptr);
    EXPECT_NE(rig.timeline->BarAt(core::Float2{TimelineRig::X(1150), 42.0f - 30.0f + 24.0f + 5.0f}), nullptr);
}

TEST(ProfileTimeline, TicksRoundAndSaturate)
{
    struct Case
    {
        double t;
        u64 tick;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Halves round up, and negative values and NaN become 0. Values from 2^64 on become the
    // largest tick, because converting an out-of-range double to an integer is undefined. The last
    // case, 2^64 - 2048, is the largest double that still fits and must pass unchanged.
    for (Case const c : {Case{2.4, 2}, Case{2.5, 3}, Case{-5.0, 0}, Case{nan, 0}, Case{1e30, ~u64(0)},
                         Case{std::numeric_limits<double>::infinity(), ~u64(0)}, Case{18446744073709549568.0, 18446744073709549568ull}})
        EXPECT_EQ(ProfileTimeline::RoundTick(c.t), c.tick) << c.t;

    // A span dragged on a view widened past 2^64 ticks saturates.
    TimelineRig rig;
    FixedSource::AddThread(*rig.frame, 0).events.PushBack(Scope(rig.source.Name("A"), 0, 1100, 1200));
    rig.Show();
    // A factor below 1 widens the view, here to about 1e33 ticks. The press then lands on the
    // pixel the zoom was centred on.
    rig.timeline->ZoomAt(TimelineRig::X(1000), 1e-30f);
    rig.Mouse(fgui::EventType::MouseDown, core::Float2{TimelineRig::X(1000), 10.0f});
    rig.Mouse(fgui::EventType::MouseMove, core::Float2{220.0f, 10.0f});
    // The span is already in the focus while the button is still down; every move updates it.
    EXPECT_EQ(rig.focus->Span().end, ~u64(0));
    // Left of tick 0 a span starts at 0.
    rig.timeline->ZoomTo(0.0, 1000.0);
    rig.Mouse(fgui::EventType::MouseDown, core::Float2{128.0f, 10.0f});
    rig.Mouse(fgui::EventType::MouseMove, core::Float2{180.0f, 10.0f});
    EXPECT_EQ(rig.focus->Span().begin, 0u);
}

TEST(ProfileTimeline, TooltipsNameTheHoveredBar)
{
    TimelineRig rig;
    ThreadFrame& main = FixedSource::AddThread(*rig.frame, 0);
    u32 const update = rig.source.Name("Update");
    // Lasts 2350 - 1100 = 1250 ticks, 1.250 ms. It runs past the right end of the view, but the
    // tooltip gives its full length, not the visible part.
    main.events.PushBack(Scope(update, 0, 1100, 2350));
    for (u64 i = 0; i < 7; ++i)
        main.events.PushBack(Scope(update, 1, 1100 + 5 * i, 1104 + 5 * i));
    rig.Show();
    EXPECT_TRUE(rig.timeline->GetTooltipText().IsEmpty());
    rig.Mouse(fgui::EventType::MouseMove, core::Float2{TimelineRig::X(1500), 50.0f});
    ASSERT_NE(rig.timeline->Hovered(), nullptr);
    EXPECT_EQ(TimelineText(rig.timeline->GetTooltipText()), "Update  1.250 ms");
    rig.Mouse(fgui::EventType::MouseMove, core::Float2{TimelineRig::X(1110), 42.0f + 18.0f + 5.0f});
    // The time is the extent of the run from 1100 to 1134, 34 ticks with the gaps included; the
    // seven scopes alone would add up to 28.
    EXPECT_EQ(TimelineText(rig.timeline->GetTooltipText()), "7 scopes too short to draw, 0.034 ms in all: zoom in");
    fgui::MouseEvent leave(fgui::EventType::MouseLeave, rig.timeline.Get(), core::Float2{0.0f, 0.0f}, fgui::MouseButton::Left, 0);
    rig.timeline->OnMouseLeave(leave);
    // Leaving has to drop the hovered bar, or its tooltip would stay up with the pointer gone.
    EXPECT_EQ(rig.timeline->Hovered(), nullptr);
    EXPECT_TRUE(rig.timeline->GetTooltipText().IsEmpty());
}

TEST(ProfileTimeline, RulerStepsAndLabels)
{
    struct StepCase
    {
        float raw;
        float step;
    };
    // A step is the raw value rounded up to 1, 2 or 5 times a power of ten; zero and negative
    // input give 1. The last two cases come out at 10 and 0.01 give or take float rounding, and
    // must not jump to the next step.
    for (StepCase const c : {StepCase{0.00012f, 0.0002f}, StepCase{3.0f, 5.0f}, StepCase{7.0f, 10.0f}, StepCase{0.0f, 1.0f},
                             StepCase{-2.0f, 1.0f}, StepCase{100.0f / 720.0f * 72.0f, 10.0f}, StepCase{0.1f / 720.0f * 72.0f, 0.01f}})
        EXPECT_FLOAT_EQ(ProfileTimeline::PickStep(c.raw), c.step) << c.raw;
    struct TextCase
    {
        float value;
        float step;
        char const* text;
    };
    // The step, not the value, decides the number of decimals: none for 10, two for 0.01 or 0.02.
    // A step of 1e-9 is cut off at six.
    for (TextCase const c : {TextCase{20.0f, 10.0f, "20"}, TextCase{0.03f, 0.01f, "0.03"}, TextCase{1.5f, 0.5f, "1.5"},
                             TextCase{1.52f, 0.02f, "1.52"}, TextCase{-10.0f, 10.0f, "-10"}, TextCase{1.0f, 1e-9f, "1.000000"}})
        EXPECT_EQ(TimelineText(ProfileTimeline::FormatStep(c.value, c.step).View()), c.text) << c.value;

    struct BarCase
    {
        float width;
        char const* text;
    };
    // The full text is 95 px wide and needs some padding too, so a 100 px bar falls back to the
    // name alone while 103.5 px takes all of it. At 20 px even the name does not fit.
    for (BarCase const c : {BarCase{20.0f, ""}, BarCase{100.0f, "Update"}, BarCase{103.5f, "Update  1.25 ms"}, BarCase{120.0f, "Update  1.25 ms"}})
        EXPECT_EQ(TimelineText(ProfileTimeline::BarLabel(u8"Update", u8"Update  1.25 ms", c.width, 95.0f).View()), c.text) << c.width;
    EXPECT_EQ(TimelineText(ProfileTimeline::MergedLabel(7, 28.0f).View()), "");
    EXPECT_EQ(TimelineText(ProfileTimeline::MergedLabel(7, 29.0f).View()), "×7");

    struct FrameCase
    {
        float width;
        char const* text;
    };
    // The label grows with the frame's width in pixels: nothing below 30, the bare number up to
    // 150, number and time beyond that.
    for (FrameCase const c : {FrameCase{29.0f, ""}, FrameCase{30.0f, "812"}, FrameCase{150.0f, "812"}, FrameCase{151.0f, "Frame 812  16.67 ms"}})
        EXPECT_EQ(TimelineText(ProfileTimeline::FrameLabel(ProfileTimeline::FrameEdge{812, 200.0f, 200.0f + c.width, 16.666f}).View()),
                  c.text)
            << c.width;
}

TEST(ProfileTimeline, FrameEdgesAndDrawingSurviveOddSources)
{
    TimelineRig rig;
    // Frames 1 and 2 lie earlier in time than frame 0, so the edges cannot rely on ticks rising
    // with the frame number.
    rig.source.AddFrame(1, 100, 200);
    rig.source.AddFrame(2, 300, 400);
    rig.source.AddFrame(3, 2500, 2600);
    FixedSource::AddThread(*rig.frame, 0).events.PushBack(Scope(rig.source.Name("A"), 0, 1100, 1200));
    rig.Show(400.0f, 3);
    rig.timeline->ZoomTo(1000.0, 2000.0);
    core::Span<ProfileTimeline::FrameEdge const> edges = rig.timeline->FrameEdges();
    ASSERT_EQ(edges.Size(), 1u) << "frames left and right of the plot have no edge";
    EXPECT_EQ(edges[0].frame, 0u);
    EXPECT_FLOAT_EQ(edges[0].ms, 1.0f);

    // Frequency 0 counts as 1; a NaN view draws no ticks; both end.
    vg::VGContext vg;
    fgui::DrawContext context(vg, 1.0f);
    rig.source.frequency = 0;
    // The frequency was written straight into the source, which tells nobody; this call makes the
    // timeline look at it again.
    rig.focus->SourceGrew();
    EXPECT_DOUBLE_EQ(rig.timeline->MinSpan(), 1e-9);
    rig.timeline->OnDraw(context, fgui::Rect{0.0f, 0.0f, 230.0f, 400.0f});
    // Two such zooms widen the view by 1e60, far past the range of both u64 and float.
    rig.timeline->ZoomAt(150.0f, 1e-30f);
    rig.timeline->ZoomAt(150.0f, 1e-30f);
    rig.timeline->OnDraw(context, fgui::Rect{0.0f, 0.0f, 230.0f, 400.0f});
    rig.timeline->ZoomTo(std::numeric_limits<double>::quiet_NaN(), 1.0);
    // The draws have no expectation of their own: they pass by returning, which a tick loop
    // stepping through a NaN or endless range might not do.
    rig.timeline->OnDraw(context, fgui::Rect{0.0f, 0.0f, 230.0f, 400.0f});

    // 100 px wide: all label column, no plot, nothing laid out.
    rig.timeline->SetSize(core::Float2{100.0f, 400.0f});
    rig.timeline->FitView();
    // The label column alone is wider than the widget; the plot is clamped to 0 instead of
    // becoming 100 - 128 = -28.
    EXPECT_EQ(rig.timeline->PlotBounds().width, 0.0f);
    EXPECT_TRUE(rig.timeline->Lanes().IsEmpty());
    rig.timeline->OnDraw(context, fgui::Rect{0.0f, 0.0f, 100.0f, 400.0f});
}

// 100,000 scopes each nested in the one before, on a 256 KiB stack.
struct DeepRun
{
    // Filled before the thread starts. The counts below are written by the thread and read after
    // the join, so no lock is needed.
    FixedSource source;
    usize rows = 0;
    usize filtered = 0;
    usize bars = 0;
};

// Creates, uses and releases the focus and both widgets on the small stack, so layout and teardown
// are covered as well as the queries. Results go back through the argument; the return value is
// unused.
void* TimelineDeepRun(void* argument)
{
    DeepRun& run = *static_cast<DeepRun*>(argument);
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<ScopeTable> table = core::MakeRef<ScopeTable>(core::DefaultAllocator());
    core::RefPtr<ProfileTimeline> timeline = core::MakeRef<ProfileTimeline>(core::DefaultAllocator());
    table->SetSize(core::Float2{600.0f, 400.0f});
    // Leaves 800 px of plot, in which even the innermost scope, 200,002 ticks long, is hundreds of
    // pixels wide. Nothing merges and each level gives its own bar.
    timeline->SetSize(core::Float2{928.0f, 400.0f});
    table->SetProfileFocus(focus);
    timeline->SetProfileFocus(focus);
    focus->SetSource(&run.source);
    focus->SetFrames(FrameRange{0, 0, false});
    run.rows = table->Rows().Size();
    // The filter matches "Deep" regardless of case and opens every level that matches, so the
    // table has to list the whole chain.
    table->SetFilter(u8"deep");
    run.filtered = table->Rows().Size();
    // The new order takes effect with the Rows call further down, which sorts the full chain on
    // this same stack.
    table->SortBy(ScopeColumn::Total, true);
    run.bars = timeline->Bars().Size();
    (void)table->Rows();
    return nullptr;
}

TEST(ProfileTimeline, AHundredThousandLevelsNeedNoDeepStack)
{
    DeepRun run;
    run.source.frequency = 1000000;
    FrameRecord& frame = run.source.AddFrame(0, 0, 400000);
    ThreadFrame& main = FixedSource::AddThread(frame, 0);
    u32 const deep = run.source.Name("Deep");
    constexpr u32 kLevels = 100000;
    // Each scope starts one tick after its parent and ends one tick before it. The deepest is
    // pushed first, in the order the scopes would close.
    for (u32 d = kLevels; d > 0; --d)
        main.events.PushBack(Scope(deep, d - 1, d - 1, 400000 - (d - 1)));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 262,144 bytes over 100,000 levels are under 3 bytes a level, so code that recursed once per
    // level would overrun the stack and crash the test.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &TimelineDeepRun, &run), 0);
    // The thread works on this function's local variable, so it has to end before the counts are
    // read and before the function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(run.rows, 4u) << "the thread and three open levels";
    // Every level and the thread's own row.
    EXPECT_EQ(run.filtered, kLevels + 1u);
    EXPECT_EQ(run.bars, kLevels);
}

} // namespace
} // namespace foundation::profiler::gui::testing
