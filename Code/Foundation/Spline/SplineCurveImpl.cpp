/*
 * Evaluates the curve and converts between its parameter and arc length. A parameter goes through
 * Locate, which yields a segment and a local u, then Controls, which reads the four control
 * points, then the Bezier formulas. The private steps do not check for a curve without segments;
 * their callers do so first. Distance queries read the table from RebuildArcLength and not the
 * knots, so after an edit they give old answers until it is rebuilt. UpdateAutoHandles must come
 * before that, as the handles shape the lengths. The four-lane path repeats the scalar arithmetic,
 * so a change to one has to be made in the other.
 */
#include "Foundation/Spline/SplineCurve.h"

#include "Foundation/Core/Serialization/KeyedFields.h"

#include <emmintrin.h>
#include <xmmintrin.h>

namespace foundation::spline
{

using core::Float3;
using core::u32;

namespace
{

// 1/16 is exact in binary, so sixteen steps land exactly on the next knot.
constexpr float kSampleStep = 1.0f / static_cast<float>(SplineCurve::kSamplesPerSegment);
// A shorter derivative counts as standing still. The scalar and the four-lane tangents must share
// this limit to agree.
constexpr float kMinDerivative = 1e-6f;

// Relies on NaN being unequal to itself, which a fast-math build may optimise away.
bool IsNaN(float value)
{
    return value != value;
}

// The weights add up to 1: at u = 0.5 they are 0.125, 0.375, 0.375 and 0.125. The order of the
// multiplications matters, since EvaluateWithTangentLanes repeats it to get the same bits.
Float3 BezierPoint(Float3 p0, Float3 p1, Float3 p2, Float3 p3, float u)
{
    float const s = 1.0f - u;
    return p0 * (s * s * s) + p1 * (3.0f * s * s * u) + p2 * (3.0f * s * u * u) + p3 * (u * u * u);
}

// Not normalised. At u = 0 it is 3 * (p1 - p0), three times the knot's `out`, which is why a zero
// handle gives a zero derivative there.
Float3 BezierDerivative(Float3 p0, Float3 p1, Float3 p2, Float3 p3, float u)
{
    float const s = 1.0f - u;
    return (p1 - p0) * (3.0f * s * s) + (p2 - p1) * (6.0f * s * u) + (p3 - p2) * (3.0f * u * u);
}

} // namespace

void Serialize(core::ISerializer& serializer, SplinePoint& point)
{
    using namespace core::fields;
    ObjectField(serializer, "position", point.position);
    ObjectField(serializer, "in", point.in);
    ObjectField(serializer, "out", point.out);
    ScalarField(serializer, "mode", point.mode);
}

// Inline: the library's own calls skip the symbol lookup.
inline void SplineCurve::Locate(float t, u32 segments, u32& segment, float& u) const
{
    // Closed with 4 segments, t = 5.25 wraps to 1.25 (segment 1, u = 0.25) and t = -0.5 to 3.5
    // (segment 3, u = 0.5). An open curve clamps instead: 5.25 becomes 4 and ends in segment 3
    // with u = 1.
    float const maxT = static_cast<float>(segments);
    if (m_closed)
        t -= core::Floor(t / maxT) * maxT;
    // NaN fails both clamps below and would truncate into an index; an
    // infinite t wraps into NaN.
    if (IsNaN(t) || t < 0.0f)
        t = 0.0f;
    // Needed for the open curve's end.
    if (t > maxT)
        t = maxT;
    u32 index = static_cast<u32>(t);
    // t equal to maxT truncates to one past the last segment; stepping back makes u 1, the end of
    // that segment.
    if (index > segments - 1)
        index = segments - 1;
    segment = index;
    u = t - static_cast<float>(index);
}

inline void SplineCurve::Controls(u32 segment, Float3& p0, Float3& p1, Float3& p2, Float3& p3) const
{
    SplinePoint const* const points = m_points.Data();
    // The wrap to knot 0 happens for the closing segment of a closed curve; an open curve's last
    // segment ends on the last knot. The segment must be below SegmentCount().
    u32 const next = segment + 1 == m_points.Size() ? 0 : segment + 1;
    p0 = points[segment].position;
    p1 = points[segment].position + points[segment].out;
    p2 = points[next].position + points[next].in;
    p3 = points[next].position;
}

// Takes any index and wraps it by the number of knots, even on an open curve: with 4 knots,
// segment 3 joins knot 3 to knot 0 although SegmentCount() is 3. With a single knot both ends are
// that knot.
void SplineCurve::SegmentControls(u32 segment, Float3& p0, Float3& p1, Float3& p2, Float3& p3) const
{
    u32 const n = static_cast<u32>(m_points.Size());
    if (n == 0)
    {
        p0 = p1 = p2 = p3 = Float3::Zero;
        return;
    }
    u32 i = segment;
    u32 j = segment + 1;
    if (i >= n)
        i %= n;
    if (j >= n)
        j %= n;
    SplinePoint const& a = m_points[i];
    SplinePoint const& b = m_points[j];
    p0 = a.position;
    p1 = a.position + a.out;
    p2 = b.position + b.in;
    p3 = b.position;
}

// The caller passes the segment count, which must not be 0, so loops work it out once.
inline Float3 SplineCurve::PointAt(float t, u32 segments) const
{
    u32 segment = 0;
    float u = 0.0f;
    Locate(t, segments, segment, u);
    Float3 p0, p1, p2, p3;
    Controls(segment, p0, p1, p2, p3);
    return BezierPoint(p0, p1, p2, p3, u);
}

Float3 SplineCurve::Evaluate(float t) const
{
    u32 const segments = SegmentCount();
    if (segments == 0)
        return m_points.IsEmpty() ? Float3::Zero : m_points[0].position;
    return PointAt(t, segments);
}

namespace
{

// The unit derivative of one segment at u. Inline in both callers: the call
// cost a tenth of a follower's update.
[[gnu::always_inline]] inline Float3 SegmentTangent(Float3 p0, Float3 p1, Float3 p2, Float3 p3, float u)
{
    Float3 derivative = BezierDerivative(p0, p1, p2, p3, u);
    float length = core::Length(derivative);
    // A NaN length fails this test and the one below, so the result is zero rather than NaN.
    if (length >= kMinDerivative)
        return derivative / length;
    // Zero handles stop the curve at a knot: look a little further along.
    float nudged = u + 0.001f;
    // Keeps the second look inside the segment.
    if (nudged > 1.0f)
        nudged = 1.0f;
    derivative = BezierDerivative(p0, p1, p2, p3, nudged);
    length = core::Length(derivative);
    return length >= kMinDerivative ? derivative / length : Float3::Zero;
}

// core::Floor for four lanes as the compiler inlines floorf: truncated,
// one lower where that rose above x, the sign of x kept (so -0 and -0.5 give
// -0 and -1); magnitudes of 2^23 and more, and NaN, are left as they are.
__m128 FloorLanes(__m128 x)
{
    __m128 const signBit = _mm_set1_ps(-0.0f);
    __m128 const small = _mm_cmplt_ps(_mm_andnot_ps(signBit, x), _mm_set1_ps(8388608.0f));
    // The integer conversion gives a meaningless value for NaN and for magnitudes beyond the int
    // range; the `small` mask keeps x in those lanes instead.
    __m128 const truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    // For x = -1.25 truncation gives -1, which is above x, so 1 is taken off to reach -2. For 1.25
    // it gives 1, which stays.
    __m128 const stepped = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, x), _mm_set1_ps(1.0f)));
    __m128 const floored = _mm_or_ps(stepped, _mm_and_ps(signBit, x));
    return _mm_or_ps(_mm_and_ps(small, floored), _mm_andnot_ps(small, x));
}

} // namespace

Float3 SplineCurve::Tangent(float t) const
{
    u32 const segments = SegmentCount();
    if (segments == 0)
        return Float3::Zero;
    u32 segment = 0;
    float u = 0.0f;
    Locate(t, segments, segment, u);
    Float3 p0, p1, p2, p3;
    Controls(segment, p0, p1, p2, p3);
    return SegmentTangent(p0, p1, p2, p3, u);
}

void SplineCurve::EvaluateWithTangent(float t, Float3& position, Float3& tangent) const
{
    u32 const segments = SegmentCount();
    if (segments == 0)
    {
        position = m_points.IsEmpty() ? Float3::Zero : m_points[0].position;
        tangent = Float3::Zero;
        return;
    }
    u32 segment = 0;
    float u = 0.0f;
    Locate(t, segments, segment, u);
    Float3 p0, p1, p2, p3;
    Controls(segment, p0, p1, p2, p3);
    position = BezierPoint(p0, p1, p2, p3, u);
    tangent = SegmentTangent(p0, p1, p2, p3, u);
}

// Works in three steps: locate the four parameters, gather their control points, then evaluate
// them together. Lanes whose derivative is too short are redone with the scalar code at the end.
// `t` and the outputs need no alignment.
void SplineCurve::EvaluateWithTangentLanes(float const t[4], float position[3][4], float tangent[3][4]) const
{
    u32 const segments = SegmentCount();
    if (segments == 0)
    {
        // Handled apart because the division by maxT below would be by zero.
        for (int lane = 0; lane < 4; ++lane)
        {
            Float3 point, direction;
            EvaluateWithTangent(t[lane], point, direction);
            position[0][lane] = point.x, position[1][lane] = point.y, position[2][lane] = point.z;
            tangent[0][lane] = direction.x, tangent[1][lane] = direction.y, tangent[2][lane] = direction.z;
        }
        return;
    }
    // Control point, coordinate, lane.
    alignas(16) float controls[4][3][4];
    alignas(16) float us[4];
    alignas(16) u32 segmentOf[4];
    {
        // Locate, lane by lane its arithmetic.
        __m128 const maxT = _mm_set1_ps(static_cast<float>(segments));
        __m128 wrapped = _mm_loadu_ps(t);
        if (m_closed)
            wrapped = _mm_sub_ps(wrapped, _mm_mul_ps(FloorLanes(_mm_div_ps(wrapped, maxT)), maxT));
        // NaN and negatives (not -0) to 0, then past the end to its end.
        wrapped = _mm_and_ps(_mm_cmpge_ps(wrapped, _mm_setzero_ps()), wrapped);
        // SSE2 has no blend instruction, so masks choose between two values here and for the index
        // below.
        __m128 const past = _mm_cmpgt_ps(wrapped, maxT);
        wrapped = _mm_or_ps(_mm_and_ps(past, maxT), _mm_andnot_ps(past, wrapped));
        __m128i index = _mm_cvttps_epi32(wrapped);
        __m128i const lastSegment = _mm_set1_epi32(static_cast<int>(segments - 1));
        // A signed compare is enough as the clamps above leave no negative index. With 3 segments,
        // t = 3 gives index 3, pulled back to 2 with u = 1.
        __m128i const beyond = _mm_cmpgt_epi32(index, lastSegment);
        index = _mm_or_si128(_mm_and_si128(beyond, lastSegment), _mm_andnot_si128(beyond, index));
        _mm_store_si128(reinterpret_cast<__m128i*>(segmentOf), index);
        _mm_store_ps(us, _mm_sub_ps(wrapped, _mm_cvtepi32_ps(index)));
    }
    // The lanes may lie in different segments, so the knots are read one lane at a time and turned
    // round: one aligned load below then takes one coordinate of one control point for four lanes.
    for (int lane = 0; lane < 4; ++lane)
    {
        Float3 p[4];
        Controls(segmentOf[lane], p[0], p[1], p[2], p[3]);
        for (int k = 0; k < 4; ++k)
        {
            controls[k][0][lane] = p[k].x;
            controls[k][1][lane] = p[k].y;
            controls[k][2][lane] = p[k].z;
        }
    }
    // BezierPoint's and BezierDerivative's products and sums in their order.
    __m128 const u = _mm_load_ps(us);
    __m128 const s = _mm_sub_ps(_mm_set1_ps(1.0f), u);
    __m128 const three = _mm_set1_ps(3.0f);
    // Shared by w1, w2 and d0, whose scalar forms all begin with 3 * s from the left. Grouping
    // them differently would change the last bits.
    __m128 const threeS = _mm_mul_ps(three, s);
    __m128 const w0 = _mm_mul_ps(_mm_mul_ps(s, s), s);
    __m128 const w1 = _mm_mul_ps(_mm_mul_ps(threeS, s), u);
    __m128 const w2 = _mm_mul_ps(_mm_mul_ps(threeS, u), u);
    __m128 const w3 = _mm_mul_ps(_mm_mul_ps(u, u), u);
    __m128 const d0 = _mm_mul_ps(threeS, s);
    __m128 const d1 = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(6.0f), s), u);
    __m128 const d2 = _mm_mul_ps(_mm_mul_ps(three, u), u);
    __m128 derivative[3];
    for (int c = 0; c < 3; ++c)
    {
        __m128 const p0 = _mm_load_ps(controls[0][c]);
        __m128 const p1 = _mm_load_ps(controls[1][c]);
        __m128 const p2 = _mm_load_ps(controls[2][c]);
        __m128 const p3 = _mm_load_ps(controls[3][c]);
        _mm_storeu_ps(position[c], _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(p0, w0), _mm_mul_ps(p1, w1)),
                                                         _mm_mul_ps(p2, w2)),
                                              _mm_mul_ps(p3, w3)));
        derivative[c] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(p1, p0), d0), _mm_mul_ps(_mm_sub_ps(p2, p1), d1)),
                                   _mm_mul_ps(_mm_sub_ps(p3, p2), d2));
    }
    __m128 const length = _mm_sqrt_ps(_mm_add_ps(
        _mm_add_ps(_mm_mul_ps(derivative[0], derivative[0]), _mm_mul_ps(derivative[1], derivative[1])),
        _mm_mul_ps(derivative[2], derivative[2])));
    // A zero length yields infinities or NaN here; those lanes are overwritten below.
    for (int c = 0; c < 3; ++c)
        _mm_storeu_ps(tangent[c], _mm_div_ps(derivative[c], length));
    // Lanes too short to divide by take the nudged tangent.
    int const shortLanes = _mm_movemask_ps(_mm_cmplt_ps(length, _mm_set1_ps(kMinDerivative))) |
                           _mm_movemask_ps(_mm_cmpunord_ps(length, length));
    if (shortLanes == 0) [[likely]]
        return;
    alignas(16) float lengths[4];
    _mm_store_ps(lengths, length);
    for (int lane = 0; lane < 4; ++lane)
    {
        // The negation of the scalar test, so a NaN length is redone too and comes out as a zero
        // tangent.
        if (lengths[lane] >= kMinDerivative)
            continue;
        Float3 p0, p1, p2, p3;
        Controls(segmentOf[lane], p0, p1, p2, p3);
        Float3 const direction = SegmentTangent(p0, p1, p2, p3, us[lane]);
        tangent[0][lane] = direction.x, tangent[1][lane] = direction.y, tangent[2][lane] = direction.z;
    }
}

void SplineCurve::EvaluateWithTangent4(float const t[4], Float3 position[4], Float3 tangent[4]) const
{
    float points[3][4];
    float directions[3][4];
    EvaluateWithTangentLanes(t, points, directions);
    for (int lane = 0; lane < 4; ++lane)
    {
        position[lane] = {points[0][lane], points[1][lane], points[2][lane]};
        tangent[lane] = {directions[0][lane], directions[1][lane], directions[2][lane]};
    }
}

// Interpolates between table entries: t = 1.28125 gives x = 20.5, halfway between entries 20 and
// 21. A closed curve is not wrapped, so a t past the end gives the full length.
float SplineCurve::TToDistance(float t) const
{
    u32 const segments = SegmentCount();
    // The table is empty until RebuildArcLength has run. Writing the length test this way round
    // also turns away NaN.
    if (segments == 0 || m_arcLengths.Size() < 2 || !(m_length > 0.0f))
        return 0.0f;
    float const maxT = static_cast<float>(segments);
    if (IsNaN(t) || t < 0.0f)
        t = 0.0f;
    if (t > maxT)
        t = maxT;
    float const x = static_cast<float>(kSamplesPerSegment) * t;
    u32 const k = static_cast<u32>(x);
    // The last entry has no successor to interpolate with. This also keeps the reads in bounds
    // when knots were added after the table was built.
    if (k >= m_arcLengths.Size() - 1)
        return m_length;
    return m_arcLengths[k] + (m_arcLengths[k + 1] - m_arcLengths[k]) * (x - static_cast<float>(k));
}

float SplineCurve::DistanceToT(float distance) const
{
    if (SegmentCount() == 0 || m_arcLengths.Size() < 2 || !(m_length > 0.0f))
        return 0.0f;
    if (IsNaN(distance) || distance < 0.0f)
        distance = 0.0f;
    if (distance > m_length)
        distance = m_length;
    return TAtSample(distance, SampleBelow(distance));
}

// Halves the range while keeping lengths[lo] <= distance. It needs at least two entries and a
// distance already clamped to the curve. `lo` ends at least one short of the last entry, so
// TAtSample can read lo + 1. Among equal lengths the later entry wins: in 0, 1, 1, 3 a distance of
// 1 gives 2. The DistanceToT that takes a sample depends on that same choice.
u32 SplineCurve::SampleBelow(float distance) const
{
    float const* const lengths = m_arcLengths.Data();
    u32 lo = 0;
    u32 hi = static_cast<u32>(m_arcLengths.Size() - 1);
    while (lo + 1 < hi)
    {
        u32 const mid = (lo + hi) / 2;
        if (distance >= lengths[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Scans 16 samples per segment for the nearest one, then narrows the range around it. The arc
// length table is not used, so a stale one does no harm here.
SplineClosestPoint SplineCurve::ClosestPoint(Float3 point) const
{
    u32 const segments = SegmentCount();
    if (segments == 0)
        return {m_points.IsEmpty() ? Float3::Zero : m_points[0].position, 0.0f};
    float const maxT = MaxT();
    u32 const samples = kSamplesPerSegment * segments;
    float const step = maxT / static_cast<float>(samples);
    float bestDistance = core::kFloatMax;
    float bestT = 0.0f;
    for (u32 k = 0; k <= samples; ++k)
    {
        float const t = static_cast<float>(k) * maxT / static_cast<float>(samples);
        float const d = core::LengthSquared(PointAt(t, segments) - point);
        // Strictly closer only: the earliest of equal samples stays.
        if (d < bestDistance)
        {
            bestDistance = d;
            bestT = t;
        }
    }
    // The nearest sample's neighbours bound the search. The range is cut at 0 and maxT and does
    // not cross the joint of a closed curve.
    float lo = bestT - step > 0.0f ? bestT - step : 0.0f;
    float hi = bestT + step < maxT ? bestT + step : maxT;
    // A round keeps two thirds of the range, so 24 of them shrink 0.125 to about 0.0000074. This
    // assumes the distance has a single dip in the range; with several it settles in one of them.
    for (int i = 0; i < 24; ++i)
    {
        float const third = (hi - lo) / 3.0f;
        float const m1 = lo + third;
        float const m2 = hi - third;
        if (core::LengthSquared(PointAt(m1, segments) - point) < core::LengthSquared(PointAt(m2, segments) - point))
            hi = m2;
        else
            lo = m1;
    }
    float const t = (lo + hi) * 0.5f;
    return {PointAt(t, segments), t};
}

// The Catmull-Rom slope at a knot is half the step between its neighbours and a Bezier's is three
// times its handle, hence the sixth. Neighbours at x = 0 and x = 6 give `out` 1 and `in` -1 along
// x.
void SplineCurve::UpdateAutoHandles()
{
    u32 const n = static_cast<u32>(m_points.Size());
    if (n < 2)
        return;
    auto handles = [&](u32 i, u32 prev, u32 next)
    {
        SplinePoint& point = m_points[i];
        // A knot with kept handles still serves as a neighbour, since just its position is read.
        if (point.mode != 0)
            return;
        Float3 const d = (m_points[next].position - m_points[prev].position) * 0.16666667f;
        point.out = d;
        point.in = -d;
        // No segment ends at an open curve's first knot or starts at its last, so those handles
        // are cleared.
        if (!m_closed && i == 0)
            point.in = Float3::Zero;
        if (!m_closed && i == n - 1)
            point.out = Float3::Zero;
    };
    // An open curve's end knots stand in for their own missing neighbour, which leaves a sixth of
    // the step to the one they have. A closed curve of two knots has the same neighbour on both
    // sides, so its automatic handles are zero.
    handles(0, m_closed ? n - 1 : 0, 1);
    for (u32 i = 1; i < n; ++i)
        handles(i, i - 1, i + 1 < n ? i + 1 : (m_closed ? 0 : i));
}

// Entry k holds the length up to t = k / 16, so 3 segments give 49 entries. Lengths are sums of
// straight chords and so run slightly short on bends. Without segments the table stays empty, and
// distance queries return 0.
void SplineCurve::RebuildArcLength()
{
    m_arcLengths.Clear();
    m_length = 0.0f;
    u32 const segments = SegmentCount();
    if (segments == 0)
        return;
    m_arcLengths.Reserve(kSamplesPerSegment * segments + 1);
    m_arcLengths.PushBack(0.0f);
    Float3 previous = PointAt(0.0f, segments);
    for (u32 s = 0; s < segments; ++s)
    {
        for (u32 k = 1; k <= kSamplesPerSegment; ++k)
        {
            // Computed from s and k rather than summed up, so no rounding error builds up. On a
            // closed curve the final t wraps to 0, the first knot, which is also where the last
            // segment ends.
            Float3 const p = PointAt(static_cast<float>(s) + static_cast<float>(k) * kSampleStep, segments);
            m_length += core::Length(p - previous);
            // A running sum of lengths does not decrease, which the search in SampleBelow relies
            // on.
            m_arcLengths.PushBack(m_length);
            previous = p;
        }
    }
}

} // namespace foundation::spline
