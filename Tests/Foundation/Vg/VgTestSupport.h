/*
 * Builds paths and point arrays from literal lists, and measures or compares points within a
 * tolerance, so that tests can state their geometry inline.
 */
#pragma once
// Small geometry helpers shared by the vector tests.
#include "Foundation/Vg/Path.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace foundation::vg::testing
{

// The first point starts the outline and the others add lines; without `closed` the last point is
// not joined to the first.
inline Path Polygon(std::initializer_list<Float2> points, bool closed = true)
{
    PathBuilder builder;
    bool first = true;
    for (Float2 const p : points)
    {
        if (first)
            builder.MoveTo(p);
        else
            builder.LineTo(p);
        first = false;
    }
    if (closed)
        builder.Close();
    return builder.ToPath();
}

inline Array<Float2> Points(std::initializer_list<Float2> points)
{
    Array<Float2> out;
    for (Float2 const p : points)
        out.PushBack(p);
    return out;
}

// Borrows the array's storage, so a view of a temporary is valid only within the same full
// expression.
inline Span<Float2 const> View(Array<Float2> const& points)
{
    return {points.Data(), points.Size()};
}

// Positive for counter-clockwise in the y-up sense the area formula uses.
inline float SignedTriangleArea(Float2 a, Float2 b, Float2 c)
{
    return 0.5f * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

inline float Distance(Float2 a, Float2 b)
{
    return core::Sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

inline void ExpectNear(Float2 actual, Float2 expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

} // namespace foundation::vg::testing
