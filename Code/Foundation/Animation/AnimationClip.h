#pragma once
// One keyframed animation of a skeleton's bones: position, rotation and
// scale tracks, named events and a baked root-motion curve. Shared by every
// player that samples it, immutable after loading.
#include "Foundation/Animation/AnimationTypes.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/Object.h"

namespace foundation::animation
{

// Stored as int32 in a track; any other value samples as Step.
enum class Interpolation : i32
{
    Step = 0,
    Linear = 1,
    Cubic = 2,
};

template <typename T>
struct Keyframe
{
    float time = 0.0f;
    T value{};
    // Per second; only cubic Float3 tracks read them.
    T inTangent{};
    T outTangent{};
};

struct KeyframePair
{
    // -1 for an empty track.
    i32 from = -1;
    i32 to = -1;
    float alpha = 0.0f;
};

template <typename T>
struct AnimationTrack
{
    i32 bone = 0;
    i32 interpolation = i32(Interpolation::Linear);
    // Ascending by time; SortKeyframes restores the order.
    Array<Keyframe<T>> keyframes;

    KeyframePair FindKeyframes(float time) const;
    // Stable: equal times keep their order.
    void SortKeyframes();
};

struct AnimationEvent
{
    float time = 0.0f;
    String name;

    AnimationEvent() = default;
    AnimationEvent(float time_, StringView name_) : time(time_), name(name_) {}
};

struct RootMotionCurve
{
    Array<float> times;
    Array<Float3> positions;
    Array<float> yaws;
    bool horizontal = false;
    bool vertical = false;
    bool yaw = false;

    // The smallest of the three lengths.
    usize SampleCount() const noexcept;
    bool IsEmpty() const noexcept { return times.IsEmpty(); }
    void Clear() noexcept;
};

// Receives an event's name and its time in seconds.
using AnimationEventHandler = core::Function<void(StringView, float)>;

// `time` reduced into [0, duration) by a floored remainder, for any finite
// time however large; a non-finite time (or duration <= 0) gives 0.
float WrapClipTime(float time, float duration) noexcept;

class AnimationClip final : public core::Object
{
public:
    AnimationClip() = default;
    AnimationClip(StringView name, float duration_, bool looping) : duration(duration_), isLooping(looping), m_name(name)
    {
    }

    // "AnimationClip" in "rtti::animation", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    String& Name() noexcept { return m_name; }
    String const& Name() const noexcept { return m_name; }
    Array<core::UniquePtr<AnimationTrack<Float3>>>& PositionTracks() noexcept { return m_positionTracks; }
    Array<core::UniquePtr<AnimationTrack<Float3>>> const& PositionTracks() const noexcept { return m_positionTracks; }
    Array<core::UniquePtr<AnimationTrack<Quaternion>>>& RotationTracks() noexcept { return m_rotationTracks; }
    Array<core::UniquePtr<AnimationTrack<Quaternion>>> const& RotationTracks() const noexcept
    {
        return m_rotationTracks;
    }
    Array<core::UniquePtr<AnimationTrack<Float3>>>& ScaleTracks() noexcept { return m_scaleTracks; }
    Array<core::UniquePtr<AnimationTrack<Float3>>> const& ScaleTracks() const noexcept { return m_scaleTracks; }
    Array<AnimationEvent>& Events() noexcept { return m_events; }
    Array<AnimationEvent> const& Events() const noexcept { return m_events; }

    // The kind's track of that bone, else a new empty Linear one. Never null.
    AnimationTrack<Float3>* GetOrCreatePositionTrack(int bone);
    AnimationTrack<Quaternion>* GetOrCreateRotationTrack(int bone);
    AnimationTrack<Float3>* GetOrCreateScaleTrack(int bone);

    void SortAllKeyframes();
    void AddEvent(float time, StringView name);
    // Stable by time.
    void SortEvents();
    // The latest last key over every track, never below 0; tracks must be sorted.
    void ComputeDuration();
    void ClearForReload();

    // Calls handler(name, time) for every event the step from `from` to `to`
    // passes: (from, to] within the clip; past the end of a looping clip
    // (from, duration] and then every event up to the wrapped `to`. A
    // non-finite `to` fires only the first pass.
    template <typename Handler>
    void FireEvents(float from, float to, Handler&& handler) const
    {
        float const d = duration;
        if (m_events.IsEmpty() || !(d > 0.0f))
            return;
        if (from < to && to <= d)
        {
            FireBetween(from, to, handler);
            return;
        }
        if (!(to > d))
            return;
        FireBetween(from, d, handler);
        if (!isLooping || !IsFiniteTime(to))
            return;
        float const wrapped = WrapClipTime(to, d);
        for (AnimationEvent const& event : m_events)
            if (event.time <= wrapped)
                handler(StringView(event.name), event.time);
    }

    float duration = 0.0f;
    bool isLooping = false;
    RootMotionCurve rootMotion;

private:
    static bool IsFiniteTime(float t) noexcept { return t - t == 0.0f; }

    template <typename Handler>
    void FireBetween(float from, float to, Handler& handler) const
    {
        for (AnimationEvent const& event : m_events)
            if (from < event.time && event.time <= to)
                handler(StringView(event.name), event.time);
    }

    String m_name;
    Array<core::UniquePtr<AnimationTrack<Float3>>> m_positionTracks;
    Array<core::UniquePtr<AnimationTrack<Quaternion>>> m_rotationTracks;
    Array<core::UniquePtr<AnimationTrack<Float3>>> m_scaleTracks;
    Array<AnimationEvent> m_events;
};

extern template struct AnimationTrack<Float3>;
extern template struct AnimationTrack<Quaternion>;

} // namespace foundation::animation
