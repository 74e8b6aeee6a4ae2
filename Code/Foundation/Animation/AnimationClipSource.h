#pragma once
// The cooked clip record: tracks as parallel arrays over one run of keys,
// events, and the baked root-motion curve; its conversion to and from an
// AnimationClip.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Core/Serialization/ISerializable.h"

namespace foundation::animation
{

class AnimationClipSource final : public core::ISerializable
{
public:
    // Any value other than Rotation and Scale loads as Position.
    enum TrackKind : u8
    {
        Position = 0,
        Rotation = 1,
        Scale = 2,
    };

    struct RootMotionSettings
    {
        // The curve's root bone by name; stored only.
        String rootBone;
        bool horizontal = false;
        bool vertical = false;
        bool yaw = false;

        bool Any() const noexcept { return horizontal || vertical || yaw; }
    };

    // "AnimationClipSource" in "rtti::animation", based on ISerializable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The seven root-motion keys are always written and read only when present.
    void Serialize(core::ISerializer& serializer) override;
    void CopyFrom(AnimationClipSource const& other);

    // Cubic tangents are not stored; "rootBone" is left as it was.
    static void FromClip(AnimationClip const& clip, AnimationClipSource& out);
    static void AppendVec3Track(AnimationClipSource& out, AnimationTrack<Float3> const& track, TrackKind kind);
    static void AppendQuatTrack(AnimationClipSource& out, AnimationTrack<Quaternion> const& track);
    // False, with the clip cleared, when a track's key range leaves the keys.
    bool FillClip(AnimationClip& clip) const;

    String name;
    float duration = 0.0f;
    bool isLooping = false;
    Array<i32> trackBone;
    Array<u8> trackKind;
    Array<u8> trackInterp;
    Array<u32> trackStart;
    Array<u32> trackCount;
    Array<float> keyTimes;
    // (x, y, z, 0) for vector keys, the quaternion for rotation keys.
    Array<Float4> keyValues;
    Array<float> eventTimes;
    Array<String> eventNames;
    RootMotionSettings rootMotion;
    Array<float> rootTimes;
    Array<Float3> rootPositions;
    Array<float> rootYaws;
};

} // namespace foundation::animation
