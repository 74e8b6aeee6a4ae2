#pragma once
// Clips sampled into local poses: one track at a time, or a whole clip over
// a skeleton's bind pose.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/Skeleton.h"

namespace foundation::animation
{

// `fallback` for a null or empty track.
Float3 SampleVec3(AnimationTrack<Float3> const* track, float time, Float3 fallback);
// Along the shorter arc; cubic tracks ease the weight and ignore tangents.
Quaternion SampleQuat(AnimationTrack<Quaternion> const* track, float time, Quaternion fallback);
// Every bone below both counts starts at its bind pose, then the tracks of
// bones inside `out` apply. A looping clip wraps the time, any other clamps
// it to [0, duration]; a NaN time (and any non-finite time of a looping
// clip) samples at 0.
void SampleClip(AnimationClip const& clip, Skeleton const& skeleton, float time, Span<Transform> out);

} // namespace foundation::animation
