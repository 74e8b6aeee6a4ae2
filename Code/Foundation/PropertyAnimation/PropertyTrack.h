#pragma once
// Keyframed values for one reflected property each: one float curve per
// value component, or quaternion keys for rotations, sampled to a Variant.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Curve.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::propertyanimation
{

using core::Array;
using core::Quaternion;
using core::u32;
using core::u8;
using core::usize;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

enum class TrackValueKind : u8
{
    Float = 0,
    Float3 = 1,
    Quaternion = 2,
    Color = 3,
};

// The curves a kind drives: 1, 3, 0 (quaternion keys instead) or 4; 0 for
// a kind outside the four.
usize ChannelCount(TrackValueKind kind) noexcept;

struct PropertyQuatKey
{
    float time = 0.0f;
    Quaternion value = Quaternion::Identity;
};

struct PropertyTrack
{
    // The last key time of the curves the kind uses and of the quaternion keys.
    float Duration() const;
    // An empty Variant for a kind outside the four; channels without keys read 0.
    core::Variant Sample(float time) const;
    // Along the shorter arc between the keys around `time`.
    Quaternion SampleQuat(float time) const;
    // Only the components the track keys replace those of `current`.
    core::Variant SampleMerged(float time, core::Variant const& current) const;
    // Whether the track keys every component of its kind, so that
    // SampleMerged gives the same value whatever `current` holds.
    bool KeysWholeValue() const noexcept;

    // The component type name ("Transform" is the scene transform).
    String component;
    // Dotted property path inside that type.
    String path;
    TrackValueKind kind = TrackValueKind::Float;
    core::Curve channels[4];
    // Sorted by time.
    Array<PropertyQuatKey> quatKeys;
};

struct PropertyAnimationClip
{
    // The largest track duration, 0 without tracks.
    float ComputeDuration() const;

    float duration = 0.0f;
    Array<PropertyTrack> tracks;
};

} // namespace foundation::propertyanimation
