// Pointer and touch positions mapped into the game's fitted content.
#include "Engine/Input/FittedInputSource.h"
#include "Support/TestInputSource.h"

#include <gtest/gtest.h>

namespace engine::input
{
namespace
{

using core::ContentRotation;
using core::FitMode;
using core::Float2;
using foundation::testing::TestInputSource;

// The tests write raw device state into `inner` and read it back through `fitted`, a source that
// wraps it and converts positions and motion with its fit. `SetFit` prepares the conversion and
// `PointerAt` sends one position through it. Nothing is cached between the two, so a test may
// change the fit or the inner devices at any point and read again.
class Fitted : public ::testing::Test
{
protected:
    // Edits the fit in place through the reference `Fit()` returns, so the next read uses it. The
    // rectangle gives both the origin and the target size.
    void SetFit(core::Rectangle local, Float2 content, FitMode mode, ContentRotation turn = ContentRotation::Rotate0)
    {
        core::ContentFit& fit = fitted.Fit();
        fit.origin = local.Min();
        fit.targetSize = Float2{local.width, local.height};
        fit.contentSize = content;
        fit.mode = mode;
        fit.rotation = turn;
    }
    // Sets the position only and leaves the deltas alone. The mouse is used without a null check,
    // so `inner.hasMouse` has to be true.
    Float2 PointerAt(float x, float y)
    {
        inner.mouse.x = x;
        inner.mouse.y = y;
        shell::IMouse* mouse = fitted.Mouse();
        return Float2{mouse->X(), mouse->Y()};
    }
    static void ExpectNear(Float2 actual, Float2 expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-3f);
        EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    }

    // Declared before `fitted`, which refers to it: it is constructed first and destroyed last.
    TestInputSource inner;
    FittedInputSource fitted{inner};
};

// `SetFit` is not called, so the fit is as constructed. Positions then come back unchanged, while
// motion reads as zero rather than as the raw delta.
TEST_F(Fitted, AZeroFitPassesPositionsAndStopsMotion)
{
    inner.mouse.MoveTo(321, 123);
    ExpectNear(PointerAt(321, 123), {321, 123});
    EXPECT_EQ(fitted.Mouse()->DeltaX(), 0.0f);
    EXPECT_EQ(fitted.Mouse()->DeltaY(), 0.0f);
    EXPECT_EQ(&fitted.Inner(), &inner);
}

TEST_F(Fitted, ModesMapLocalPointsIntoTheContent)
{
    // Letterbox scales by 1000/1920, so the content is 562.5 high with bars of 218.75, and y = 10
    // maps to (10 - 218.75) * 1.92 = -400.8. Crop scales by 1000/1080 and shows 1080 of the 1920
    // columns, starting at (1920 - 1080) / 2 = 420. IntegerScale at 1 hides 920/2 = 460 columns
    // and 80/2 = 40 rows before the origin.
    struct Case
    {
        FitMode mode;
        Float2 local;
        Float2 content;
    };
    // 1920 by 1080 content in a 1000 by 1000 local rectangle.
    Case const cases[] = {
        {FitMode::Letterbox, {500, 500}, {960, 540}},
        // Above the content: the pointer is in the top bar.
        {FitMode::Letterbox, {500, 10}, {960, (10.0f - (1000.0f - 1080.0f * 1000.0f / 1920.0f) / 2.0f) * 1.92f}},
        {FitMode::Crop, {0, 0}, {420, 0}},
        {FitMode::Crop, {1000, 1000}, {1500, 1080}},
        // Scale below 1 is taken as 1: the content overflows, centred.
        {FitMode::IntegerScale, {0, 0}, {460, 40}},
        {FitMode::IntegerScale, {500, 500}, {960, 540}},
        {FitMode::Stretch, {500, 250}, {960, 270}},
    };
    for (Case const& c : cases)
    {
        SetFit({0, 0, 1000, 1000}, {1920, 1080}, c.mode);
        Float2 const mapped = PointerAt(c.local.x, c.local.y);
        ExpectNear(mapped, c.content);
        // The direct conversion and the mouse view have to agree on the same point.
        ExpectNear(fitted.ToContent(c.local), c.content);
    }
    SetFit({0, 0, 1000, 1000}, {1920, 1080}, FitMode::Letterbox);
    // A position in a bar is not clamped to the content; its sign tells that it lies outside.
    EXPECT_LT(PointerAt(500, 10).y, 0.0f);
}

TEST_F(Fitted, StretchTurnedHalfWayMapsTheOriginToTheFarCorner)
{
    // The origin is not zero, so it has to be subtracted before scaling: (10, 20) becomes (0, 0),
    // and the half turn carries that to (400, 300).
    SetFit({10, 20, 200, 100}, {400, 300}, FitMode::Stretch, ContentRotation::Rotate180);
    ExpectNear(PointerAt(10, 20), {400, 300});
    ExpectNear(PointerAt(210, 120), {0, 0});
    inner.mouse.deltaX = 10.0f;
    inner.mouse.deltaY = 0.0f;
    // The horizontal scale is 400/200 = 2 and the half turn flips the sign: 10 becomes -20.
    EXPECT_NEAR(fitted.Mouse()->DeltaX(), -20.0f, 1e-4f);
}

TEST_F(Fitted, MotionIsScaledByTheFit)
{
    SetFit({0, 0, 1000, 1000}, {1920, 1080}, FitMode::Letterbox);
    inner.mouse.deltaX = 10.0f;
    inner.mouse.deltaY = -5.0f;
    // Both axes use the one letterbox scale of 1.92, and the bar offset plays no part in motion.
    EXPECT_NEAR(fitted.Mouse()->DeltaX(), 19.2f, 1e-4f);
    EXPECT_NEAR(fitted.Mouse()->DeltaY(), -9.6f, 1e-4f);
}

TEST_F(Fitted, EverythingElsePassesThrough)
{
    inner.AddPad();
    inner.events.push_back(shell::InputEvent{});
    inner.mouse.Press(shell::MouseButton::Right);
    inner.mouse.scrollY = 3.0f;
    EXPECT_EQ(fitted.Keyboard(), &inner.keyboard);
    EXPECT_EQ(fitted.GamepadCount(), 1);
    EXPECT_EQ(fitted.Gamepad(0), inner.pads[0].get());
    EXPECT_EQ(fitted.Events().Size(), 1u);
    // Kept for the end of the test, where the same view is read after the inner mouse has gone.
    shell::IMouse* mouse = fitted.Mouse();
    EXPECT_TRUE(mouse->IsButtonDown(shell::MouseButton::Right));
    EXPECT_TRUE(mouse->IsButtonPressed(shell::MouseButton::Right));
    EXPECT_EQ(mouse->ScrollY(), 3.0f);
    EXPECT_EQ(mouse->GlobalX(), inner.mouse.GlobalX());
    mouse->SetRelativeMode(true);
    mouse->SetCursorVisible(false);
    EXPECT_TRUE(inner.mouse.relativeMode);
    EXPECT_FALSE(inner.mouse.cursorVisible);

    inner.hasMouse = false;
    EXPECT_EQ(fitted.Mouse(), nullptr);
    EXPECT_EQ(mouse->X(), 0.0f) << "a view kept from before finds no mouse";
}

TEST_F(Fitted, TouchIsAbsentWithoutInnerTouch)
{
    EXPECT_EQ(fitted.Touch(), nullptr);
    inner.hasTouch = true;
    inner.touch.points.push_back({4, 0.5f, 0.5f, 1.0f, 500.0f, 500.0f});
    shell::ITouch* touch = fitted.Touch();
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch->TouchCount(), 1);
    // The view obtained earlier has to follow the inner source too: it reports no points instead
    // of the one it showed before.
    inner.hasTouch = false;
    EXPECT_EQ(fitted.Touch(), nullptr);
    EXPECT_EQ(touch->TouchCount(), 0);
    EXPECT_FALSE(touch->HasTouch());
    shell::TouchPoint point;
    EXPECT_FALSE(touch->GetTouchPoint(0, point));
}

TEST_F(Fitted, CropTouchPointsAreNormalisedToTheVisibleContent)
{
    // The visible columns run from 420 to 1500, so window x = 1000 maps to 1500 and normalises to
    // (1500 - 420) / 1080 = 1. The window fields come back in content units.
    SetFit({0, 0, 1000, 1000}, {1920, 1080}, FitMode::Crop);
    inner.hasTouch = true;
    inner.touch.points = {{1, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f}, {2, 1.0f, 1.0f, 0.7f, 1000.0f, 1000.0f}};
    shell::TouchPoint point;
    ASSERT_TRUE(fitted.Touch()->GetTouchPoint(0, point));
    EXPECT_EQ(point.id, 1u);
    EXPECT_NEAR(point.x, 0.0f, 1e-5f);
    EXPECT_NEAR(point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(point.windowX, 420.0f, 1e-3f);
    EXPECT_EQ(point.pressure, 0.5f);
    ASSERT_TRUE(fitted.Touch()->GetTouchPoint(1, point));
    EXPECT_NEAR(point.x, 1.0f, 1e-5f);
    EXPECT_NEAR(point.y, 1.0f, 1e-5f);
    EXPECT_NEAR(point.windowX, 1500.0f, 1e-3f);
    EXPECT_NEAR(point.windowY, 1080.0f, 1e-3f);
    EXPECT_FALSE(fitted.Touch()->GetTouchPoint(2, point));

    // Letterbox: relative to the whole content.
    SetFit({0, 0, 1000, 1000}, {1920, 1080}, FitMode::Letterbox);
    // Only the window position changes; the inner normalised values stay 0. The expected 0.5
    // therefore has to be computed as 960/1920.
    inner.touch.points[0].windowX = 500.0f;
    inner.touch.points[0].windowY = 500.0f;
    ASSERT_TRUE(fitted.Touch()->GetTouchPoint(0, point));
    EXPECT_NEAR(point.x, 0.5f, 1e-5f);
    EXPECT_NEAR(point.y, 0.5f, 1e-5f);
}

TEST_F(Fitted, ANormalisedAxisWithoutSizeKeepsTheInnerValue)
{
    // Content of zero height: the fit has no size on that axis.
    SetFit({0, 0, 100, 100}, {200, 0}, FitMode::Stretch);
    inner.hasTouch = true;
    inner.touch.points = {{1, 0.3f, 0.6f, 1.0f, 50.0f, 60.0f}};
    shell::TouchPoint point;
    ASSERT_TRUE(fitted.Touch()->GetTouchPoint(0, point));
    // x is computed from the window position, 50 * 2 / 200 = 0.5, not taken from the inner 0.3. On
    // y the division would be by zero, so the inner 0.6 stays.
    EXPECT_NEAR(point.x, 0.5f, 1e-5f);
    EXPECT_EQ(point.y, 0.6f);
}

} // namespace
} // namespace engine::input
