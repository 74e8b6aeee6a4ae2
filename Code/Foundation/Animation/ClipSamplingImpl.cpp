/*
 * Turns a clip and a time into local transforms layered over the skeleton's bind pose. SampleClip
 * writes the bind pose, resolves one local time for the whole clip, then hands each track the
 * value already in `out` as its fallback, so a track without keys changes nothing. The per-track
 * samplers find a key pair and blend it by the pair's alpha.
 */
#include "Foundation/Animation/ClipSampling.h"

#include <cmath>

namespace foundation::animation
{

namespace
{

struct HermiteWeights
{
    float h00, h10, h01, h11;
};

// At s = 0 the weights are (1, 0, 0, 0) and at s = 1 they are (0, 0, 1, 0), so the curve passes
// through both keys; at 0.5 they are (0.5, 0.125, 0.5, -0.125).
HermiteWeights Hermite(float s)
{
    float const s2 = s * s;
    float const s3 = s2 * s;
    return {2.0f * s3 - 3.0f * s2 + 1.0f, s3 - 2.0f * s2 + s, -2.0f * s3 + 3.0f * s2, s3 - s2};
}

float LocalTime(AnimationClip const& clip, float time)
{
    float const d = clip.duration;
    // NaN fails every comparison below and would otherwise come out unchanged.
    if (std::isnan(time))
        return 0.0f;
    if (clip.isLooping && d > 0.0f)
        return WrapClipTime(time, d);
    if (time < 0.0f)
        return 0.0f;
    return time > d ? d : time;
}

} // namespace

Float3 SampleVec3(AnimationTrack<Float3> const* track, float time, Float3 fallback)
{
    if (track == nullptr || track->keyframes.IsEmpty())
        return fallback;
    KeyframePair const pair = track->FindKeyframes(time);
    if (pair.from < 0)
        return fallback;
    Keyframe<Float3> const& k0 = track->keyframes[usize(pair.from)];
    Keyframe<Float3> const& k1 = track->keyframes[usize(pair.to)];
    float const s = pair.alpha;
    switch (Interpolation(track->interpolation))
    {
    case Interpolation::Cubic: {
        HermiteWeights const h = Hermite(s);
        // The tangents are slopes per unit of time while s runs from 0 to 1, so they are scaled by
        // the key spacing.
        float const d = k1.time - k0.time;
        return k0.value * h.h00 + k0.outTangent * (h.h10 * d) + k1.value * h.h01 + k1.inTangent * (h.h11 * d);
    }
    case Interpolation::Linear:
        return k0.value + (k1.value - k0.value) * s;
    default:
        return k0.value;
    }
}

Quaternion SampleQuat(AnimationTrack<Quaternion> const* track, float time, Quaternion fallback)
{
    if (track == nullptr || track->keyframes.IsEmpty())
        return fallback;
    KeyframePair const pair = track->FindKeyframes(time);
    if (pair.from < 0)
        return fallback;
    Quaternion const q0 = track->keyframes[usize(pair.from)].value;
    Quaternion const q1 = track->keyframes[usize(pair.to)].value;
    float const s = pair.alpha;
    switch (Interpolation(track->interpolation))
    {
    case Interpolation::Linear:
        return core::Slerp(q0, q1, s);
    case Interpolation::Cubic: {
        HermiteWeights const h = Hermite(s);
        // The sum is 1 apart from rounding, so the weight is in effect h01: s = 0.25 gives
        // 0.15625.
        float const sum = h.h00 + h.h01;
        return core::Normalized(core::Slerp(q0, q1, sum != 0.0f ? h.h01 / sum : s));
    }
    default:
        return q0;
    }
}

void SampleClip(AnimationClip const& clip, Skeleton const& skeleton, float time, Span<Transform> out)
{
    usize const bones = usize(skeleton.BoneCount()) < out.Size() ? usize(skeleton.BoneCount()) : out.Size();
    for (usize i = 0; i < bones; ++i)
        out[i] = skeleton.Bones()[i].localBind;
    float const t = LocalTime(clip, time);
    // With two position tracks on one bone, the later one with keys wins.
    for (auto const& track : clip.PositionTracks())
        if (track->bone >= 0 && usize(track->bone) < out.Size())
            out[usize(track->bone)].position = SampleVec3(track.Get(), t, out[usize(track->bone)].position);
    for (auto const& track : clip.RotationTracks())
        if (track->bone >= 0 && usize(track->bone) < out.Size())
            out[usize(track->bone)].rotation = SampleQuat(track.Get(), t, out[usize(track->bone)].rotation);
    for (auto const& track : clip.ScaleTracks())
        if (track->bone >= 0 && usize(track->bone) < out.Size())
            out[usize(track->bone)].scale = SampleVec3(track.Get(), t, out[usize(track->bone)].scale);
}

} // namespace foundation::animation
