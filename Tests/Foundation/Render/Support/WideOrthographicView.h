#pragma once
// A view 400 wide and 200 high over a depth of 0.1 to 1000: its projection's
// determinant lies far below the plain inverse's floor, and an inverse of
// it must still take the device cube's corners back to the view box.
#include "Foundation/Core/Math/Float4x4.h"

#include <gtest/gtest.h>

namespace foundation::render::testing
{

inline core::Float4x4 WideOrthographicProjection()
{
    return core::Float4x4::OrthographicRH(400.0f, 200.0f, 0.1f, 1000.0f);
}

inline void ExpectUnprojectsToTheWideBox(core::Float4x4 const& inverse)
{
    struct Corner
    {
        core::Float3 device;
        core::Float3 view;
    };
    // Reversed depth: 1 at the near plane, 0 at the far one.
    Corner const corners[] = {
        {{1, 1, 1}, {200, 100, -0.1f}}, {{-1, 1, 0}, {-200, 100, -1000}}, {{1, -1, 0.5f}, {200, -100, -500.05f}}};
    for (Corner const& c : corners)
    {
        core::Float3 const got = core::TransformPoint(c.device, inverse);
        EXPECT_NEAR(got.x, c.view.x, 1e-3f);
        EXPECT_NEAR(got.y, c.view.y, 1e-3f);
        EXPECT_NEAR(got.z, c.view.z, 1e-2f);
    }
}

} // namespace foundation::render::testing
