/*
 * Converts a playable clip to flat arrays and back, and builds the shared resource from the cooked
 * form. FromClip writes the arrays, Serialize stores or loads them, and the factory's Create has
 * FillClip rebuild the tracks. Keys of all tracks lie end to end, found through start and count
 * pairs: one pair per channel for curves, one per track for quaternions. Channels carry no track
 * number, so writer and reader must walk tracks in the same order and agree on ChannelCount.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Foundation/PropertyAnimation/PropertyAnimationResource.h"

namespace foundation::propertyanimation
{

namespace
{

// Lets FillClip read parallel arrays of unequal length: an index past the end gives the fallback
// instead of reading out of bounds.
template <typename T>
T At(Array<T> const& values, usize index, T fallback)
{
    return index < values.Size() ? values[index] : fallback;
}

} // namespace

core::TypeInfo const& PropertyAnimationClipSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<PropertyAnimationClipSource>(
        "PropertyAnimationClipSource", "rtti::propertyanimation", &core::ISerializable::StaticType(), 0);
    return info;
}

void PropertyAnimationClipSource::Serialize(core::ISerializer& serializer)
{
    core::SerializeKeyed(serializer, "duration", duration);
    core::SerializeKeyed(serializer, "trackComponent", trackComponent);
    core::SerializeKeyed(serializer, "trackPath", trackPath);
    core::SerializeKeyed(serializer, "trackKind", trackKind);
    core::SerializeKeyed(serializer, "channelKeyStart", channelKeyStart);
    core::SerializeKeyed(serializer, "channelKeyCount", channelKeyCount);
    core::SerializeKeyed(serializer, "keyTime", keyTime);
    core::SerializeKeyed(serializer, "keyValue", keyValue);
    core::SerializeKeyed(serializer, "keyTangentIn", keyTangentIn);
    core::SerializeKeyed(serializer, "keyTangentOut", keyTangentOut);
    core::SerializeKeyed(serializer, "keyInterp", keyInterp);
    core::SerializeKeyed(serializer, "trackQuatStart", trackQuatStart);
    core::SerializeKeyed(serializer, "trackQuatCount", trackQuatCount);
    core::SerializeKeyed(serializer, "quatTime", quatTime);
    core::SerializeKeyed(serializer, "quatValue", quatValue);
    // Writing always stores the key. When reading data without it, the array is emptied so that
    // modes from an earlier load cannot be paired with the new keys; FillClip then takes Broken
    // for each key.
    if (serializer.Mode() != core::SerializeMode::Read || serializer.HasKey("keyTangentMode"))
        core::SerializeKeyed(serializer, "keyTangentMode", keyTangentMode);
    else
        keyTangentMode.Clear();
}

// Everything in the output is cleared first, so an object used before can be filled again. Starts
// are taken from the array sizes as they grow, which is why each is pushed before its own keys.
void PropertyAnimationClipSource::FromClip(PropertyAnimationClip const& clip, PropertyAnimationClipSource& out)
{
    out.duration = clip.duration;
    out.trackComponent.Clear();
    out.trackPath.Clear();
    out.trackKind.Clear();
    out.channelKeyStart.Clear();
    out.channelKeyCount.Clear();
    out.keyTime.Clear();
    out.keyValue.Clear();
    out.keyTangentIn.Clear();
    out.keyTangentOut.Clear();
    out.keyInterp.Clear();
    out.keyTangentMode.Clear();
    out.trackQuatStart.Clear();
    out.trackQuatCount.Clear();
    out.quatTime.Clear();
    out.quatValue.Clear();
    for (PropertyTrack const& track : clip.tracks)
    {
        out.trackComponent.PushBack(track.component);
        out.trackPath.PushBack(track.path);
        out.trackKind.PushBack(u8(track.kind));
        for (usize channel = 0; channel < ChannelCount(track.kind); ++channel)
        {
            core::Curve const& curve = track.channels[channel];
            // With two channels of 2 and 3 keys at the front, the starts are 0 and 2, and the next
            // channel starts at 5. An empty channel still gets an entry with count 0, which keeps
            // the later channel numbers right.
            out.channelKeyStart.PushBack(u32(out.keyTime.Size()));
            out.channelKeyCount.PushBack(u32(curve.KeyCount()));
            for (core::CurveKey const& key : curve.Keys())
            {
                out.keyTime.PushBack(key.time);
                out.keyValue.PushBack(key.value);
                out.keyTangentIn.PushBack(key.tangentIn);
                out.keyTangentOut.PushBack(key.tangentOut);
                out.keyInterp.PushBack(u8(key.interpolation));
                out.keyTangentMode.PushBack(u8(key.tangentMode));
            }
        }
    }
    // Each track gets a pair here whatever its kind, so the index into these arrays is the track's
    // own index, unlike the running channel number above.
    for (PropertyTrack const& track : clip.tracks)
    {
        out.trackQuatStart.PushBack(u32(out.quatTime.Size()));
        out.trackQuatCount.PushBack(u32(track.quatKeys.Size()));
        for (PropertyQuatKey const& key : track.quatKeys)
        {
            out.quatTime.PushBack(key.time);
            out.quatValue.PushBack({key.value.x, key.value.y, key.value.z, key.value.w});
        }
    }
}

// Rebuilds the tracks from arrays that may not fit together. The clip's former tracks are dropped,
// and the length of trackKind alone decides how many there are now.
void PropertyAnimationClipSource::FillClip(PropertyAnimationClip& clip) const
{
    clip.duration = duration;
    clip.tracks.Clear();
    // Number of the current track's first channel, counted across all tracks before it.
    usize channel = 0;
    for (usize i = 0; i < trackKind.Size(); ++i)
    {
        PropertyTrack track;
        if (i < trackComponent.Size())
            track.component = trackComponent[i];
        if (i < trackPath.Size())
            track.path = trackPath[i];
        // Color is taken as the highest code: a kind added above it would load as Float until this
        // bound moves. The kind also decides how many channels the track takes, so a replaced code
        // can shift the channels of the tracks after it.
        track.kind = trackKind[i] <= u8(TrackValueKind::Color) ? TrackValueKind(trackKind[i]) : TrackValueKind::Float;
        usize const owned = ChannelCount(track.kind);
        usize visited = 0;
        // Stops at the end of channelKeyStart, so a track cut short keeps its remaining channels
        // without keys, and the running number never passes the end of the array.
        for (usize j = 0; j < owned && channel + j < channelKeyStart.Size(); ++j, ++visited)
        {
            usize const start = channelKeyStart[channel + j];
            usize const count = At(channelKeyCount, channel + j, u32(0));
            // Bounded by both keyTime and the count: start 4 and count 3 with 6 times stored load
            // keys 4 and 5. Comparing l - start avoids forming start + count, which could overflow
            // where usize is 32 bits; l is never below start, so the difference cannot wrap.
            for (usize l = start; l < keyTime.Size() && l - start < count; ++l)
            {
                core::CurveKey key;
                key.time = keyTime[l];
                key.value = At(keyValue, l, 0.0f);
                key.tangentIn = At(keyTangentIn, l, 0.0f);
                key.tangentOut = At(keyTangentOut, l, 0.0f);
                u8 const interpolation = At(keyInterp, l, u8(core::CurveKeyInterpolation::Linear));
                // Codes are range checked before the cast, so the curve never gets a value outside
                // the enum. As with the kind, the bound must follow if an enumerator is added
                // above it.
                key.interpolation = interpolation <= u8(core::CurveKeyInterpolation::Cubic)
                                        ? core::CurveKeyInterpolation(interpolation)
                                        : core::CurveKeyInterpolation::Linear;
                u8 const mode = At(keyTangentMode, l, u8(core::CurveTangentMode::Broken));
                key.tangentMode = mode <= u8(core::CurveTangentMode::Flat) ? core::CurveTangentMode(mode)
                                                                            : core::CurveTangentMode::Broken;
                track.channels[j].AddKey(key);
            }
        }
        channel += visited;
        // Quaternion keys stored for a track of another kind are ignored, and so is a start
        // without its count.
        if (track.kind == TrackValueKind::Quaternion && i < trackQuatStart.Size() && i < trackQuatCount.Size())
        {
            usize const start = trackQuatStart[i];
            usize const count = trackQuatCount[i];
            // A key needs both its time and its value; there is no fallback rotation, so the
            // shorter array ends the run.
            for (usize j = start; j < quatTime.Size() && j < quatValue.Size() && j - start < count; ++j)
            {
                core::Float4 const v = quatValue[j];
                track.quatKeys.PushBack({quatTime[j], Quaternion{v.x, v.y, v.z, v.w}});
            }
        }
        clip.tracks.PushBack(static_cast<PropertyTrack&&>(track));
    }
}

core::TypeInfo const& PropertyAnimationClipResource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<PropertyAnimationClipResource>(
        "PropertyAnimationClipResource", "rtti::propertyanimation", &core::Object::StaticType(), 0);
    return info;
}

core::RefPtr<core::Object> PropertyAnimationClipFactory::Create(resource::ResourceManager&, content::Instance& asset)
{
    // An asset that yields no object, or one of another type, gives a null product. The type check
    // is also what makes the static_cast below valid. The product is filled with its own clip, so
    // the cooked object can go when this returns.
    core::RefPtr<core::ISerializable> const object = asset.ReadObject();
    if (!object || !core::IsSameOrDerivedFrom(&object->GetType(), PropertyAnimationClipSource::StaticType()))
        return {};
    core::RefPtr<PropertyAnimationClipResource> resource =
        core::MakeRef<PropertyAnimationClipResource>(core::DefaultAllocator());
    static_cast<PropertyAnimationClipSource const&>(*object).FillClip(resource->clip);
    return resource;
}

void RegisterPropertyAnimationResource()
{
    core::GlobalTypeRegistry().Register(PropertyAnimationClipResource::StaticType(), core::kRuntimeTypeDomain);
    core::GlobalTypeRegistry().Register(PropertyAnimationClipSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<PropertyAnimationClipSource>(core::GlobalSerializableRegistry());
}

resource::ResourceFactoryDesc const kPropertyAnimationResourceFactories[1] = {
    resource::FactoryByDefault<PropertyAnimationClipResource, PropertyAnimationClipSource,
                               PropertyAnimationClipFactory>(),
};

// 17 is the length of the name in bytes and 1 the number of factories in the array above; both
// must change along with what they count.
resource::ResourceModule const kPropertyAnimationResourceModule{core::StringView(u8"propertyanimation", 17),
                                                                &RegisterPropertyAnimationResource,
                                                                {kPropertyAnimationResourceFactories, 1}};

} // namespace foundation::propertyanimation
