/*
 * Checks point containment, overlap and intersection of rectangles given as x, y, width and
 * height, using tables of cases. Edges count as part of a rectangle throughout, so shared borders
 * and corners are hits.
 */
#include "Foundation/Core/Math/MathTestSupport.h"
#include "Foundation/Core/Math/Rectangle.h"

#include <gtest/gtest.h>

namespace
{

using namespace foundation::core;

TEST(MathRectangle, ContainsPointsOnItsEdges)
{
    // Max is position plus size, (10 + 30, 20 + 40) = (40, 60), and the centre is (25, 40).
    Rectangle const r{10, 20, 30, 40};
    struct Case
    {
        Float2 p;
        bool inside;
    };
    Case const cases[] = {
        {{10, 20}, true},     {{40, 60}, true},      {{25, 20}, true},      {{40, 30}, true},
        {{9.99f, 30}, false}, {{20, 60.01f}, false}, {{40.01f, 60}, false},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(r.Contains(c.p), c.inside) << ::testing::PrintToString(c.p);
    }
    EXPECT_EQ(r.Min(), Float2(10, 20));
    EXPECT_EQ(r.Max(), Float2(40, 60));
    EXPECT_EQ(r.Center(), Float2(25, 40));
}

TEST(MathRectangle, TouchingRectanglesIntersect)
{
    Rectangle const r{0, 0, 10, 10};
    struct Case
    {
        Rectangle other;
        bool intersects;
    };
    // The second case shares only the corner (0, 0). The last one ends at y = -0.5 and misses by
    // half a unit.
    Case const cases[] = {
        {{10, 0, 5, 5}, true},     {{-5, -5, 5, 5}, true},     {{2, 2, 3, 3}, true},
        {{10.5f, 0, 5, 5}, false}, {{0, -6, 10, 5.5f}, false},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(r.Intersects(c.other), c.intersects);
        EXPECT_EQ(c.other.Intersects(r), c.intersects);
    }
}

TEST(MathRectangle, IntersectClampsDisjointRectanglesToZeroSize)
{
    struct Case
    {
        Rectangle a;
        Rectangle b;
        Rectangle expected;
    };
    // Each axis is clamped by itself: in the last case x gives 10 - 20, which becomes 0, while y
    // keeps its overlap of 5.
    Case const cases[] = {
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, -5, 3, 30}, {2, 0, 3, 10}},
        {{0, 0, 10, 10}, {20, 2, 5, 5}, {20, 2, 0, 5}},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Rectangle::Intersect(c.a, c.b), c.expected);
        EXPECT_EQ(Rectangle::Intersect(c.b, c.a), c.expected);
    }
}

} // namespace
