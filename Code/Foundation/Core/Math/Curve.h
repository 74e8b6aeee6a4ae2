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
// EvaluateCurve for a player that moves on a little at a time: `segment`
// (the key that ended the last segment used, 0 before the first call) is
// tried, then the one after it, before the scan, and is updated. The same
// value for keys in time order.
f32 EvaluateCurveFrom(Span<CurveKey const> keys, f32 t, u16& segment);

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
