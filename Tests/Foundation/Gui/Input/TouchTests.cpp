// Touch: taps with the finger's id, long presses, pans over scroll
// containers with the touch actions' axes, flings on release and the pad's
// scroll stick.
#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

// A 100 × 100 list at (0, 0) scrolling a 100 × 400 column, and a button
// beside it.
struct TouchRig : DispatcherRig
{
    RecordingNode* list = nullptr;
    RecordingNode* button = nullptr;
    // Stays at -1 until a click arrives, so a missing click cannot pass for one of a real pointer
    // type.
    int clickType = -1;
    u64 clickId = 0;

    TouchRig()
    {
        list = &Box(*root, "list", 0, 0, 100, 100, true);
        // Starts from the style that Box gave the list, so its place and size survive and only the
        // vertical overflow changes.
        LayoutStyle style = list->GetLayoutStyle();
        style.overflowY = Overflow::Auto;
        list->SetLayoutStyle(style);
        auto& content = Box(*list, "content", 0, 0, 100, 400);
        // A fresh style replaces the one from Box, so the column takes part in the list's flow.
        // Without a zero flexShrink it could be squeezed to the list's 100 units, leaving nothing
        // to scroll; at 400 it leaves a range of 300.
        LayoutStyle flow;
        flow.width = LayoutLength::Points(100);
        flow.height = LayoutLength::Points(400);
        flow.flexShrink = 0.0f;
        content.SetLayoutStyle(flow);
        button = &Box(*root, "button", 120, 0, 50, 50);
        // The listener keeps `this`, so a rig has to stay where it was constructed.
        button->AddEventListener(EventType::Click,
                                 [this](Event const& event)
                                 {
                                     auto const& mouse = static_cast<MouseEvent const&>(event);
                                     clickType = static_cast<int>(mouse.m_pointerType);
                                     clickId = mouse.m_pointerId;
                                 });
        dispatcher.HitTest({0, 0});
    }

    float ScrollY() const { return list->GetScrollOffset().y; }
};

TEST(Touch, ATapClicksWithTheFingerAndLeavesNoHover)
{
    TouchRig rig;
    rig.dispatcher.InjectTouchDown(7, {130, 10});
    // A move of 10 across and 10 down stays on the button, which is not inside a scroller, so the
    // touch remains a tap.
    rig.dispatcher.InjectTouchMove(7, {140, 20});
    rig.dispatcher.InjectTouchUp(7, {140, 20});
    // A finger has no hover before it lands, so the enter comes just ahead of the press. Lifting
    // it ends the hover, so the leave follows the click.
    std::vector<std::string> const expected = {"mouseenter button", "mousedown button 1", "mouseup button",
                                               "click button 1", "mouseleave button"};
    EXPECT_EQ(rig.Take(), expected);
    EXPECT_EQ(rig.clickType, static_cast<int>(PointerType::Touch));
    EXPECT_EQ(rig.clickId, 7u);
    EXPECT_FALSE(rig.dispatcher.IsTouchActive());
    EXPECT_EQ(rig.dispatcher.GetOverNode(), nullptr);
}

TEST(Touch, AHeldFingerAsksForTheContextMenuOnce)
{
    struct Case
    {
        char const* name;
        float held;
        core::Float2 moved;
        bool longPress;
    };
    // The moved finger ends 15 across and 10 down from the press. That rules out the long press,
    // but it is still on the button, so the release clicks.
    Case const cases[] = {
        {"0.49 s is still a tap", 0.49f, {130, 10}, false},
        {"0.5 s is a long press", 0.5f, {130, 10}, true},
        {"a finger 25 units away is no long press", 0.5f, {145, 20}, false},
    };
    for (Case const& c : cases)
    {
        TouchRig rig;
        rig.dispatcher.InjectTouchDown(3, {130, 10});
        rig.dispatcher.InjectTouchMove(3, c.moved);
        rig.dispatcher.Tick(0.25f);
        rig.dispatcher.Tick(c.held - 0.25f);
        // Holds on for another half second, so that a second request for the menu would show up in
        // the count below.
        if (c.longPress)
            rig.dispatcher.Tick(0.5f);
        rig.dispatcher.InjectTouchUp(3, {130, 10});
        std::vector<std::string> const log = rig.Take();
        auto has = [&](char const* entry) { return std::find(log.begin(), log.end(), entry) != log.end(); };
        EXPECT_EQ(has("contextmenu button"), c.longPress) << c.name;
        // The long press cancels the pointer, which is why the later release gives no click.
        EXPECT_EQ(has("pointercancel button"), c.longPress) << c.name;
        EXPECT_EQ(has("click button 1"), !c.longPress) << c.name;
        EXPECT_EQ(std::count(log.begin(), log.end(), "contextmenu button"), c.longPress ? 1 : 0) << c.name;
    }
}

// Against exact arithmetic: the frame steps summed in long double reach the
// half second of a long press on one frame, and that frame asks for the menu.
TEST(Touch, ALongPressComesOnTheFrameThatReachesHalfASecondAtEveryFrameRate)
{
    for (int const hz : {30, 60, 120, 144, 240})
    {
        TouchRig rig;
        rig.dispatcher.InjectTouchDown(3, {130, 10});
        // Drops the entries of the press, so that each log below holds one frame only.
        rig.Take();
        float const dt = 1.0f / float(hz);
        long double held = 0;
        for (int frame = 1; frame <= hz; ++frame)
        {
            rig.dispatcher.Tick(dt);
            held += dt;
            std::vector<std::string> const log = rig.Take();
            bool const asked = std::find(log.begin(), log.end(), "contextmenu button") != log.end();
            // True only on the frame whose step carries the sum from under 0.5 to 0.5 or more,
            // frame 15 at 30 Hz. The loop lasts a full second, so a repeated request would fail as
            // well.
            ASSERT_EQ(asked, held >= 0.5L && held - dt < 0.5L) << hz << " Hz, frame " << frame;
        }
    }
}

TEST(Touch, PansStartPastEightUnitsOnAnAllowedScrollingAxis)
{
    struct Case
    {
        char const* name;
        core::Float2 to;
        u8 actions;
        bool pans;
    };
    // The press is at (50, 50), so y = 59 is a move of 9 and y = 58 a move of 8, which is not yet
    // enough. In the last case the actions are the same as in the first, but the list has nothing
    // to scroll sideways.
    Case const cases[] = {
        {"9 down over the list", {50, 59}, 7, true},
        {"9 down over pan-x", {50, 59}, 1, false},
        {"8 down", {50, 58}, 7, false},
        {"9 across a list that scrolls only down", {59, 50}, 7, false},
    };
    for (Case const& c : cases)
    {
        TouchRig rig;
        rig.list->SetTouchActions(c.actions);
        rig.dispatcher.InjectTouchDown(1, {50, 50});
        rig.dispatcher.InjectTouchMove(1, c.to);
        EXPECT_EQ(rig.dispatcher.IsPanning(), c.pans) << c.name;
        std::vector<std::string> const log = rig.Take();
        // The finger rests on the column inside the list, so the cancel counts whichever of the
        // two nodes logged it.
        bool const cancelled = std::find(log.begin(), log.end(), "pointercancel list") != log.end() ||
                               std::find(log.begin(), log.end(), "pointercancel content") != log.end();
        EXPECT_EQ(cancelled, c.pans) << c.name;
    }
}

TEST(Touch, ThePanFollowsTheFingerAndFlingsOnlyAboveSixtyUnitsPerSecond)
{
    struct Case
    {
        char const* name;
        float lastStep;
        bool flings;
    };
    // The last step takes 0.04 s, so 2 units make 2 / 0.04 = 50 units per second and 2.8 units
    // make 70, either side of 60.
    Case const cases[] = {
        {"50 units per second", 2.0f, false},
        {"70 units per second", 2.8f, true},
    };
    for (Case const& c : cases)
    {
        TouchRig rig;
        rig.dispatcher.InjectTouchDown(1, {50, 90});
        rig.dispatcher.Tick(0.3f);
        rig.dispatcher.InjectTouchMove(1, {50, 80});
        ASSERT_TRUE(rig.dispatcher.IsPanning()) << c.name;
        // The offset is the full 10 units from 90 to 80; the 8 units that had to be passed first
        // are not lost.
        EXPECT_FLOAT_EQ(rig.ScrollY(), 10.0f) << c.name;
        rig.dispatcher.Tick(0.04f);
        // The release carries the last step itself, with no move before it, so its position has to
        // count towards the velocity. The earlier 10 units do not show in the expected value.
        rig.dispatcher.InjectTouchUp(1, {50, 80 - c.lastStep});
        EXPECT_NEAR(rig.dispatcher.PanVelocity().y, -c.lastStep / 0.04f, 0.5f) << c.name;
        EXPECT_EQ(rig.list->IsFlinging(), c.flings) << c.name;
        EXPECT_FALSE(rig.dispatcher.IsPanning()) << c.name;
        std::vector<std::string> const log = rig.Take();
        // A touch that became a pan must not click the content it was released over.
        EXPECT_EQ(std::find(log.begin(), log.end(), "click content 1"), log.end()) << c.name;
    }
}

TEST(Touch, TheScrollStickHasADeadZoneAndASquaredResponse)
{
    struct Case
    {
        char const* name;
        core::Float2 stick;
        float scrolled;
    };
    // The 0.2 dead zone is taken off and the rest stretched to the full range: (0.6 - 0.2) / (1 -
    // 0.2) = 0.5, squared 0.25. At 1400 units per second for a 0.1 s tick that scrolls 35 units.
    Case const cases[] = {
        {"0.2 does nothing", {0, 0.2f}, 0.0f},
        {"0.6 scrolls 0.25 of full speed", {0, 0.6f}, 0.25f * 1400.0f * 0.1f},
        {"full up at the top stays", {0, -1.0f}, 0.0f},
    };
    for (Case const& c : cases)
    {
        TouchRig rig;
        // The stick scrolls from the focused node, so without focus on the list no case would move
        // it.
        rig.dispatcher.SetFocusNode(rig.list);
        rig.dispatcher.SetScrollStick(c.stick);
        rig.dispatcher.Tick(0.1f);
        EXPECT_NEAR(rig.ScrollY(), c.scrolled, 1e-3f) << c.name;
    }

    TouchRig captured;
    // While the focused node captures all keys, the stick reads as zero even when pushed fully.
    captured.list->SetCapturesAllKeys(true);
    captured.dispatcher.SetFocusNode(captured.list);
    captured.dispatcher.SetScrollStick({0, 1});
    EXPECT_FLOAT_EQ(captured.dispatcher.GetScrollStick().y, 0.0f);
}

TEST(Touch, RemovingThePanScrollerEndsItsScrolling)
{
    TouchRig rig;
    rig.dispatcher.InjectTouchDown(1, {50, 90});
    rig.dispatcher.InjectTouchMove(1, {50, 70});
    ASSERT_TRUE(rig.dispatcher.IsPanning());
    // Holds a reference of its own, because the list leaves the tree on the next line and is still
    // read at the end.
    core::RefPtr<Node> const list(rig.list);
    list->RemoveFromParent();
    rig.dispatcher.InjectTouchMove(1, {50, 60});
    rig.dispatcher.InjectTouchUp(1, {50, 60});
    EXPECT_FALSE(list->IsFlinging());
    // Still the 20 units from before the removal. The later move to 60 would have made it 30, had
    // the pan gone on.
    EXPECT_FLOAT_EQ(list->GetScrollOffset().y, 20.0f);
}

} // namespace
} // namespace foundation::gui::testing
