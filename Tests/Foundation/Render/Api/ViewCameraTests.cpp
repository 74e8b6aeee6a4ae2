/*
 * Checks what a camera can tell from its matrices alone. The tests assign projections and read
 * back the kind, the near and far distances and the orthographic height, also after single
 * elements were overwritten with zero or NaN. The last one fixes the order in which view and
 * projection are combined.
 */
#include "Foundation/Render/Api/ViewCamera.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::render
{
namespace
{

TEST(ViewCamera, DefaultIsIdentityAtTheOriginWithFarDistanceOneThousand)
{
    ViewCamera const camera;
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(camera.view.m[i], core::Float4x4::Identity().m[i]);
        EXPECT_EQ(camera.projection.m[i], core::Float4x4::Identity().m[i]);
    }
    EXPECT_EQ(camera.position.x, 0.0f);
    EXPECT_EQ(camera.farDistance, 1000.0f);
    EXPECT_EQ(camera.shadowDistanceOffset, 0.0f);
}

TEST(ViewCamera, NearAndFarAreReadBackFromReversedDepthProjections)
{
    struct Case
    {
        char const* name;
        core::Float4x4 projection;
        bool orthographic;
        float orthoHeight;
    };
    Case const cases[] = {
        {"perspective", core::Float4x4::PerspectiveFovRH(1.0f, 16.0f / 9.0f, 0.1f, 100.0f), false, 0.0f},
        {"orthographic", core::Float4x4::OrthographicRH(20.0f, 10.0f, 0.1f, 100.0f), true, 10.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ViewCamera camera;
        camera.projection = c.projection;
        EXPECT_EQ(camera.IsOrthographic(), c.orthographic);
        EXPECT_NEAR(camera.NearZ(), 0.1f, 1e-4f);
        EXPECT_NEAR(camera.FarZ(), 100.0f, 1e-2f);
        // A perspective camera has no orthographic height and reports 0.
        EXPECT_NEAR(camera.OrthoHeight(), c.orthoHeight, 1e-4f);
    }
}

TEST(ViewCamera, InfinitePerspectiveAndDegenerateElementsGiveZero)
{
    ViewCamera camera;
    camera.projection = core::Float4x4::PerspectiveFovRH(1.0f, 1.0f, 0.1f, 100.0f);
    // Both distances then come back as 0, not as infinity, so callers can meet a far distance of
    // 0.
    camera.projection(2, 2) = 0.0f; // infinite reversed depth
    EXPECT_EQ(camera.NearZ(), 0.0f);
    EXPECT_EQ(camera.FarZ(), 0.0f);

    camera.projection = core::Float4x4::OrthographicRH(4.0f, 4.0f, 0.1f, 10.0f);
    // The element holds 2 / height, 0.5 for a height of 4. A zero there has no height to give
    // back, and the result is 0, not a division by zero.
    camera.projection(1, 1) = 0.0f;
    EXPECT_EQ(camera.OrthoHeight(), 0.0f);

    // A NaN counts as non-zero: the projection reads as orthographic.
    camera.projection = core::Float4x4::PerspectiveFovRH(1.0f, 1.0f, 0.1f, 100.0f);
    // This element is 0 in a perspective matrix and 1 in an orthographic one.
    camera.projection(3, 3) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(camera.IsOrthographic());
}

TEST(ViewCamera, ViewProjectionAppliesTheViewFirst)
{
    ViewCamera camera;
    camera.view = core::Float4x4::Identity();
    camera.view(3, 0) = 5.0f; // move right by 5
    camera.projection = core::Float4x4::Identity();
    camera.projection(0, 0) = 2.0f; // then scale x by 2
    // The opposite order would scale first and give 1 * 2 + 5 = 7.
    core::Float4x4 const vp = camera.ViewProjection();
    // The point (1, 0, 0) goes to (1 + 5) * 2.
    EXPECT_EQ(1.0f * vp(0, 0) + vp(3, 0), 12.0f);
}

} // namespace
} // namespace foundation::render
