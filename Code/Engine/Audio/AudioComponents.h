#pragma once
// The audio components of a scene: sources that play a clip or a cue from
// their entity ("audio.Source"), listeners ("audio.Listener") and reverb
// zones ("audio.ReverbZone"), with their managers. The source manager hands
// the voice of a removed source to the releaser the scene's audio system
// installs while its scene runs.
#include "Foundation/Audio/AudioClip.h"
#include "Foundation/Audio/AudioEngine.h"
#include "Foundation/Audio/Resource/SoundCue.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Scene/ComponentManager.h"

namespace engine::audio
{

namespace core = foundation::core;
using foundation::audio::AudioAttenuationModel;
using foundation::audio::AudioBus;
using foundation::audio::VoiceHandle;

enum class AudioSourceType : core::u8
{
    Clip = 0,
    Cue = 1,
};

struct AudioSourceComponent
{
    AudioSourceType sourceType = AudioSourceType::Clip;
    foundation::resource::Ref<foundation::audio::AudioClip> clip;
    foundation::resource::Ref<foundation::audio::SoundCue> cue;
    AudioBus bus = AudioBus::Effects;
    // A custom bus; empty plays on `bus`.
    core::String busName;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool spatial = true;
    bool autoPlay = false;
    float distanceLowpassHz = 4000.0f;
    float reverbSend = 0.125f;
    core::u8 priority = 128;
    float minDistance = 1.0f;
    float maxDistance = 100.0f;
    AudioAttenuationModel attenuationModel = AudioAttenuationModel::Inverse;
    float rolloff = 1.0f;
    float dopplerFactor = 1.0f;
    float coneInnerAngleDegrees = 360.0f;
    float coneOuterAngleDegrees = 360.0f;
    float coneOuterGain = 0.0f;

    // Owned by the scene's audio system, never stored.
    VoiceHandle voice;
    bool pendingAutoPlay = false;
    core::i32 lastCueVariant = -1;
    core::u32 cueSequence = 0;
    core::Float3 lastPosition;
    bool lastPositionValid = false;
};

struct AudioListenerComponent
{
    bool isActive = true;

    // For the listener's velocity; never stored.
    core::Float3 lastPosition;
    bool lastPositionValid = false;
};

struct AudioReverbZoneComponent
{
    float radius = 8.0f;
    // Fraction of the radius over which the zone fades in from its surface.
    float edgeFade = 0.25f;
    float roomSize = 0.6f;
    float damping = 0.4f;
    float wetLevel = 0.5f;
    bool enabled = true;
};

// The 21 keys in stored order ("clip", "bus", "volume", ... "sourceType");
// the same calls write and read.
void Serialize(core::ISerializer& serializer, AudioSourceComponent& component);
void Serialize(core::ISerializer& serializer, AudioListenerComponent& component);
void Serialize(core::ISerializer& serializer, AudioReverbZoneComponent& component);
// Clip, then cue.
void BindComponentResources(AudioSourceComponent& component, foundation::resource::ResourceManager& manager);
// Nonzero GUIDs not yet in `out`.
void CollectUnboundComponentReferences(AudioSourceComponent& component, core::Array<core::Guid>& out);

class IAudioReleaser
{
public:
    virtual ~IAudioReleaser() = default;
    virtual void ReleaseVoice(VoiceHandle voice) = 0;
};

class AudioSourceComponentManager final : public foundation::scene::SerializableComponentManager<AudioSourceComponent>
{
public:
    AudioSourceComponentManager();
    ~AudioSourceComponentManager() override;

    // Null clears it.
    void SetReleaser(IAudioReleaser* releaser) noexcept { m_releaser = releaser; }
    IAudioReleaser* Releaser() const noexcept { return m_releaser; }

protected:
    void OnComponentDestroyed(AudioSourceComponent& component, foundation::scene::EntityHandle entity) override;

private:
    IAudioReleaser* m_releaser = nullptr;
};

class AudioListenerComponentManager final
    : public foundation::scene::SerializableComponentManager<AudioListenerComponent>
{
public:
    AudioListenerComponentManager();
};

class AudioReverbZoneComponentManager final
    : public foundation::scene::SerializableComponentManager<AudioReverbZoneComponent>
{
public:
    AudioReverbZoneComponentManager();
};

} // namespace engine::audio
