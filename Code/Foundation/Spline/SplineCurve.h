#pragma once
// A chain of cubic Bezier segments through ordered knots, open or closed, in
// the curve's own space. Positions and tangents are asked by curve parameter
// (segment i covers [i, i + 1]) or by arc length through a table sampled 16
// times per segment. The table is a cache: whoever edits knots or the closed
// flag calls UpdateAutoHandles (when handles may change) and then
// RebuildArcLength.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"

namespace foundation::core
{
class ISerializer;
}

namespace foundation::spline
{

namespace core = foundation::core;

struct SplinePoint
{
    core::Float3 position;
    // Offsets from position: the segment ending here uses position + in as
    // its third control point, the one starting here position + out.
    core::Float3 in;
    core::Float3 out;
    // 0: handles recomputed by UpdateAutoHandles; anything else: kept.
    core::u8 mode = 0;
};

// "position", "in", "out" (objects of "x", "y", "z"), then "mode".
void Serialize(core::ISerializer& serializer, SplinePoint& point);

struct SplineClosestPoint
{
    core::Float3 position;
    float t = 0.0f;
};

class SplineCurve
{
public:
    static constexpr core::u32 kSamplesPerSegment = 16;

    // 0 with fewer than two knots, else n - 1 open or n closed.
    core::u32 SegmentCount() const
    {
        core::u32 const n = static_cast<core::u32>(m_points.Size());
        if (n < 2)
            return 0;
        return m_closed ? n : n - 1;
    }
    float MaxT() const { return static_cast<float>(SegmentCount()); }
    float Length() const { return m_length; }

    // Without segments: the first knot, or zero without knots. A NaN t
    // counts as 0.
    core::Float3 Evaluate(float t) const;
    // Unit length, or zero where the curve does not move.
    core::Float3 Tangent(float t) const;
    // Evaluate and Tangent at t, with one search for the segment.
    void EvaluateWithTangent(float t, core::Float3& position, core::Float3& tangent) const;
    // EvaluateWithTangent at four t, lane by lane the same arithmetic (the
    // same bits), so that four roots and divisions are in flight at once.
    void EvaluateWithTangent4(float const t[4], core::Float3 position[4], core::Float3 tangent[4]) const;
    // The same with the answers by coordinate, then lane, as four-lane
    // passes over them read them.
    void EvaluateWithTangentLanes(float const t[4], float position[3][4], float tangent[3][4]) const;
    // Clamped to the curve, also when closed.
    float TToDistance(float t) const;
    float DistanceToT(float distance) const;
    // DistanceToT for a follower that moves on a little at a time: `sample`
    // (the table entry the last answer started from, 0 before the first
    // call) is tried, then the one after it, before the search, and is
    // updated. The same answer. Inline: a follower pass calls it for every
    // follower, and the call and its repeated tests cost more than the look.
    float DistanceToT(float distance, core::u32& sample) const;
    core::Float3 EvaluateAtDistance(float distance) const { return Evaluate(DistanceToT(distance)); }
    SplineClosestPoint ClosestPoint(core::Float3 point) const;
    // Four zero vectors on a curve without knots.
    void SegmentControls(core::u32 segment, core::Float3& p0, core::Float3& p1, core::Float3& p2,
                         core::Float3& p3) const;

    // Catmull-Rom handles for every knot of mode 0.
    void UpdateAutoHandles();
    void RebuildArcLength();

    core::Array<SplinePoint>& Points() { return m_points; }
    core::Array<SplinePoint> const& Points() const { return m_points; }
    bool IsClosed() const { return m_closed; }
    // Only the flag: the caller rebuilds what depends on it.
    void SetClosed(bool closed) { m_closed = closed; }
    core::Span<float const> ArcLengths() const { return {m_arcLengths.Data(), m_arcLengths.Size()}; }

private:
    // The segment and local parameter of t over `segments` > 0.
    void Locate(float t, core::u32 segments, core::u32& segment, float& u) const;
    core::Float3 PointAt(float t, core::u32 segments) const;
    // DistanceToT's table entry for a distance within the curve, and the
    // parameter from that entry.
    core::u32 SampleBelow(float distance) const;
    float TAtSample(float distance, core::u32 lo) const;
    // SegmentControls of a segment that exists.
    void Controls(core::u32 segment, core::Float3& p0, core::Float3& p1, core::Float3& p2, core::Float3& p3) const;

    core::Array<SplinePoint> m_points;
    bool m_closed = false;
    core::Array<float> m_arcLengths;
    float m_length = 0.0f;
};

inline float SplineCurve::DistanceToT(float distance, core::u32& sample) const
{
    if (SegmentCount() == 0 || m_arcLengths.Size() < 2 || !(m_length > 0.0f))
        return 0.0f;
    if (distance != distance || distance < 0.0f)
        distance = 0.0f;
    if (distance > m_length)
        distance = m_length;
    // The search ends on the last entry at or below the distance, short of
    // the table's end: the lengths never decrease, so an entry that is so
    // is the one it finds.
    float const* const lengths = m_arcLengths.Data();
    core::u32 const last = static_cast<core::u32>(m_arcLengths.Size() - 1);
    core::u32 lo = last;
    for (core::u32 k = sample; k <= sample + 1 && k < last; ++k)
        if (lengths[k] <= distance && (distance < lengths[k + 1] || k + 1 == last))
        {
            lo = k;
            break;
        }
    if (lo == last)
        lo = SampleBelow(distance);
    sample = lo;
    return TAtSample(distance, lo);
}

inline float SplineCurve::TAtSample(float distance, core::u32 lo) const
{
    float const* const lengths = m_arcLengths.Data();
    float const span = lengths[lo + 1] - lengths[lo];
    float const f = span > 1e-6f ? (distance - lengths[lo]) / span : 0.0f;
    return (static_cast<float>(lo) + f) * (1.0f / static_cast<float>(kSamplesPerSegment));
}

} // namespace foundation::spline
