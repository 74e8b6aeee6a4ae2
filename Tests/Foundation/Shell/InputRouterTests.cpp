// Hover, capture, focus and pointer lock among input surfaces.
#include "Foundation/Shell/Surface.h"
#include "Support/LogCapture.h"
#include "Support/TestInputDevices.h"

#include <gtest/gtest.h>

namespace foundation::shell
{
namespace
{

using core::Float2;
using foundation::testing::TestInputManager;

// The region covers the window from (x, y) to (x + width, y + height), so an offset from its
// origin doubles on its way into content units. Window point (75, 50) in Region(50, 0, 100, 100)
// becomes ((75 - 50) * 2, 50 * 2) = (50, 100).
core::ContentFit Region(float x, float y, float width, float height)
{
    core::ContentFit fit;
    fit.origin = Float2{x, y};
    fit.targetSize = Float2{width, height};
    // Content at half the window's scale: content units are twice window units.
    fit.contentSize = Float2{width * 2.0f, height * 2.0f};
    return fit;
}

void ExpectNear(Float2 actual, Float2 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

// The two panes sit side by side in window 1: left spans x 0 to 100, right x 100 to 200. Neither
// is in the router at the start, so each test adds the ones it needs. The manager is declared
// first because the surfaces and the router take its address, and the router last so that it is
// destroyed before them.
class Router : public ::testing::Test
{
protected:
    // The update must come before NextFrame: a press made just before the call is then still an
    // edge when the router looks at it.
    void Frame()
    {
        router.Update();
        manager.NextFrame();
    }
    // Updates without ending the frame, so that its edges can be looked at.
    void Route() { router.Update(); }

    TestInputManager manager;
    InputSurface left{&manager, 1, Region(0, 0, 100, 100)};
    InputSurface right{&manager, 1, Region(100, 0, 100, 100)};
    InputRouter router{&manager};
};

TEST_F(Router, TheLaterOfTwoOverlappingSurfacesHovers)
{
    InputSurface over(&manager, 1, Region(50, 0, 100, 100));
    router.AddSurface(&left);
    router.AddSurface(&over);
    // A null added last must not disturb the choice: the hover still goes to the last real
    // surface.
    router.AddSurface(nullptr);
    manager.mouse.MoveTo(75, 50);
    Route();
    EXPECT_EQ(router.Hovered(), &over);
    EXPECT_TRUE(over.Hovered());
    EXPECT_FALSE(left.Hovered());
    // Both surfaces convert the same window point from their own origin, hovered or not: (75 - 50)
    // * 2 = 50 for one, 75 * 2 = 150 for the other.
    EXPECT_EQ(over.ContentMouse(), Float2(50, 100));
    EXPECT_EQ(left.ContentMouse(), Float2(150, 100));

    // Another window under the mouse hovers neither.
    manager.hoverWindow = 2;
    Route();
    EXPECT_EQ(router.Hovered(), nullptr);
    // This surface is a local and dies with the test body, while the router lives on in the
    // fixture, so it has to leave the router first.
    router.RemoveSurface(&over);
}

TEST_F(Router, APressCapturesAndTheDragStaysWithItsSurfaceThroughTheRelease)
{
    router.AddSurface(&left);
    router.AddSurface(&right);
    manager.mouse.MoveTo(50, 50);
    // A frame without buttons settles the pointer at (50, 50), which makes it the starting point
    // for the motion measured after the press.
    Frame();
    manager.mouse.Press(MouseButton::Left);
    Frame();
    EXPECT_TRUE(left.Captured());
    EXPECT_TRUE(left.Focused());

    // The move is (100, 10) in window units, hence (200, 20) in content units. It ends on the
    // right pane, at ((150 - 100) * 2, 60 * 2) = (100, 120) of its content.
    manager.mouse.MoveTo(150, 60);
    Route();
    EXPECT_TRUE(left.Captured());
    // The capture alone receives the motion; its pointer stays where it last was on the pane.
    ExpectNear(left.ContentDelta(), Float2(200, 20));
    ExpectNear(left.ContentMouse(), Float2(100, 100));
    EXPECT_TRUE(right.Hovered());
    EXPECT_FALSE(right.Captured());
    EXPECT_EQ(right.ContentDelta(), Float2());
    ExpectNear(right.ContentMouse(), Float2(100, 120));
    EXPECT_TRUE(right.Mouse()->IsButtonDown(MouseButton::Left)) << "the hovered surface sees the held button";
    // Route left the frame open for the checks. Ending it here keeps the first move out of the
    // next delta, which is then 10 window units, or 20 content units.
    manager.NextFrame();

    manager.mouse.MoveTo(160, 60);
    manager.mouse.Release(MouseButton::Left);
    Route();
    EXPECT_TRUE(left.Captured()) << "the release frame";
    EXPECT_TRUE(left.Mouse()->IsButtonReleased(MouseButton::Left));
    // The released surface is the motion target.
    ExpectNear(left.ContentDelta(), Float2(20, 0));
    EXPECT_TRUE(right.Hovered());
    manager.NextFrame();

    // The capture outlives the release by exactly the release frame. The right pane does not
    // inherit it, though it is hovered, because no press was made on it.
    Route();
    EXPECT_FALSE(left.Captured());
    EXPECT_FALSE(right.Captured());
    EXPECT_FALSE(left.Mouse()->IsButtonReleased(MouseButton::Left));
}

TEST_F(Router, ADragFromOutsideThePanesHoversNothing)
{
    router.AddSurface(&left);
    // The only surface ends at x = 100, so this press lands on none. While the button stays held,
    // moving over the surface gives it neither hover nor capture.
    manager.mouse.MoveTo(300, 50);
    manager.mouse.Press(MouseButton::Middle);
    Frame();
    manager.mouse.MoveTo(50, 50);
    Frame();
    EXPECT_EQ(router.Hovered(), nullptr);
    EXPECT_FALSE(left.Captured());
}

TEST_F(Router, PointerLockHoldsFromTheCapturingPressToTheRelease)
{
    router.AddSurface(&left);
    router.AddSurface(&right);
    // This only asks for the lock. It takes effect once the surface captures the mouse.
    right.SetPointerLock(true);
    manager.mouse.MoveTo(150, 50);
    Frame();
    EXPECT_EQ(router.PointerLockedBy(), nullptr) << "hovering is not enough";
    manager.mouse.Press(MouseButton::Right);
    Frame();
    EXPECT_EQ(router.PointerLockedBy(), &right);
    EXPECT_TRUE(manager.mouse.relativeMode);
    EXPECT_FALSE(manager.mouse.cursorVisible);
    // No new press happens in this frame, so the lock must hold through the capture and not
    // through the press edge.
    Frame();
    EXPECT_EQ(router.PointerLockedBy(), &right);

    manager.mouse.Release(MouseButton::Right);
    // The lock is gone after the release frame's own update, whereas a capture still reads true in
    // that frame.
    Frame();
    EXPECT_EQ(router.PointerLockedBy(), nullptr);
    EXPECT_FALSE(manager.mouse.relativeMode);
    EXPECT_TRUE(manager.mouse.cursorVisible);
}

TEST_F(Router, RemovingOrDestroyingReleasesAHeldLock)
{
    {
        // A second router on the same manager goes out of scope while it holds the lock, so its
        // destruction alone has to restore the mouse mode and the cursor.
        InputRouter scoped(&manager);
        scoped.AddSurface(&left);
        left.SetPointerLock(true);
        manager.mouse.MoveTo(10, 10);
        manager.mouse.Press(MouseButton::Left);
        scoped.Update();
        ASSERT_EQ(scoped.PointerLockedBy(), &left);
    }
    EXPECT_FALSE(manager.mouse.relativeMode);
    EXPECT_TRUE(manager.mouse.cursorVisible);

    router.AddSurface(&left);
    // No NextFrame has run since the press, so the fixture's router sees the same press edge and
    // takes capture and lock in a single update.
    Route();
    ASSERT_EQ(router.PointerLockedBy(), &left);
    // Lock, focus and hover are checked with no update in between: removal itself has to clear
    // them.
    router.RemoveSurface(&left);
    EXPECT_EQ(router.PointerLockedBy(), nullptr);
    EXPECT_EQ(router.Focused(), nullptr);
    EXPECT_EQ(router.Hovered(), nullptr);
    EXPECT_FALSE(manager.mouse.relativeMode);
}

TEST_F(Router, FocusMovesOnAClickUnlessItFollowsHover)
{
    router.AddSurface(&left);
    router.AddSurface(&right);
    manager.mouse.MoveTo(50, 50);
    manager.mouse.Press(MouseButton::Left);
    Frame();
    manager.mouse.Release(MouseButton::Left);
    Frame();
    ASSERT_EQ(router.Focused(), &left);

    // With the button up, this changes the hover alone; the focus waits for the click below.
    manager.mouse.MoveTo(150, 50);
    Frame();
    EXPECT_EQ(router.Focused(), &left);
    EXPECT_TRUE(left.Focused());
    EXPECT_FALSE(right.Focused());
    manager.mouse.Press(MouseButton::Left);
    Frame();
    EXPECT_EQ(router.Focused(), &right);
    manager.mouse.Release(MouseButton::Left);
    Frame();

    // From here on a move is enough: x = 40 focuses the left pane without a press, and x = 400
    // lies beyond both panes.
    router.SetFocusFollowsHover(true);
    manager.mouse.MoveTo(40, 50);
    Frame();
    EXPECT_EQ(router.Focused(), &left);
    manager.mouse.MoveTo(400, 50);
    Frame();
    EXPECT_EQ(router.Focused(), &left) << "hovering nothing keeps the focus";
}

TEST_F(Router, ExternalCaptureTakesHoverCaptureAndFocus)
{
    router.AddSurface(&left);
    manager.mouse.MoveTo(50, 50);
    manager.mouse.Press(MouseButton::Left);
    Frame();
    ASSERT_TRUE(left.Captured());

    // The first argument takes hover and capture away from the surfaces, the second the focus.
    // Each is set alone here to show that it leaves the other side untouched.
    router.SetExternalCapture(true, false);
    Route();
    EXPECT_FALSE(left.Hovered());
    EXPECT_FALSE(left.Captured()) << "no release frame when the capture is taken from outside";
    EXPECT_TRUE(left.Focused());

    manager.NextFrame();
    manager.mouse.Release(MouseButton::Left);
    router.SetExternalCapture(false, true);
    Frame();
    EXPECT_FALSE(left.Focused());
    EXPECT_TRUE(left.Hovered());
    manager.mouse.Press(MouseButton::Left);
    Route();
    EXPECT_TRUE(left.Captured());
    EXPECT_FALSE(left.Focused()) << "a click does not take the focus back from outside";
}

TEST_F(Router, AnUnfocusedSurfacesPadsReportNothingButRumblePasses)
{
    router.AddSurface(&left);
    router.AddSurface(&right);
    // The pad's button is down before any surface has the focus. The click below focuses the left
    // pane in the same update, and the pad state shows there at once.
    manager.AddPad().Press(GamepadButton::Start);
    manager.mouse.MoveTo(50, 50);
    manager.mouse.Press(MouseButton::Left);
    Route();
    EXPECT_TRUE(left.Gamepad(0)->IsButtonDown(GamepadButton::Start));
    EXPECT_FALSE(right.Gamepad(0)->IsButtonDown(GamepadButton::Start));
    // The unfocused surface still hands out a pad object: its reads are neutral, but the rumble
    // call reaches the real device's record.
    right.Gamepad(0)->SetRumble(1.0f, 1.0f, 250);
    EXPECT_EQ(manager.pads[0]->rumble.size(), 1u);
}

TEST_F(Router, AStuckCaptureIsReportedOnceAfterThirtyFrames)
{
    foundation::testing::LogCapture log;
    router.AddSurface(&left);
    manager.mouse.MoveTo(50, 50);
    // Presses whose button is never seen down, as when button-ups went missing.
    for (int frame = 0; frame < 29; ++frame)
    {
        // The press edge is set again for every frame while the down state stays false, which
        // keeps a capture alive that no held button supports.
        manager.mouse.SetPressedOnly(MouseButton::Left);
        Frame();
    }
    EXPECT_TRUE(log.Messages(core::LogLevel::Error, "Input").empty());
    // The first of these ten frames is the 30th in all and logs the error; the other nine must not
    // repeat it.
    for (int frame = 0; frame < 10; ++frame)
    {
        manager.mouse.SetPressedOnly(MouseButton::Left);
        Frame();
    }
    auto const errors = log.Messages(core::LogLevel::Error, "Input");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "viewport capture STUCK: held 30 frames with no mouse button down (leak - a button-up was "
                         "likely missed)");
}

} // namespace
} // namespace foundation::shell
