/*
 * Turns a stored audio asset into a clip that can be played, and lists the audio types and
 * factories for the resource system. Create and DecodeStage both go through BuildClip, which
 * checks the stored record, copies its fields and then takes one of two paths. A streamed clip
 * gets a source that opens the data later, while any other clip has its encoded bytes read into
 * memory at once. A build that fails gives a null reference and no half-filled clip.
 */
#include "Foundation/Audio/Resource/AudioClipFactory.h"

#include "Foundation/Audio/Resource/AudioBusLayoutResource.h"
#include "Foundation/Audio/Resource/AudioClipSource.h"
#include "Foundation/Audio/Resource/SoundCue.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Text/Format.h"

#include <cstring>

namespace foundation::audio
{

core::UniquePtr<core::IStream> ContentInstanceStreamSource::OpenStream()
{
    return m_instance.ReadData(u8"data");
}

namespace
{

// A WAV file whose RIFF header counts more bytes than it holds plays only
// what it holds.
void WarnOfShortWave(content::Instance const& instance, core::Array<std::byte> const& bytes)
{
    // The size test comes first so that both tag compares and the read of the size field stay
    // inside the buffer.
    if (bytes.Size() < 12 || std::memcmp(bytes.Data(), "RIFF", 4) != 0 || std::memcmp(bytes.Data() + 8, "WAVE", 4) != 0)
        return;
    u32 riff = 0;
    std::memcpy(&riff, bytes.Data() + 4, 4);
    // The RIFF size field leaves out its own 8-byte chunk header. Widening before the addition
    // keeps a field near the 32-bit limit from wrapping. A field of 1000 counts 1008 bytes, so 600
    // bytes are warned about and 1008 are not.
    u64 const counted = u64(riff) + 8;
    if (counted <= bytes.Size())
        return;
    core::Logf(core::LogLevel::Warning, u8"Audio",
               u8"audio clip '{}': its data is {} bytes where its RIFF header counts {}; it plays only what is there",
               instance.Path(), bytes.Size(), counted);
}

} // namespace

core::TypeInfo const& AudioClipFactory::CookedType() const
{
    return AudioClipSource::StaticType();
}

core::RefPtr<core::Object> AudioClipFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    return core::RefPtr<core::Object>(BuildClip(instance));
}

core::RefPtr<core::Object> AudioClipFactory::DecodeStage(content::Instance& instance)
{
    return core::RefPtr<core::Object>(BuildClip(instance));
}

core::RefPtr<AudioClip> AudioClipFactory::BuildClip(content::Instance& instance) const
{
    core::RefPtr<core::ISerializable> const object = instance.ReadObject();
    // The type is checked before the cast below, so an instance holding another kind of object
    // gives null.
    if (!object || !core::IsSameOrDerivedFrom(&object->GetType(), AudioClipSource::StaticType()))
        return {};
    auto const& source = static_cast<AudioClipSource const&>(*object);

    core::RefPtr<AudioClip> clip = core::MakeRef<AudioClip>(m_allocator);
    clip->channels = source.channels;
    clip->sampleRate = source.sampleRate;
    clip->frameCount = source.frameCount;
    clip->durationSeconds = source.durationSeconds;
    clip->gain = source.gain;
    clip->loop = source.loop;
    clip->loopStartFrame = source.loopStartFrame;
    clip->loopEndFrame = source.loopEndFrame;
    clip->stream = source.stream;
    clip->keepCompressed = source.keepCompressed;
    clip->name = core::Format(u8"'{}' ({}, file '{}')", instance.Path(), instance.Id(), instance.EnvelopePath());

    // A streamed clip returns from here with encodedBytes left empty, so the size checks and the
    // WAV warning below do not apply to it.
    if (clip->stream)
    {
        // Whether the data stream exists is found out at play.
        clip->streamSource = core::UniquePtr<IAudioStreamSource>(
            core::MakeUnique<ContentInstanceStreamSource>(m_allocator, instance));
        return clip;
    }
    core::UniquePtr<core::IStream> stream = instance.ReadData(u8"data");
    if (!stream)
        return {};
    core::i64 const size = stream->Size();
    // Must stay ahead of the casts to usize, where a negative size would become a huge one.
    if (size <= 0)
        return {};
    clip->encodedBytes.Resize(static_cast<usize>(size));
    // A short read drops the clip, unlike a short WAV, whose stream was read to its end.
    if (stream->Read(clip->encodedBytes.Data(), static_cast<usize>(size)) != static_cast<usize>(size))
        return {};
    WarnOfShortWave(instance, clip->encodedBytes);
    return clip;
}

void RegisterAudioResource()
{
    // Both registries keep the first record of an id.
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    core::SerializableRegistry& serializables = core::GlobalSerializableRegistry();
    types.Register(AudioClipSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<AudioClipSource>(serializables);
    RegisterAudioClipType();
    types.Register(AudioBusLayoutSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<AudioBusLayoutSource>(serializables);
    types.Register(AudioBusLayoutResource::StaticType(), core::kRuntimeTypeDomain);
    types.Register(SoundCueSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<SoundCueSource>(serializables);
    types.Register(SoundCue::StaticType(), core::kRuntimeTypeDomain);
}

// The count 3 stands here and again in the module below; a new factory needs both raised, or the
// module passes on only the first three.
resource::ResourceFactoryDesc const kAudioResourceFactories[3] = {
    resource::FactoryWithAllocator<AudioClip, AudioClipSource, AudioClipFactory>(),
    resource::FactoryWithAllocator<AudioBusLayoutResource, AudioBusLayoutSource, AudioBusLayoutFactory>(),
    resource::FactoryWithAllocator<SoundCue, SoundCueSource, SoundCueFactory>(),
};

resource::ResourceModule const kAudioResourceModule{
    core::StringView(u8"audio", 5), &RegisterAudioResource, {kAudioResourceFactories, 3}};

} // namespace foundation::audio
