#include "Foundation/Net/Replication/InterpolationBuffer.h"

#include "Foundation/Core/Math/Float.h"
#include "Foundation/Net/Replication/ReplicatedFields.h"

#include <cmath>
#include <utility>

namespace foundation::net
{

using core::Float2;
using core::Float3;
using core::Float4;
using core::Quaternion;
using core::Variant;

namespace
{

template <class T>
bool HoldsSample(Variant const& value)
{
    // The operations of this image answer with one comparison; Is also
    // answers for values made elsewhere.
    return (value.HasOpsOf<T>() || value.Is<T>()) && value.Data() != nullptr;
}

template <class T>
T const& SampleValue(Variant const& value)
{
    return *static_cast<T const*>(value.Data());
}

float Blend(float a, float b, float t)
{
    return a + (b - a) * t;
}
double Blend(double a, double b, float t)
{
    return a + static_cast<double>(t) * (b - a);
}
Float2 Blend(Float2 a, Float2 b, float t)
{
    return Float2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
Float3 Blend(Float3 a, Float3 b, float t)
{
    return Float3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
Float4 Blend(Float4 a, Float4 b, float t)
{
    return Float4{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
Quaternion Blend(Quaternion a, Quaternion b, float t)
{
    return NLerp(a, b, t);
}

// `to` of another type than `from` counts as `from`.
template <class T>
Variant LerpAs(Variant const& from, Variant const& to, float t)
{
    T const& a = SampleValue<T>(from);
    T const& b = HoldsSample<T>(to) ? SampleValue<T>(to) : a;
    return Variant::From<T>(Blend(a, b, t));
}

} // namespace

bool IsInterpolatableType(core::TypeInfo const* type)
{
    return type != nullptr &&
           (type == &core::TypeOf<float>() || type == &core::TypeOf<double>() || type == &core::TypeOf<Float2>() ||
            type == &core::TypeOf<Float3>() || type == &core::TypeOf<Float4>() || type == &core::TypeOf<Quaternion>());
}

bool HasInterpolatableField(core::TypeInfo const& type)
{
    for (core::PropertyInfo const* property : ReplicatedProperties(type))
    {
        if (IsInterpolatableType(property->type))
            return true;
    }
    return false;
}

Quaternion NLerp(Quaternion const& from, Quaternion const& to, float t)
{
    float const d = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    Quaternion target = to;
    if (d < 0.0f)
    {
        target.x = -to.x;
        target.y = -to.y;
        target.z = -to.z;
        target.w = -to.w;
    }
    Quaternion r;
    r.x = from.x + (target.x - from.x) * t;
    r.y = from.y + (target.y - from.y) * t;
    r.z = from.z + (target.z - from.z) * t;
    r.w = from.w + (target.w - from.w) * t;
    float const length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (length > 1e-6f)
    {
        r.x /= length;
        r.y /= length;
        r.z /= length;
        r.w /= length;
    }
    return r;
}

Variant LerpFieldValue(Variant const& from, Variant const& to, float t)
{
    // Values made in this image first, one comparison per type.
    if (from.Data() != nullptr)
    {
        if (from.HasOpsOf<float>())
            return LerpAs<float>(from, to, t);
        if (from.HasOpsOf<double>())
            return LerpAs<double>(from, to, t);
        if (from.HasOpsOf<Float2>())
            return LerpAs<Float2>(from, to, t);
        if (from.HasOpsOf<Float3>())
            return LerpAs<Float3>(from, to, t);
        if (from.HasOpsOf<Float4>())
            return LerpAs<Float4>(from, to, t);
        if (from.HasOpsOf<Quaternion>())
            return LerpAs<Quaternion>(from, to, t);
    }
    if (HoldsSample<float>(from))
        return LerpAs<float>(from, to, t);
    if (HoldsSample<double>(from))
        return LerpAs<double>(from, to, t);
    if (HoldsSample<Float2>(from))
        return LerpAs<Float2>(from, to, t);
    if (HoldsSample<Float3>(from))
        return LerpAs<Float3>(from, to, t);
    if (HoldsSample<Float4>(from))
        return LerpAs<Float4>(from, to, t);
    if (HoldsSample<Quaternion>(from))
        return LerpAs<Quaternion>(from, to, t);
    return from;
}

void InterpolationBuffer::Record(NetworkId id, core::u32 componentHash, double time, core::Instance const& component)
{
    if (component.Type() == nullptr || !std::isfinite(time))
        return;
    core::HashMap<core::u32, Timeline>* components = m_entities.Find(id.value);
    if (components == nullptr)
        components = &m_entities.InsertOrAssign(id.value, core::HashMap<core::u32, Timeline>());
    Timeline* timeline = components->Find(componentHash);
    if (timeline == nullptr)
        timeline = &components->InsertOrAssign(componentHash, Timeline());
    StateSample& sample = timeline->EmplaceBack();
    sample.time = time;
    core::Span<core::PropertyInfo const* const> properties = ReplicatedProperties(*component.Type());
    sample.values.Reserve(properties.Size());
    for (core::PropertyInfo const* property : properties)
        sample.values.PushBack(property->get(component));
    if (timeline->Size() > 2)
    {
        double const cutoff = time - m_historyMs;
        core::usize drop = 0;
        while (timeline->Size() - drop > 2 && (*timeline)[drop].time < cutoff)
            ++drop;
        if (drop != 0)
        {
            for (core::usize i = drop; i < timeline->Size(); ++i)
                (*timeline)[i - drop] = std::move((*timeline)[i]);
            for (core::usize i = 0; i < drop; ++i)
                timeline->PopBack();
        }
    }
}

bool InterpolationBuffer::Sample(NetworkId id, core::u32 componentHash, double t, core::Instance const& component) const
{
    if (component.Type() == nullptr)
        return false;
    core::HashMap<core::u32, Timeline> const* components = m_entities.Find(id.value);
    if (components == nullptr)
        return false;
    Timeline const* timeline = components->Find(componentHash);
    if (timeline == nullptr || timeline->Size() == 0)
        return false;
    core::usize next = 0;
    while (next < timeline->Size() && !((*timeline)[next].time >= t))
        ++next;
    StateSample const* from = nullptr;
    StateSample const* to = nullptr;
    float fraction = 0.0f;
    if (next == 0)
        from = to = &(*timeline)[0];
    else if (next == timeline->Size())
        from = to = &(*timeline)[timeline->Size() - 1];
    else
    {
        from = &(*timeline)[next - 1];
        to = &(*timeline)[next];
        double const span = to->time - from->time;
        if (span > 1e-9)
            fraction = static_cast<float>((t - from->time) / span);
    }
    core::Span<core::PropertyInfo const* const> properties = ReplicatedProperties(*component.Type());
    for (core::usize j = 0; j < properties.Size() && j < from->values.Size() && j < to->values.Size(); ++j)
    {
        if (core::HasFlag(properties[j]->flags, core::PropertyFlags::ReadOnly))
            continue;
        (void)properties[j]->set(component, LerpFieldValue(from->values[j], to->values[j], fraction));
    }
    return true;
}

void InterpolationBuffer::Forget(NetworkId id)
{
    m_entities.Remove(id.value);
}

InterpolationBuffer::Timeline const* InterpolationBuffer::FindTimeline(NetworkId id, core::u32 componentHash) const
{
    core::HashMap<core::u32, Timeline> const* components = m_entities.Find(id.value);
    return components != nullptr ? components->Find(componentHash) : nullptr;
}

} // namespace foundation::net
