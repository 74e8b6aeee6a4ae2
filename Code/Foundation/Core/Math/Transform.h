#pragma once
// Translation-rotation-scale transform: scales, then rotates, then translates.

#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Quaternion.h"

namespace foundation::core
{

struct Transform
{
    Float3 position = Float3::Zero;
    Quaternion rotation = Quaternion::Identity;
    Float3 scale = Float3::One;

    constexpr Transform() = default;
    constexpr Transform(Float3 position_, Quaternion rotation_, Float3 scale_)
        : position(position_), rotation(rotation_), scale(scale_)
    {
    }

    // The rotation is used as stored, not normalised.
    Float4x4 ToMatrix() const
    {
        float const x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
        float const sx = scale.x, sy = scale.y, sz = scale.z;
        return {{sx * (1.0f - 2.0f * (y * y + z * z)), sx * (2.0f * (x * y + w * z)), sx * (2.0f * (x * z - w * y)),
                 0.0f, sy * (2.0f * (x * y - w * z)), sy * (1.0f - 2.0f * (x * x + z * z)),
                 sy * (2.0f * (y * z + w * x)), 0.0f, sz * (2.0f * (x * z + w * y)), sz * (2.0f * (y * z - w * x)),
                 sz * (1.0f - 2.0f * (x * x + y * y)), 0.0f, position.x, position.y, position.z, 1.0f}};
    }

    static Transform FromMatrix(Float4x4 const& m);
    // Position and scale interpolate linearly, the rotation by Slerp; t is not clamped.
    static Transform Lerp(Transform const& a, Transform const& b, float t);
};

static_assert(sizeof(Transform) == 10 * sizeof(float));

// The rotation whose matrix has the rows r0, r1, r2 (orthonormal, right-handed):
// Decompose's rotation once the scale is divided out.
inline Quaternion RotationOfRows(Float3 const& r0, Float3 const& r1, Float3 const& r2)
{
    float const trace = r0.x + r1.y + r2.z;
    if (trace > 0.0f)
    {
        float const s = Sqrt(trace + 1.0f);
        float const f = 0.5f / s;
        return {(r1.z - r2.y) * f, (r2.x - r0.z) * f, (r0.y - r1.x) * f, 0.5f * s};
    }
    if (r0.x >= r1.y && r0.x >= r2.z)
    {
        float const s = Sqrt(r0.x + 1.0f - r1.y - r2.z);
        float const f = 0.5f / s;
        return {0.5f * s, (r0.y + r1.x) * f, (r2.x + r0.z) * f, (r1.z - r2.y) * f};
    }
    if (r1.y > r2.z)
    {
        float const s = Sqrt(r1.y + 1.0f - r0.x - r2.z);
        float const f = 0.5f / s;
        return {(r0.y + r1.x) * f, 0.5f * s, (r1.z + r2.y) * f, (r2.x - r0.z) * f};
    }
    float const s = Sqrt(r2.z + 1.0f - r0.x - r1.y);
    float const f = 0.5f / s;
    return {(r2.x + r0.z) * f, (r1.z + r2.y) * f, 0.5f * s, (r0.y - r1.x) * f};
}

// Splits an affine matrix. A mirroring always comes out as a negative Z scale,
// whichever axis was mirrored; a zero row gives unit scale and no rotation.
void Decompose(Float4x4 const& m, Float3& translation, Quaternion& rotation, Float3& scale);
// FromMatrix of four matrices, lane by lane the same arithmetic (the same
// bits), so that their roots and divisions overlap.
void FromMatrices4(Float4x4 const* const m[4], Transform out[4]);

} // namespace foundation::core
