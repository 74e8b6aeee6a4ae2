/*
 * Converts between a clip's separate track objects and a flat record whose tracks are ranges in
 * one shared run of keys. FromClip appends a header and then the keys for each track; FillClip
 * checks every range first and only then rebuilds the tracks, events and root-motion curve.
 * Serialize moves the same arrays through a keyed serializer in either direction. Entries with the
 * same index in the track arrays belong together, as do those in the key arrays and the event
 * arrays.
 */
#include "Foundation/Animation/AnimationClipSource.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"

namespace foundation::animation
{

namespace
{

// When reading, an absent key leaves the value as it was; when writing, the key is always written.
template <typename T>
void SerializeOptional(core::ISerializer& serializer, char const* key, T& value)
{
    if (serializer.Mode() == core::SerializeMode::Read && !serializer.HasKey(key))
        return;
    core::SerializeKeyed(serializer, key, value);
}

// Has to run before the track's own keys are pushed, because the current length of keyTimes
// becomes the start. Tracks of 3 and 2 keys get starts 0 and 3.
void AppendTrackHeader(AnimationClipSource& out, i32 bone, u8 kind, i32 interpolation, usize keys)
{
    out.trackBone.PushBack(bone);
    out.trackKind.PushBack(kind);
    out.trackInterp.PushBack(u8(interpolation));
    out.trackStart.PushBack(u32(out.keyTimes.Size()));
    out.trackCount.PushBack(u32(keys));
}

// Copies the range without a bounds check, so the caller must have checked it. Keys are added
// after those the track already holds, and the tangents get neutral values because the record has
// none.
template <typename T>
void AppendKeys(AnimationTrack<T>* track, Array<float> const& times, Array<Float4> const& values, usize start,
                usize count)
{
    for (usize k = start; k < start + count; ++k)
    {
        Float4 const v = values[k];
        Keyframe<T>& key = track->keyframes.EmplaceBack();
        key.time = times[k];
        if constexpr (std::is_same_v<T, Quaternion>)
        {
            key.value = Quaternion{v.x, v.y, v.z, v.w};
            key.inTangent = key.outTangent = Quaternion::Identity;
        }
        else
        {
            key.value = Float3{v.x, v.y, v.z};
            key.inTangent = key.outTangent = Float3::Zero;
        }
    }
}

} // namespace

core::TypeInfo const& AnimationClipSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<AnimationClipSource>(
        "AnimationClipSource", "rtti::animation", &core::ISerializable::StaticType(), 0);
    return info;
}

// The same calls serve reading and writing, so the key strings are the stored format: renaming one
// separates the code from records already written.
void AnimationClipSource::Serialize(core::ISerializer& serializer)
{
    core::SerializeKeyed(serializer, "name", name);
    core::SerializeKeyed(serializer, "duration", duration);
    core::SerializeKeyed(serializer, "isLooping", isLooping);
    core::SerializeKeyed(serializer, "trackBone", trackBone);
    core::SerializeKeyed(serializer, "trackKind", trackKind);
    core::SerializeKeyed(serializer, "trackInterp", trackInterp);
    core::SerializeKeyed(serializer, "trackStart", trackStart);
    core::SerializeKeyed(serializer, "trackCount", trackCount);
    core::SerializeKeyed(serializer, "keyTimes", keyTimes);
    core::SerializeKeyed(serializer, "keyValues", keyValues);
    core::SerializeKeyed(serializer, "eventTimes", eventTimes);
    core::SerializeKeyed(serializer, "eventNames", eventNames);
    // A record without these keys keeps what the object held before, so defaults come only from
    // reading into a fresh object.
    SerializeOptional(serializer, "rootBone", rootMotion.rootBone);
    SerializeOptional(serializer, "rootHorizontal", rootMotion.horizontal);
    SerializeOptional(serializer, "rootVertical", rootMotion.vertical);
    SerializeOptional(serializer, "rootYaw", rootMotion.yaw);
    SerializeOptional(serializer, "rootTimes", rootTimes);
    SerializeOptional(serializer, "rootPositions", rootPositions);
    SerializeOptional(serializer, "rootYaws", rootYaws);
}

// Copies member by member; a new field has to be added here as well as in Serialize and the two
// clip conversions.
void AnimationClipSource::CopyFrom(AnimationClipSource const& other)
{
    if (&other == this)
        return;
    name = other.name;
    duration = other.duration;
    isLooping = other.isLooping;
    trackBone = other.trackBone;
    trackKind = other.trackKind;
    trackInterp = other.trackInterp;
    trackStart = other.trackStart;
    trackCount = other.trackCount;
    keyTimes = other.keyTimes;
    keyValues = other.keyValues;
    eventTimes = other.eventTimes;
    eventNames = other.eventNames;
    rootMotion = other.rootMotion;
    rootTimes = other.rootTimes;
    rootPositions = other.rootPositions;
    rootYaws = other.rootYaws;
}

void AnimationClipSource::AppendVec3Track(AnimationClipSource& out, AnimationTrack<Float3> const& track, TrackKind kind)
{
    AppendTrackHeader(out, track.bone, kind, track.interpolation, track.keyframes.Size());
    for (Keyframe<Float3> const& key : track.keyframes)
    {
        out.keyTimes.PushBack(key.time);
        // The unused fourth component is filled so that vector and rotation keys can share one
        // array.
        out.keyValues.PushBack(Float4{key.value.x, key.value.y, key.value.z, 0.0f});
    }
}

void AnimationClipSource::AppendQuatTrack(AnimationClipSource& out, AnimationTrack<Quaternion> const& track)
{
    AppendTrackHeader(out, track.bone, Rotation, track.interpolation, track.keyframes.Size());
    for (Keyframe<Quaternion> const& key : track.keyframes)
    {
        out.keyTimes.PushBack(key.time);
        out.keyValues.PushBack(Float4{key.value.x, key.value.y, key.value.z, key.value.w});
    }
}

void AnimationClipSource::FromClip(AnimationClip const& clip, AnimationClipSource& out)
{
    out.name = clip.Name();
    out.duration = clip.duration;
    out.isLooping = clip.isLooping;
    // Emptied first because the append helpers only add; leftovers from an earlier use of the
    // record would shift every start.
    out.trackBone.Clear();
    out.trackKind.Clear();
    out.trackInterp.Clear();
    out.trackStart.Clear();
    out.trackCount.Clear();
    out.keyTimes.Clear();
    out.keyValues.Clear();
    for (auto const& track : clip.PositionTracks())
        AppendVec3Track(out, *track, Position);
    for (auto const& track : clip.RotationTracks())
        AppendQuatTrack(out, *track);
    for (auto const& track : clip.ScaleTracks())
        AppendVec3Track(out, *track, Scale);
    out.eventTimes.Clear();
    out.eventNames.Clear();
    for (AnimationEvent const& event : clip.Events())
    {
        out.eventTimes.PushBack(event.time);
        out.eventNames.PushBack(event.name);
    }
    out.rootMotion.horizontal = clip.rootMotion.horizontal;
    out.rootMotion.vertical = clip.rootMotion.vertical;
    out.rootMotion.yaw = clip.rootMotion.yaw;
    // Copied whole even if their lengths differ; FillClip cuts them to the shortest.
    out.rootTimes = clip.rootMotion.times;
    out.rootPositions = clip.rootMotion.positions;
    out.rootYaws = clip.rootMotion.yaws;
}

// Validation comes before any filling, so a failure leaves the clip empty rather than partly
// built. Keys and events keep their stored order; nothing here sorts them.
bool AnimationClipSource::FillClip(AnimationClip& clip) const
{
    clip.ClearForReload();
    usize const tracks = trackBone.Size();
    // Starts and counts are required for every track, while a missing kind or interpolation falls
    // back to Position or Linear below.
    if (trackStart.Size() < tracks || trackCount.Size() < tracks)
        return false;
    usize const keys = keyTimes.Size() < keyValues.Size() ? keyTimes.Size() : keyValues.Size();
    // Written as a subtraction because start plus count could wrap in 32 bits; testing the start
    // first keeps the subtraction from going below zero. With 10 keys and start 4, a count of 6
    // passes and 7 fails.
    for (usize i = 0; i < tracks; ++i)
        if (trackStart[i] > keys || trackCount[i] > keys - trackStart[i])
            return false;

    clip.Name() = name;
    clip.duration = duration;
    clip.isLooping = isLooping;
    for (usize i = 0; i < tracks; ++i)
    {
        i32 const bone = trackBone[i];
        // A track with a negative bone is dropped, though its key range still had to pass the
        // check above.
        if (bone < 0)
            continue;
        u8 const kind = i < trackKind.Size() ? trackKind[i] : u8(Position);
        i32 const interpolation = i < trackInterp.Size() ? i32(trackInterp[i]) : i32(Interpolation::Linear);
        if (kind == Rotation)
        {
            // Two entries with the same bone and kind end up in one track: their keys are joined
            // and the later interpolation stays.
            AnimationTrack<Quaternion>* const track = clip.GetOrCreateRotationTrack(bone);
            track->interpolation = interpolation;
            AppendKeys(track, keyTimes, keyValues, trackStart[i], trackCount[i]);
            continue;
        }
        AnimationTrack<Float3>* const track =
            kind == Scale ? clip.GetOrCreateScaleTrack(bone) : clip.GetOrCreatePositionTrack(bone);
        track->interpolation = interpolation;
        AppendKeys(track, keyTimes, keyValues, trackStart[i], trackCount[i]);
    }
    // The times decide how many events there are: a missing name becomes empty, and surplus names
    // are ignored.
    for (usize i = 0; i < eventTimes.Size(); ++i)
        clip.AddEvent(eventTimes[i], i < eventNames.Size() ? StringView(eventNames[i]) : StringView());

    // Only samples present in all three arrays are taken: lengths 5, 5 and 3 give 3 samples.
    usize m = rootTimes.Size();
    if (rootPositions.Size() < m)
        m = rootPositions.Size();
    if (rootYaws.Size() < m)
        m = rootYaws.Size();
    RootMotionCurve& curve = clip.rootMotion;
    for (usize i = 0; i < m; ++i)
    {
        curve.times.PushBack(rootTimes[i]);
        curve.positions.PushBack(rootPositions[i]);
        curve.yaws.PushBack(rootYaws[i]);
    }
    // Without samples the flags stay off, so a set flag means the curve has at least one sample.
    curve.horizontal = m > 0 && rootMotion.horizontal;
    curve.vertical = m > 0 && rootMotion.vertical;
    curve.yaw = m > 0 && rootMotion.yaw;
    return true;
}

} // namespace foundation::animation
