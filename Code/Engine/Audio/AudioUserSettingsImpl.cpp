/*
 * One Serialize routine covers both saving and loading of the bus settings, and a registration
 * function makes the type known to both registries.
 */
#include "Engine/Audio/AudioUserSettings.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/ISerializer.h"

namespace engine::audio
{

core::TypeInfo const& AudioUserSettings::StaticType()
{
    // Built on the first call; later calls return the same object.
    static core::TypeInfo const info = core::MakeTypeInfo<AudioUserSettings>(
        "AudioUserSettings", "rtti::engine::audio", &core::ISerializable::StaticType(), 0);
    return info;
}

void AudioUserSettings::Serialize(core::ISerializer& serializer)
{
    // Preset so that saving writes 4; loading replaces it with the stored count.
    core::u32 count = kBusCount;
    serializer.Key("busCount");
    serializer.Scalar(&count, core::ScalarKind::U32);
    // Keeps the loop inside the arrays: a stored 6 gives 4 pairs, a stored 2 changes buses 0 and
    // 1.
    core::u32 const pairs = count < kBusCount ? count : kBusCount;
    for (core::u32 bus = 0; bus < pairs; ++bus)
    {
        serializer.Key("volume");
        serializer.Scalar(&volumes[bus], core::ScalarKind::F32);
        serializer.Key("muted");
        serializer.Scalar(&muted[bus], core::ScalarKind::Bool);
    }
}

void RegisterAudioUserSettingsType()
{
    // Both registries keep the first record of an id.
    core::GlobalTypeRegistry().Register(AudioUserSettings::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<AudioUserSettings>(core::GlobalSerializableRegistry());
}

} // namespace engine::audio
