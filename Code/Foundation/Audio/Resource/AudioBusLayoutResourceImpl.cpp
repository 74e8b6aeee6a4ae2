/*
 * Stores and loads a bus layout record and turns it into the product the engine applies. One
 * Serialize path serves both directions, so the order of the keys is the stored format, and a
 * change to it affects existing records. The factory reads the record from the content instance,
 * checks its type and copies the layout into a new resource.
 */
#include "Foundation/Audio/Resource/AudioBusLayoutResource.h"

#include "Foundation/Audio/Resource/StoredLists.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"

namespace foundation::audio
{
namespace
{

// All fields are stored whatever the kind, so each effect entry has the same shape.
void SerializeEffect(core::ISerializer& serializer, AudioBusEffectDesc& effect)
{
    serializer.Key("kind");
    serializer.Scalar(&effect.kind, core::ScalarKind::U8);
    FloatField(serializer, "frequencyHz", effect.frequencyHz);
    FloatField(serializer, "delaySeconds", effect.delaySeconds);
    FloatField(serializer, "delayDecay", effect.delayDecay);
    FloatField(serializer, "roomSize", effect.roomSize);
    FloatField(serializer, "damping", effect.damping);
    FloatField(serializer, "wetLevel", effect.wetLevel);
}

// Shared by fixed and custom buses, which keeps their blocks identical.
void SerializeSettings(core::ISerializer& serializer, AudioBusSettings& settings)
{
    FloatField(serializer, "volume", settings.volume);
    serializer.Key("muted");
    serializer.Scalar(&settings.muted, core::ScalarKind::Bool);
    CountedList(serializer, "effectCount", settings.effects, &SerializeEffect);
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
    // A stored count of 2 reads two blocks and leaves buses 2 and 3 untouched; a count of 6 is cut
    // to 4, the number of blocks handled here. Writing covers all four.
    core::u32 const blocks = reading ? (busCount < kFixed ? busCount : kFixed) : kFixed;
    for (core::u32 bus = 0; bus < blocks; ++bus)
    {
        // Stops at the first failed read, so later buses keep the settings they had.
        if (reading && !serializer.IsPayloadOk())
            break;
        SerializeSettings(serializer, layout.buses[bus]);
    }

    CountedList(serializer, "customBusCount", layout.customBuses, [](core::ISerializer& fields, AudioNamedBus& bus) {
        fields.Key("name");
        fields.Text(bus.name);
        fields.Key("parent");
        fields.Text(bus.parent);
        SerializeSettings(fields, bus.settings);
    });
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
    // The type check has to come before the static_cast below; a missing object or a record of
    // another type gives a null result.
    if (!object || !core::IsSameOrDerivedFrom(&object->GetType(), AudioBusLayoutSource::StaticType()))
        return {};
    auto const& source = static_cast<AudioBusLayoutSource const&>(*object);
    core::RefPtr<AudioBusLayoutResource> resource = core::MakeRef<AudioBusLayoutResource>(m_allocator);
    // The product holds its own copy, so it does not depend on the record, whose reference is
    // dropped on return.
    resource->layout = source.layout;
    return core::RefPtr<core::Object>(resource);
}

} // namespace foundation::audio
