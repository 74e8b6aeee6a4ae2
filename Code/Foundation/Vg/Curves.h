#pragma once
// Quadratic and cubic Bezier evaluation, tangents, lengths, adaptive
// flattening and elliptical arcs as cubics.
#include "Foundation/Vg/Batch.h"

namespace foundation::vg
{

class CurveUtils
{
public:
    static Float2 QuadraticPointAt(Float2 p0, Float2 p1, Float2 p2, float t) noexcept;
    static Float2 CubicPointAt(Float2 p0, Float2 p1, Float2 p2, Float2 p3, float t) noexcept;
    // Unit tangents; (1, 0) where the derivative vanishes.
    static Float2 QuadraticTangentAt(Float2 p0, Float2 p1, Float2 p2, float t) noexcept;
    static Float2 CubicTangentAt(Float2 p0, Float2 p1, Float2 p2, Float2 p3, float t) noexcept;
    // Of the polyline through `segments` + 1 evenly spaced parameters.
    static float QuadraticLength(Float2 p0, Float2 p1, Float2 p2, int segments) noexcept;
    static float CubicLength(Float2 p0, Float2 p1, Float2 p2, Float2 p3, int segments) noexcept;

    // Append the polyline, start and end point included.
    static void FlattenQuadratic(Float2 p0, Float2 p1, Float2 p2, float tolerance, Array<Float2>& out);
    static void FlattenCubic(Float2 p0, Float2 p1, Float2 p2, Float2 p3, float tolerance, Array<Float2>& out);
    // Append the start of every flat piece; at most 2^17 pieces per curve.
    static void FlattenQuadraticRecursive(Float2 p0, Float2 p1, Float2 p2, float toleranceSquared, int depth,
                                          Array<Float2>& out);
    static void FlattenCubicRecursive(Float2 p0, Float2 p1, Float2 p2, Float2 p3, float toleranceSquared, int depth,
                                      Array<Float2>& out);

    // Appends control 1, control 2 and end of each cubic of the arc.
    static void ArcToCubics(Float2 start, float rx, float ry, float xAxisRotation, bool largeArc, bool sweep,
                            Float2 end, Array<Float2>& out);
    static void ArcSegmentToCubic(float cx, float cy, float rx, float ry, float rotation, float angle1, float angle2,
                                  Array<Float2>& out);
    // Signed angle from u to v.
    static float VectorAngle(float ux, float uy, float vx, float vy) noexcept;
    // To the infinite line through a and b, or to a when they nearly coincide.
    static float PointToLineDistanceSq(Float2 p, Float2 a, Float2 b) noexcept;
};

} // namespace foundation::vg
