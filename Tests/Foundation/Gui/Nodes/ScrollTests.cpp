// Scrolling of nodes whose overflow scrolls: range and clamping, smooth
// scrolls and flings on the frame clock, sticking to the end, overlay bars,
// scroll-bar geometry and the default handling of presses, wheel and keys.
#include <cmath>

#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

// One frame at 60 Hz in nanoseconds, so 60 frames make one second.
constexpr core::Duration kScrollFrame = 16'666'667;

// The container clips or scrolls by the two overflow arguments, and its range is the content size
// less 100 on each scrolling axis. By default it scrolls vertically and hides horizontal overflow.
struct ScrollRig : DispatcherRig
{
    RecordingNode* list = nullptr;
    RecordingNode* content = nullptr;

    // A 100 × 100 container at (0, 0) holding one child of the given size.
    explicit ScrollRig(core::Float2 contentSize, Overflow overflowY = Overflow::Auto, Overflow overflowX = Overflow::Hidden)
    {
        list = &Box(*root, "list", 0, 0, 100, 100, true);
        LayoutStyle style = list->GetLayoutStyle();
        style.overflowY = overflowY;
        style.overflowX = overflowX;
        list->SetLayoutStyle(style);
        content = &Box(*list, "content", 0, 0, contentSize.x, contentSize.y);
        LayoutStyle flow;
        flow.width = LayoutLength::Points(contentSize.x);
        flow.height = LayoutLength::Points(contentSize.y);
        // Without this, flex layout could squeeze the content into the 100-point container, and
        // there would be no range left to scroll.
        flow.flexShrink = 0.0f;
        content->SetLayoutStyle(flow);
        Settle();
    }

    // The hit itself is ignored. The call is made because the dispatcher brings layout up to date
    // before testing, which ranges and offsets depend on.
    void Settle() { dispatcher.HitTest({0, 0}); }

    // SetLayoutStyle replaces the whole style, so the current one is read, changed and written
    // back. Settling at once lets the caller query the geometry straight away.
    void Edit(std::function<void(LayoutStyle&)> const& edit)
    {
        LayoutStyle style = list->GetLayoutStyle();
        edit(style);
        list->SetLayoutStyle(style);
        Settle();
    }

    // Steps the context's clock frame by frame instead of in one long step, as smooth scrolls,
    // flings and fading bars advance with it.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            context->Update(kScrollFrame);
    }
};

TEST(Scrolling, TheRangeClampsOffsetsOnScrollingAxesOnly)
{
    struct Case
    {
        char const* name;
        Overflow overflowY;
        core::Float2 target;
        float expected;
    };
    Case const cases[] = {
        {"past the end", Overflow::Auto, {0, 500}, 200.0f},
        {"before the start", Overflow::Auto, {0, -5}, 0.0f},
        {"inside", Overflow::Scroll, {0, 120}, 120.0f},
        {"visible overflow has no range", Overflow::Visible, {0, 50}, 0.0f},
    };
    for (Case const& c : cases)
    {
        ScrollRig rig({100, 300}, c.overflowY);
        // 300 points of content in a 100-point container leave 200 to scroll. Visible overflow has
        // no range however tall the content is.
        EXPECT_FLOAT_EQ(rig.list->GetScrollRange().y, c.overflowY == Overflow::Visible ? 0.0f : 200.0f) << c.name;
        rig.list->ScrollTo(c.target);
        EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, c.expected) << c.name;
        EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().x, 0.0f) << c.name;
    }
}

// From the right, the start is offset 0 and scrolling on goes negative. 150 points of content in
// 100 give a range of 50, so offsets run from -50 to 0.
TEST(Scrolling, ARightToLeftContainerRunsFromMinusItsRangeToZero)
{
    ScrollRig rig({150, 100}, Overflow::Hidden, Overflow::Auto);
    rig.Edit([](LayoutStyle&) {});
    rig.list->SetLayoutDirection(LayoutDirection::Rtl);
    rig.Settle();
    ASSERT_TRUE(rig.list->ScrollsFromRight());
    EXPECT_FLOAT_EQ(rig.list->GetScrollRange().x, 50.0f);
    EXPECT_FLOAT_EQ(rig.list->GetScrollMin().x, -50.0f);
    EXPECT_FLOAT_EQ(rig.list->GetScrollMax().x, 0.0f);
    rig.list->ScrollTo({-500, 0});
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().x, -50.0f);
    // The scroll end is the leftmost position here, the minimum and not the maximum.
    EXPECT_TRUE(rig.list->IsAtScrollEnd());
    rig.list->ScrollTo({10, 0});
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().x, 0.0f);
    EXPECT_FLOAT_EQ(rig.list->ScrollEnd({0, 0}).x, -50.0f);
}

TEST(Scrolling, SmoothScrollsFollowTheFrameClock)
{
    ScrollRig rig({100, 1000});
    rig.list->ScrollTo({0, 100}, ScrollBehavior::Smooth);
    EXPECT_TRUE(rig.list->IsSmoothScrolling());
    // Asking for a smooth scroll moves nothing yet; the first step comes with the next frame.
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 0.0f);
    rig.Frames(1);
    // The offset nears its target exponentially with a time constant of 0.06 s. One frame covers 1
    // - e^(-0.278), about 24.3 of the 100 points.
    EXPECT_NEAR(rig.list->GetScrollOffset().y, 100.0f * (1.0f - std::exp(-1.0f / 60.0f / 0.06f)), 0.05f);
    EXPECT_NEAR(rig.list->GetScrollOffset().y, 24.3f, 0.1f);
    rig.list->ScrollBy({0, 40}, ScrollBehavior::Smooth);
    rig.list->ScrollBy({0, 40}, ScrollBehavior::Smooth);
    // The offset is still near 24, but each step is added to the target: 100 + 40 + 40 = 180.
    // Steps added to the offset would lose distance when they come quickly.
    EXPECT_FLOAT_EQ(rig.list->GetScrollTarget().y, 180.0f) << "successive steps add to the target";
    // A second is more than sixteen time constants, long enough for the scroll to end on its
    // target.
    rig.Frames(60);
    EXPECT_FALSE(rig.list->IsSmoothScrolling());
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 180.0f);
    // An instant move ends a smooth one.
    rig.list->ScrollTo({0, 0}, ScrollBehavior::Smooth);
    // If the smooth scroll towards 0 were still alive, the five frames that follow would pull the
    // offset away from 50.
    rig.list->SetScrollOffset({0, 50});
    rig.Frames(5);
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 50.0f);
    // Outside a tree there is no clock: the move jumps.
    auto loose = core::MakeRef<Node>(core::DefaultAllocator());
    loose->ScrollTo({0, 10}, ScrollBehavior::Smooth);
    EXPECT_FALSE(loose->IsSmoothScrolling());
}

TEST(Scrolling, AFlingDecaysOverAboutOneAndAHalfSeconds)
{
    ScrollRig rig({100, 2000});
    rig.list->Fling({0, 1000});
    int frames = 0;
    // The cap of 300 frames, five seconds, makes a fling that never ends fail the checks below
    // instead of hanging the test.
    while (rig.list->IsFlinging() && frames < 300)
    {
        rig.Frames(1);
        ++frames;
    }
    // A start speed of 1000 points per second carries about 350 points, well inside the range of
    // 1900, so the fling ends by decay and not at the edge.
    EXPECT_NEAR(rig.list->GetScrollOffset().y, 350.0f, 6.0f);
    EXPECT_NEAR(frames / 60.0f, 1.55f, 0.05f);
    rig.list->Fling({0, 100000});
    // One frame at this speed covers at most about 1667 of the 1900 points. There is still room to
    // move, so standing still afterwards shows that the fling was stopped.
    rig.Frames(1);
    rig.list->StopFling();
    float const stopped = rig.list->GetScrollOffset().y;
    rig.Frames(3);
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, stopped);
}

TEST(Scrolling, StickingToTheEndFollowsGrowthUntilTheUserScrollsUp)
{
    ScrollRig rig({100, 300});
    // The list is already at its end, offset 200, when sticking is switched on, and so it latches
    // at once.
    rig.list->ScrollToEnd();
    rig.list->SetStickToEnd(true);
    EXPECT_TRUE(rig.list->IsLatchedToEnd());
    auto grow = [&](float height)
    {
        LayoutStyle style = rig.content->GetLayoutStyle();
        style.height = LayoutLength::Points(height);
        rig.content->SetLayoutStyle(style);
        rig.Settle();
    };
    // The range grows from 200 to 300 and the latched offset goes with it.
    grow(400);
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 300.0f);
    // Moving back from 300 to 260 releases the latch. The next growth raises the range to 400 and
    // has to leave the offset where the user put it.
    rig.list->ScrollBy({0, -40});
    EXPECT_FALSE(rig.list->IsLatchedToEnd());
    grow(500);
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 260.0f);
}

TEST(Scrolling, BarsHaveTracksAndThumbsOfAtLeastTwentyPoints)
{
    ScrollRig rig({100, 10000});
    // Axis 1 is the vertical bar and axis 0 the horizontal one. The track is 8 points wide and
    // lies along the right edge, so it starts at 100 - 8 = 92.
    Rect const track = rig.list->ScrollBarTrack(1);
    EXPECT_FLOAT_EQ(track.x, 92.0f);
    EXPECT_FLOAT_EQ(track.width, 8.0f);
    EXPECT_FLOAT_EQ(track.height, 100.0f);
    EXPECT_EQ(rig.list->ScrollBarTrack(0).width, 0.0f) << "no horizontal range, no horizontal bar";
    // In proportion the thumb would be 100 x 100 / 10000 = 1 point high, too small to grab, so the
    // minimum of 20 applies. At the end it therefore starts at 100 - 20 = 80.
    EXPECT_FLOAT_EQ(rig.list->ScrollBarThumb(1).height, 20.0f);
    rig.list->ScrollToEnd();
    EXPECT_FLOAT_EQ(rig.list->ScrollBarThumb(1).y, 80.0f);
    rig.Edit([](LayoutStyle& s) { s.scrollbarWidth = ScrollbarWidth::Thin; });
    EXPECT_FLOAT_EQ(rig.list->ScrollBarTrack(1).width, 5.0f);
    rig.Edit([](LayoutStyle& s) { s.scrollbarWidth = ScrollbarWidth::None; });
    EXPECT_EQ(rig.list->ScrollBarTrack(1).width, 0.0f);

    ScrollRig half({100, 200});
    // Half the content is visible, so the thumb takes half of the 100-point track; the minimum
    // plays no part.
    EXPECT_FLOAT_EQ(half.list->ScrollBarThumb(1).height, 50.0f);
    EXPECT_TRUE(half.list->OwnsPressDrag({100.0f, 50.0f})) << "the track's right edge";
    EXPECT_FALSE(half.list->OwnsPressDrag({50.0f, 50.0f}));
    EXPECT_EQ(half.dispatcher.HitTest({96, 50}), half.list) << "the bar belongs to the container";
}

TEST(Scrolling, OverlayBarsFadeAfterThePointerLeaves)
{
    ScrollRig rig({100, 300});
    rig.Edit([](LayoutStyle& s) { s.scrollbarVisibility = ScrollbarVisibility::Overlay; });
    EXPECT_FLOAT_EQ(rig.list->GetScrollbarOpacity(), 0.0f);
    rig.dispatcher.InjectMouseMove({50, 50}, 0);
    EXPECT_FLOAT_EQ(rig.list->GetScrollbarOpacity(), 1.0f) << "shown by the pointer";
    // Two seconds under a resting pointer: the hide delay must not run while the pointer is
    // inside.
    rig.Frames(120);
    EXPECT_FLOAT_EQ(rig.list->GetScrollbarOpacity(), 1.0f) << "while the pointer is over it";
    rig.dispatcher.InjectMouseMove({150, 150}, 0);
    rig.Frames(45);
    EXPECT_FLOAT_EQ(rig.list->GetScrollbarOpacity(), 1.0f) << "0.75 s after leaving";
    // Now 54 frames or 0.9 s after leaving, part of the way through the fade, so the opacity is
    // checked between bounds.
    rig.Frames(9);
    EXPECT_GT(rig.list->GetScrollbarOpacity(), 0.4f);
    EXPECT_LT(rig.list->GetScrollbarOpacity(), 0.9f);
    rig.Frames(12);
    EXPECT_FLOAT_EQ(rig.list->GetScrollbarOpacity(), 0.0f) << "gone by 1.1 s";
}

TEST(Scrolling, TheWheelScrollsTheInnermostContainerThatMoves)
{
    // The inner range is 300 - 100 = 200, so a start of 200 is its end. The outer one holds 100 +
    // 300 points and has a range of 300.
    struct Case
    {
        char const* name;
        float innerStart;
        OverscrollBehavior overscroll;
        float inner;
        float outer;
    };
    Case const cases[] = {
        {"the inner container scrolls", 0, OverscrollBehavior::Auto, 40, 0},
        {"at its end the outer one does", 200, OverscrollBehavior::Auto, 200, 40},
        {"contain keeps the wheel inside", 200, OverscrollBehavior::Contain, 200, 0},
    };
    for (Case const& c : cases)
    {
        DispatcherRig rig;
        auto& outer = rig.Box(*rig.root, "outer", 0, 0, 100, 100);
        LayoutStyle outerStyle = outer.GetLayoutStyle();
        outerStyle.overflowY = Overflow::Auto;
        outer.SetLayoutStyle(outerStyle);
        auto& inner = rig.Box(outer, "inner", 0, 0, 80, 100);
        LayoutStyle innerStyle;
        innerStyle.width = LayoutLength::Points(80);
        innerStyle.height = LayoutLength::Points(100);
        innerStyle.flexShrink = 0.0f;
        innerStyle.overflowY = Overflow::Auto;
        innerStyle.overscrollBehavior = c.overscroll;
        inner.SetLayoutStyle(innerStyle);
        auto& tall = rig.Box(inner, "tall", 0, 0, 80, 300);
        LayoutStyle tallStyle;
        tallStyle.height = LayoutLength::Points(300);
        tallStyle.flexShrink = 0.0f;
        tall.SetLayoutStyle(tallStyle);
        auto& filler = rig.Box(outer, "filler", 0, 0, 80, 300);
        filler.SetLayoutStyle(tallStyle);
        // Lays the tree out before the starting offset is set, because offsets are held to a range
        // that exists only after layout.
        rig.dispatcher.HitTest({0, 0});
        inner.SetScrollOffset({0, c.innerStart});
        // One notch down is worth 40 points. The event counts as handled even in the last row,
        // where containment keeps the outer container still and nothing moves.
        EXPECT_TRUE(rig.dispatcher.InjectMouseWheel({40, 50}, {0, -1}, 0)) << c.name;
        EXPECT_FLOAT_EQ(inner.GetScrollOffset().y, c.inner) << c.name;
        EXPECT_FLOAT_EQ(outer.GetScrollOffset().y, c.outer) << c.name;
    }
}

TEST(Scrolling, TrackPressesPageAndAThumbDragCapturesThePointer)
{
    ScrollRig rig({100, 400});
    // The thumb is 25 points high and at the top, so a press at 90 hits the track below it and
    // moves one page, 100 points.
    rig.dispatcher.InjectMouseDown({96, 90}, MouseButton::Left, 0);
    rig.dispatcher.InjectMouseUp({96, 90}, MouseButton::Left, 0);
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 100.0f) << "a page towards the press";
    Rect const thumb = rig.list->ScrollBarThumb(1);
    EXPECT_FLOAT_EQ(thumb.height, 25.0f);
    // Grabs the thumb 5 points below its top. Offset 100 of 300 puts that top a third of the way
    // along its 75 points of travel, at 25.
    float const grabY = thumb.y + 5.0f;
    rig.dispatcher.InjectMouseDown({96, grabY}, MouseButton::Left, 0);
    EXPECT_EQ(rig.dispatcher.GetPointerCapture(), rig.list);
    EXPECT_EQ(rig.list->GetScrollDragAxis(), 1u);
    EXPECT_NE(rig.list->GetPartStates(u8"scrollbar-thumb") & StyleState::Active, 0u);
    // The pointer leaves the 100-point list sideways, and capture keeps the drag alive. Only the
    // vertical distance counts.
    rig.dispatcher.InjectMouseMove({150, grabY + 15.0f}, 0);
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 160.0f) << "15 of 75 points of travel: a fifth of 300 more";
    rig.dispatcher.InjectMouseMove({150, 1000}, 0);
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 300.0f);
    rig.dispatcher.InjectMouseUp({150, 1000}, MouseButton::Left, 0);
    // 2 means that no axis is being dragged; 0 and 1 are the axes.
    EXPECT_EQ(rig.list->GetScrollDragAxis(), 2u);
    EXPECT_EQ(rig.dispatcher.GetPointerCapture(), nullptr);
    rig.dispatcher.InjectMouseMove({96, 95}, 0);
    EXPECT_EQ(rig.list->GetScrollHover(), 2) << "over the thumb at the end";
    EXPECT_NE(rig.list->GetPartStates(u8"scrollbar") & StyleState::Hover, 0u);
    rig.dispatcher.InjectMouseMove({50, 50}, 0);
    EXPECT_EQ(rig.list->GetScrollHover(), 0);
}

TEST(Scrolling, PageKeysAlwaysStopTheEventAndArrowsOnlyWhenTheyMove)
{
    ScrollRig rig({100, 300});
    rig.list->RequestFocus();
    struct Press
    {
        u32 key;
        bool stopped;
        float offset;
    };
    // The rows build on each other: each press starts from the offset the previous one left, so
    // their order cannot be changed freely.
    Press const presses[] = {
        {8, true, 0},     // home at the start
        {14, false, 0},   // up at the start goes on to the ancestors
        {15, true, 40},   // down
        {9, true, 200},   // end
        {15, false, 200}, // down at the end
        {10, true, 100},  // page up
        {11, true, 200},  // page down
        {12, false, 200}, // left: no horizontal range
    };
    for (Press const& press : presses)
    {
        EXPECT_EQ(rig.dispatcher.RouteKey(EventType::KeyDown, press.key, 0), press.stopped) << press.key;
        EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, press.offset) << press.key;
    }
    // With key scrolling off, even the home key, stopped in the first row without moving anything,
    // passes through and leaves the offset at 200.
    rig.list->SetScrollsByKeys(false);
    EXPECT_FALSE(rig.dispatcher.RouteKey(EventType::KeyDown, 8, 0));
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 200.0f);
}

TEST(Scrolling, FocusScrollsADescendantIntoView)
{
    ScrollRig rig({100, 100});
    // Takes out the rig's single child so that the rows alone make up the content: 10 x 30 - 100
    // gives the range of 200.
    rig.list->RemoveChild(rig.content);
    std::vector<RecordingNode*> rows;
    for (int i = 0; i < 10; ++i)
    {
        auto& row = rig.Box(*rig.list, "row" + std::to_string(i), 0, 0, 100, 30, true);
        LayoutStyle style;
        style.height = LayoutLength::Points(30);
        style.flexShrink = 0.0f;
        row.SetLayoutStyle(style);
        rows.push_back(&row);
    }
    rig.Settle();
    ASSERT_FLOAT_EQ(rig.list->GetScrollRange().y, 200.0f);
    // Focus moves the view by the least that shows the row. Row 5 ends at 180, so 180 - 100 = 80;
    // row 1 lies above that view and starts at 30.
    rows[5]->RequestFocus();
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 80.0f) << "row 5 (150 to 180) shown at the bottom";
    rows[1]->RequestFocus();
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 30.0f) << "row 1 shown at the top";
    // Row 9 starts at 270, past the last possible offset of 200.
    rig.list->ScrollIntoView(*rows[9], ScrollAlign::Start, ScrollBehavior::Instant);
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 200.0f) << "clamped to the range";
    rig.list->ScrollIntoView(*rows[4], ScrollAlign::Center, ScrollBehavior::Instant);
    // The middle of row 4 is at 135, less half the view: 135 - 50 = 85.
    EXPECT_FLOAT_EQ(rig.list->GetScrollOffset().y, 85.0f);
}

} // namespace
} // namespace foundation::gui::testing
