#include "Foundation/Audio/Resource/SoundCue.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Resource/ResourceManager.h"

namespace foundation::audio
{
namespace
{

// Lists read from a record reserve no more than this ahead of their entries.
constexpr core::u32 kCueReserveLimit = 256;

void CueFloat(core::ISerializer& serializer, char const* key, float& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::F32);
}

} // namespace

core::TypeInfo const& SoundCueSource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<SoundCueSource>("SoundCueSource", "rtti::audio", &core::ISerializable::StaticType(), 0);
    return info;
}

void SoundCueSource::Serialize(core::ISerializer& serializer)
{
    bool const reading = serializer.Mode() == core::SerializeMode::Read;
    core::u32 count = reading ? 0 : static_cast<core::u32>(variants.Size());
    serializer.Key("variantCount");
    serializer.Scalar(&count, core::ScalarKind::U32);
    if (reading)
    {
        variants.Clear();
        variants.Reserve(count < kCueReserveLimit ? count : kCueReserveLimit);
    }
    for (core::u32 index = 0; index < count; ++index)
    {
        if (reading && !serializer.IsPayloadOk())
            break;
        Variant scratch;
        Variant& variant = reading ? scratch : variants[index];
        serializer.Key("clip");
        serializer.GuidValue(variant.clip);
        CueFloat(serializer, "weight", variant.weight);
        if (!reading)
            continue;
        if (!serializer.IsPayloadOk())
            break;
        variants.PushBack(scratch);
    }
    serializer.Key("mode");
    serializer.Scalar(&mode, core::ScalarKind::U8);
    CueFloat(serializer, "pitchMin", pitchMin);
    CueFloat(serializer, "pitchMax", pitchMax);
    CueFloat(serializer, "volumeMin", volumeMin);
    CueFloat(serializer, "volumeMax", volumeMax);
}

core::TypeInfo const& SoundCue::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<SoundCue>("SoundCue", "rtti::audio", &core::Object::StaticType(), 0);
    return info;
}

core::RefPtr<core::Object> SoundCueFactory::Create(resource::ResourceManager& manager, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const object = instance.ReadObject();
    if (!object || !core::IsSameOrDerivedFrom(&object->GetType(), SoundCueSource::StaticType()))
        return {};
    auto const& source = static_cast<SoundCueSource const&>(*object);

    core::RefPtr<SoundCue> cue = core::MakeRef<SoundCue>(m_allocator);
    cue->mode = source.mode;
    cue->pitchMin = source.pitchMin;
    cue->pitchMax = source.pitchMax;
    cue->volumeMin = source.volumeMin;
    cue->volumeMax = source.volumeMax;
    cue->variants.Reserve(source.variants.Size());
    for (SoundCueSource::Variant const& stored : source.variants)
    {
        SoundCueVariant variant;
        variant.weight = stored.weight;
        if (!stored.clip.IsNil())
        {
            core::RefPtr<resource::ResourceHandle> const handle = manager.Bind(AudioClip::StaticType(), stored.clip);
            core::Object* const product = handle ? handle->Get() : nullptr;
            if (product != nullptr && core::IsSameOrDerivedFrom(&product->GetType(), AudioClip::StaticType()))
                variant.clip = core::RefPtr<AudioClip>(static_cast<AudioClip*>(product));
        }
        cue->variants.PushBack(std::move(variant));
    }
    return core::RefPtr<core::Object>(cue);
}

} // namespace foundation::audio
