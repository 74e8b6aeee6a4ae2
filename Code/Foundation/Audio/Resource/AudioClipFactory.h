#pragma once
// How audio clip assets become clips: the stream source over a content
// instance, the factory (synchronous, or a decode stage on a task-pool
// worker), and the audio resource module ("audio") with the clip, bus layout
// and sound cue factories.
#include "Foundation/Audio/AudioClip.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::audio
{

// Opens the instance's "data" stream anew for every call, so playbacks of
// one streamed clip read independently. The instance outlives the clip.
class ContentInstanceStreamSource final : public IAudioStreamSource
{
public:
    explicit ContentInstanceStreamSource(content::Instance const& instance) : m_instance(instance) {}
    core::UniquePtr<core::IStream> OpenStream() override;

private:
    content::Instance const& m_instance;
};

class AudioClipFactory final : public resource::IResourceFactory
{
public:
    explicit AudioClipFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return AudioClip::StaticType(); }
    core::TypeInfo const& CookedType() const override;
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override;
    // Nothing of a clip needs the main thread.
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager&,
                                             core::RefPtr<core::Object> decoded) override
    {
        return decoded;
    }

    // Null without a record of the clip type, or, for a clip held in memory,
    // without a data stream that reads whole and is not empty.
    core::RefPtr<AudioClip> BuildClip(content::Instance& instance) const;

private:
    core::IAllocator& m_allocator;
};

// The clip, bus layout and sound cue records and products in the global type
// registry (default domain), and the three records in the global
// serializable registry.
void RegisterAudioResource();

// AudioClip from AudioClipSource by AudioClipFactory, AudioBusLayoutResource
// from AudioBusLayoutSource by AudioBusLayoutFactory, SoundCue from
// SoundCueSource by SoundCueFactory; each made with the manager's allocator.
extern resource::ResourceFactoryDesc const kAudioResourceFactories[3];
// "audio", registering with RegisterAudioResource.
extern resource::ResourceModule const kAudioResourceModule;

} // namespace foundation::audio
