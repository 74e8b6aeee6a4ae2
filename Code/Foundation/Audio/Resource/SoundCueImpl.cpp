/*
 * Stores sound cue records and builds the playable cue from them. The factory copies the mode and
 * ranges, then resolves each stored clip id through the manager. A record that does not read fails
 * the whole cue, while a clip that does not bind costs only its own variant.
 */
#include "Foundation/Audio/Resource/SoundCue.h"

#include "Foundation/Audio/Resource/StoredLists.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Resource/ResourceManager.h"

namespace foundation::audio
{

core::TypeInfo const& SoundCueSource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<SoundCueSource>("SoundCueSource", "rtti::audio", &core::ISerializable::StaticType(), 0);
    return info;
}

void SoundCueSource::Serialize(core::ISerializer& serializer)
{
    // The same lambda serves reading and writing, so the key order inside an entry cannot differ
    // between the two.
    CountedList(serializer, "variantCount", variants, [](core::ISerializer& fields, Variant& variant) {
        fields.Key("clip");
        fields.GuidValue(variant.clip);
        FloatField(fields, "weight", variant.weight);
    });
    serializer.Key("mode");
    serializer.Scalar(&mode, core::ScalarKind::U8);
    FloatField(serializer, "pitchMin", pitchMin);
    FloatField(serializer, "pitchMax", pitchMax);
    FloatField(serializer, "volumeMin", volumeMin);
    FloatField(serializer, "volumeMax", volumeMax);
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
        // A nil id names no clip and is not sent to the manager.
        if (!stored.clip.IsNil())
        {
            core::RefPtr<resource::ResourceHandle> const handle = manager.Bind(AudioClip::StaticType(), stored.clip);
            // A missing handle and a handle without a product both end as null here.
            core::Object* const product = handle ? handle->Get() : nullptr;
            // The handle lives only for this block, so the variant takes a reference of its own to
            // the clip.
            if (product != nullptr && core::IsSameOrDerivedFrom(&product->GetType(), AudioClip::StaticType()))
                variant.clip = core::RefPtr<AudioClip>(static_cast<AudioClip*>(product));
        }
        // Added even without a clip, so that indices stay those of the stored list. If the second
        // of three clips is missing, the cue still has three variants and ResolveSoundCue chooses
        // between 0 and 2.
        cue->variants.PushBack(std::move(variant));
    }
    return core::RefPtr<core::Object>(cue);
}

} // namespace foundation::audio
