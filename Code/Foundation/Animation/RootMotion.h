#pragma once
// Root motion measured from a clip's baked curve: translation and heading
// change between two clip times, across any number of loop wraps.
#include "Foundation/Animation/AnimationClip.h"

namespace foundation::animation
{

struct RootMotionDelta
{
    Float3 translation = Float3::Zero;
    // Radians about +Y.
    float yaw = 0.0f;
};

// `b` rotated into `a`'s heading and added to it.
RootMotionDelta Compose(RootMotionDelta a, RootMotionDelta const& b);

// The motion from `from` to `to`, relative to the root's heading at `from`.
// Zero for an empty curve, a clip without length or a non-finite time.
RootMotionDelta ClipRootMotion(AnimationClip const& clip, float from, float to, bool looping);

namespace root_motion_detail
{

struct Sample
{
    Float3 position = Float3::Zero;
    float yaw = 0.0f;
};

// Linear between the curve's samples, held beyond its ends.
Sample At(RootMotionCurve const& curve, float t);

} // namespace root_motion_detail

} // namespace foundation::animation
