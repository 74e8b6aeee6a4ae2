/*
 * Builds rotation quaternions from angles and blends two of them along an arc.
 */
#include "Foundation/Core/Math/Quaternion.h"

namespace foundation::core
{

Quaternion Quaternion::FromAxisAngle(Float3 axis, float radians)
{
    Float3 const n = Normalized(axis);
    // Half the angle, because q v q* applies the quaternion twice.
    float const half = radians * 0.5f;
    float const s = Sin(half);
    return {n.x * s, n.y * s, n.z * s, Cos(half)};
}

Quaternion Quaternion::FromYawPitchRoll(float yaw, float pitch, float roll)
{
    return FromAxisAngle(Float3::UnitY, yaw) * FromAxisAngle(Float3::UnitX, pitch) * FromAxisAngle(Float3::UnitZ, roll);
}

Quaternion Slerp(Quaternion a, Quaternion b, float t)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // b and -b are the same rotation, so flipping the sign picks the shorter arc.
    if (d < 0.0f)
    {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    if (d > 0.9995f)
    {
        // Nearly parallel: sin(theta) is too small to divide by, and a normalised
        // lerp is indistinguishable from the arc.
        Quaternion const r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        return Normalized(r);
    }
    float const theta = Acos(d);
    float const s1 = Sin(t * theta) / Sin(theta);
    // Equals sin((1 - t) * theta) / sin(theta) for unit inputs, without another sine; at 90
    // degrees and t = 0.5 both weights are about 0.707.
    float const s0 = Cos(t * theta) - d * s1;
    return {a.x * s0 + b.x * s1, a.y * s0 + b.y * s1, a.z * s0 + b.z * s1, a.w * s0 + b.w * s1};
}

} // namespace foundation::core
