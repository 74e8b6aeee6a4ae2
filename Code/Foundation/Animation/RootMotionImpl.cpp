/*
 * Turns two clip times into a relative motion by sampling the curve at both ends and subtracting.
 * A looping span is cut at the cycle boundaries into a partial first cycle, a run of whole cycles
 * and a partial last one. These are composed in travel order, because each piece is expressed in
 * the heading the previous one ended with.
 */
#include "Foundation/Animation/RootMotion.h"

#include <cmath>

namespace foundation::animation
{

namespace
{

Float3 RotateAboutUp(Float3 v, float angle)
{
    return core::RotateVector(Quaternion::FromAxisAngle(Float3::UnitY, angle), v);
}

RootMotionDelta Segment(RootMotionCurve const& curve, float u, float v)
{
    root_motion_detail::Sample const a = root_motion_detail::At(curve, u);
    root_motion_detail::Sample const b = root_motion_detail::At(curve, v);
    RootMotionDelta delta;
    Float3 t = b.position - a.position;
    if (!curve.horizontal)
        t.x = t.z = 0.0f;
    if (!curve.vertical)
        t.y = 0.0f;
    if (curve.yaw)
    {
        // Positions lie in the clip's own axes. Turning the step by the heading gained since the
        // first sample, reversed, makes it relative to the root at u: after a quarter turn, the
        // step is turned back by a quarter.
        float const reference = curve.yaws.IsEmpty() ? 0.0f : curve.yaws[0];
        t = RotateAboutUp(t, reference - a.yaw);
        delta.yaw = b.yaw - a.yaw;
    }
    delta.translation = t;
    return delta;
}

// `delta` composed with itself `count` times, by repeated squaring: a
// huge step costs a few dozen compositions instead of one per cycle.
RootMotionDelta Repeat(RootMotionDelta delta, double count)
{
    RootMotionDelta result;
    while (count >= 1.0)
    {
        double const half = std::floor(count / 2.0);
        // An odd count takes the current power: 5 takes 1 and then 4. Powers of one motion
        // commute, so the order in which they are collected does not matter. A count below 1
        // leaves the zero motion.
        if (count - 2.0 * half >= 1.0)
            result = Compose(result, delta);
        delta = Compose(delta, delta);
        count = half;
    }
    return result;
}

// The time within cycle `cycle` of length d. A time a rounding below a
// cycle's start lies at the end of the cycle before and must stay there:
// folded to 0 it would count that whole cycle once more.
float TimeInCycle(float time, double cycle, float d)
{
    float const local = float(double(time) - cycle * double(d));
    return local > 0.0f ? (local < d ? local : d) : 0.0f;
}

} // namespace

RootMotionDelta Compose(RootMotionDelta a, RootMotionDelta const& b)
{
    // Must precede the yaw sum, since b's translation is relative to the heading before b turns
    // it.
    a.translation += RotateAboutUp(b.translation, a.yaw);
    a.yaw += b.yaw;
    return a;
}

namespace root_motion_detail
{

Sample At(RootMotionCurve const& curve, float t)
{
    usize const n = curve.SampleCount();
    if (n == 0)
        return {};
    if (t <= curve.times[0])
        return {curve.positions[0], curve.yaws[0]};
    if (t >= curve.times[n - 1])
        return {curve.positions[n - 1], curve.yaws[n - 1]};
    usize lo = 0;
    usize hi = n - 1;
    // The two early returns ensure times[lo] <= t < times[hi], and each halving keeps it so.
    while (hi - lo > 1)
    {
        usize const mid = (lo + hi) / 2;
        if (t >= curve.times[mid])
            lo = mid;
        else
            hi = mid;
    }
    float const span = curve.times[hi] - curve.times[lo];
    float const f = span > 0.0f ? (t - curve.times[lo]) / span : 0.0f;
    return {core::Lerp(curve.positions[lo], curve.positions[hi], f),
            core::Lerp(curve.yaws[lo], curve.yaws[hi], f)};
}

} // namespace root_motion_detail

RootMotionDelta ClipRootMotion(AnimationClip const& clip, float from, float to, bool looping)
{
    float const d = clip.duration;
    RootMotionCurve const& curve = clip.rootMotion;
    if (from == to || curve.IsEmpty() || !(d > 0.0f) || !std::isfinite(from) || !std::isfinite(to))
        return {};
    // Time outside the clip adds no motion when it does not loop.
    if (!looping)
        return Segment(curve, core::Clamp(from, 0.0f, d), core::Clamp(to, 0.0f, d));
    // Rounding down also places negative times: with d = 2, -0.5 is in cycle -1 at local time 1.5.
    double const c0 = std::floor(double(from) / d);
    double const c1 = std::floor(double(to) / d);
    float const a = TimeInCycle(from, c0, d);
    float const b = TimeInCycle(to, c1, d);
    if (c0 == c1)
        return Segment(curve, a, b);
    bool const forward = to > from;
    float const end = forward ? d : 0.0f;
    float const start = forward ? 0.0f : d;
    RootMotionDelta acc = Segment(curve, a, end);
    // With d = 2, going from 1.5 to 5 spans cycles 0 to 2: 1.5 to 2, one whole cycle, then 0 to 1.
    // Backward, each piece runs from its later time to its earlier one.
    acc = Compose(acc, Repeat(Segment(curve, start, end), std::fabs(c1 - c0) - 1.0));
    return Compose(acc, Segment(curve, start, b));
}

} // namespace foundation::animation
