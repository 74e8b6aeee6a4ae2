#pragma once
// Rays, bounding spheres and view frusta, and the containment tests the
// renderer culls with.

#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Plane.h"

namespace foundation::core
{

// For a plane test, Outside is the positive side (where the normal points) and
// Inside the negative side; frustum normals point outward, so both readings agree.
enum class Containment : u8
{
    Outside = 0,
    Inside = 1,
    Intersecting = 2
};

struct Ray
{
    Float3 origin;
    // Need not have unit length.
    Float3 direction;

    constexpr Ray() = default;
    constexpr Ray(Float3 origin_, Float3 direction_) : origin(origin_), direction(direction_) {}

    // Component-wise, without renormalising the direction.
    constexpr Ray Interpolate(Ray const& other, float t) const
    {
        return {foundation::core::Lerp(origin, other.origin, t), foundation::core::Lerp(direction, other.direction, t)};
    }
};

struct BoundingSphere
{
    Float3 center;
    float radius = 0.0f;

    constexpr BoundingSphere() = default;
    constexpr BoundingSphere(Float3 center_, float radius_) : center(center_), radius(radius_) {}

    static constexpr BoundingSphere FromCenterRadius(Float3 center, float radius) { return {center, radius}; }
    // The smallest sphere holding both.
    static BoundingSphere Merge(BoundingSphere const& a, BoundingSphere const& b);
    // Ritter's enclosing sphere: cheap and encloses every point, not minimal.
    static BoundingSphere FromPoints(Span<const Float3> points);

    // Grows just enough to reach p; nothing changes when p is already within.
    void Expand(Float3 p);

    // A point on the surface is not contained.
    constexpr bool Contains(Float3 p) const { return radius * radius > LengthSquared(p - center); }

    constexpr Containment Intersects(Plane const& plane) const
    {
        float const e = Dot(plane.normal, center) + plane.d;
        if (e > radius)
        {
            return Containment::Outside;
        }
        if (e < -radius)
        {
            return Containment::Inside;
        }
        return Containment::Intersecting;
    }
};

// The volume of a view-projection with reversed depth, as six outward planes of
// unit normal and eight corners, computed once per SetMatrix so that the
// per-item tests do no normalisation.
class BoundingFrustum
{
public:
    // Corner order: N near, F far, L left, R right, T top, B bottom.
    enum CornerIndex : int
    {
        kNearLeftTop = 0,
        kNearRightTop = 1,
        kNearRightBottom = 2,
        kNearLeftBottom = 3,
        kFarLeftTop = 4,
        kFarRightTop = 5,
        kFarRightBottom = 6,
        kFarLeftBottom = 7,
    };

    BoundingFrustum() = default;
    explicit BoundingFrustum(Float4x4 const& viewProjection) { SetMatrix(viewProjection); }

    // A degenerate matrix gives non-finite planes and corners; nothing checks for it.
    void SetMatrix(Float4x4 const& m);

    Float4x4 const& Matrix() const { return m_matrix; }
    Plane const& Near() const { return m_planes[kNear]; }
    Plane const& Far() const { return m_planes[kFar]; }
    Plane const& Left() const { return m_planes[kLeft]; }
    Plane const& Right() const { return m_planes[kRight]; }
    Plane const& Top() const { return m_planes[kTop]; }
    Plane const& Bottom() const { return m_planes[kBottom]; }
    // Near, far, left, right, top, bottom.
    Plane const (&Planes() const)[6] { return m_planes; }
    Float3 const (&Corners() const)[8] { return m_corners; }

    // Divides all four components by the normal's length, without a guard.
    static void NormalizePlane(Plane& plane);
    // The line where two planes meet; parallel planes give non-finite components.
    static Ray PlaneRay(Plane const& p1, Plane const& p2);
    // Where a line meets a plane.
    static Float3 PlanePoint(Plane const& plane, Ray const& ray);

    // Points on a plane or up to 1e-7 beyond it count as inside.
    bool Contains(Float3 p) const
    {
        for (Plane const& plane : m_planes)
        {
            if (plane.SignedDistance(p) >= 1e-7f)
            {
                return false;
            }
        }
        return true;
    }

    // The eight corners against the plane.
    Containment Intersects(Plane const& plane) const;

private:
    enum PlaneIndex : int
    {
        kNear = 0,
        kFar,
        kLeft,
        kRight,
        kTop,
        kBottom
    };

    Float4x4 m_matrix;
    Plane m_planes[6];
    Float3 m_corners[8];
};

// Callers only tell Outside from the rest; the tests stop at the first plane
// that rejects.
inline Containment Contains(BoundingFrustum const& frustum, AABB const& box)
{
    Plane const(&planes)[6] = frustum.Planes();
    for (Plane const& plane : planes)
    {
        Float3 const nearest{plane.normal.x >= 0.0f ? box.min.x : box.max.x,
                             plane.normal.y >= 0.0f ? box.min.y : box.max.y,
                             plane.normal.z >= 0.0f ? box.min.z : box.max.z};
        if (plane.SignedDistance(nearest) > 0.0f)
        {
            return Containment::Outside;
        }
    }
    for (Plane const& plane : planes)
    {
        Float3 const farthest{plane.normal.x >= 0.0f ? box.max.x : box.min.x,
                              plane.normal.y >= 0.0f ? box.max.y : box.min.y,
                              plane.normal.z >= 0.0f ? box.max.z : box.min.z};
        if (!(plane.SignedDistance(farthest) < 0.0f))
        {
            return Containment::Intersecting;
        }
    }
    return Containment::Inside;
}

inline Containment Contains(BoundingFrustum const& frustum, BoundingSphere const& sphere)
{
    bool intersecting = false;
    for (Plane const& plane : frustum.Planes())
    {
        Containment const side = sphere.Intersects(plane);
        if (side == Containment::Outside)
        {
            return Containment::Outside;
        }
        intersecting = intersecting || side == Containment::Intersecting;
    }
    return intersecting ? Containment::Intersecting : Containment::Inside;
}

} // namespace foundation::core
