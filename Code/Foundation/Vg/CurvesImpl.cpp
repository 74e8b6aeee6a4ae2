/*
 * Evaluates quadratic and cubic Beziers from their weighted control points, measures them by
 * chords, flattens them by repeated halving and turns elliptical arcs into cubics. The flattening
 * entry points square the tolerance once and start the recursion at depth 0; the recursion emits
 * piece starts in curve order, so the entry point has to add the final end itself. Arcs go from
 * endpoint form to centre form and are then cut into pieces, three points each. Nothing is kept
 * between calls, and output is appended to the caller's array without clearing it.
 */
#include "Foundation/Vg/Curves.h"
#include "Foundation/Vg/Vector2.h"

namespace foundation::vg
{

using vg::detail::IsFinite;
using vg::detail::Length;
using vg::detail::LengthSquared;

namespace
{

// Depths 0 to 16 may split, so the deepest pieces sit at depth 17, which is where the bound of
// 2^17 comes from.
constexpr int kMaxFlattenDepth = 16;

Float2 Midpoint(Float2 a, Float2 b) noexcept
{
    return (a + b) * 0.5f;
}

Float2 UnitOr(Float2 v, Float2 fallback) noexcept
{
    // The limit is on the length, not its square. A NaN length fails the comparison and also
    // yields the fallback.
    float const length = Length(v);
    return length > 1e-4f ? v / length : fallback;
}

// A NaN deviation counts as flat: non-finite control points would otherwise
// split every piece down to the depth limit.
bool IsFlat(float deviation, float toleranceSquared) noexcept
{
    return !(deviation > toleranceSquared);
}

} // namespace

Float2 CurveUtils::QuadraticPointAt(Float2 p0, Float2 p1, Float2 p2, float t) noexcept
{
    float const u = 1.0f - t;
    // The weights sum to 1: at t = 0.5 they are 0.25, 0.5 and 0.25. A t outside [0, 1] is not
    // clamped and extrapolates the curve.
    return p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t);
}

Float2 CurveUtils::CubicPointAt(Float2 p0, Float2 p1, Float2 p2, Float2 p3, float t) noexcept
{
    float const u = 1.0f - t;
    return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
}

Float2 CurveUtils::QuadraticTangentAt(Float2 p0, Float2 p1, Float2 p2, float t) noexcept
{
    // At t = 0 only p1 - p0 counts, so a control point lying on the start gives the fallback
    // there.
    Float2 const d = (p1 - p0) * (2.0f * (1.0f - t)) + (p2 - p1) * (2.0f * t);
    return UnitOr(d, {1.0f, 0.0f});
}

Float2 CurveUtils::CubicTangentAt(Float2 p0, Float2 p1, Float2 p2, Float2 p3, float t) noexcept
{
    float const u = 1.0f - t;
    Float2 const d = (p1 - p0) * (3.0f * u * u) + (p2 - p1) * (6.0f * u * t) + (p3 - p2) * (3.0f * t * t);
    return UnitOr(d, {1.0f, 0.0f});
}

float CurveUtils::QuadraticLength(Float2 p0, Float2 p1, Float2 p2, int segments) noexcept
{
    // Chords cut corners, so the sum does not exceed the true length beyond rounding. With zero or
    // negative `segments` the loop never runs and the result is 0, without a division by zero.
    float length = 0.0f;
    Float2 previous = p0;
    for (int i = 1; i <= segments; ++i)
    {
        Float2 const p = QuadraticPointAt(p0, p1, p2, float(i) / float(segments));
        length += Length(p - previous);
        previous = p;
    }
    return length;
}

float CurveUtils::CubicLength(Float2 p0, Float2 p1, Float2 p2, Float2 p3, int segments) noexcept
{
    float length = 0.0f;
    Float2 previous = p0;
    for (int i = 1; i <= segments; ++i)
    {
        Float2 const p = CubicPointAt(p0, p1, p2, p3, float(i) / float(segments));
        length += Length(p - previous);
        previous = p;
    }
    return length;
}

void CurveUtils::FlattenQuadratic(Float2 p0, Float2 p1, Float2 p2, float tolerance, Array<Float2>& out)
{
    FlattenQuadraticRecursive(p0, p1, p2, tolerance * tolerance, 0, out);
    out.PushBack(p2);
}

void CurveUtils::FlattenCubic(Float2 p0, Float2 p1, Float2 p2, Float2 p3, float tolerance, Array<Float2>& out)
{
    FlattenCubicRecursive(p0, p1, p2, p3, tolerance * tolerance, 0, out);
    out.PushBack(p3);
}

void CurveUtils::FlattenQuadraticRecursive(Float2 p0, Float2 p1, Float2 p2, float toleranceSquared, int depth,
                                           Array<Float2>& out)
{
    // The curve's middle lies half as far from the chord's midpoint as p1 does, so this test errs
    // on the fine side. Each split quarters the distance: (0, 0), (4, 8), (8, 0) gives 8, then 2,
    // then 0.5, so a tolerance of 0.5 stops after two levels with four pieces.
    if (depth > kMaxFlattenDepth || IsFlat(LengthSquared(p1 - Midpoint(p0, p2)), toleranceSquared))
    {
        out.PushBack(p0);
        return;
    }
    Float2 const m01 = Midpoint(p0, p1);
    Float2 const m12 = Midpoint(p1, p2);
    Float2 const mid = Midpoint(m01, m12);
    // The left half goes first to keep the points in curve order. `mid` is emitted once, as the
    // start of the right half.
    FlattenQuadraticRecursive(p0, m01, mid, toleranceSquared, depth + 1, out);
    FlattenQuadraticRecursive(mid, m12, p2, toleranceSquared, depth + 1, out);
}

void CurveUtils::FlattenCubicRecursive(Float2 p0, Float2 p1, Float2 p2, Float2 p3, float toleranceSquared, int depth,
                                       Array<Float2>& out)
{
    if (depth > kMaxFlattenDepth)
    {
        out.PushBack(p0);
        return;
    }
    Float2 const chord = p3 - p0;
    float const chordSquared = LengthSquared(chord);
    float deviation1;
    float deviation2;
    // On a closed or nearly closed curve the chord has no usable direction and the division below
    // would blow up, so the distances to p0 stand in.
    if (chordSquared < 1e-4f)
    {
        deviation1 = LengthSquared(p1 - p0);
        deviation2 = LengthSquared(p2 - p0);
    }
    else
    {
        float const c1 = vg::detail::Cross(p1 - p0, chord);
        float const c2 = vg::detail::Cross(p2 - p0, chord);
        // The cross product is distance times chord length. For a chord (10, 0) and an offset (3,
        // 2) it is 20 in size, and 400 / 100 = 4 is the squared distance.
        deviation1 = c1 * c1 / chordSquared;
        deviation2 = c2 * c2 / chordSquared;
    }
    if (IsFlat(deviation1, toleranceSquared) && IsFlat(deviation2, toleranceSquared))
    {
        out.PushBack(p0);
        return;
    }
    // Halving by repeated midpoints: `mid` lies on the curve, and each half is again a cubic with
    // its own four control points.
    Float2 const m01 = Midpoint(p0, p1);
    Float2 const m12 = Midpoint(p1, p2);
    Float2 const m23 = Midpoint(p2, p3);
    Float2 const m012 = Midpoint(m01, m12);
    Float2 const m123 = Midpoint(m12, m23);
    Float2 const mid = Midpoint(m012, m123);
    FlattenCubicRecursive(p0, m01, m012, mid, toleranceSquared, depth + 1, out);
    FlattenCubicRecursive(mid, m123, m23, p3, toleranceSquared, depth + 1, out);
}

float CurveUtils::VectorAngle(float ux, float uy, float vx, float vy) noexcept
{
    // Cross over dot, so neither vector needs unit length. From (1, 0) to (0, 1) the result is a
    // positive quarter turn.
    return core::Atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

float CurveUtils::PointToLineDistanceSq(Float2 p, Float2 a, Float2 b) noexcept
{
    Float2 const ab = b - a;
    float const abSquared = LengthSquared(ab);
    if (abSquared < 1e-4f)
        return LengthSquared(p - a);
    float const c = vg::detail::Cross(p - a, ab);
    return c * c / abSquared;
}

// The angles are parameters of the unrotated ellipse, not directions seen from its centre. Pieces
// must stay well below a half turn, where the tangent of the half angle has its pole; ArcToCubics
// cuts to about a quarter.
void CurveUtils::ArcSegmentToCubic(float cx, float cy, float rx, float ry, float rotation, float angle1, float angle2,
                                   Array<Float2>& out)
{
    float const cosPhi = core::Cos(rotation);
    float const sinPhi = core::Sin(rotation);
    float const half = (angle2 - angle1) * 0.5f;
    float const tanHalf = core::Tan(half);
    // Handle length as a factor of the derivative: a quarter turn gives (sqrt(7) - 1) / 3, about
    // 0.549. The sine carries the sign, so a backward arc gets a negative factor and its handles
    // follow the direction of travel.
    float const alpha = core::Sin(angle2 - angle1) * (core::Sqrt(4.0f + 3.0f * tanHalf * tanHalf) - 1.0f) / 3.0f;
    auto const point = [&](float theta)
    {
        float const x = rx * core::Cos(theta);
        float const y = ry * core::Sin(theta);
        return Float2{cx + cosPhi * x - sinPhi * y, cy + sinPhi * x + cosPhi * y};
    };
    auto const derivative = [&](float theta)
    {
        float const x = -rx * core::Sin(theta);
        float const y = ry * core::Cos(theta);
        return Float2{cosPhi * x - sinPhi * y, sinPhi * x + cosPhi * y};
    };
    Float2 const e1 = point(angle1);
    Float2 const e2 = point(angle2);
    out.PushBack(e1 + derivative(angle1) * alpha);
    out.PushBack(e2 - derivative(angle2) * alpha);
    // The piece's start is left out, as it is the previous piece's end or the arc's start.
    out.PushBack(e2);
}

void CurveUtils::ArcToCubics(Float2 start, float rx, float ry, float xAxisRotation, bool largeArc, bool sweep,
                             Float2 end, Array<Float2>& out)
{
    // A cubic with its controls on the end points traces the chord, and keeps the output in groups
    // of three.
    auto const straight = [&]()
    {
        out.PushBack(start);
        out.PushBack(end);
        out.PushBack(end);
    };
    // Non-finite input (or an intermediate that overflows) would make the
    // segment count below undefined; such an arc is drawn as its chord.
    if (!IsFinite(start) || !IsFinite(end) || !IsFinite(rx) || !IsFinite(ry) || !IsFinite(xAxisRotation))
    {
        straight();
        return;
    }
    // Coinciding ends do not determine a centre, so nothing is appended and callers must accept an
    // empty result.
    if (LengthSquared(end - start) < 1e-8f)
        return;
    rx = core::Abs(rx);
    ry = core::Abs(ry);
    if (rx < 1e-4f || ry < 1e-4f)
    {
        straight();
        return;
    }
    float const cosPhi = core::Cos(xAxisRotation);
    float const sinPhi = core::Sin(xAxisRotation);
    // Half the chord, turned into the ellipse's own axes: there the start is (x1, y1) and the end
    // (-x1, -y1) from the chord's midpoint.
    Float2 const halfDelta = (start - end) * 0.5f;
    float const x1 = cosPhi * halfDelta.x + sinPhi * halfDelta.y;
    float const y1 = -sinPhi * halfDelta.x + cosPhi * halfDelta.y;
    float const lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Above 1 the radii are too short to reach both ends and grow in proportion. With ends 10
    // apart and both radii 3, lambda is 25/9, the scale 5/3 and the radii become 5.
    if (lambda > 1.0f)
    {
        float const scale = core::Sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }
    float const rx2 = rx * rx;
    float const ry2 = ry * ry;
    float const denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
    // After such a scaling the numerator should be 0 but may round below it; the Max keeps the
    // root real.
    float coef = denominator > 0.0f
                     ? core::Sqrt(core::Max(0.0f, (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / denominator))
                     : 0.0f;
    // Two ellipses pass through both ends, with centres on opposite sides of the chord; the two
    // flags choose one.
    if (largeArc == sweep)
        coef = -coef;
    float const cxp = coef * (rx * y1 / ry);
    float const cyp = coef * (-ry * x1 / rx);
    Float2 const centre{cosPhi * cxp - sinPhi * cyp + (start.x + end.x) * 0.5f,
                        sinPhi * cxp + cosPhi * cyp + (start.y + end.y) * 0.5f};
    float const ux = (x1 - cxp) / rx;
    float const uy = (y1 - cyp) / ry;
    float const vx = (-x1 - cxp) / rx;
    float const vy = (-y1 - cyp) / ry;
    float const theta1 = VectorAngle(1.0f, 0.0f, ux, uy);
    float delta = VectorAngle(ux, uy, vx, vy);
    // `sweep` fixes the sign of the turn: with it set, a delta of minus a quarter turn becomes
    // three quarters forward.
    if (!sweep && delta > 0.0f)
        delta -= core::kTwoPi;
    else if (sweep && delta < 0.0f)
        delta += core::kTwoPi;
    // Finite radii can still overflow here: two of 1e10 give a product of 1e40, beyond a float.
    if (!IsFinite(centre) || !IsFinite(rx) || !IsFinite(ry) || !IsFinite(theta1) || !IsFinite(delta) ||
        !IsFinite(rx2 * ry2))
    {
        straight();
        return;
    }
    // Rounds up with a little slack, so a quarter turn that came out a hair too large stays one
    // piece; a full turn gives four.
    int count = int(core::Abs(delta) / core::kHalfPi + 0.999f);
    if (count < 1)
        count = 1;
    float const step = delta / float(count);
    for (int i = 0; i < count; ++i)
        ArcSegmentToCubic(centre.x, centre.y, rx, ry, xAxisRotation, theta1 + float(i) * step,
                          theta1 + float(i + 1) * step, out);
}

} // namespace foundation::vg
