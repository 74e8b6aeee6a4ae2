#include "Foundation/Audio/Resource/AudioBusLayoutResource.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"

namespace foundation::audio
{
namespace
{

// Lists read from a record reserve no more than this ahead of their entries.
constexpr core::u32 kLayoutReserveLimit = 256;

void LayoutFloat(core::ISerializer& serializer, char const* key, float& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::F32);
}

void SerializeEffect(core::ISerializer& serializer, AudioBusEffectDesc& effect)
{
    serializer.Key("kind");
    serializer.Scalar(&effect.kind, core::ScalarKind::U8);
    LayoutFloat(serializer, "frequencyHz", effect.frequencyHz);
    LayoutFloat(serializer, "delaySeconds", effect.delaySeconds);
    LayoutFloat(serializer, "delayDecay", effect.delayDecay);
    LayoutFloat(serializer, "roomSize", effect.roomSize);
    LayoutFloat(serializer, "damping", effect.damping);
    LayoutFloat(serializer, "wetLevel", effect.wetLevel);
}

void SerializeSettings(core::ISerializer& serializer, bool reading, AudioBusSettings& settings)
{
    LayoutFloat(serializer, "volume", settings.volume);
    serializer.Key("muted");
    serializer.Scalar(&settings.muted, core::ScalarKind::Bool);
    core::u32 count = reading ? 0 : static_cast<core::u32>(settings.effects.Size());
    serializer.Key("effectCount");
    serializer.Scalar(&count, core::ScalarKind::U32);
    if (reading)
    {
        settings.effects.Clear();
        settings.effects.Reserve(count < kLayoutReserveLimit ? count : kLayoutReserveLimit);
    }
    for (core::u32 index = 0; index < count; ++index)
    {
        if (!reading)
        {
            SerializeEffect(serializer, settings.effects[index]);
            continue;
        }
        if (!serializer.IsPayloadOk())
            break;
        AudioBusEffectDesc effect;
        SerializeEffect(serializer, effect);
        if (!serializer.IsPayloadOk())
            break;
        settings.effects.PushBack(effect);
    }
}

} // namespace

core::TypeInfo const& AudioBusLayoutSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<AudioBusLayoutSource>(
        "AudioBusLayoutSource", "rtti::audio", &core::ISerializable::StaticType(), 2);
    return info;
}

void AudioBusLayoutSource::Serialize(core::ISerializer& serializer)
{
    bool const reading = serializer.Mode() == core::SerializeMode::Read;
    constexpr core::u32 kFixed = 4;
    core::u32 busCount = kFixed;
    serializer.Key("busCount");
    serializer.Scalar(&busCount, core::ScalarKind::U32);
    core::u32 const blocks = reading ? (busCount < kFixed ? busCount : kFixed) : kFixed;
    for (core::u32 bus = 0; bus < blocks; ++bus)
    {
        if (reading && !serializer.IsPayloadOk())
            break;
        SerializeSettings(serializer, reading, layout.buses[bus]);
    }

    core::u32 count = reading ? 0 : static_cast<core::u32>(layout.customBuses.Size());
    serializer.Key("customBusCount");
    serializer.Scalar(&count, core::ScalarKind::U32);
    if (reading)
    {
        layout.customBuses.Clear();
        layout.customBuses.Reserve(count < kLayoutReserveLimit ? count : kLayoutReserveLimit);
    }
    for (core::u32 index = 0; index < count; ++index)
    {
        if (reading && !serializer.IsPayloadOk())
            break;
        AudioNamedBus scratch;
        AudioNamedBus& bus = reading ? scratch : layout.customBuses[index];
        serializer.Key("name");
        serializer.Text(bus.name);
        serializer.Key("parent");
        serializer.Text(bus.parent);
        SerializeSettings(serializer, reading, bus.settings);
        if (!reading)
            continue;
        if (!serializer.IsPayloadOk())
            break;
        layout.customBuses.PushBack(std::move(scratch));
    }
}

core::TypeInfo const& AudioBusLayoutResource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<AudioBusLayoutResource>(
        "AudioBusLayoutResource", "rtti::audio", &core::Object::StaticType(), 0);
    return info;
}

core::RefPtr<core::Object> AudioBusLayoutFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const object = instance.ReadObject();
    if (!object || !core::IsSameOrDerivedFrom(&object->GetType(), AudioBusLayoutSource::StaticType()))
        return {};
    auto const& source = static_cast<AudioBusLayoutSource const&>(*object);
    core::RefPtr<AudioBusLayoutResource> resource = core::MakeRef<AudioBusLayoutResource>(m_allocator);
    resource->layout = source.layout;
    return core::RefPtr<core::Object>(resource);
}

} // namespace foundation::audio
