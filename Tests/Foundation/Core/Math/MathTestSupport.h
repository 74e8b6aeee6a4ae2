/*
 * Lets the math tests compare values within a tolerance and see both sides when a check fails. The
 * Near overloads and SameRotation pass each component through Close and return an AssertionResult,
 * so they are used inside EXPECT_TRUE. Their failure text comes from PrintToString, which reaches
 * the PrintTo overloads. Those sit in foundation::core because GoogleTest finds them by
 * argument-dependent lookup, in the namespace of the printed type.
 */
#pragma once
// Tolerant comparisons and readable printing of the math value types.

#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Plane.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Rectangle.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>

namespace foundation::core
{

inline void PrintTo(Float2 v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ")";
}
inline void PrintTo(Float3 v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(Float4 v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
// The scalar w is printed last, in the order the constructor takes the components.
inline void PrintTo(Quaternion q, std::ostream* os)
{
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
inline void PrintTo(Float4x4 const& m, std::ostream* os)
{
    *os << "[";
    // Elements 3, 7 and 11 are followed by a semicolon, which splits the output into rows of four,
    // and element 15 by the closing bracket.
    for (int i = 0; i < 16; ++i)
    {
        *os << m.m[i] << (i == 15 ? "]" : (i % 4 == 3 ? "; " : ", "));
    }
}

// The semicolon sets the plane's offset d apart from the three components of its normal.
inline void PrintTo(Plane const& p, std::ostream* os)
{
    *os << "(" << p.normal.x << ", " << p.normal.y << ", " << p.normal.z << "; " << p.d << ")";
}
inline void PrintTo(Rectangle const& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

} // namespace foundation::core

namespace math_test
{

using namespace foundation::core;

// The tolerance is absolute and does not grow with the size of the values, so large numbers need a
// larger one passed in. Any comparison with NaN is false, hence the second test: NaN matches NaN
// but no number.
inline bool Close(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance || (std::isnan(a) && std::isnan(b));
}

// Each component may be off by the full tolerance; the length of the difference is not what is
// measured.
inline ::testing::AssertionResult Near(Float2 actual, Float2 expected, float tolerance = 1e-5f)
{
    if (Close(actual.x, expected.x, tolerance) && Close(actual.y, expected.y, tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not near "
                                         << ::testing::PrintToString(expected);
}

inline ::testing::AssertionResult Near(Float3 actual, Float3 expected, float tolerance = 1e-5f)
{
    if (Close(actual.x, expected.x, tolerance) && Close(actual.y, expected.y, tolerance) &&
        Close(actual.z, expected.z, tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not near "
                                         << ::testing::PrintToString(expected);
}

// Sensitive to sign: q and -q are far apart here although they rotate alike. Use SameRotation
// where either sign will do.
inline ::testing::AssertionResult Near(Quaternion actual, Quaternion expected, float tolerance = 1e-5f)
{
    if (Close(actual.x, expected.x, tolerance) && Close(actual.y, expected.y, tolerance) &&
        Close(actual.z, expected.z, tolerance) && Close(actual.w, expected.w, tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not near "
                                         << ::testing::PrintToString(expected);
}

// The same rotation up to sign: q and -q rotate alike.
inline ::testing::AssertionResult SameRotation(Quaternion actual, Quaternion expected, float tolerance = 1e-5f)
{
    // The second attempt negates all four components together; flipping only some of them would
    // describe another rotation.
    if (Near(actual, expected, tolerance) ||
        Near(actual, Quaternion{-expected.x, -expected.y, -expected.z, -expected.w}, tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not the rotation "
                                         << ::testing::PrintToString(expected);
}

// Stops at the first element out of tolerance and names its index, which is 4 * row + column:
// element 6 is row 1, column 2.
inline ::testing::AssertionResult Near(Float4x4 const& actual, Float4x4 const& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
    {
        if (!Close(actual.m[i], expected.m[i], tolerance))
        {
            return ::testing::AssertionFailure() << "element " << i << ": " << ::testing::PrintToString(actual)
                                                 << " is not near " << ::testing::PrintToString(expected);
        }
    }
    return ::testing::AssertionSuccess();
}

// Fills the matrix in storage order, row after row, so a list laid out as four lines of four reads
// like the matrix. The list is expected to hold all sixteen values.
inline Float4x4 MakeMatrix(std::initializer_list<float> elements)
{
    Float4x4 m;
    int i = 0;
    for (float e : elements)
    {
        m.m[i++] = e;
    }
    return m;
}

} // namespace math_test
