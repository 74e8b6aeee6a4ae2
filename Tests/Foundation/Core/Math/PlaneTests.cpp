/*
 * Checks how planes are built, measured against and normalized, where d is minus the dot product
 * of the normal with a point on the plane.
 */
#include "Foundation/Core/Math/MathTestSupport.h"
#include "Foundation/Core/Math/Plane.h"

#include <gtest/gtest.h>

namespace
{

using namespace foundation::core;

TEST(MathPlane, FromPointNormalKeepsTheNormalAsGiven)
{
    EXPECT_EQ(Plane::FromPointNormal({0, 0, 3}, {0, 0, 1}), Plane({0, 0, 1}, -3));
    // The normal keeps its length of 2, and d = -(1*0 + 1*2 + 1*0) = -2 is scaled along with it.
    EXPECT_EQ(Plane::FromPointNormal({1, 1, 1}, {0, 2, 0}), Plane({0, 2, 0}, -2));
}

TEST(MathPlane, SignedDistanceIsPositiveOnTheNormalSide)
{
    Plane const plane{{0, 0, 1}, -3};
    EXPECT_EQ(plane.SignedDistance({5, 5, 4}), 1.0f);
    EXPECT_EQ(plane.SignedDistance({5, 5, 3}), 0.0f);
    EXPECT_EQ(plane.SignedDistance({0, 0, 0}), -3.0f);
}

TEST(MathPlane, NormalizedDividesAllFourComponents)
{
    // The normal has length 5, so d becomes 10 / 5 = 2.
    Plane const normalized = Plane({0, 3, 4}, 10).Normalized();
    EXPECT_TRUE(math_test::Near(normalized.normal, {0, 0.6f, 0.8f}));
    EXPECT_FLOAT_EQ(normalized.d, 2.0f);
}

// Up to a length of 1e-6 the plane comes back unchanged, d included.
TEST(MathPlane, NormalizedKeepsAPlaneWithoutNormal)
{
    struct Case
    {
        char const* name;
        Plane plane;
    };
    Case const cases[] = {
        {"zero normal", {{0, 0, 0}, 5}},
        {"normal of length 1e-6", {{1e-6f, 0, 0}, 5}},
        {"normal of length 5e-7", {{3e-7f, 4e-7f, 0}, 5}},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.plane.Normalized(), c.plane) << c.name;
    }
    EXPECT_FLOAT_EQ(Plane({2e-6f, 0, 0}, 4e-6f).Normalized().d, 2.0f);
}

} // namespace
