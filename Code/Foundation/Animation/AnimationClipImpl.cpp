/*
 * Implements the clip's keyframe lookup, stable time sorting, time wrapping and track creation.
 * Tracks and events are appended in whatever order they arrive; the sort methods then establish
 * the ascending order that FindKeyframes and ComputeDuration rely on.
 */
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

#include <cmath>

namespace foundation::animation
{

namespace
{

// A linear search by bone. The tracks live behind owning pointers, so a returned track stays put
// when the array grows.
template <typename T>
AnimationTrack<T>* FindOrAppend(Array<core::UniquePtr<AnimationTrack<T>>>& tracks, int bone)
{
    for (core::UniquePtr<AnimationTrack<T>>& track : tracks)
        if (track->bone == bone)
            return track.Get();
    core::UniquePtr<AnimationTrack<T>> created = core::MakeUnique<AnimationTrack<T>>(core::DefaultAllocator());
    created->bone = bone;
    // Read before the move below empties the owner.
    AnimationTrack<T>* const result = created.Get();
    tracks.PushBack(static_cast<core::UniquePtr<AnimationTrack<T>>&&>(created));
    return result;
}

// Moves an element back only past strictly later ones, so equal times keep
// their order.
template <typename T>
void SortByTime(Array<T>& items)
{
    items.InsertionSort(0, items.Size(), [](T const& a, T const& b) { return a.time < b.time; });
}

template <typename T>
void LatestKey(Array<core::UniquePtr<AnimationTrack<T>>> const& tracks, float& latest)
{
    for (core::UniquePtr<AnimationTrack<T>> const& track : tracks)
        if (!track->keyframes.IsEmpty() && track->keyframes.Back().time > latest)
            latest = track->keyframes.Back().time;
}

} // namespace

// Times outside the keys return the first or last key twice with alpha 0. With keys at 0, 1 and 3,
// time 2 gives keys 1 and 2 with alpha 0.5.
template <typename T>
KeyframePair AnimationTrack<T>::FindKeyframes(float time) const
{
    usize const n = keyframes.Size();
    if (n == 0)
        return {-1, -1, 0.0f};
    if (n == 1 || time <= keyframes[0].time)
        return {0, 0, 0.0f};
    if (time >= keyframes[n - 1].time)
        return {i32(n - 1), i32(n - 1), 0.0f};
    usize lo = 0;
    usize hi = n - 1;
    // Keeps keyframes[lo].time <= time < keyframes[hi].time. Among keys with equal times the last
    // one becomes lo.
    while (hi - lo > 1)
    {
        usize const mid = (lo + hi) / 2;
        if (time >= keyframes[mid].time)
            lo = mid;
        else
            hi = mid;
    }
    float const span = keyframes[hi].time - keyframes[lo].time;
    float const alpha = span > 0.0f ? (time - keyframes[lo].time) / span : 0.0f;
    return {i32(lo), i32(hi), alpha};
}

template <typename T>
void AnimationTrack<T>::SortKeyframes()
{
    SortByTime(keyframes);
}

// The header declares these two extern, so the member definitions are instantiated here; a track
// of another type needs its own line.
template struct AnimationTrack<Float3>;
template struct AnimationTrack<Quaternion>;

usize RootMotionCurve::SampleCount() const noexcept
{
    // Any index below the result is valid in all three arrays.
    usize n = times.Size();
    if (positions.Size() < n)
        n = positions.Size();
    if (yaws.Size() < n)
        n = yaws.Size();
    return n;
}

void RootMotionCurve::Clear() noexcept
{
    times.Clear();
    positions.Clear();
    yaws.Clear();
    horizontal = vertical = yaw = false;
}

float WrapClipTime(float time, float duration) noexcept
{
    if (!(duration > 0.0f) || !std::isfinite(time) || !std::isfinite(duration))
        return 0.0f;
    double const d = duration;
    // Flooring keeps negative times in range: -0.5 with duration 2 gives -0.5 + 2 = 1.5.
    double const r = double(time) - std::floor(double(time) / d) * d;
    // A time of -1e-9 with duration 2 is just under 2 as a double but becomes 2.0f here, which the
    // last check turns into 0.
    float result = float(r);
    if (result < 0.0f)
        result += duration;
    // Rounding may land on the end or below the start.
    if (!(result >= 0.0f) || result >= duration)
        result = 0.0f;
    return result;
}

core::TypeInfo const& AnimationClip::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<AnimationClip>("AnimationClip", "rtti::animation", &core::Object::StaticType(), 0);
    return info;
}

AnimationTrack<Float3>* AnimationClip::GetOrCreatePositionTrack(int bone)
{
    return FindOrAppend(m_positionTracks, bone);
}

AnimationTrack<Quaternion>* AnimationClip::GetOrCreateRotationTrack(int bone)
{
    return FindOrAppend(m_rotationTracks, bone);
}

AnimationTrack<Float3>* AnimationClip::GetOrCreateScaleTrack(int bone)
{
    return FindOrAppend(m_scaleTracks, bone);
}

void AnimationClip::SortAllKeyframes()
{
    for (auto& track : m_positionTracks)
        track->SortKeyframes();
    for (auto& track : m_rotationTracks)
        track->SortKeyframes();
    for (auto& track : m_scaleTracks)
        track->SortKeyframes();
}

void AnimationClip::AddEvent(float time, StringView name)
{
    // Appended at the end; FireEvents calls its handler in array order, so SortEvents decides the
    // order within a pass.
    m_events.EmplaceBack(time, name);
}

void AnimationClip::SortEvents()
{
    SortByTime(m_events);
}

void AnimationClip::ComputeDuration()
{
    // Only track keys count; events and root-motion samples do not extend the duration.
    float latest = 0.0f;
    LatestKey(m_positionTracks, latest);
    LatestKey(m_rotationTracks, latest);
    LatestKey(m_scaleTracks, latest);
    duration = latest;
}

// Destroys the tracks, so pointers obtained from the GetOrCreate methods dangle afterwards.
void AnimationClip::ClearForReload()
{
    m_positionTracks.Clear();
    m_rotationTracks.Clear();
    m_scaleTracks.Clear();
    m_events.Clear();
    duration = 0.0f;
    isLooping = false;
    rootMotion.Clear();
    m_name.Clear();
}

} // namespace foundation::animation
