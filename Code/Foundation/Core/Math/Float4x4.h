#pragma once
// Row-major 3x3 and 4x4 matrices for row vectors: a point transforms as p * M,
// rows 0..2 of a Float4x4 are the images of the X, Y and Z axes and row 3 is the
// translation, so A * B applies A first (world * view * projection).

#include "Foundation/Core/Math/Float.h"

namespace foundation::core
{

struct Float3x3
{
    // Element (r, c) at index 3r + c.
    float m[9] = {};

    float& operator()(int row, int column) { return m[3 * row + column]; }
    float operator()(int row, int column) const { return m[3 * row + column]; }
    float* Data() { return m; }
    float const* Data() const { return m; }

    static constexpr Float3x3 Identity() { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
};

struct Float4x4
{
    // Element (r, c) at index 4r + c; the serializer stores these 16 floats in this order.
    float m[16] = {};

    float& operator()(int row, int column) { return m[4 * row + column]; }
    float operator()(int row, int column) const { return m[4 * row + column]; }
    float* Data() { return m; }
    float const* Data() const { return m; }

    static constexpr Float4x4 Identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

    // A positive angle turns Y toward Z, Z toward X and X toward Y respectively.
    static Float4x4 RotationX(float angle);
    static Float4x4 RotationY(float angle);
    static Float4x4 RotationZ(float angle);

    // Both projections map depth reversed into [0, 1]: the near plane to 1 and the
    // far plane to 0. Arguments are not validated (zero sizes or near == far give
    // non-finite elements).
    static Float4x4 PerspectiveFovRH(float fovY, float aspect, float nearZ, float farZ);
    static Float4x4 OrthographicRH(float width, float height, float nearZ, float farZ);

    // View matrix of a camera at eye looking at target down its local -Z, +Y near up.
    // Degenerate input (eye == target, up parallel to the view) leaves zero axes.
    static Float4x4 LookAtRH(Float3 eye, Float3 target, Float3 up);
};

static_assert(sizeof(Float3x3) == 9 * sizeof(float));
static_assert(sizeof(Float4x4) == 16 * sizeof(float));

namespace detail
{

// Four float lanes in one SSE register, without pulling the intrinsics headers
// into every includer. Rows are loaded unaligned: Float4x4 keeps float alignment
// so that it packs into vertex and uniform structures as 16 plain floats.
typedef float FloatLanes4 __attribute__((vector_size(16)));

inline FloatLanes4 LoadLanes(float const* source)
{
    FloatLanes4 lanes;
    __builtin_memcpy(&lanes, source, sizeof(lanes));
    return lanes;
}

inline void StoreLanes(float* target, FloatLanes4 lanes)
{
    __builtin_memcpy(target, &lanes, sizeof(lanes));
}

} // namespace detail

// Each result row is a sum of scaled rows of b, added in k order so that the
// result equals the textbook sum over k of a(r, k) * b(k, c) bit for bit.
inline Float4x4 operator*(Float4x4 const& a, Float4x4 const& b)
{
    detail::FloatLanes4 const b0 = detail::LoadLanes(b.m);
    detail::FloatLanes4 const b1 = detail::LoadLanes(b.m + 4);
    detail::FloatLanes4 const b2 = detail::LoadLanes(b.m + 8);
    detail::FloatLanes4 const b3 = detail::LoadLanes(b.m + 12);
    Float4x4 result;
    for (int row = 0; row < 4; ++row)
    {
        float const* const ar = a.m + 4 * row;
        detail::FloatLanes4 const sum = ar[0] * b0 + ar[1] * b1 + ar[2] * b2 + ar[3] * b3;
        detail::StoreLanes(result.m + 4 * row, sum);
    }
    return result;
}

inline bool operator==(Float4x4 const& a, Float4x4 const& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (!(a.m[i] == b.m[i]))
        {
            return false;
        }
    }
    return true;
}

inline Float4x4 Transpose(Float4x4 const& m)
{
    Float4x4 result;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            result.m[4 * c + r] = m.m[4 * r + c];
        }
    }
    return result;
}

float Determinant(Float4x4 const& m);

// Adjugate over determinant; the identity when |determinant| <= kEpsilon, so a
// degenerate camera or scale-zero node never spreads infinities.
Float4x4 Inverse(Float4x4 const& m);
// The inverse whatever the scale: the identity only for a determinant of 0
// or one not finite. Inverse's floor of 1e-6 already takes a world matrix at
// a uniform scale of 0.01, or a wide orthographic projection.
Float4x4 InverseAtAnyScale(Float4x4 const& m);

// (p, 1) * m without the division by w: for affine matrices.
inline Float3 TransformPoint(Float3 p, Float4x4 const& m)
{
    float const* const e = m.m;
    return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
            p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}

inline Float3x3 operator*(Float3x3 const& a, Float3x3 const& b)
{
    Float3x3 result;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            result.m[3 * r + c] = a.m[3 * r] * b.m[c] + a.m[3 * r + 1] * b.m[3 + c] + a.m[3 * r + 2] * b.m[6 + c];
        }
    }
    return result;
}

inline bool operator==(Float3x3 const& a, Float3x3 const& b)
{
    for (int i = 0; i < 9; ++i)
    {
        if (!(a.m[i] == b.m[i]))
        {
            return false;
        }
    }
    return true;
}

inline Float3x3 Transpose(Float3x3 const& m)
{
    return {{m.m[0], m.m[3], m.m[6], m.m[1], m.m[4], m.m[7], m.m[2], m.m[5], m.m[8]}};
}

inline float Determinant(Float3x3 const& m)
{
    float const* const e = m.m;
    return e[0] * (e[4] * e[8] - e[5] * e[7]) - e[1] * (e[3] * e[8] - e[5] * e[6]) + e[2] * (e[3] * e[7] - e[4] * e[6]);
}

// Same singular rule as the 4x4 inverse.
Float3x3 Inverse(Float3x3 const& m);

} // namespace foundation::core
