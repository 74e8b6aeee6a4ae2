/*
 * Pins down frustum, sphere and ray operations with cases small enough to work out by hand. Most
 * frustum tests share one sample frustum whose half-width equals its depth, so expected corners
 * and classifications can be read off the coordinates. Planes are taken as dot(normal, p) + d,
 * positive in front, and frustum planes face outward. Containment therefore reads Outside for a
 * volume wholly in front of a plane and Inside for one wholly behind it.
 */
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Core/Math/MathTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace foundation::core;
using math_test::Near;

::testing::AssertionResult PlaneNear(Plane const& actual, Plane const& expected, float tolerance = 1e-4f)
{
    // Compares the stored numbers, not the geometry: scaling normal and d together describes the
    // same plane but fails here, so both planes should be normalised alike.
    if (Near(actual.normal, expected.normal, tolerance) && math_test::Close(actual.d, expected.d, tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not near "
                                         << ::testing::PrintToString(expected);
}

// Perspective of a quarter-turn field of view, aspect 1, near 1 and far 10, seen
// from the origin down -Z.
BoundingFrustum SampleFrustum()
{
    // Half the field of view is 45 degrees with tangent 1, so x and y reach +-1 at z = -1 and +-10
    // at z = -10. With no view matrix, world and view space coincide.
    return BoundingFrustum(Float4x4::PerspectiveFovRH(kPi / 2.0f, 1.0f, 1.0f, 10.0f));
}

TEST(MathBoundingFrustum, PlanesOfAPerspectivePointOutward)
{
    BoundingFrustum const frustum = SampleFrustum();
    // One over the square root of 2: the side planes lean 45 degrees, so two components of each
    // unit normal have this size.
    float const h = 0.70710678f;
    // At z = -0.5, nearer than the near plane, z + 1 is 0.5 and so outside. The far plane gives -z
    // - 10, which turns positive past z = -10.
    EXPECT_TRUE(PlaneNear(frustum.Near(), {{0, 0, 1}, 1}));
    EXPECT_TRUE(PlaneNear(frustum.Far(), {{0, 0, -1}, -10}));
    EXPECT_TRUE(PlaneNear(frustum.Left(), {{-h, 0, h}, 0}));
    EXPECT_TRUE(PlaneNear(frustum.Right(), {{h, 0, h}, 0}));
    EXPECT_TRUE(PlaneNear(frustum.Top(), {{0, h, h}, 0}));
    EXPECT_TRUE(PlaneNear(frustum.Bottom(), {{0, -h, h}, 0}));
}

TEST(MathBoundingFrustum, CornersAreInNearFarLeftRightTopBottomOrder)
{
    BoundingFrustum const frustum = SampleFrustum();
    // Near face first, then far, each going left top, right top, right bottom, left bottom. The
    // named corner constants index this same order.
    Float3 const expected[8] = {
        {-1, 1, -1},    {1, 1, -1},    {1, -1, -1},    {-1, -1, -1},
        {-10, 10, -10}, {10, 10, -10}, {10, -10, -10}, {-10, -10, -10},
    };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE(Near(frustum.Corners()[i], expected[i], 1e-4f)) << "corner " << i;
    }
}

TEST(MathBoundingFrustum, FollowsTheViewOfTheMatrix)
{
    // A camera at (0, 0, 5) looking at the origin sees the origin 5 units ahead.
    Float4x4 const view = Float4x4::LookAtRH({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    BoundingFrustum const frustum(view * Float4x4::PerspectiveFovRH(kPi / 2.0f, 1.0f, 1.0f, 10.0f));
    EXPECT_TRUE(frustum.Contains({0, 0, 0}));
    // One unit behind the camera.
    EXPECT_FALSE(frustum.Contains({0, 0, 6}));
    // The far plane lies 10 units ahead of z = 5, hence z = -5.
    EXPECT_TRUE(Near(frustum.Corners()[BoundingFrustum::kFarRightBottom], {10, -10, -5}, 1e-4f));
    // Exact equality holds because the product is formed again from the same inputs and the
    // frustum has to hand back its matrix unchanged.
    EXPECT_EQ(frustum.Matrix(), view * Float4x4::PerspectiveFovRH(kPi / 2.0f, 1.0f, 1.0f, 10.0f));
}

TEST(MathBoundingFrustum, ContainsPointsInsideAndOnItsPlanes)
{
    BoundingFrustum const frustum = SampleFrustum();
    struct Case
    {
        Float3 p;
        bool inside;
    };
    // Points on the near and far planes count as inside. At z = -5 the half-width is 5, so 4.9
    // passes and 6 fails.
    Case const cases[] = {
        {{0, 0, -5}, true},  {{0, 0, -1}, true},     {{0, 0, -10}, true},  {{0, 0, -11}, false},
        {{6, 0, -5}, false}, {{0, 0, -0.5f}, false}, {{0, -6, -5}, false}, {{4.9f, 4.9f, -5}, true},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(frustum.Contains(c.p), c.inside) << ::testing::PrintToString(c.p);
    }
}

TEST(MathBoundingFrustum, ClassifiesBoxes)
{
    BoundingFrustum const frustum = SampleFrustum();
    struct Case
    {
        AABB box;
        Containment expected;
    };
    // Inside means the box lies within the frustum, so the last box, which swallows the frustum
    // whole, is only Intersecting. The box from x = 7 is Outside because the half-width is just 6
    // at its deepest, z = -6.
    Case const cases[] = {
        {{{-1, -1, -6}, {1, 1, -4}}, Containment::Inside},
        {{{-1, -1, -12}, {1, 1, -11}}, Containment::Outside},
        {{{-1, -1, -11}, {1, 1, -9}}, Containment::Intersecting},
        {{{7, -1, -6}, {8, 1, -4}}, Containment::Outside},
        // Touching the right plane along an edge is not outside.
        {{{6, -1, -6}, {8, 1, -4}}, Containment::Intersecting},
        {{{4, -1, -6}, {8, 1, -4}}, Containment::Intersecting},
        {{{-100, -100, -100}, {100, 100, 100}}, Containment::Intersecting},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Contains(frustum, c.box), c.expected) << ::testing::PrintToString(c.box.min);
    }
}

TEST(MathBoundingFrustum, ClassifiesSpheres)
{
    BoundingFrustum const frustum = SampleFrustum();
    struct Case
    {
        BoundingSphere sphere;
        Containment expected;
    };
    // The centre's signed distance to each plane is weighed against the radius. From (0, 0, 0.5)
    // the near plane is 1.5 away, more than the radius 1, so that sphere is Outside; from (0, 0,
    // -0.5) it is 0.5 away and the sphere crosses it.
    Case const cases[] = {
        {{{0, 0, -5}, 1}, Containment::Inside},    {{{0, 0, -5}, 10}, Containment::Intersecting},
        {{{0, 0, -20}, 1}, Containment::Outside},  {{{0, 0, -0.5f}, 1}, Containment::Intersecting},
        {{{0, 0, 0.5f}, 1}, Containment::Outside}, {{{20, 0, -5}, 1}, Containment::Outside},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Contains(frustum, c.sphere), c.expected) << ::testing::PrintToString(c.sphere.center);
    }
}

TEST(MathBoundingFrustum, ClassifiesItsCornersAgainstAPlane)
{
    BoundingFrustum const frustum = SampleFrustum();
    struct Case
    {
        Plane plane;
        Containment expected;
    };
    // Corner z runs from -10 to -1. Adding 20 leaves all of them positive, subtracting 20 all
    // negative, and adding 5 gives both signs.
    Case const cases[] = {
        {{{0, 0, 1}, 20}, Containment::Outside},
        {{{0, 0, 1}, -20}, Containment::Inside},
        {{{0, 0, 1}, 5}, Containment::Intersecting},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(frustum.Intersects(c.plane), c.expected) << ::testing::PrintToString(c.plane);
    }

    // A corner on the plane is not in front of it: a plane through the
    // frontmost near corner holds the whole frustum behind it.
    float frontZ = frustum.Corners()[0].z;
    for (int i = 1; i < 4; ++i)
    {
        frontZ = Max(frontZ, frustum.Corners()[i].z);
    }
    EXPECT_EQ(frustum.Intersects({{0, 0, 1}, -frontZ}), Containment::Inside);
}

TEST(MathBoundingFrustum, MeetsPlanesInRaysAndRaysInPoints)
{
    // The planes x = 1 and y = 2 meet in a line along Z. Its direction is the cross product of the
    // normals in argument order, X cross Y = +Z.
    Ray const ray = BoundingFrustum::PlaneRay({{1, 0, 0}, -1}, {{0, 1, 0}, -2});
    EXPECT_TRUE(Near(ray.origin, {1, 2, 0}));
    EXPECT_TRUE(Near(ray.direction, {0, 0, 1}));
    // The ray runs through x = 1, y = 2 and meets the plane z = 3 there.
    EXPECT_TRUE(Near(BoundingFrustum::PlanePoint({{0, 0, 1}, -3}, ray), {1, 2, 3}));

    Plane plane{{0, 3, 4}, 10};
    // The normal has length 5, and d must be divided by it too, 10 / 5 = 2, or the plane would
    // move.
    BoundingFrustum::NormalizePlane(plane);
    EXPECT_TRUE(PlaneNear(plane, {{0, 0.6f, 0.8f}, 2}));
}

TEST(MathBoundingSphere, SurfacePointsAreNotContained)
{
    BoundingSphere const sphere = BoundingSphere::FromCenterRadius({1, 0, 0}, 2);
    EXPECT_TRUE(sphere.Contains({1, 1.9f, 0}));
    // Exactly 2 from the centre, equal to the radius. The sphere's test is strict, unlike those of
    // the box and the frustum, which accept points on their boundary.
    EXPECT_FALSE(sphere.Contains({3, 0, 0}));
    EXPECT_FALSE(sphere.Contains({1, 0, -2.1f}));
}

TEST(MathBoundingSphere, ClassifiesAgainstAPlane)
{
    Plane const plane{{0, 1, 0}, 0};
    EXPECT_EQ(BoundingSphere({0, 2, 0}, 1).Intersects(plane), Containment::Outside);
    EXPECT_EQ(BoundingSphere({0, -2, 0}, 1).Intersects(plane), Containment::Inside);
    // Tangent from either side counts as touching: the distance has to exceed the radius to be
    // Outside, or lie below its negative to be Inside.
    EXPECT_EQ(BoundingSphere({0, 1, 0}, 1).Intersects(plane), Containment::Intersecting);
    EXPECT_EQ(BoundingSphere({0, -1, 0}, 1).Intersects(plane), Containment::Intersecting);
}

TEST(MathBoundingSphere, MergeGivesTheSmallestSphereHoldingBoth)
{
    struct Case
    {
        BoundingSphere a;
        BoundingSphere b;
        BoundingSphere expected;
    };
    // Unit spheres 3 apart span 5, giving radius 2.5 and centre 1.5. When one holds the other, the
    // larger comes back unchanged in either argument order. Equal spheres have no direction
    // between their centres, so containment has to settle that case.
    Case const cases[] = {
        {{{0, 0, 0}, 1}, {{3, 0, 0}, 1}, {{1.5f, 0, 0}, 2.5f}},
        {{{0, 0, 0}, 5}, {{1, 0, 0}, 1}, {{0, 0, 0}, 5}},
        {{{1, 0, 0}, 1}, {{0, 0, 0}, 5}, {{0, 0, 0}, 5}},
        {{{0, 0, 0}, 1}, {{1, 0, 0}, 1}, {{0.5f, 0, 0}, 1.5f}},
        {{{2, 2, 2}, 1}, {{2, 2, 2}, 1}, {{2, 2, 2}, 1}},
        {{{0, 0, 0}, 1}, {{0, 10, 0}, 3}, {{0, 6, 0}, 7}}, // disjoint
    };
    for (Case const& c : cases)
    {
        BoundingSphere const merged = BoundingSphere::Merge(c.a, c.b);
        EXPECT_TRUE(Near(merged.center, c.expected.center)) << ::testing::PrintToString(c.a.center);
        EXPECT_FLOAT_EQ(merged.radius, c.expected.radius);
    }
}

TEST(MathBoundingSphere, FromPointsGrowsFromTheWidestAxisPair)
{
    Float3 const points[] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 1}, {1, 1, 1}};
    // The Y pair is widest, so the start is centre (0, 1.5, 0) with radius 1.5. Point (2, 0, 0)
    // lies 2.5 away: the radius becomes (2.5 + 1.5) / 2 = 2 and the centre moves 0.5 toward it, to
    // (0.4, 1.2, 0). The other points already fit.
    BoundingSphere const sphere = BoundingSphere::FromPoints(Span<Float3 const>(points, 5));
    EXPECT_TRUE(Near(sphere.center, {0.4f, 1.2f, 0}));
    EXPECT_FLOAT_EQ(sphere.radius, 2.0f);
    for (Float3 const& p : points)
    {
        EXPECT_LE(Distance(sphere.center, p), sphere.radius + 1e-5f);
    }
}

TEST(MathBoundingSphere, FromPointsOfNoneOrOnePoint)
{
    // No points give a zero sphere at the origin, which cannot be told apart from the sphere of a
    // single point there.
    BoundingSphere const none = BoundingSphere::FromPoints({});
    EXPECT_EQ(none.center, Float3::Zero);
    EXPECT_EQ(none.radius, 0.0f);
    Float3 const one[] = {{3, -2, 7}};
    BoundingSphere const single = BoundingSphere::FromPoints(Span<Float3 const>(one, 1));
    EXPECT_EQ(single.center, Float3(3, -2, 7));
    EXPECT_EQ(single.radius, 0.0f);
}

TEST(MathBoundingSphere, FromPointsBreaksTiesTowardTheLaterAxis)
{
    // The X pair (0, 0, 0)-(2, 0, 0) and the Z pair (0.5, 0, -1)-(0.5, 0, 1) are
    // equally far apart; starting from the Z pair gives this sphere, the X pair another.
    Float3 const points[] = {{0, 0, 0}, {2, 0, 0}, {0.5f, 0, -1}, {0.5f, 0, 1}};
    // The Z pair starts at centre (0.5, 0, 0) with radius 1. Point (2, 0, 0) is 1.5 away, so the
    // radius grows to 1.25 and the centre shifts by 0.25.
    BoundingSphere const sphere = BoundingSphere::FromPoints(Span<Float3 const>(points, 4));
    EXPECT_TRUE(Near(sphere.center, {0.75f, 0, 0}));
    EXPECT_FLOAT_EQ(sphere.radius, 1.25f);
}

TEST(MathBoundingSphere, ExpandGrowsJustEnoughToReachThePoint)
{
    BoundingSphere sphere{{0, 0, 0}, 1};
    // The far side at x = -1 stays put while the near side moves to 3, so the span of 4 gives
    // centre 1 and radius 2.
    sphere.Expand({3, 0, 0});
    EXPECT_TRUE(Near(sphere.center, {1, 0, 0}));
    EXPECT_FLOAT_EQ(sphere.radius, 2.0f);
    // Already inside, so nothing may change.
    sphere.Expand({2, 0, 0});
    EXPECT_TRUE(Near(sphere.center, {1, 0, 0}));
    EXPECT_FLOAT_EQ(sphere.radius, 2.0f);
}

TEST(MathRay, InterpolatesWithoutRenormalising)
{
    Ray const a{{0, 0, 0}, {1, 0, 0}};
    Ray const b{{2, 4, 0}, {0, 1, 0}};
    // The halfway direction has a length of about 0.71, so code that needs a unit direction has to
    // normalise it itself.
    Ray const mid = a.Interpolate(b, 0.5f);
    EXPECT_EQ(mid.origin, Float3(1, 2, 0));
    EXPECT_EQ(mid.direction, Float3(0.5f, 0.5f, 0));
}

} // namespace
