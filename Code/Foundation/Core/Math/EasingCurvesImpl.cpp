// Single precision throughout; the exponentials are base 2.
#include "Foundation/Core/Math/EasingCurves.h"

#include <cmath>

namespace foundation::core
{

namespace
{

constexpr f32 kEaseHalfPi = 1.5707964f;
constexpr f32 kEasePi = 3.1415927f;
constexpr f32 kEaseTwoPi = 6.2831855f;
// Sets how far the back curves overshoot: with this value EaseInBack dips to about -0.1 near t =
// 0.42.
constexpr f32 kEaseBack = 1.70158f;
// kEaseBack times 1.525. EaseInOutBack halves the height of each part, and the larger value keeps
// its dip at about 0.1.
constexpr f32 kEaseBackInOut = 2.5949094f;

// Four parabolas of equal steepness that meet at height 1, at t = 1, 2 and 2.5 over 2.75. The
// factor 7.5625 is 2.75 squared, so the first reaches 1 exactly at 1 / 2.75. The later low points
// 0.75, 0.9375 and 0.984375 lie 1/4, 1/16 and 1/64 below 1. Changing one constant alone opens a
// jump at a seam.
f32 EaseBounceProfile(f32 t)
{
    if (t < 0.36363637f)
        return 7.5625f * t * t;
    if (t < 0.72727275f)
    {
        f32 const v = t - 0.54545456f;
        return 7.5625f * v * v + 0.75f;
    }
    if (t < 0.90909094f)
    {
        f32 const v = t - 0.8181818f;
        return 7.5625f * v * v + 0.9375f;
    }
    f32 const v = t - 0.95454544f;
    return 7.5625f * v * v + 0.984375f;
}

} // namespace

f32 EaseInSin(f32 t) { return 1.0f - std::cos(t * kEaseHalfPi); }
f32 EaseOutSin(f32 t) { return std::sin(t * kEaseHalfPi); }
f32 EaseInOutSin(f32 t) { return -0.5f * (std::cos(kEasePi * t) - 1.0f); }

f32 EaseInQuadratic(f32 t) { return t * t; }
f32 EaseOutQuadratic(f32 t) { return -t * (t - 2.0f); }
f32 EaseInOutQuadratic(f32 t)
{
    f32 const u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * u * u;
    f32 const v = u - 1.0f;
    // v runs from 0 to 1 here, giving 0.5 at the seam and 1 at the end.
    return -0.5f * ((v - 2.0f) * v - 1.0f);
}

f32 EaseInCubic(f32 t) { return t * t * t; }
f32 EaseOutCubic(f32 t)
{
    f32 const v = t - 1.0f;
    return v * v * v + 1.0f;
}
f32 EaseInOutCubic(f32 t)
{
    f32 const u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * u * u * u;
    // v runs from -1 to 0, mirroring the first half: t = 0.25 gives 0.0625 and t = 0.75 gives
    // 0.9375.
    f32 const v = u - 2.0f;
    return 0.5f * (v * v * v + 2.0f);
}

f32 EaseInQuartic(f32 t) { return t * t * t * t; }
f32 EaseOutQuartic(f32 t)
{
    f32 const v = t - 1.0f;
    // An even power is positive for negative v, so it is negated here, unlike in the cubic and
    // quintic versions.
    return -(v * v * v * v - 1.0f);
}
f32 EaseInOutQuartic(f32 t)
{
    f32 const u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * u * u * u * u;
    f32 const v = u - 2.0f;
    return -0.5f * (v * v * v * v - 2.0f);
}

f32 EaseInQuintic(f32 t) { return t * t * t * t * t; }
f32 EaseOutQuintic(f32 t)
{
    f32 const v = t - 1.0f;
    return v * v * v * v * v + 1.0f;
}
f32 EaseInOutQuintic(f32 t)
{
    f32 const u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * u * u * u * u * u;
    f32 const v = u - 2.0f;
    return 0.5f * (v * v * v * v * v + 2.0f);
}

// The power never reaches 0: at t = 0 it would leave 2^-10, about 0.001, so that end is set
// exactly. EaseOutExponential does the same at t = 1.
f32 EaseInExponential(f32 t) { return t == 0.0f ? 0.0f : std::exp2(10.0f * (t - 1.0f)); }
f32 EaseOutExponential(f32 t) { return t == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t); }
f32 EaseInOutExponential(f32 t)
{
    if (t == 0.0f)
        return 0.0f;
    if (t == 1.0f)
        return 1.0f;
    f32 const u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * std::exp2(10.0f * (u - 1.0f));
    return 0.5f * (2.0f - std::exp2(-10.0f * (u - 1.0f)));
}

// Needs t in [-1, 1], since beyond it the root of a negative number gives NaN. The shift in
// EaseOutCircular moves that range to [0, 2].
f32 EaseInCircular(f32 t) { return -(std::sqrt(1.0f - t * t) - 1.0f); }
f32 EaseOutCircular(f32 t)
{
    f32 const v = t - 1.0f;
    return std::sqrt(1.0f - v * v);
}
f32 EaseInOutCircular(f32 t)
{
    f32 const u = 2.0f * t;
    if (u < 1.0f)
        return -0.5f * (std::sqrt(1.0f - u * u) - 1.0f);
    f32 const v = u - 2.0f;
    return 0.5f * (std::sqrt(1.0f - v * v) + 1.0f);
}

f32 EaseInBack(f32 t) { return t * t * ((kEaseBack + 1.0f) * t - kEaseBack); }
f32 EaseOutBack(f32 t)
{
    f32 const v = t - 1.0f;
    return v * v * ((kEaseBack + 1.0f) * v + kEaseBack) + 1.0f;
}
f32 EaseInOutBack(f32 t)
{
    f32 const u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * u * u * ((kEaseBackInOut + 1.0f) * u - kEaseBackInOut);
    f32 const v = u - 2.0f;
    return 0.5f * (v * v * ((kEaseBackInOut + 1.0f) * v + kEaseBackInOut) + 2.0f);
}

f32 EaseInElastic(f32 t)
{
    if (t == 0.0f)
        return 0.0f;
    if (t == 1.0f)
        return 1.0f;
    f32 const v = t - 1.0f;
    // The offset 0.075 is a quarter of the period 0.3, so the sine peaks where v is 0 and the
    // curve arrives at 1. Without the test above, t = 0 would give about -0.0005.
    return -std::sin((v - 0.075f) * kEaseTwoPi / 0.3f) * std::exp2(10.0f * v);
}
f32 EaseOutElastic(f32 t)
{
    if (t == 0.0f)
        return 0.0f;
    if (t == 1.0f)
        return 1.0f;
    return std::sin((t - 0.075f) * kEaseTwoPi / 0.3f) * std::exp2(-10.0f * t) + 1.0f;
}
f32 EaseInOutElastic(f32 t)
{
    if (t == 0.0f)
        return 0.0f;
    if (t == 1.0f)
        return 1.0f;
    f32 const u = 2.0f * t;
    f32 const v = u - 1.0f;
    // Again a quarter period, 0.45 / 4. At t = 0.5 the sine is -1 and both branches give 0.5.
    f32 const a = (v - 0.1125f) * kEaseTwoPi / 0.45f;
    if (u < 1.0f)
        return -0.5f * std::exp2(10.0f * v) * std::sin(a);
    return 0.5f * std::exp2(-10.0f * v) * std::sin(a) + 1.0f;
}

// Reverses both time and height of the profile, so the small bounces come first.
f32 EaseInBounce(f32 t) { return 1.0f - EaseBounceProfile(1.0f - t); }
f32 EaseOutBounce(f32 t) { return EaseBounceProfile(t); }
f32 EaseInOutBounce(f32 t)
{
    // Each half plays the profile at double speed and half height; both meet at 0.5, where the
    // profile's argument is 0.
    if (t < 0.5f)
        return 0.5f * (1.0f - EaseBounceProfile(1.0f - 2.0f * t));
    return 0.5f * EaseBounceProfile(2.0f * t - 1.0f) + 0.5f;
}

} // namespace foundation::core
