#pragma once
// Plane of the points p with Dot(normal, p) + d = 0. The signed distance is
// positive on the side the normal points to, and a true distance only when the
// normal has unit length.

#include "Foundation/Core/Math/Float.h"

namespace foundation::core
{

struct Plane
{
    Float3 normal;
    float d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(Float3 normal_, float d_) : normal(normal_), d(d_) {}

    // The normal is kept as given, not normalised.
    static constexpr Plane FromPointNormal(Float3 point, Float3 normal) { return {normal, -Dot(normal, point)}; }

    constexpr float SignedDistance(Float3 p) const { return Dot(normal, p) + d; }

    // A plane whose normal is no longer than kEpsilon is returned unchanged.
    Plane Normalized() const
    {
        float const length = Length(normal);
        if (length <= kEpsilon)
        {
            return *this;
        }
        return {normal / length, d / length};
    }
};

static_assert(sizeof(Plane) == 4 * sizeof(float));

inline constexpr bool operator==(Plane const& a, Plane const& b)
{
    return a.normal == b.normal && a.d == b.d;
}

} // namespace foundation::core
