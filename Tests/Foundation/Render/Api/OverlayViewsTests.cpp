/*
 * Checks how window coordinates land on a target whose content may be turned in quarter steps.
 * Target builds a view from a size and a rotation number, and the tests read the window size back
 * from it. They then map one rectangle both directly and through the matrix, which must agree.
 */
#include "Foundation/Render/Api/OverlayViews.h"

#include <gtest/gtest.h>

namespace foundation::render
{
namespace
{

ScreenOverlayView Target(u32 width, u32 height, u32 rotation)
{
    ScreenOverlayView view;
    view.targetWidth = width;
    view.targetHeight = height;
    // The cast lets a case pass a number that is no named rotation, such as 7.
    view.rotation = static_cast<core::ContentRotation>(rotation);
    return view;
}

TEST(ScreenOverlayView, WindowSizeSwapsForQuarterTurns)
{
    core::Float2 const turned = Target(1080, 1920, 1).WindowSize();
    EXPECT_EQ(turned.x, 1920.0f);
    EXPECT_EQ(turned.y, 1080.0f);
    core::Float2 const upsideDown = Target(1080, 1920, 2).WindowSize();
    EXPECT_EQ(upsideDown.x, 1080.0f);
    EXPECT_EQ(upsideDown.y, 1920.0f);
}

// The window is 100 x 50 in every case: the target is 50 x 100 when turned by a quarter.
TEST(ScreenOverlayView, WindowToTargetMapsBothCornersAndAgreesWithTheTransform)
{
    struct Case
    {
        u32 rotation;
        core::Rectangle expected;
    };
    // Rotation 1 on the 50 x 100 target puts the far edge of the window's height at x = 50 - 20 =
    // 30. Rotation 2 mirrors both axes: 100 - 10 = 90 and 50 - 20 = 30. Rotation 3 gives y = 100 -
    // 10 = 90.
    Case const cases[] = {
        {0, {0, 0, 10, 20}},  {1, {30, 0, 20, 10}}, {2, {90, 30, 10, 20}},
        {3, {0, 90, 20, 10}}, {7, {0, 0, 10, 20}}, // unknown rotations leave the rectangle as it is
    };
    core::Rectangle const window{0, 0, 10, 20};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.rotation);
        bool const turned = c.rotation == 1 || c.rotation == 3;
        ScreenOverlayView const view = Target(turned ? 50 : 100, turned ? 100 : 50, c.rotation);
        core::Rectangle const mapped = view.WindowToTarget(window);
        EXPECT_EQ(mapped, c.expected);

        core::Float4x4 const m = view.WindowToTargetTransform();
        EXPECT_EQ(m(2, 2), 1.0f);
        EXPECT_EQ(m(3, 3), 1.0f);
        // The transform takes the window's corners to corners of the mapped rectangle.
        for (core::Float2 corner : {window.Min(), window.Max()})
        {
            // A row vector times the matrix, with the translation in row 3.
            float const x = corner.x * m(0, 0) + corner.y * m(1, 0) + m(3, 0);
            float const y = corner.x * m(0, 1) + corner.y * m(1, 1) + m(3, 1);
            // A turn may send the window's minimum corner to a maximum edge, so either edge is
            // accepted.
            EXPECT_TRUE(x == mapped.x || x == mapped.x + mapped.width) << x;
            EXPECT_TRUE(y == mapped.y || y == mapped.y + mapped.height) << y;
        }
    }
}

} // namespace
} // namespace foundation::render
