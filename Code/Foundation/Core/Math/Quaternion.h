#pragma once
// Rotations as quaternions (x, y, z, w): (x, y, z) the vector part, w the scalar.
// A quaternion rotates a vector as q v q*, and a * b rotates by b first, then a.

#include "Foundation/Core/Math/Float.h"

namespace foundation::core
{

struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static const Quaternion Identity;

    // A zero axis gives (0, 0, 0, cos(radians / 2)), not a unit quaternion.
    static Quaternion FromAxisAngle(Float3 axis, float radians);
    // Qy(yaw) * Qx(pitch) * Qz(roll): rolls about Z first, then pitches, then yaws.
    static Quaternion FromYawPitchRoll(float yaw, float pitch, float roll);
};

static_assert(sizeof(Quaternion) == 4 * sizeof(float));

inline constexpr Quaternion Quaternion::Identity{0.0f, 0.0f, 0.0f, 1.0f};

inline constexpr Quaternion operator*(Quaternion a, Quaternion b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline constexpr bool operator==(Quaternion a, Quaternion b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The vector part of q (v, 0) q*, expanded: (w^2 - u.u) v + 2 (u.v) u + 2 w (u x v).
// q is not normalised, so a non-unit q also scales v by its squared length.
inline constexpr Float3 RotateVector(Quaternion q, Float3 v)
{
    Float3 const u{q.x, q.y, q.z};
    return v * (q.w * q.w - Dot(u, u)) + u * (2.0f * Dot(u, v)) + Cross(u, v) * (2.0f * q.w);
}

inline constexpr Quaternion Conjugate(Quaternion q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

inline constexpr float LengthSquared(Quaternion q)
{
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
}

inline Quaternion Normalized(Quaternion q)
{
    float const lengthSquared = LengthSquared(q);
    if (lengthSquared <= kZeroLengthSquared)
    {
        return Quaternion::Identity;
    }
    float const length = Sqrt(lengthSquared);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

inline constexpr Quaternion Inverse(Quaternion q)
{
    float const lengthSquared = LengthSquared(q);
    if (lengthSquared <= kZeroLengthSquared)
    {
        return Quaternion::Identity;
    }
    return {-q.x / lengthSquared, -q.y / lengthSquared, -q.z / lengthSquared, q.w / lengthSquared};
}

// Spherical interpolation on the shorter arc; t is not clamped.
Quaternion Slerp(Quaternion a, Quaternion b, float t);

} // namespace foundation::core
