#include "Foundation/Core/Math/Float.h"
#include "Foundation/PropertyAnimation/PropertyTrack.h"

namespace foundation::propertyanimation
{

namespace
{

template <class T>
T const* Held(core::Variant const& value)
{
    return value.Is<T>() && value.Data() != nullptr ? static_cast<T const*>(value.Data()) : nullptr;
}

} // namespace

usize ChannelCount(TrackValueKind kind) noexcept
{
    switch (kind)
    {
    case TrackValueKind::Float:
        return 1;
    case TrackValueKind::Float3:
        return 3;
    case TrackValueKind::Color:
        return 4;
    case TrackValueKind::Quaternion:
        return 0;
    }
    return 0;
}

float PropertyTrack::Duration() const
{
    float duration = 0.0f;
    for (usize i = 0; i < ChannelCount(kind); ++i)
        duration = core::Max(duration, channels[i].Duration());
    if (!quatKeys.IsEmpty())
        duration = core::Max(duration, quatKeys.Back().time);
    return duration;
}

Quaternion PropertyTrack::SampleQuat(float time) const
{
    usize const n = quatKeys.Size();
    if (n == 0)
        return Quaternion::Identity;
    if (n == 1 || time <= quatKeys[0].time)
        return quatKeys[0].value;
    if (time >= quatKeys[n - 1].time)
        return quatKeys[n - 1].value;
    usize k = 1;
    while (k < n - 1 && !(time < quatKeys[k].time))
        ++k;
    float const span = quatKeys[k].time - quatKeys[k - 1].time;
    if (span <= 1e-6f)
        return quatKeys[k].value;
    return core::Slerp(quatKeys[k - 1].value, quatKeys[k].value, (time - quatKeys[k - 1].time) / span);
}

core::Variant PropertyTrack::Sample(float time) const
{
    switch (kind)
    {
    case TrackValueKind::Float:
        return core::Variant::From(channels[0].Evaluate(time));
    case TrackValueKind::Float3:
        return core::Variant::From(
            core::Float3{channels[0].Evaluate(time), channels[1].Evaluate(time), channels[2].Evaluate(time)});
    case TrackValueKind::Quaternion:
        return core::Variant::From(SampleQuat(time));
    case TrackValueKind::Color:
        return core::Variant::From(core::Color{channels[0].Evaluate(time), channels[1].Evaluate(time),
                                               channels[2].Evaluate(time), channels[3].Evaluate(time)});
    }
    return {};
}

core::Variant PropertyTrack::SampleMerged(float time, core::Variant const& current) const
{
    auto const keyed = [&](usize channel, float& component) {
        if (!channels[channel].IsEmpty())
            component = channels[channel].Evaluate(time);
    };
    switch (kind)
    {
    case TrackValueKind::Float:
        return channels[0].IsEmpty() ? current : core::Variant::From(channels[0].Evaluate(time));
    case TrackValueKind::Float3: {
        core::Float3 const* const held = Held<core::Float3>(current);
        core::Float3 value = held != nullptr ? *held : core::Float3::Zero;
        keyed(0, value.x);
        keyed(1, value.y);
        keyed(2, value.z);
        return core::Variant::From(value);
    }
    case TrackValueKind::Color: {
        core::Color const* const held = Held<core::Color>(current);
        core::Color value = held != nullptr ? *held : core::Color{0.0f, 0.0f, 0.0f, 1.0f};
        keyed(0, value.r);
        keyed(1, value.g);
        keyed(2, value.b);
        keyed(3, value.a);
        return core::Variant::From(value);
    }
    case TrackValueKind::Quaternion:
        return quatKeys.IsEmpty() ? current : core::Variant::From(SampleQuat(time));
    }
    return current;
}

bool PropertyTrack::KeysWholeValue() const noexcept
{
    switch (kind)
    {
    case TrackValueKind::Float:
        return !channels[0].IsEmpty();
    case TrackValueKind::Float3:
        return !channels[0].IsEmpty() && !channels[1].IsEmpty() && !channels[2].IsEmpty();
    case TrackValueKind::Color:
        return !channels[0].IsEmpty() && !channels[1].IsEmpty() && !channels[2].IsEmpty() && !channels[3].IsEmpty();
    case TrackValueKind::Quaternion:
        return !quatKeys.IsEmpty();
    }
    return false;
}

float PropertyAnimationClip::ComputeDuration() const
{
    float duration = 0.0f;
    for (PropertyTrack const& track : tracks)
        duration = core::Max(duration, track.Duration());
    return duration;
}

} // namespace foundation::propertyanimation
