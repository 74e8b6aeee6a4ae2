#pragma once
// Keyed scalar curves and colour gradients: the data behind animated properties
// and over-lifetime effects. Curves here have few keys, so evaluation is a
// linear scan; a caller that plays on in time may keep its last segment.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Color.h"

namespace foundation::core
{

enum class CurveKeyInterpolation : u8
{
    Constant = 0,
    Linear = 1,
    Cubic = 2,
};

enum class CurveTangentMode : u8
{
    Broken = 0,
    Auto = 1,
    Smooth = 2,
    Flat = 3,
};

enum class GradientInterpolation : u8
{
    Srgb = 0,
    LinearLight = 1,
    OkLab = 2,
    Constant = 3,
};

struct CurveKey
{
    f32 time = 0.0f;
    f32 value = 0.0f;
    f32 tangentIn = 0.0f;  // slope (value per unit time) arriving at the key
    f32 tangentOut = 0.0f; // slope leaving the key
    // How the segment that starts at this key is evaluated.
    CurveKeyInterpolation interpolation = CurveKeyInterpolation::Linear;
    // How ApplyTangentModes derives this key's tangents.
    CurveTangentMode tangentMode = CurveTangentMode::Broken;
};

// Flat before the first and after the last key; 0 without keys. Keys are
// expected in time order; a time NaN gives the last key's value.
f32 EvaluateCurve(Span<CurveKey const> keys, f32 t);

namespace detail
{

// The segment from data[j - 1] to data[j], 0 < j < count. Always inline: in
// a shared library an inline function left out of line is called through
// the procedure table.
[[gnu::always_inline]] inline f32 SegmentValue(CurveKey const* data, usize j, f32 t)
{
    CurveKey const& k0 = data[j - 1];
    CurveKey const& k1 = data[j];
    f32 const dt = k1.time - k0.time;
    if (dt <= 1e-6f)
    {
        return k1.value;
    }
    f32 const s = (t - k0.time) / dt;
    switch (k0.interpolation)
    {
    case CurveKeyInterpolation::Cubic:
    {
        // Hermite basis; the tangents are slopes per unit time, so they scale by
        // the segment length.
        f32 const s2 = s * s;
        f32 const s3 = s2 * s;
        f32 const h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
        f32 const h10 = s3 - 2.0f * s2 + s;
        f32 const h01 = -2.0f * s3 + 3.0f * s2;
        f32 const h11 = s3 - s2;
        return h00 * k0.value + h10 * (k0.tangentOut * dt) + h01 * k1.value + h11 * (k1.tangentIn * dt);
    }
    case CurveKeyInterpolation::Linear:
        return k0.value + (k1.value - k0.value) * s;
    case CurveKeyInterpolation::Constant:
    default:
        return k0.value;
    }
}

// The first key later than t ends the segment; a t equal to a key's time
// uses the segment that starts there. Only a NaN t finds none (count).
inline usize SegmentEnd(CurveKey const* data, usize count, f32 t)
{
    usize j = 1;
    while (j < count && !(t < data[j].time))
    {
        ++j;
    }
    return j;
}

// The value outside the keys' segments: no key, one key, t at or before the
// first or at or after the last. False when t lies between two keys.
inline bool ValueOutsideSegments(CurveKey const* data, usize count, f32 t, f32& value)
{
    if (count == 0)
    {
        value = 0.0f;
        return true;
    }
    if (count == 1 || t <= data[0].time)
    {
        value = data[0].value;
        return true;
    }
    if (t >= data[count - 1].time)
    {
        value = data[count - 1].value;
        return true;
    }
    return false;
}

} // namespace detail

// EvaluateCurve for a player that moves on a little at a time: `segment`
// (the key that ended the last segment used, 0 before the first call) is
// tried, then the one after it, before the scan, and is updated. The same
// value for keys in time order. Always inline: a player samples several
// channels per entity.
[[gnu::always_inline]] inline f32 EvaluateCurveFrom(Span<CurveKey const> keys, f32 t, u16& segment)
{
    usize const count = keys.Size();
    CurveKey const* const data = keys.Data();
    if (count == 0)
    {
        return 0.0f;
    }
    // A single key needs no test of its own: any t but NaN lies at or before
    // it or at or after it, and the scan ends a NaN at the last key.
    if (t <= data[0].time)
    {
        return data[0].value;
    }
    CurveKey const& last = data[count - 1];
    if (t >= last.time)
    {
        return last.value;
    }
    // In time order every key before j lies at or before data[j - 1], so
    // data[j - 1].time <= t < data[j].time names the segment the scan finds.
    // The segment kept (0 < j < count) needs no store.
    usize j = segment;
    if (j - 1 < count - 1 && data[j - 1].time <= t && t < data[j].time) [[likely]]
    {
        return detail::SegmentValue(data, j, t);
    }
    ++j;
    if (!(j < count && data[j - 1].time <= t && t < data[j].time))
    {
        j = detail::SegmentEnd(data, count, t);
        if (j == count)
        {
            return last.value;
        }
    }
    segment = j <= 0xFFFFu ? u16(j) : u16(0);
    return detail::SegmentValue(data, j, t);
}

class Curve
{
public:
    Curve() = default;
    explicit Curve(IAllocator& allocator) : m_keys(allocator) {}

    usize KeyCount() const { return m_keys.Size(); }
    bool IsEmpty() const { return m_keys.Size() == 0; }
    Array<CurveKey> const& Keys() const { return m_keys; }
    // Writers through this must keep the keys in time order themselves.
    Array<CurveKey>& Keys() { return m_keys; }

    // Time of the last key (the first key's time is not subtracted); 0 when empty.
    f32 Duration() const { return IsEmpty() ? 0.0f : m_keys[m_keys.Size() - 1].time; }

    // Inserts after every key whose time is not greater, so keys of equal time
    // keep the order they were added in.
    CurveKey& AddKey(CurveKey const& key);
    // Keeps the capacity.
    void Clear() { m_keys.Clear(); }

    f32 Evaluate(f32 t) const { return EvaluateCurve(Span<CurveKey const>(m_keys), t); }

    // Rewrites every key's tangents from its tangentMode.
    void ApplyTangentModes();

private:
    Array<CurveKey> m_keys;
};

// A gradient is two independent time-ordered lists: colour stops give r, g and b
// (their own alpha is not used), alpha stops give a.
struct GradientColorStop
{
    f32 time = 0.0f;
    Color color;
};

struct GradientAlphaStop
{
    f32 time = 0.0f;
    f32 alpha = 1.0f;
};

namespace detail
{

// Finds the stops around t; false only for an empty list. Outside the stops
// both indices name the nearest end with fraction 0; stops closer than 1e-6
// give fraction 1, so t jumps to the upper one.
template <typename Stop>
bool Bracket(Span<Stop const> stops, f32 t, usize& lo, usize& hi, f32& fraction)
{
    usize const count = stops.Size();
    if (count == 0)
    {
        return false;
    }
    Stop const* const data = stops.Data();
    if (count == 1 || t <= data[0].time)
    {
        lo = hi = 0;
        fraction = 0.0f;
        return true;
    }
    if (t >= data[count - 1].time)
    {
        lo = hi = count - 1;
        fraction = 0.0f;
        return true;
    }
    // t is below the last time here, so the scan stops before the last stop
    // (and at once for a NaN t).
    usize i = 0;
    while (t >= data[i + 1].time)
    {
        ++i;
    }
    lo = i;
    hi = i + 1;
    f32 const dt = data[hi].time - data[lo].time;
    fraction = dt > 1e-6f ? (t - data[lo].time) / dt : 1.0f;
    return true;
}

} // namespace detail

// Opaque white without stops; t is not clamped.
Color EvaluateGradient(Span<GradientColorStop const> colors, Span<GradientAlphaStop const> alphas,
                       GradientInterpolation mode, f32 t);

} // namespace foundation::core
