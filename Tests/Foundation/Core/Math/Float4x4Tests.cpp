/*
 * Checks 4x4 and 3x3 matrices under the row-vector convention: points multiply from the left,
 * storage runs row by row and translation sits in elements 12 to 14. Three builders supply an
 * affine, a projective and a chosen-determinant matrix, which the product, inverse, determinant
 * and transpose tests share. The projection and view tests compare elements and mapped points with
 * hand-derived values, with depth running from 1 at the near plane to 0 at the far plane. Singular
 * matrices and degenerate view directions have fixed results that are checked too.
 */
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/MathTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace foundation::core;
using math_test::MakeMatrix;
using math_test::Near;

// A well-conditioned affine matrix with rotation, non-uniform scale and translation.
Float4x4 SampleAffine()
{
    Float4x4 m = Float4x4::RotationY(0.7f) * Float4x4::RotationX(-0.3f);
    for (int c = 0; c < 3; ++c)
    {
        // Each line scales one row of the rotation, that is, one source axis before it is turned.
        // The factors 2, 0.5 and 3 differ, so a mix-up of rows shows, and their product makes the
        // determinant 3.
        m.m[c] *= 2.0f;
        m.m[4 + c] *= 0.5f;
        m.m[8 + c] *= 3.0f;
    }
    m.m[12] = 4.0f;
    m.m[13] = -2.0f;
    m.m[14] = 7.0f;
    return m;
}

Float4x4 SampleProjective()
{
    // The last column is not (0, 0, 0, 1), so an inverse that assumes an affine matrix would fail
    // on it. The whole-number entries give a determinant of exactly 52.
    return MakeMatrix({2, 1, 0, 3, -1, 4, 2, 0, 0, 1, 5, -2, 1, 0, -1, 3});
}

// An affine matrix whose determinant is exactly the given value.
Float4x4 DiagonalWithDeterminant(float determinant)
{
    // The diagonal's product is the given value times 1, and the translation below it does not
    // change the determinant but does enter the inverse.
    return MakeMatrix({determinant, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
}

TEST(MathFloat4x4, ProductAppliesTheLeftMatrixFirst)
{
    Float4x4 translate = Float4x4::Identity();
    translate.m[12] = 1.0f;
    Float4x4 const rotate = Float4x4::RotationZ(kHalfPi);
    // Translating (0, 0, 0) to (1, 0, 0), then turning X toward Y, lands on Y.
    EXPECT_TRUE(Near(TransformPoint(Float3::Zero, translate * rotate), Float3(0, 1, 0)));
    // In the other order the origin is turned first, which leaves it in place, and is then moved
    // to (1, 0, 0).
    EXPECT_TRUE(Near(TransformPoint(Float3::Zero, rotate * translate), Float3(1, 0, 0)));
}

TEST(MathFloat4x4, ProductMatchesTheTextbookSumExactly)
{
    Float4x4 const a = SampleProjective();
    Float4x4 const b = SampleAffine();
    Float4x4 const product = a * b;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // Terms are added from k = 0 upward. The comparison below is exact, so a product
                // that sums in another order or fuses multiply and add may differ in the last bit
                // and fail.
                sum += a(r, k) * b(k, c);
            }
            EXPECT_EQ(product(r, c), sum) << r << "," << c;
        }
    }
}

TEST(MathFloat4x4, AxisRotationsTurnTheNextAxisForward)
{
    struct Case
    {
        char const* name;
        Float4x4 rotation;
        Float3 from;
        Float3 to;
    };
    Case const cases[] = {
        {"X turns Y toward Z", Float4x4::RotationX(kHalfPi), Float3::UnitY, Float3::UnitZ},
        {"Y turns Z toward X", Float4x4::RotationY(kHalfPi), Float3::UnitZ, Float3::UnitX},
        {"Z turns X toward Y", Float4x4::RotationZ(kHalfPi), Float3::UnitX, Float3::UnitY},
    };
    for (Case const& c : cases)
    {
        EXPECT_TRUE(Near(TransformPoint(c.from, c.rotation), c.to)) << c.name;
    }
}

TEST(MathFloat4x4, InverseOfSingularMatrixIsIdentity)
{
    struct Case
    {
        char const* name;
        Float4x4 m;
    };
    // Both signs of 1e-7 are listed because the singular test has to go by the determinant's
    // magnitude. The repeated row gives a determinant of 0 although the matrix has large entries.
    Case const cases[] = {
        {"zero", Float4x4{}},
        {"determinant 1e-7", DiagonalWithDeterminant(1e-7f)},
        {"determinant -1e-7", DiagonalWithDeterminant(-1e-7f)},
        {"repeated row", MakeMatrix({1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 0, 1})},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Inverse(c.m), Float4x4::Identity()) << c.name;
    }
}

TEST(MathFloat4x4, InverseUndoesTheMatrix)
{
    struct Case
    {
        char const* name;
        Float4x4 m;
    };
    // The 1e-5 case sits just above the cut-off that rejects 1e-7, so a small but usable
    // determinant must still be inverted.
    Case const cases[] = {
        {"determinant 1e-5", DiagonalWithDeterminant(1e-5f)},
        {"affine", SampleAffine()},
        {"projective", SampleProjective()},
        {"perspective", Float4x4::PerspectiveFovRH(1.0f, 1.5f, 0.5f, 50.0f)},
    };
    for (Case const& c : cases)
    {
        Float4x4 const inverse = Inverse(c.m);
        // Identity is also the answer for a singular matrix, so this tells a refused inverse apart
        // from an inaccurate one.
        EXPECT_NE(inverse, Float4x4::Identity()) << c.name;
        EXPECT_TRUE(Near(c.m * inverse, Float4x4::Identity(), 1e-4f)) << c.name;
        EXPECT_TRUE(Near(inverse * c.m, Float4x4::Identity(), 1e-4f)) << c.name;
    }
    Float4x4 const tiny = Inverse(DiagonalWithDeterminant(1e-5f));
    EXPECT_FLOAT_EQ(tiny.m[0], 1e5f);
    // The translation is divided by the scale as well: -5 / 1e-5 = -5e5.
    EXPECT_FLOAT_EQ(tiny.m[12], -5e5f);
}

TEST(MathFloat4x4, DeterminantAndTranspose)
{
    EXPECT_FLOAT_EQ(Determinant(SampleProjective()), 52.0f);
    // Rotation keeps volume, so the row scales alone count: 2 * 0.5 * 3 = 3.
    EXPECT_FLOAT_EQ(Determinant(SampleAffine()), 3.0f);
    EXPECT_FLOAT_EQ(Determinant(Transpose(SampleProjective())), 52.0f);
    Float4x4 const t = Transpose(SampleProjective());
    EXPECT_EQ(t(0, 3), SampleProjective()(3, 0));
    EXPECT_EQ(t(2, 1), SampleProjective()(1, 2));
    EXPECT_EQ(Transpose(t), SampleProjective());
}

TEST(MathFloat4x4, PerspectiveMapsNearToOneAndFarToZero)
{
    Float4x4 const p = Float4x4::PerspectiveFovRH(kPi / 2.0f, 1.0f, 0.1f, 100.0f);
    EXPECT_FLOAT_EQ(p.m[0], 1.0f);
    EXPECT_FLOAT_EQ(p.m[5], 1.0f);
    // With near n = 0.1 and far f = 100 this is n / (f - n), and element 14 is f * n / (f - n) =
    // 10 / 99.9.
    EXPECT_FLOAT_EQ(p.m[10], 0.1f / 99.9f);
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_FLOAT_EQ(p.m[14], 10.0f / 99.9f);
    EXPECT_EQ(p.m[15], 0.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
    {
        EXPECT_EQ(p.m[i], 0.0f) << i;
    }

    struct Case
    {
        float viewZ;
        float depth;
    };
    // View space looks down -Z, so the planes are at -0.1 and -100. At the near plane clip z is
    // (-0.01 + 10) / 99.9 = 0.1 and clip w is 0.1, which gives depth 1; at the far plane clip z is
    // 0.
    Case const cases[] = {{-0.1f, 1.0f}, {-100.0f, 0.0f}};
    for (Case const& c : cases)
    {
        // Clip z and w of the row vector (0, 0, z, 1).
        float const clipZ = c.viewZ * p.m[10] + p.m[14];
        float const clipW = c.viewZ * p.m[11] + p.m[15];
        EXPECT_NEAR(clipZ / clipW, c.depth, 1e-6f) << c.viewZ;
    }
    Float4x4 const wide = Float4x4::PerspectiveFovRH(kPi / 2.0f, 2.0f, 0.1f, 100.0f);
    // An aspect of 2 halves the x scale.
    EXPECT_FLOAT_EQ(wide.m[0], 0.5f);
}

TEST(MathFloat4x4, OrthographicMapsNearToOneAndFarToZero)
{
    // Width 8 and height 4 give scales 2 / 8 and 2 / 4. The points below are opposite corners of
    // the box, on the near plane at z = -1 and the far plane at z = -11.
    Float4x4 const o = Float4x4::OrthographicRH(8.0f, 4.0f, 1.0f, 11.0f);
    EXPECT_FLOAT_EQ(o.m[0], 0.25f);
    EXPECT_FLOAT_EQ(o.m[5], 0.5f);
    EXPECT_EQ(o.m[15], 1.0f);
    EXPECT_TRUE(Near(TransformPoint(Float3(4, 2, -1), o), Float3(1, 1, 1)));
    EXPECT_TRUE(Near(TransformPoint(Float3(-4, -2, -11), o), Float3(-1, -1, 0)));
}

TEST(MathFloat4x4, LookAtBuildsTheViewMatrix)
{
    Float4x4 expected = Float4x4::Identity();
    expected.m[14] = -5.0f;
    EXPECT_TRUE(Near(Float4x4::LookAtRH({0, 0, 5}, {0, 0, 0}, {0, 1, 0}), expected));

    // The target ends up straight ahead, down -Z.
    Float3 const eye{3, 2, -4};
    Float3 const target{-1, 0.5f, 2};
    Float4x4 const view = Float4x4::LookAtRH(eye, target, Float3::UnitY);
    EXPECT_TRUE(Near(TransformPoint(eye, view), Float3::Zero, 1e-5f));
    EXPECT_TRUE(Near(TransformPoint(target, view), Float3(0, 0, -Distance(eye, target)), 1e-5f));
}

TEST(MathFloat4x4, DegenerateLookAtLeavesZeroAxes)
{
    Float4x4 onlyW;
    onlyW.m[15] = 1.0f;
    // With eye and target equal there is no direction to normalize. The axes become zero, not NaN,
    // and the default matrix is already zero, so element 15 is all that has to be set.
    EXPECT_EQ(Float4x4::LookAtRH({1, 2, 3}, {1, 2, 3}, {0, 1, 0}), onlyW);

    // Up parallel to the view: only the z column and the z translation survive.
    Float4x4 const parallel = Float4x4::LookAtRH({0, 5, 0}, {0, 0, 0}, {0, 1, 0});
    Float4x4 expected;
    // The z axis points from target to eye, (0, 1, 0), and is stored as the third column, which
    // puts its y part in element 6. The eye at height 5 gives the translation -5. Up crossed with
    // this axis is zero, so the x and y columns stay empty.
    expected.m[6] = 1.0f;
    expected.m[14] = -5.0f;
    expected.m[15] = 1.0f;
    EXPECT_TRUE(Near(parallel, expected));
}

TEST(MathFloat3x3, InverseFollowsTheSingularRule)
{
    Float3x3 const m{{2, 0, 1, 1, 3, 0, 0, 1, 4}};
    // By the first row: 2 * (3 * 4 - 0 * 1) + 1 * (1 * 1 - 3 * 0) = 25.
    EXPECT_FLOAT_EQ(Determinant(m), 25.0f);
    Float3x3 const product = m * Inverse(m);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_NEAR(product.m[i], Float3x3::Identity().m[i], 1e-6f) << i;
    }
    EXPECT_EQ(Inverse(Float3x3{{1e-7f, 0, 0, 0, 1, 0, 0, 0, 1}}), Float3x3::Identity());
    // The second row is twice the first, so the determinant is 0 and identity is returned, as for
    // 1e-7 above; 1e-5 below is still inverted.
    EXPECT_EQ(Inverse(Float3x3{{1, 2, 3, 2, 4, 6, 0, 0, 1}}), Float3x3::Identity());
    Float3x3 const tiny = Inverse(Float3x3{{1e-5f, 0, 0, 0, 1, 0, 0, 0, 1}});
    EXPECT_FLOAT_EQ(tiny.m[0], 1e5f);
    EXPECT_EQ(Transpose(m)(0, 2), m(2, 0));
}

} // namespace
