// The gated device views of an input surface.
#include "Foundation/Shell/Surface.h"
#include "Support/TestInputDevices.h"

#include <gtest/gtest.h>

namespace foundation::shell
{
namespace
{

using core::Float2;
using foundation::testing::TestInputManager;

// Splits the region into the fit's origin and target size and leaves the rotation at its default.
// Under the default Stretch, a region and content of different shapes are scaled separately on
// each axis.
core::ContentFit FitOf(core::Rectangle region, Float2 content, core::FitMode mode = core::FitMode::Stretch)
{
    core::ContentFit fit;
    fit.origin = region.Min();
    fit.targetSize = Float2{region.width, region.height};
    fit.contentSize = content;
    fit.mode = mode;
    return fit;
}

// The raw mouse is pressed and scrolled before the gate opens, so the first reads show the view
// hiding state that exists. The same pointer is then read with the gate open and closed again.
TEST(InputSurface, MouseViewShowsContentPositionsAndGatesButtonsAndScroll)
{
    TestInputManager manager;
    InputSurface surface(&manager, 1, FitOf({0, 0, 100, 100}, {200, 200}));
    manager.mouse.Press(MouseButton::Right);
    manager.mouse.scrollY = 2.0f;
    IMouse* mouse = surface.Mouse();
    EXPECT_FALSE(mouse->IsButtonDown(MouseButton::Right));
    EXPECT_FALSE(mouse->IsButtonPressed(MouseButton::Right));
    EXPECT_EQ(mouse->ScrollY(), 0.0f);

    // The first flag opens the mouse; the last two arguments are the position and the movement.
    // They count as content units already: X() gives 30 back, although content of 200 on a region
    // of 100 would double a window position.
    surface.ApplyGate(true, false, false, {30, 40}, {2, -4});
    EXPECT_TRUE(surface.MouseActive());
    EXPECT_TRUE(mouse->IsButtonDown(MouseButton::Right));
    EXPECT_TRUE(mouse->IsButtonPressed(MouseButton::Right));
    EXPECT_EQ(mouse->ScrollY(), 2.0f);
    EXPECT_EQ(mouse->X(), 30.0f);
    EXPECT_EQ(mouse->Y(), 40.0f);
    EXPECT_EQ(mouse->DeltaX(), 2.0f);
    EXPECT_EQ(mouse->DeltaY(), -4.0f);
    // The global position comes straight from the raw mouse and is not mapped through the fit.
    EXPECT_EQ(mouse->GlobalX(), manager.mouse.GlobalX());

    // Cursor calls reach the raw mouse whatever the gate.
    surface.ApplyGate(false, false, false, {}, {});
    mouse->SetRelativeMode(true);
    mouse->SetCursorVisible(false);
    mouse->SetCursor(CursorType::Crosshair);
    mouse->SetGlobalCapture(true);
    EXPECT_TRUE(manager.mouse.relativeMode);
    // Read back through the view while its gate is closed, so this query is not gated either.
    EXPECT_TRUE(mouse->RelativeMode());
    EXPECT_FALSE(manager.mouse.cursorVisible);
    EXPECT_EQ(manager.mouse.cursor, CursorType::Crosshair);
    EXPECT_TRUE(manager.mouse.globalCapture);
}

// What identifies a pad (index, connection, name) and its rumble pass through with the gate
// closed. Buttons, axes, keys and modifiers read as released, zero or none until the second flag
// of ApplyGate opens them.
TEST(InputSurface, KeyboardAndPadsReportOnlyWhileFocusedButRumbleAlwaysPasses)
{
    TestInputManager manager;
    manager.AddPad().Press(GamepadButton::South);
    manager.pads[0]->SetAxis(GamepadAxis::LeftX, 0.7f);
    manager.keyboard.Press(KeyCode::E);
    manager.keyboard.modifiers = KeyModifiers::LeftAlt;
    InputSurface surface(&manager, 1, FitOf({0, 0, 10, 10}, {10, 10}));

    // Fetched once and used on both sides of the gate change: the view looks up the gate and the
    // raw pad at each call, so holding the pointer is fine while the surface lives.
    IGamepad* pad = surface.Gamepad(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->Index(), 0);
    EXPECT_TRUE(pad->Connected());
    EXPECT_EQ(pad->Name().Size(), 8u);
    EXPECT_FALSE(pad->IsButtonDown(GamepadButton::South));
    EXPECT_EQ(pad->Axis(GamepadAxis::LeftX), 0.0f);
    EXPECT_FALSE(surface.Keyboard()->IsKeyDown(KeyCode::E));
    EXPECT_EQ(surface.Keyboard()->Modifiers(), KeyModifiers::None);
    pad->SetRumble(0.25f, 0.5f, 100);
    ASSERT_EQ(manager.pads[0]->rumble.size(), 1u);
    EXPECT_EQ(manager.pads[0]->rumble[0].milliseconds, 100u);

    surface.ApplyGate(false, true, false, {}, {});
    EXPECT_TRUE(pad->IsButtonDown(GamepadButton::South));
    EXPECT_TRUE(pad->IsButtonPressed(GamepadButton::South));
    // Exact comparison, because an open gate hands the raw value on without rescaling it.
    EXPECT_EQ(pad->Axis(GamepadAxis::LeftX), 0.7f);
    EXPECT_TRUE(surface.Keyboard()->IsKeyPressed(KeyCode::E));
    EXPECT_EQ(surface.Keyboard()->Modifiers(), KeyModifiers::LeftAlt);

    // A view with no pad behind it, and indices outside the eight views.
    EXPECT_FALSE(surface.Gamepad(3)->Connected());
    EXPECT_EQ(surface.Gamepad(3)->Name().Size(), 0u);
    // Valid indices are 0 to 7. Inside that range an absent pad still gives a view that reports
    // itself unconnected; outside it the result is null and must be checked.
    EXPECT_EQ(surface.Gamepad(8), nullptr);
    EXPECT_EQ(surface.Gamepad(-1), nullptr);
}

// Raw points are fractions of the window, so they pass through three spaces: window, pane,
// content. Points off the pane are dropped and the rest are renumbered from 0. No gate is applied
// here.
TEST(InputSurface, TouchSeesOnlyPointsOnThePaneInContentUnits)
{
    TestInputManager manager;
    manager.hasTouch = true;
    manager.touch.points = {
        {1, 0.25f, 0.5f, 0.5f, 0.0f, 0.0f},  // window (50, 50): left of the pane
        {2, 0.75f, 0.5f, 0.75f, 0.0f, 0.0f}, // window (150, 50)
        {3, 0.9f, 0.25f, 1.0f, 0.0f, 0.0f},  // window (180, 25)
    };
    InputSurface surface(&manager, 1, FitOf({100, 0, 100, 100}, {50, 50}));
    // Without a window size the fractions cannot be turned into window positions, so no point
    // counts as on the pane.
    EXPECT_EQ(surface.Touch()->TouchCount(), 0) << "no window size yet";

    surface.SetWindowSize({200, 100});
    ITouch* touch = surface.Touch();
    EXPECT_EQ(touch->TouchCount(), 2);
    EXPECT_TRUE(touch->HasTouch());
    TouchPoint point;
    ASSERT_TRUE(touch->GetTouchPoint(0, point));
    EXPECT_EQ(point.id, 2u);
    // Point 2 lies at 0.75 * 200 = 150 in the window, 50 into a pane starting at 100, which is
    // half of its width. Half of the content's 50 units is 25, and x keeps the fraction 0.5.
    EXPECT_FLOAT_EQ(point.windowX, 25.0f);
    EXPECT_FLOAT_EQ(point.windowY, 25.0f);
    EXPECT_FLOAT_EQ(point.x, 0.5f);
    EXPECT_FLOAT_EQ(point.y, 0.5f);
    EXPECT_FLOAT_EQ(point.pressure, 0.75f);
    ASSERT_TRUE(touch->GetTouchPoint(1, point));
    EXPECT_EQ(point.id, 3u);
    // 0.9 * 200 = 180 in the window, so 80 of the pane's 100 units, or 0.8.
    EXPECT_FLOAT_EQ(point.x, 0.8f);
    // The raw device still holds three points, but the index is checked against the two visible
    // ones.
    EXPECT_FALSE(touch->GetTouchPoint(2, point));
    EXPECT_FALSE(touch->GetTouchPoint(-1, point));

    surface.SetContentSize({0, 50});
    EXPECT_EQ(touch->TouchCount(), 0) << "no content size";
}

// One SetRegion call replaces both the origin and the target size; the other setters each change
// one value and leave the rest as they were.
TEST(InputSurface, SettersReplaceTheirPartOfTheFit)
{
    InputSurface surface(nullptr, 4, FitOf({0, 0, 10, 10}, {10, 10}));
    surface.SetRegion({5, 6, 70, 80});
    surface.SetContentSize({320, 240});
    surface.SetFitMode(core::FitMode::Crop);
    surface.SetRotation(core::ContentRotation::Rotate270);
    surface.SetWindow(9);
    EXPECT_EQ(surface.Fit().origin, Float2(5, 6));
    EXPECT_EQ(surface.Fit().targetSize, Float2(70, 80));
    EXPECT_EQ(surface.Fit().contentSize, Float2(320, 240));
    EXPECT_EQ(surface.Fit().mode, core::FitMode::Crop);
    EXPECT_EQ(surface.Fit().rotation, core::ContentRotation::Rotate270);
    EXPECT_EQ(surface.Window(), 9u);
    // Without an input manager the views have nothing to report.
    surface.ApplyGate(true, true, true, {}, {});
    // All gates are open here, so the empty answers come from the missing manager and not from a
    // closed gate.
    EXPECT_FALSE(surface.Mouse()->IsButtonDown(MouseButton::Left));
    EXPECT_FALSE(surface.Keyboard()->IsKeyDown(KeyCode::A));
    EXPECT_EQ(surface.Touch()->TouchCount(), 0);
    EXPECT_FALSE(surface.Gamepad(0)->Connected());
}

} // namespace
} // namespace foundation::shell
