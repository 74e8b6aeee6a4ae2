/*
 * Computes determinants, inverses and the standard camera and rotation matrices. The inverses and
 * the 4x4 determinant share one scheme: form the cofactors, sum the first row against its own
 * cofactors to get the determinant, and, unless that value is rejected, let AdjugateOver transpose
 * and scale them. The factories write elements straight into the row-vector layout, and the
 * projections rely on a default matrix starting as all zeros. No state is kept between calls.
 */
#include "Foundation/Core/Math/Float4x4.h"

#include <cmath>

namespace foundation::core
{

namespace
{

// The sixteen cofactors C(r, c) of m at index 4r + c. Rows 0 and 1 expand over
// the 2x2 minors of rows 2 and 3, rows 2 and 3 over those of rows 0 and 1.
void Cofactors(float const* a, float* cofactor)
{
    // Determinant of columns p and q taken from rows 2 and 3. Each of the six column pairs is
    // computed once below and serves four cofactors.
    auto minor23 = [a](int p, int q) { return a[8 + p] * a[12 + q] - a[8 + q] * a[12 + p]; };
    auto minor01 = [a](int p, int q) { return a[p] * a[4 + q] - a[q] * a[4 + p]; };

    float const m23_01 = minor23(0, 1), m23_02 = minor23(0, 2), m23_03 = minor23(0, 3);
    float const m23_12 = minor23(1, 2), m23_13 = minor23(1, 3), m23_23 = minor23(2, 3);
    float const m01_01 = minor01(0, 1), m01_02 = minor01(0, 2), m01_03 = minor01(0, 3);
    float const m01_12 = minor01(1, 2), m01_13 = minor01(1, 3), m01_23 = minor01(2, 3);

    float const* const r0 = a;
    float const* const r1 = a + 4;
    float const* const r2 = a + 8;
    float const* const r3 = a + 12;

    // Signs follow (-1)^(r + c). A cofactor of row 0 leaves that row out and so weighs the minors
    // with row 1; a cofactor of row 1 weighs them with row 0.
    cofactor[0] = r1[1] * m23_23 - r1[2] * m23_13 + r1[3] * m23_12;
    cofactor[1] = -(r1[0] * m23_23 - r1[2] * m23_03 + r1[3] * m23_02);
    cofactor[2] = r1[0] * m23_13 - r1[1] * m23_03 + r1[3] * m23_01;
    cofactor[3] = -(r1[0] * m23_12 - r1[1] * m23_02 + r1[2] * m23_01);

    cofactor[4] = -(r0[1] * m23_23 - r0[2] * m23_13 + r0[3] * m23_12);
    cofactor[5] = r0[0] * m23_23 - r0[2] * m23_03 + r0[3] * m23_02;
    cofactor[6] = -(r0[0] * m23_13 - r0[1] * m23_03 + r0[3] * m23_01);
    cofactor[7] = r0[0] * m23_12 - r0[1] * m23_02 + r0[2] * m23_01;

    // Row 3 is now the bottom row of the 3x3 minor rather than the top one. Expanding along either
    // has the same + - + signs, so the pattern above carries over.
    cofactor[8] = r3[1] * m01_23 - r3[2] * m01_13 + r3[3] * m01_12;
    cofactor[9] = -(r3[0] * m01_23 - r3[2] * m01_03 + r3[3] * m01_02);
    cofactor[10] = r3[0] * m01_13 - r3[1] * m01_03 + r3[3] * m01_01;
    cofactor[11] = -(r3[0] * m01_12 - r3[1] * m01_02 + r3[2] * m01_01);

    cofactor[12] = -(r2[1] * m01_23 - r2[2] * m01_13 + r2[3] * m01_12);
    cofactor[13] = r2[0] * m01_23 - r2[2] * m01_03 + r2[3] * m01_02;
    cofactor[14] = -(r2[0] * m01_13 - r2[1] * m01_03 + r2[3] * m01_01);
    cofactor[15] = r2[0] * m01_12 - r2[1] * m01_02 + r2[2] * m01_01;
}

float FirstRowExpansion(float const* a, float const* cofactor)
{
    return a[0] * cofactor[0] + a[1] * cofactor[1] + a[2] * cofactor[2] + a[3] * cofactor[3];
}

// The adjugate (the transposed cofactor matrix) divided by the determinant.
template <typename Matrix, int N>
Matrix AdjugateOver(float const* cofactor, float determinant)
{
    // The caller must have ruled out a zero determinant.
    float const inverseDeterminant = 1.0f / determinant;
    Matrix result;
    for (int r = 0; r < N; ++r)
    {
        for (int c = 0; c < N; ++c)
        {
            // The swapped indices do the transposing: C(c, r) lands at (r, c).
            result.m[N * r + c] = cofactor[N * c + r] * inverseDeterminant;
        }
    }
    return result;
}

} // namespace

float Determinant(Float4x4 const& m)
{
    float cofactor[16];
    Cofactors(m.m, cofactor);
    return FirstRowExpansion(m.m, cofactor);
}

Float4x4 Inverse(Float4x4 const& m)
{
    float cofactor[16];
    Cofactors(m.m, cofactor);
    float const determinant = FirstRowExpansion(m.m, cofactor);
    if (determinant == 0.0f || Abs(determinant) <= kEpsilon)
    {
        return Float4x4::Identity();
    }
    return AdjugateOver<Float4x4, 4>(cofactor, determinant);
}

Float4x4 InverseAtAnyScale(Float4x4 const& m)
{
    float cofactor[16];
    Cofactors(m.m, cofactor);
    float const determinant = FirstRowExpansion(m.m, cofactor);
    // A uniform scale of 0.001 has a determinant near 1e-9 and is still inverted here, while huge
    // elements that overflow the expansion to infinity or NaN give the identity.
    if (determinant == 0.0f || !std::isfinite(determinant))
    {
        return Float4x4::Identity();
    }
    return AdjugateOver<Float4x4, 4>(cofactor, determinant);
}

Float3x3 Inverse(Float3x3 const& m)
{
    float const* const e = m.m;
    float cofactor[9];
    // For the diagonal 2, 4, 5 the diagonal cofactors are 20, 10 and 8 and the determinant is 40,
    // giving 0.5, 0.25 and 0.2.
    cofactor[0] = e[4] * e[8] - e[5] * e[7];
    cofactor[1] = -(e[3] * e[8] - e[5] * e[6]);
    cofactor[2] = e[3] * e[7] - e[4] * e[6];
    cofactor[3] = -(e[1] * e[8] - e[2] * e[7]);
    cofactor[4] = e[0] * e[8] - e[2] * e[6];
    cofactor[5] = -(e[0] * e[7] - e[1] * e[6]);
    cofactor[6] = e[1] * e[5] - e[2] * e[4];
    cofactor[7] = -(e[0] * e[5] - e[2] * e[3]);
    cofactor[8] = e[0] * e[4] - e[1] * e[3];
    float const determinant = e[0] * cofactor[0] + e[1] * cofactor[1] + e[2] * cofactor[2];
    if (determinant == 0.0f || Abs(determinant) <= kEpsilon)
    {
        return Float3x3::Identity();
    }
    return AdjugateOver<Float3x3, 3>(cofactor, determinant);
}

Float4x4 Float4x4::RotationX(float angle)
{
    float const c = Cos(angle);
    float const s = Sin(angle);
    // At a quarter turn row 1 becomes (0, 0, 1), so Y lands on Z.
    return {{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
}

Float4x4 Float4x4::RotationY(float angle)
{
    float const c = Cos(angle);
    float const s = Sin(angle);
    // The minus sits in row 0, unlike the other two rotations, because the positive turn takes Z
    // to X.
    return {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}};
}

Float4x4 Float4x4::RotationZ(float angle)
{
    float const c = Cos(angle);
    float const s = Sin(angle);
    return {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Float4x4 Float4x4::PerspectiveFovRH(float fovY, float aspect, float nearZ, float farZ)
{
    float const tangent = Tan(fovY * 0.5f);
    Float4x4 result;
    result.m[0] = (1.0f / tangent) / aspect;
    result.m[5] = 1.0f / tangent;
    // With near 1 and far 101 this is 0.01 and m[14] is 1.01. A point at z = -1 gets depth 1.01 -
    // 0.01 = 1, one at z = -101 gets 0.
    result.m[10] = nearZ / (farZ - nearZ);
    // Makes w equal to -z, the distance in front of the camera; m[15] must stay 0 for that.
    result.m[11] = -1.0f;
    result.m[14] = nearZ * farZ / (farZ - nearZ);
    return result;
}

Float4x4 Float4x4::OrthographicRH(float width, float height, float nearZ, float farZ)
{
    Float4x4 result;
    result.m[0] = 2.0f / width;
    result.m[5] = 2.0f / height;
    result.m[10] = 1.0f / (farZ - nearZ);
    // Depth is linear here since w stays 1: near 1 and far 101 again give 0.01 * z + 1.01.
    result.m[14] = farZ / (farZ - nearZ);
    result.m[15] = 1.0f;
    return result;
}

Float4x4 Float4x4::LookAtRH(Float3 eye, Float3 target, Float3 up)
{
    // Points from the target back to the eye, which leaves the camera looking down -Z.
    Float3 const zAxis = Normalized(eye - target);
    Float3 const xAxis = Normalized(Cross(up, zAxis));
    // Already unit length (or zero) when both factors are; normalising again would
    // only add rounding.
    Float3 const yAxis = Cross(zAxis, xAxis);
    // The axes fill the columns, which inverts the camera's rotation, and the last row moves the
    // eye to the origin. An eye at (0, 0, 5) looking at the origin with +Y up gives the
    // translation (0, 0, -5).
    return {{xAxis.x, yAxis.x, zAxis.x, 0, xAxis.y, yAxis.y, zAxis.y, 0, xAxis.z, yAxis.z, zAxis.z, 0, -Dot(xAxis, eye),
             -Dot(yAxis, eye), -Dot(zAxis, eye), 1}};
}

} // namespace foundation::core
