/*
 * Computes fill colours in steps: a gradient maps the point to a ramp position, the linear and
 * radial ones fold it by their spread mode, and the stops are interpolated there. The conic fill
 * skips the folding because its position is already a fraction of a turn. Sampling the ramp
 * directly also skips it and relies on the clamp in the stop lookup. Solid fills keep the base
 * class defaults for everything to do with ramps. Nothing is cached, so changed stops or geometry
 * show at the next call.
 */
#include "Foundation/Vg/Fills.h"
#include "Foundation/Vg/Vector2.h"

#include <cmath>

namespace foundation::vg
{

namespace
{

Span<GradientStop const> StopsOf(Array<GradientStop> const& stops) noexcept
{
    return {stops.Data(), stops.Size()};
}

Color FirstOrWhite(Array<GradientStop> const& stops) noexcept
{
    // The first stop added, whatever its offset; white matches what InterpolateStops gives for an
    // empty list.
    return stops.IsEmpty() ? Color::White : stops[0].color;
}

f32 FiniteOrZero(f32 v) noexcept
{
    return vg::detail::IsFinite(v) ? v : 0.0f;
}

f32 SpreadParameter(f32 t, VGGradientSpread spread, bool linear) noexcept
{
    switch (spread)
    {
    case VGGradientSpread::Repeat:
        // Floor rounds down for negatives too, so -0.25 becomes 0.75.
        return t - core::Floor(t);
    case VGGradientSpread::Reflect:
    {
        // Folds into a period of 2 and mirrors the second half: 1.25 gives 0.75, and -0.25 gives
        // 1.75 and then 0.25.
        f32 const u = t - 2.0f * core::Floor(t * 0.5f);
        return u <= 1.0f ? u : 2.0f - u;
    }
    default:
        // A radial position is a length over a radius and cannot be negative, so only the upper
        // end needs limiting.
        return linear ? core::Clamp(t, 0.0f, 1.0f) : core::Min(t, 1.0f);
    }
}

} // namespace

f32 IVGFill::GetParameterAt(Float2, Rectangle) const
{
    return 0.0f;
}
Color IVGFill::SampleRamp(f32) const
{
    return BaseColor();
}
u32 IVGFill::GradientKind() const
{
    return 0;
}
VGGradientSpread IVGFill::Spread() const
{
    return VGGradientSpread::Pad;
}
Float2 IVGFill::GradientCoord(Float2, Rectangle) const
{
    return {};
}

Color VGSolidFill::GetColorAt(Float2, Rectangle) const
{
    return color;
}
Color VGSolidFill::BaseColor() const
{
    return color;
}
bool VGSolidFill::RequiresInterpolation() const
{
    return false;
}

f32 VGLinearGradientFill::GetParameterAt(Float2 p, Rectangle) const
{
    Float2 const d = end - start;
    float const lengthSquared = vg::detail::LengthSquared(d);
    // With start and end nearly on one spot there is no direction to project on, and the whole
    // plane takes the ramp's beginning.
    if (lengthSquared < 1e-4f)
        return 0.0f;
    // Projection on the axis, 0 at the start and 1 at the end: for an axis from (0, 0) to (10, 0),
    // the point (15, 3) gives 150 / 100 = 1.5.
    return vg::detail::Dot(p - start, d) / lengthSquared;
}
Color VGLinearGradientFill::GetColorAt(Float2 p, Rectangle bounds) const
{
    return ColorUtils::InterpolateStops(StopsOf(stops), SpreadParameter(GetParameterAt(p, bounds), spread, true));
}
Color VGLinearGradientFill::BaseColor() const
{
    return FirstOrWhite(stops);
}
bool VGLinearGradientFill::RequiresInterpolation() const
{
    return true;
}
Color VGLinearGradientFill::SampleRamp(f32 t) const
{
    return ColorUtils::InterpolateStops(StopsOf(stops), t);
}
u32 VGLinearGradientFill::GradientKind() const
{
    return 1;
}
VGGradientSpread VGLinearGradientFill::Spread() const
{
    return spread;
}

f32 VGRadialGradientFill::GetParameterAt(Float2 p, Rectangle) const
{
    // Also catches a negative radius.
    if (radius < 1e-4f)
        return 0.0f;
    return vg::detail::Length(p - center) / radius;
}
Color VGRadialGradientFill::GetColorAt(Float2 p, Rectangle bounds) const
{
    return ColorUtils::InterpolateStops(StopsOf(stops), SpreadParameter(GetParameterAt(p, bounds), spread, false));
}
Color VGRadialGradientFill::BaseColor() const
{
    return FirstOrWhite(stops);
}
bool VGRadialGradientFill::RequiresInterpolation() const
{
    return true;
}
Color VGRadialGradientFill::SampleRamp(f32 t) const
{
    return ColorUtils::InterpolateStops(StopsOf(stops), t);
}
u32 VGRadialGradientFill::GradientKind() const
{
    return 2;
}
VGGradientSpread VGRadialGradientFill::Spread() const
{
    return spread;
}
Float2 VGRadialGradientFill::GradientCoord(Float2 p, Rectangle) const
{
    // The length of this coordinate is the parameter. Being linear in p, it can be interpolated
    // across a triangle exactly, which the length cannot.
    f32 const r = radius < 1e-4f ? 1.0f : radius;
    return (p - center) / r;
}

f32 VGConicGradientFill::GetParameterAt(Float2 p, Rectangle) const
{
    // One reduction instead of stepping by whole turns, which never ends for
    // a huge or infinite start angle; a non-finite start angle counts as 0.
    f32 a = core::Atan2(p.y - center.y, p.x - center.x) - FiniteOrZero(startAngle);
    if (!vg::detail::IsFinite(a))
        a = 0.0f;
    a = std::fmod(a, core::kTwoPi);
    // fmod keeps the sign of its first argument, so one added turn is enough.
    if (a < 0.0f)
        a += core::kTwoPi;
    // A tiny negative angle plus a full turn can round to the full turn itself, which would pick
    // the last stop instead of the first.
    if (a >= core::kTwoPi)
        a = 0.0f;
    return a / core::kTwoPi;
}
Color VGConicGradientFill::GetColorAt(Float2 p, Rectangle bounds) const
{
    return ColorUtils::InterpolateStops(StopsOf(stops), core::Clamp(GetParameterAt(p, bounds), 0.0f, 1.0f));
}
Color VGConicGradientFill::BaseColor() const
{
    return FirstOrWhite(stops);
}
bool VGConicGradientFill::RequiresInterpolation() const
{
    return true;
}
Color VGConicGradientFill::SampleRamp(f32 t) const
{
    return ColorUtils::InterpolateStops(StopsOf(stops), t);
}
u32 VGConicGradientFill::GradientKind() const
{
    return 3;
}
Float2 VGConicGradientFill::GradientCoord(Float2 p, Rectangle) const
{
    Float2 const d = p - center;
    // Turning by minus the start angle puts the ramp's beginning on +x. The start angle passes the
    // same finite check as in GetParameterAt, so both agree.
    f32 const c = core::Cos(-FiniteOrZero(startAngle));
    f32 const s = core::Sin(-FiniteOrZero(startAngle));
    return {d.x * c - d.y * s, d.x * s + d.y * c};
}

Color ColorUtils::LerpColor(Color a, Color b, f32 t) noexcept
{
    t = core::Clamp(t, 0.0f, 1.0f);
    return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), a.a + t * (b.a - a.a)};
}

Color ColorUtils::InterpolateStops(Span<GradientStop const> stops, f32 t) noexcept
{
    if (stops.IsEmpty())
        return Color::White;
    if (stops.Size() == 1)
        return stops[0].color;
    t = core::Clamp(t, 0.0f, 1.0f);
    // Positions up to the first offset take the first colour unblended.
    if (stops[0].offset >= t)
        return stops[0].color;
    GradientStop const& last = stops[stops.Size() - 1];
    if (t >= last.offset)
        return last.color;
    // The first enclosing pair wins. With stops at 0, 0.5, 0.5 and 1, a t of exactly 0.5 ends the
    // first pair and gives the earlier of the two middle colours; 0.75 lies halfway through the
    // last pair.
    for (usize i = 1; i < stops.Size(); ++i)
    {
        GradientStop const& a = stops[i - 1];
        GradientStop const& b = stops[i];
        if (a.offset <= t && t <= b.offset)
        {
            f32 const span = b.offset - a.offset;
            // Nearly equal offsets make a hard edge; dividing by their span would be unstable.
            if (span < 1e-4f)
                return a.color;
            return LerpColor(a.color, b.color, (t - a.offset) / span);
        }
    }
    // The first offset is below t and the last above it by now, so some pair encloses t unless a
    // NaN is involved.
    return last.color;
}

} // namespace foundation::vg
