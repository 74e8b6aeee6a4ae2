#pragma once
// Axis-aligned bounding box: the points p with min <= p <= max on every axis.

#include "Foundation/Core/Math/Float.h"

namespace foundation::core
{

struct AABB
{
    Float3 min;
    Float3 max;

    constexpr AABB() = default;
    constexpr AABB(Float3 min_, Float3 max_) : min(min_), max(max_) {}

    // Inverted box that the first Expand collapses onto that point; not valid until then.
    static constexpr AABB Empty() { return {{kFloatMax, kFloatMax, kFloatMax}, {-kFloatMax, -kFloatMax, -kFloatMax}}; }
    static constexpr AABB FromCenterExtents(Float3 center, Float3 extents)
    {
        return {center - extents, center + extents};
    }

    constexpr Float3 Center() const { return (min + max) * 0.5f; }
    constexpr Float3 Size() const { return max - min; }
    constexpr Float3 Extents() const { return (max - min) * 0.5f; }

    // False for Empty() and for NaN components.
    constexpr bool IsValid() const { return max.x >= min.x && max.y >= min.y && max.z >= min.z; }

    // Bounds included.
    constexpr bool Contains(Float3 p) const
    {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
    }

    // Touching boxes intersect.
    constexpr bool Intersects(AABB const& other) const
    {
        return other.max.x >= min.x && max.x >= other.min.x && other.max.y >= min.y && max.y >= other.min.y &&
               other.max.z >= min.z && max.z >= other.min.z;
    }

    constexpr void Expand(Float3 p)
    {
        min = {Min(min.x, p.x), Min(min.y, p.y), Min(min.z, p.z)};
        max = {Max(max.x, p.x), Max(max.y, p.y), Max(max.z, p.z)};
    }
};

static_assert(sizeof(AABB) == 6 * sizeof(float));

} // namespace foundation::core
