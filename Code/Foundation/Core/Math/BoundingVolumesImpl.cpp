/*
 * Builds bounding spheres and turns a view-projection matrix into the planes and corners that
 * culling reads. FromPoints picks a starting sphere and lets Expand grow it point by point.
 * SetMatrix takes six planes from the matrix, normalises them, then intersects them through
 * PlaneRay and PlanePoint to get the corners, which the frustum's own plane test counts by side.
 */
#include "Foundation/Core/Math/BoundingVolumes.h"

namespace foundation::core
{

namespace
{

float Coordinate(Float3 v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

} // namespace

BoundingSphere BoundingSphere::Merge(BoundingSphere const& a, BoundingSphere const& b)
{
    float const dist = Distance(a.center, b.center);
    if (a.radius + b.radius >= dist)
    {
        // One sphere holds the other, inner contact included. With non-negative radii, concentric
        // spheres always return here or just below, so dist is not zero in the division that
        // follows.
        if (dist <= a.radius - b.radius)
        {
            return a;
        }
        if (dist <= b.radius - a.radius)
        {
            return b;
        }
    }
    Float3 const u = (b.center - a.center) / dist;
    // Both spheres as intervals on the line from a's centre towards b's. Radii 1 and 1 at distance
    // 4 give lo = -1 and hi = 5, so radius 3 with the centre 2 along the line.
    float const lo = foundation::core::Min(dist - b.radius, -a.radius);
    float const hi = foundation::core::Max(dist + b.radius, a.radius);
    float const radius = (hi - lo) * 0.5f;
    return {a.center + u * (lo + radius), radius};
}

void BoundingSphere::Expand(Float3 p)
{
    float const dist = Distance(center, p);
    if (radius < dist)
    {
        // The new sphere spans from the old far side to p: radius 1 and p at distance 3 give
        // radius 2, and the centre moves 3 * (1 - 2/3) = 1 towards p. The old sphere stays
        // enclosed.
        float const newRadius = (radius + dist) * 0.5f;
        center = center + (p - center) * (1.0f - newRadius / dist);
        radius = newRadius;
    }
}

BoundingSphere BoundingSphere::FromPoints(Span<const Float3> points)
{
    if (points.Size() == 0)
    {
        return {};
    }
    // Per axis the points of smallest and largest coordinate; strict comparisons
    // keep the first of equal extremes.
    Float3 lowest[3] = {points[0], points[0], points[0]};
    Float3 highest[3] = {points[0], points[0], points[0]};
    for (Float3 const& p : points)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            if (Coordinate(p, axis) < Coordinate(lowest[axis], axis))
            {
                lowest[axis] = p;
            }
            if (Coordinate(p, axis) > Coordinate(highest[axis], axis))
            {
                highest[axis] = p;
            }
        }
    }
    int widest = 0;
    float widestSquared = LengthSquared(highest[0] - lowest[0]);
    for (int axis = 1; axis < 3; ++axis)
    {
        float const squared = LengthSquared(highest[axis] - lowest[axis]);
        if (squared >= widestSquared)
        { // ties go to the later axis
            widest = axis;
            widestSquared = squared;
        }
    }
    // The pair furthest apart among the three axis pairs becomes the first diameter. One pass of
    // Expand is then enough, because each growth keeps what was already covered.
    BoundingSphere sphere{(lowest[widest] + highest[widest]) * 0.5f, Distance(lowest[widest], highest[widest]) * 0.5f};
    for (Float3 const& p : points)
    {
        sphere.Expand(p);
    }
    return sphere;
}

void BoundingFrustum::NormalizePlane(Plane& plane)
{
    float const length = Length(plane.normal);
    // Scaling d along with the normal leaves the plane where it was: normal (0, 0, 2) with d = -6
    // and normal (0, 0, 1) with d = -3 both mean z = 3. Unit length lets sphere tests compare the
    // result with a radius.
    plane.normal = plane.normal / length;
    plane.d = plane.d / length;
}

Ray BoundingFrustum::PlaneRay(Plane const& p1, Plane const& p2)
{
    Float3 const direction = Cross(p1.normal, p2.normal);
    // A point on both planes: x = 2 and y = 3 give (2, 3, 0). Swapping the planes only reverses
    // the direction, so argument order does not affect the corners.
    Float3 const origin = Cross(p1.normal * p2.d - p2.normal * p1.d, direction) / LengthSquared(direction);
    return {origin, direction};
}

Float3 BoundingFrustum::PlanePoint(Plane const& plane, Ray const& ray)
{
    // Solves for the point where the plane equation is zero; t counts in lengths of the direction,
    // which therefore needs no normalising.
    float const t = (-plane.d - Dot(plane.normal, ray.origin)) / Dot(plane.normal, ray.direction);
    return ray.origin + ray.direction * t;
}

void BoundingFrustum::SetMatrix(Float4x4 const& m)
{
    m_matrix = m;
    // Column j of the row-vector matrix, read as normal and d. The planes follow
    // from -w <= x <= w, -w <= y <= w and 0 <= z <= w of the reversed-depth clip space.
    auto column = [&m](int j) { return Plane{{m.m[j], m.m[4 + j], m.m[8 + j]}, m.m[12 + j]}; };
    auto sum = [](Plane const& a, Plane const& b) { return Plane{a.normal + b.normal, a.d + b.d}; };
    auto negated = [](Plane const& p) { return Plane{-p.normal, -p.d}; };
    Plane const c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);

    // Each expression is positive where its clip inequality fails, which turns the normals
    // outward. Near is z - w, as reversed depth puts the near plane at z = w, and far is -z.
    m_planes[kNear] = sum(c2, negated(c3));
    m_planes[kFar] = negated(c2);
    m_planes[kLeft] = negated(sum(c3, c0));
    m_planes[kRight] = sum(c0, negated(c3));
    m_planes[kTop] = sum(c1, negated(c3));
    m_planes[kBottom] = negated(sum(c3, c1));
    for (Plane& plane : m_planes)
    {
        NormalizePlane(plane);
    }

    Plane const& nearPlane = m_planes[kNear];
    Plane const& farPlane = m_planes[kFar];
    Plane const& left = m_planes[kLeft];
    Plane const& right = m_planes[kRight];
    Plane const& top = m_planes[kTop];
    Plane const& bottom = m_planes[kBottom];

    // Each of the four edges shared by near or far with left or right is cut by top and bottom,
    // giving two corners.
    Ray const nearRight = PlaneRay(right, nearPlane);
    m_corners[kNearRightTop] = PlanePoint(top, nearRight);
    m_corners[kNearRightBottom] = PlanePoint(bottom, nearRight);
    Ray const nearLeft = PlaneRay(nearPlane, left);
    m_corners[kNearLeftTop] = PlanePoint(top, nearLeft);
    m_corners[kNearLeftBottom] = PlanePoint(bottom, nearLeft);
    Ray const farRight = PlaneRay(farPlane, right);
    m_corners[kFarRightTop] = PlanePoint(top, farRight);
    m_corners[kFarRightBottom] = PlanePoint(bottom, farRight);
    Ray const farLeft = PlaneRay(left, farPlane);
    m_corners[kFarLeftTop] = PlanePoint(top, farLeft);
    m_corners[kFarLeftBottom] = PlanePoint(bottom, farLeft);
}

Containment BoundingFrustum::Intersects(Plane const& plane) const
{
    // Counts the corners that are not in front of the plane; a corner on the plane
    // is not in front.
    int behind = 0;
    for (Float3 const& corner : m_corners)
    {
        if (!(Dot(plane.normal, corner) + plane.d > 0.0f))
        {
            ++behind;
        }
    }
    if (behind == 0)
    {
        return Containment::Outside;
    }
    // The frustum is convex, so its corners decide for the whole volume; a mix such as six behind
    // and two in front means the plane cuts it.
    return behind == 8 ? Containment::Inside : Containment::Intersecting;
}

} // namespace foundation::core
