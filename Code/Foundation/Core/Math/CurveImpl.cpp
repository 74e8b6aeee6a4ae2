/*
 * Evaluates keyed curves and colour gradients and maintains a curve's keys. EvaluateCurve settles
 * times outside the segments first, then scans for the segment around t and interpolates in it;
 * AddKey keeps the time order this scan relies on. Cubic segments read the stored slopes, so
 * ApplyTangentModes has to run again after keys change. EvaluateGradient searches colour and alpha
 * stops separately and blends the colour in the space the mode names.
 */
#include "Foundation/Core/Math/Curve.h"
#include "Foundation/Core/Math/Float.h"

namespace foundation::core
{

f32 EvaluateCurve(Span<CurveKey const> keys, f32 t)
{
    usize const count = keys.Size();
    CurveKey const* const data = keys.Data();
    if (f32 value = 0.0f; detail::ValueOutsideSegments(data, count, t, value))
    {
        return value;
    }
    usize const j = detail::SegmentEnd(data, count, t);
    // A NaN t has to leave here, because SegmentValue would read data[count], one past the last
    // key.
    if (j == count)
    {
        return data[count - 1].value;
    }
    return detail::SegmentValue(data, j, t);
}

CurveKey& Curve::AddKey(CurveKey const& key)
{
    // Searching from the back makes an append in time order cost one comparison. Adding time 2 to
    // keys at 1, 2 and 3 steps over the 3, stops at the equal 2 and inserts at index 2.
    usize index = m_keys.Size();
    while (index > 0 && m_keys[index - 1].time > key.time)
    {
        --index;
    }
    return m_keys.Insert(index, key);
}

void Curve::ApplyTangentModes()
{
    usize const count = m_keys.Size();
    for (usize i = 0; i < count; ++i)
    {
        CurveKey& key = m_keys[i];
        switch (key.tangentMode)
        {
        case CurveTangentMode::Auto:
        {
            // Reads only times and values, so rewriting earlier keys' tangents
            // does not change later results.
            CurveKey const& prev = m_keys[i == 0 ? i : i - 1];
            // An end key stands in for its missing neighbour, which makes its slope one-sided; a
            // lone key gets dt 0 and so slope 0.
            CurveKey const& next = m_keys[i + 1 == count ? i : i + 1];
            f32 const dt = next.time - prev.time;
            f32 const dv = next.value - prev.value;
            // Slope of the line through both neighbours, whatever the key's own value: (0, 0), (1,
            // 5), (4, 8) give the middle key 8 / 4 = 2.
            f32 const slope = dt > 1e-6f ? dv / dt : 0.0f;
            key.tangentIn = slope;
            key.tangentOut = slope;
            break;
        }
        case CurveTangentMode::Smooth:
            // The leaving slope wins and the arriving one is overwritten.
            key.tangentIn = key.tangentOut;
            break;
        case CurveTangentMode::Flat:
            key.tangentIn = 0.0f;
            key.tangentOut = 0.0f;
            break;
        case CurveTangentMode::Broken:
        default:
            break;
        }
    }
}

namespace
{

// Also carries OkLab values, with L in r, a in g and b in b.
struct Rgb
{
    f32 r, g, b;
};

// Inverse of SrgbToLinear: the break 0.0031308 is 0.04045 / 12.92, and the exponent is 1 / 2.4.
f32 EncodeSrgb(f32 l)
{
    return l <= 0.0031308f ? l * 12.92f : 1.055f * Pow(l, 0.41666666f) - 0.055f;
}

Rgb DecodeSrgb(Color const& c)
{
    return {SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b)};
}

Rgb EncodeSrgb(Rgb const& l)
{
    return {EncodeSrgb(l.r), EncodeSrgb(l.g), EncodeSrgb(l.b)};
}

Rgb Blend(Rgb const& a, Rgb const& b, f32 f)
{
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// Pow gives NaN for a negative base with a fractional exponent, so the root is taken of the
// magnitude and the sign put back: -8 gives -2.
f32 SignedCubeRoot(f32 x)
{
    return x >= 0.0f ? Pow(x, 0.33333334f) : -Pow(-x, 0.33333334f);
}

// Linear sRGB to OkLab as (L, a, b), with the published matrices.
Rgb LinearToOkLab(Rgb const& c)
{
    f32 const l = SignedCubeRoot(0.41222146f * c.r + 0.53633255f * c.g + 0.051445995f * c.b);
    f32 const m = SignedCubeRoot(0.2119035f * c.r + 0.6806995f * c.g + 0.10739696f * c.b);
    f32 const s = SignedCubeRoot(0.08830246f * c.r + 0.28171885f * c.g + 0.6299787f * c.b);
    // Each weight row above sums to about 1, so a grey has equal l, m and s; the last two rows
    // here sum to about 0, which leaves its a and b near 0.
    return {0.21045426f * l + 0.7936178f * m - 0.004072047f * s, 1.9779985f * l - 2.4285922f * m + 0.4505937f * s,
            0.025904037f * l + 0.78277177f * m - 0.80867577f * s};
}

Rgb OkLabToLinear(Rgb const& lab)
{
    f32 const l1 = lab.r + 0.39633778f * lab.g + 0.21580376f * lab.b;
    f32 const m1 = lab.r - 0.105561346f * lab.g - 0.06385417f * lab.b;
    f32 const s1 = lab.r - 0.08948418f * lab.g - 1.2914855f * lab.b;
    // Cubing undoes SignedCubeRoot and keeps the sign by itself.
    f32 const l = l1 * l1 * l1;
    f32 const m = m1 * m1 * m1;
    f32 const s = s1 * s1 * s1;
    return {4.0767417f * l - 3.3077116f * m + 0.23096994f * s, -1.268438f * l + 2.6097574f * m - 0.34131938f * s,
            -0.0041960863f * l - 0.7034186f * m + 1.7076147f * s};
}

} // namespace

Color EvaluateGradient(Span<GradientColorStop const> colors, Span<GradientAlphaStop const> alphas,
                       GradientInterpolation mode, f32 t)
{
    // White or full alpha survives for whichever list is empty, so alpha stops alone fade white.
    Color result{1.0f, 1.0f, 1.0f, 1.0f};
    usize lo = 0;
    usize hi = 0;
    f32 fraction = 0.0f;
    if (detail::Bracket(colors, t, lo, hi, fraction))
    {
        Color const& c0 = colors[lo].color;
        Color const& c1 = colors[hi].color;
        Rgb rgb{1.0f, 1.0f, 1.0f};
        switch (mode)
        {
        case GradientInterpolation::Srgb:
            // Blends the stored values as they are. Halfway from black to white this gives 0.5,
            // LinearLight about 0.735 and OkLab about 0.389.
            rgb = Blend({c0.r, c0.g, c0.b}, {c1.r, c1.g, c1.b}, fraction);
            break;
        case GradientInterpolation::LinearLight:
            rgb = EncodeSrgb(Blend(DecodeSrgb(c0), DecodeSrgb(c1), fraction));
            break;
        case GradientInterpolation::OkLab:
        {
            Rgb const linear =
                OkLabToLinear(Blend(LinearToOkLab(DecodeSrgb(c0)), LinearToOkLab(DecodeSrgb(c1)), fraction));
            // The blend can leave the sRGB gamut; clamp before encoding.
            rgb = EncodeSrgb({Clamp(linear.r, 0.0f, 1.0f), Clamp(linear.g, 0.0f, 1.0f), Clamp(linear.b, 0.0f, 1.0f)});
            break;
        }
        case GradientInterpolation::Constant:
            rgb = {c0.r, c0.g, c0.b};
            // The lower stop holds until the next one's time; from the last stop on, Bracket
            // returns that stop as lo.
            break;
        default:
            break;
        }
        result.r = rgb.r;
        result.g = rgb.g;
        result.b = rgb.b;
    }
    // Reuses lo, hi and fraction, so the colour has to be finished by now.
    if (detail::Bracket(alphas, t, lo, hi, fraction))
    {
        f32 const a0 = alphas[lo].alpha;
        result.a = mode == GradientInterpolation::Constant ? a0 : a0 + (alphas[hi].alpha - a0) * fraction;
    }
    return result;
}

} // namespace foundation::core
