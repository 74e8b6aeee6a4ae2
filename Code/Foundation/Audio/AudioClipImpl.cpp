/*
 * Describes AudioClip to the reflection system as a type derived from Object, built on first use,
 * and enters it in the global registry when RegisterAudioClipType is called.
 */
#include "Foundation/Audio/AudioClip.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

namespace foundation::audio
{

core::TypeInfo const& AudioClip::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<AudioClip>("AudioClip", "rtti::audio", &core::Object::StaticType(), 0);
    return info;
}

void RegisterAudioClipType()
{
    core::GlobalTypeRegistry().Register(AudioClip::StaticType(), core::kRuntimeTypeDomain);
}

} // namespace foundation::audio
