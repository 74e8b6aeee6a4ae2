// The scroll bar: thumb geometry, track presses by one page, drags with a
// commit on release, right to left, names; and the scroll view's overflow.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Widgets/ScrollBar.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

// Counts the events instead of logging them, to tell a drag in progress, which only adds inputs,
// from a commit, which adds a change. The listeners point to this object, so it must not be
// copied.
struct ScrollRecord
{
    explicit ScrollRecord(ScrollBar& bar)
    {
        bar.AddEventListener(EventType::Input, [this](Event const&) { ++inputs; });
        bar.AddEventListener(EventType::Change, [this](Event const&) { ++changes; });
    }
    int inputs = 0;
    int changes = 0;
};

MouseEvent ScrollPointer(ScrollBar& bar, EventType type, f32 x, f32 y, MouseButton button = MouseButton::Left)
{
    return MouseEvent(type, &bar, core::Float2(x, y), button, 0);
}

TEST(ScrollBarGeometry, ThumbFollowsThePage)
{
    auto bar = core::MakeRef<ScrollBar>(core::DefaultAllocator());
    EXPECT_EQ(bar->GetTag(), core::StringView(u8"scrollbar"));
    EXPECT_EQ(bar->GetOrientation(), Orientation::Vertical);
    EXPECT_EQ(bar->MeasureContent(core::Float2(0.0f, 0.0f)), core::Float2(12.0f, 120.0f));
    EXPECT_EQ(bar->GetThumbProportion(), 0.0f);
    EXPECT_EQ(bar->GetBox().background.r, 0.18f);
    bar->SetSize(core::Float2(12.0f, 200.0f));
    // Without a page the proportion is 0, but the thumb keeps a length of at least 16 px so that
    // it can still be grabbed.
    EXPECT_EQ(bar->ThumbRect().height, 16.0f);
    EXPECT_EQ(bar->ThumbRect().y, 0.0f);
    bar->SetSize(core::Float2(12.0f, 10.0f));
    EXPECT_EQ(bar->ThumbRect().height, 10.0f) << "a short track is all thumb";

    bar->SetSize(core::Float2(12.0f, 200.0f));
    bar->SetMax(100.0);
    bar->SetPage(25.0);
    // The page covers 25 of 100, so the thumb takes a quarter of the 200 px. At 75, the start of
    // the last page, it lies 150 px down and touches the end.
    EXPECT_EQ(bar->ThumbRect().height, 50.0f);
    bar->SetValue(75.0);
    EXPECT_EQ(bar->ThumbRect().y, 150.0f);
    bar->SetValue(90.0);
    EXPECT_EQ(bar->GetValue(), 75.0) << "the last page";

    bar->SetSize(core::Float2(12.0f, 300.0f));
    bar->SetPage(0.01);
    // 0.01 of 100 on a 300 px track would be 0.03 px, so the minimum length applies.
    EXPECT_EQ(bar->ThumbRect().height, 16.0f);
    bar->SetMin(5.0);
    bar->SetMax(5.0);
    // An empty range has nothing to scroll, so the thumb fills the track.
    EXPECT_EQ(bar->GetThumbProportion(), 1.0f);

    // Half of the shorter side, 12 / 2, gives the thumb round ends.
    EXPECT_EQ(ScrollBar::Radii(Rect(0.0f, 0.0f, 12.0f, 50.0f)).topLeft, 6.0f);
    core::Array<core::String> parts;
    bar->CollectStyleParts(parts);
    ASSERT_EQ(parts.Size(), 1u);
    EXPECT_EQ(parts[0], core::String(u8"thumb"));
}

TEST(ScrollBarInput, TrackPagesThumbDragsAndReleaseCommits)
{
    auto bar = core::MakeRef<ScrollBar>(core::DefaultAllocator());
    bar->SetSize(core::Float2(12.0f, 200.0f));
    bar->SetMax(100.0);
    bar->SetPage(25.0);
    ScrollRecord record(*bar);

    MouseEvent secondary = ScrollPointer(*bar, EventType::MouseDown, 6.0f, 150.0f, MouseButton::Right);
    bar->OnMouseDown(secondary);
    EXPECT_FALSE(secondary.m_stopped);
    EXPECT_EQ(bar->GetValue(), 0.0);

    // The thumb covers 0 to 50, so 150 is on the bare track. The value moves one page towards the
    // press and does not jump to it.
    MouseEvent below = ScrollPointer(*bar, EventType::MouseDown, 6.0f, 150.0f);
    bar->OnMouseDown(below);
    EXPECT_TRUE(below.m_stopped);
    EXPECT_EQ(bar->GetValue(), 25.0) << "one page step";
    EXPECT_EQ(record.changes, 1) << "committed at once";
    EXPECT_FALSE(bar->IsDragging());
    // At 25 the thumb covers 50 to 100, so a press at 10 is now on the side of the minimum.
    MouseEvent above = ScrollPointer(*bar, EventType::MouseDown, 6.0f, 10.0f);
    bar->OnMouseDown(above);
    EXPECT_EQ(bar->GetValue(), 0.0);
    EXPECT_EQ(record.changes, 2);

    MouseEvent onEnd = ScrollPointer(*bar, EventType::MouseDown, 6.0f, 50.0f);
    bar->OnMouseDown(onEnd);
    EXPECT_TRUE(bar->IsDragging()) << "the thumb's far end starts a drag";
    MouseEvent release = ScrollPointer(*bar, EventType::MouseUp, 6.0f, 50.0f);
    bar->OnMouseUp(release);
    EXPECT_EQ(record.changes, 2) << "no move, no change";

    MouseEvent grab = ScrollPointer(*bar, EventType::MouseDown, 6.0f, 0.0f);
    bar->OnMouseDown(grab);
    ASSERT_TRUE(bar->IsDragging());
    MouseEvent drag = ScrollPointer(*bar, EventType::MouseMove, 6.0f, 75.0f);
    bar->OnMouseMove(drag);
    // The thumb can travel 200 - 50 = 150 px for values 0 to 75, so 75 px give 37.5. The change
    // waits for the release.
    EXPECT_EQ(bar->GetValue(), 37.5);
    EXPECT_EQ(record.changes, 2);
    bar->OnMouseUp(release);
    EXPECT_EQ(record.changes, 3);
    EXPECT_FALSE(bar->IsDragging());
    // The drag is over, so the same move must no longer have an effect.
    bar->OnMouseMove(drag);
    EXPECT_EQ(record.changes, 3);
}

TEST(ScrollBarInput, RightToLeftAndNames)
{
    auto bar = core::MakeRef<ScrollBar>(core::DefaultAllocator());
    // Spaces around the name are ignored, but case counts: "Vertical" is not recognised and falls
    // back to horizontal.
    bar->SetOrientationName(core::String(u8" vertical "));
    EXPECT_EQ(bar->GetOrientation(), Orientation::Vertical);
    bar->SetOrientationName(core::String(u8"Vertical"));
    EXPECT_EQ(bar->GetOrientation(), Orientation::Horizontal);
    EXPECT_EQ(bar->GetOrientationName(), core::String(u8"horizontal"));
    EXPECT_EQ(bar->MeasureContent(core::Float2(0.0f, 0.0f)), core::Float2(120.0f, 12.0f));
    bar->SetSize(core::Float2(200.0f, 12.0f));
    bar->SetMax(100.0);
    bar->SetPage(25.0);
    bar->SetDirectionName(u8"rtl");
    // The thumb is 50 px long, so its start at the right edge is 200 - 50 = 150. The press at 20
    // is then on the side of the maximum and pages up.
    EXPECT_EQ(bar->ThumbRect().x, 150.0f) << "at the minimum the thumb is at the right";
    MouseEvent left = ScrollPointer(*bar, EventType::MouseDown, 20.0f, 6.0f);
    bar->OnMouseDown(left);
    EXPECT_EQ(bar->GetValue(), 25.0) << "a press left of the thumb raises the value";
}

// Both axes scroll on demand by default, which makes the view a scroll container without any style
// being set.
TEST(ScrollViewStyle, AutoOverflowAndFocus)
{
    auto view = core::MakeRef<ScrollView>(core::DefaultAllocator());
    EXPECT_EQ(view->GetTag(), core::StringView(u8"scrollview"));
    EXPECT_TRUE(view->IsTabFocusable());
    EXPECT_EQ(view->GetLayoutStyle().overflowX, Overflow::Auto);
    EXPECT_EQ(view->GetLayoutStyle().overflowY, Overflow::Auto);
    EXPECT_TRUE(view->IsScrollContainer());
}

} // namespace
} // namespace foundation::gui
