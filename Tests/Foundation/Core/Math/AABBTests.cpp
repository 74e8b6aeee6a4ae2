/*
 * Checks the axis-aligned box against small hand-worked cases: its empty state and growth by
 * points, point and box queries, and conversion from and to centre and half-size. Faces count as
 * part of the box in both queries. Results are compared exactly, without a tolerance.
 */
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/MathTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{

using namespace foundation::core;

TEST(MathAABB, EmptyIsInvalidUntilTheFirstExpand)
{
    // With min at the largest float and max at its negative, a component-wise min and max
    // collapses the box onto the first point.
    AABB box = AABB::Empty();
    EXPECT_FALSE(box.IsValid());
    EXPECT_EQ(box.min, Float3(kFloatMax, kFloatMax, kFloatMax));
    EXPECT_EQ(box.max, -Float3(kFloatMax, kFloatMax, kFloatMax));
    box.Expand({1, 2, 3});
    EXPECT_TRUE(box.IsValid());
    EXPECT_EQ(box.min, Float3(1, 2, 3));
    EXPECT_EQ(box.max, Float3(1, 2, 3));
    box.Expand({-1, 5, 3});
    EXPECT_EQ(box.min, Float3(-1, 2, 3));
    EXPECT_EQ(box.max, Float3(1, 5, 3));
}

TEST(MathAABB, NaNComponentsAreInvalid)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Ordered comparisons with NaN are false, so validity must rest on min <= max holding, not on
    // min > max failing.
    EXPECT_FALSE(AABB({0, 0, 0}, {1, nan, 1}).IsValid());
    EXPECT_TRUE(AABB().IsValid()); // a zero box is a point
}

TEST(MathAABB, ContainsPointsOnItsFaces)
{
    AABB const box{{-1, 0, 2}, {1, 4, 6}};
    struct Case
    {
        Float3 p;
        bool inside;
    };
    Case const cases[] = {
        {{0, 2, 4}, true},        {{1, 4, 6}, true},         {{-1, 0, 2}, true},       {{1, 2, 4}, true},
        {{1.0001f, 2, 4}, false}, {{0, -0.0001f, 4}, false}, {{0, 2, 6.0001f}, false},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(box.Contains(c.p), c.inside) << ::testing::PrintToString(c.p);
    }
}

TEST(MathAABB, TouchingBoxesIntersect)
{
    AABB const box{{0, 0, 0}, {1, 1, 1}};
    struct Case
    {
        AABB other;
        bool intersects;
    };
    Case const cases[] = {
        {{{1, 0, 0}, {2, 1, 1}}, true},         {{{0.5f, 0.5f, 0.5f}, {3, 3, 3}}, true},
        {{{-1, -1, -1}, {2, 2, 2}}, true},      {{{1.001f, 0, 0}, {2, 1, 1}}, false},
        {{{0, 0, -2}, {1, 1, -0.001f}}, false}, {{{0, 2, 0}, {1, 3, 1}}, false},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(box.Intersects(c.other), c.intersects);
        // Overlap is symmetric, so each pair is asked both ways.
        EXPECT_EQ(c.other.Intersects(box), c.intersects);
    }
}

TEST(MathAABB, CenterSizeAndExtents)
{
    // Extents are half the size: 1 -+ 0.5 puts x between 0.5 and 1.5, so Size().x is 1.
    AABB const box = AABB::FromCenterExtents({1, 2, 3}, {0.5f, 1, 2});
    EXPECT_EQ(box.min, Float3(0.5f, 1, 1));
    EXPECT_EQ(box.max, Float3(1.5f, 3, 5));
    EXPECT_EQ(box.Center(), Float3(1, 2, 3));
    EXPECT_EQ(box.Size(), Float3(1, 2, 4));
    EXPECT_EQ(box.Extents(), Float3(0.5f, 1, 2));
}

} // namespace
